// The package's API over the WebAssembly binding (binding.cpp): options read and checked, text in and out.
// js/assemble.js puts this function into index.js beside emscripten's glue and the compressed module.

/* exported velunor_api */
// `create_module` is emscripten's factory; `binary` resolves to the module's bytes; `reason_bits` the library's
// reasons, codes to bits, as assemble.js asked them of the compiled module.
function velunor_api(create_module, binary, version, reason_bits) {
  'use strict';

  const rules = { strict: 0, known: 1, off: 2 };
  const code_sets = { current: 0, 2009: 1, period: 2 };
  const sexes = { male: 0, female: 1 };
  const reasons = Object.freeze({ ...reason_bits });
  const max_seed = (1n << 64n) - 1n;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  const no_options = Object.freeze({});
  let m = null;
  let starting = null;
  let scratch = 0; // a buffer in the module's memory for the input of one call
  let scratch_size = 0;

  function init() {
    if (!starting) {
      starting = (async () => {
        const bytes = await binary();
        const module = in_node() ? await at_once(bytes) : await create_module({ wasmBinary: bytes });
        module._velunor_start();
        m = module;
      })();
      starting.catch(() => { starting = null; });
    }
    return starting;
  }

  function in_node() {
    return typeof process === 'object' && process !== null && !!process.versions && !!process.versions.node;
  }

  // Node compiles and instantiates the module at once, in less time than the promises of doing it in the
  // background take (2 ms of an init of 19); a page may compile one this size only in the background. The glue
  // would only log a failure of its instantiateWasm hook and wait for ever, so the hook's failure rejects here.
  function at_once(bytes) {
    const compiled = new WebAssembly.Module(bytes);
    let failed;
    const failure = new Promise((_, reject) => { failed = reject; });
    const made = create_module({
      instantiateWasm(imports, receive) {
        try {
          const instance = new WebAssembly.Instance(compiled, imports);
          receive(instance);
          return instance.exports;
        } catch (error) {
          failed(error);
          return {};
        }
      },
    });
    return Promise.race([made, failure]);
  }

  function ready() {
    if (!m) throw new Error('velunor: call `await init()` once before the other functions');
    return m;
  }

  // Rejects option names the call does not know, so that a misspelt one is not silently ignored.
  function read_options(options, known, call) {
    if (options === undefined || options === null) return no_options;
    if (typeof options !== 'object') throw new TypeError(`${call}: options are an object, not ${typeof options}`);
    for (const name of Object.keys(options))
      if (!known.includes(name)) throw new TypeError(`${call}: unknown option '${name}' (known: ${known.join(', ')})`);
    return options;
  }

  function choice(names, value, option) {
    if (typeof value === 'string' && Object.hasOwn(names, value)) return names[value];
    throw new Error(`${option}: ${value} not in {${Object.keys(names).sort().join(',')}}`);
  }

  // Writes `text` as UTF-8 into the scratch buffer (or `at`, when given room); returns its size in bytes.
  function put(text, at = 0, room = 0) {
    const module = ready();
    if (!at) {
      const need = text.length * 3 + 1;
      if (need > scratch_size) {
        if (scratch) module._free(scratch);
        scratch_size = Math.max(need, 256);
        scratch = module._malloc(scratch_size);
      }
      at = scratch;
      room = scratch_size;
    }
    const heap = module.HEAPU8;
    if (text.length <= 64) {
      let i = 0;
      for (; i < text.length; ++i) {
        const c = text.charCodeAt(i);
        if (c > 127) break;
        heap[at + i] = c;
      }
      if (i === text.length) return i;
    }
    return encoder.encodeInto(text, heap.subarray(at, at + room)).written;
  }

  function take_text() {
    const module = ready();
    const at = module._velunor_text();
    return decoder.decode(module.HEAPU8.subarray(at, at + module._velunor_text_size()));
  }

  // The as-of date as one number, year * 10000 + month * 100 + day: a 'YYYY-MM-DD' string, a Date (its date
  // in China Standard Time, UTC+8) or, by default, today there. A number and no array, so that a check
  // leaves no garbage behind.
  let last_as_of = '';
  let last_date = 0;
  let today = 0;
  let today_from = 0; // the instants (ms) between which `today` holds
  let today_until = 0;
  function as_of_of(value) {
    const module = ready();
    if (value === undefined) {
      const now = Date.now();
      if (now < today_from || now >= today_until) {
        today = module._velunor_china_date(Math.floor(now / 1000));
        const day = 86400000, east_8 = 8 * 3600000;
        today_from = Math.floor((now + east_8) / day) * day - east_8;
        today_until = today_from + day;
      }
      return today;
    }
    if (value instanceof Date) {
      const time = value.getTime();
      if (Number.isNaN(time)) throw new Error("asOf: not a calendar date (YYYY-MM-DD): 'Invalid Date'");
      return module._velunor_china_date(Math.floor(time / 1000));
    }
    if (typeof value !== 'string') throw new TypeError(`asOf: a 'YYYY-MM-DD' string or a Date, not ${typeof value}`);
    if (value !== last_as_of) {
      const size = put(value);
      const ymd = module._velunor_parse_date(scratch, size);
      if (ymd === 0) throw new Error(`asOf: not a calendar date (YYYY-MM-DD): '${value}'`);
      last_as_of = value;
      last_date = ymd;
    }
    return last_date;
  }

  function number_text(number, call) {
    if (typeof number !== 'string') throw new TypeError(`${call}: the number is a string, not ${typeof number}`);
    return number;
  }

  // The as-of date and region rule of the check being made, read from its options without a new object.
  const check_names = ['asOf', 'regions'];
  let year = 0, month = 0, day = 0, rule = 0;
  let date = 0; // year, month and day as one number
  function read_check(options, call) {
    const o = read_options(options, check_names, call);
    const ymd = as_of_of(o.asOf);
    if (ymd !== date) {
      date = ymd;
      year = Math.floor(ymd / 10000);
      month = Math.floor(ymd / 100) % 100;
      day = ymd % 100;
    }
    rule = o.regions === undefined ? 0 : choice(rules, o.regions, 'regions');
  }

  function check(number, options) {
    number_text(number, 'check');
    read_check(options, 'check');
    const size = put(number);
    m._velunor_check(scratch, size, year, month, day, rule);
    return JSON.parse(take_text());
  }

  function isValid(number, options) {
    number_text(number, 'isValid');
    read_check(options, 'isValid');
    const size = put(number);
    return m._velunor_reasons(scratch, size, year, month, day, rule) === 0;
  }

  // The reason bits of many numbers (0 for a valid one), 16 bits each, with no object made per number.
  function checkMany(numbers, options) {
    read_check(options, 'checkMany');
    ready();
    if (typeof numbers === 'string') {
      if (numbers === '') return new Uint16Array(0);
      // One number a line; a last line break ends the last line.
      return verdicts_of(numbers.endsWith('\n') ? numbers.slice(0, numbers.endsWith('\r\n') ? -2 : -1) : numbers, -1);
    }
    if (!Array.isArray(numbers))
      throw new TypeError('checkMany: the numbers are an array of strings or one string of lines');
    if (numbers.length === 0) return new Uint16Array(0);
    let length = numbers.length;
    for (const n of numbers) {
      if (typeof n !== 'string') throw new TypeError(`checkMany: every number is a string, not ${typeof n}`);
      length += n.length;
    }
    // Joined and encoded a few thousand at a time, one a line: V8 joins short arrays several times faster
    // than one long one. Room for ASCII first, three bytes a character once one is not.
    let room = length;
    let input = m._malloc(room);
    try {
      let at = 0;
      for (let k = 0; k < numbers.length; k += 4096) {
        const lines = numbers.slice(k, k + 4096).join('\n') + '\n';
        let written = encoder.encodeInto(lines, m.HEAPU8.subarray(input + at, input + room));
        if (written.read < lines.length) {
          const wider = m._malloc(length * 3);
          m.HEAPU8.copyWithin(wider, input, input + at);
          m._free(input);
          input = wider;
          room = length * 3;
          written = encoder.encodeInto(lines, m.HEAPU8.subarray(input + at, input + room));
        }
        at += written.written;
      }
      return verdicts(input, at - 1, numbers.length);
    } finally {
      m._free(input);
    }
  }

  // The verdicts of the lines of a text, written into the module's memory as UTF-8: room for ASCII first,
  // and three bytes a character only when it is not all ASCII.
  function verdicts_of(text, expected) {
    let room = text.length + 1;
    let input = m._malloc(room);
    try {
      let written = encoder.encodeInto(text, m.HEAPU8.subarray(input, input + room));
      if (written.read < text.length) {
        m._free(input);
        room = text.length * 3 + 1;
        input = m._malloc(room);
        written = encoder.encodeInto(text, m.HEAPU8.subarray(input, input + room));
      }
      return verdicts(input, written.written, expected);
    } finally {
      m._free(input);
    }
  }

  // The verdicts of `size` bytes of lines at `input`; `expected` lines, unless it is -1.
  function verdicts(input, size, expected) {
    const capacity = expected >= 0 ? expected : size + 1;
    const out = m._malloc(capacity * 2);
    try {
      const lines = m._velunor_reasons_of_lines(input, size, out, capacity, year, month, day, rule);
      if (expected >= 0 && lines !== expected) throw new Error('checkMany: a number holds a line break');
      return m.HEAPU16.slice(out / 2, out / 2 + lines);
    } finally {
      m._free(out);
    }
  }

  // The codes of the reasons in a verdict of checkMany.
  function reasonCodes(bits) {
    return Object.keys(reasons).filter(code => bits & reasons[code]);
  }

  const make_names = ['count', 'all', 'kind', 'region', 'nationality', 'born', 'age', 'sex', 'codes', 'invalid', 'seed',
                      'asOf', 'rows'];

  // Web Crypto: a browser's and Node 20's global; Node 18 (Debian 12's) has it only as node:crypto's webcrypto.
  function random_source() {
    if (globalThis.crypto?.getRandomValues) return globalThis.crypto;
    if (typeof require === 'function') return require('node:crypto').webcrypto;
    throw new Error('make: no source of random numbers for a fresh seed; give a seed');
  }

  function seed_halves(seed) {
    // velunor-cli's words for a seed it cannot read.
    const message = `seed: '${String(seed)}' is not a whole number in decimal digits (0 to 18446744073709551615)`;
    let value;
    if (typeof seed === 'bigint') value = seed;
    else if (typeof seed === 'number' && Number.isSafeInteger(seed)) value = BigInt(seed);
    else if (typeof seed === 'string' && /^[0-9]+$/.test(seed)) value = BigInt(seed);
    else throw new Error(message);
    if (value < 0n) throw new Error(message);
    if (value > max_seed) throw new Error(`seed: ${value} is more than 18446744073709551615`);
    return [Number(value >> 32n), Number(value & 0xffffffffn)];
  }

  // `invalid` as velunor-cli's --invalid reads it: an array of faults is its comma-separated list.
  function fault_list(value) {
    if (Array.isArray(value)) {
      for (const f of value) if (typeof f !== 'string') throw new TypeError(`invalid: every fault is a string, not ${typeof f}`);
      return value.join(',');
    }
    return value;
  }

  // A text option (kind, region, nationality, born, age, invalid) as a pointer into memory of its own, or 0 when absent.
  function put_word(value, option, held) {
    if (value === undefined) return [0, 0];
    if (typeof value === 'number' && Number.isSafeInteger(value) && value >= 0) value = String(value);
    if (typeof value !== 'string') throw new TypeError(`${option}: a string, not ${typeof value}`);
    const room = value.length * 3 + 1;
    const at = m._malloc(room);
    held.push(at);
    return [at, put(value, at, room)];
  }

  function make(options) {
    const o = read_options(options, make_names, 'make');
    const as_of = as_of_of(o.asOf);
    const as_of_year = Math.floor(as_of / 10000), as_of_month = Math.floor(as_of / 100) % 100;
    const as_of_day = as_of % 100;
    const all = o.all === true;
    if (o.all !== undefined && typeof o.all !== 'boolean') throw new TypeError('all: true or false');
    if (all && o.count !== undefined) throw new Error('count excludes all');
    const count = o.count === undefined ? 1 : o.count;
    if (!Number.isSafeInteger(count) || count < 1) throw new Error(`count: a whole number from 1, not ${count}`);
    const only_sex = o.sex === undefined ? -1 : choice(sexes, o.sex, 'sex');
    const codes = o.codes === undefined ? 0 : choice(code_sets, String(o.codes), 'codes');
    // Without a seed, `all` runs in index order and a count draws from a fresh seed, as velunor-cli does.
    let seed = null;
    if (o.seed !== undefined) seed = seed_halves(o.seed);
    else if (!all) seed = Array.from(random_source().getRandomValues(new Uint32Array(2)));
    const held = [];
    try {
      const [kind, kind_size] = put_word(o.kind, 'kind', held);
      const [region, region_size] = put_word(o.region, 'region', held);
      const [nationality, nationality_size] = put_word(o.nationality, 'nationality', held);
      const [born, born_size] = put_word(o.born, 'born', held);
      const [age, age_size] = put_word(o.age, 'age', held);
      const [invalid, invalid_size] = put_word(fault_list(o.invalid), 'invalid', held);
      const failed = m._velunor_plan(kind, kind_size, region, region_size, nationality, nationality_size, born,
                                     born_size, age, age_size, invalid, invalid_size, only_sex, codes, count,
                                     all ? 1 : 0, seed ? 1 : 0, seed ? seed[0] : 0, seed ? seed[1] : 0,
                                     as_of_year, as_of_month, as_of_day);
      if (failed) throw new Error(take_text());
    } finally {
      for (const at of held) m._free(at);
    }
    const total = m._velunor_plan_count();
    if (total > 0xffffffff)
      throw new RangeError(`all: ${total} numbers fit, more than an array holds; narrow them with region, born, age or sex`);
    if (o.rows) return made_rows(total);
    return m._velunor_plan_faults() ? made_lines(total) : made_numbers(total);
  }

  // A plan's numbers when near misses of 17 or 19 characters may be among them.
  function made_lines(total) {
    const numbers = [];
    for (let first = 0; first < total; first += 4096) {
      m._velunor_made_lines(first, Math.min(4096, total - first));
      const lines = take_text().split('\n');
      lines.pop();
      for (const n of lines) numbers.push(n);
    }
    return numbers;
  }

  function made_numbers(total) {
    const numbers = new Array(total);
    const chunk = Math.min(total, 1 << 16);
    const out = m._malloc(chunk * 18);
    try {
      for (let first = 0; first < total; first += chunk) {
        const n = Math.min(chunk, total - first);
        m._velunor_made(out, first, n);
        const text = decoder.decode(m.HEAPU8.subarray(out, out + n * 18));
        for (let i = 0; i < n; ++i) numbers[first + i] = text.slice(i * 18, i * 18 + 18);
      }
    } finally {
      m._free(out);
    }
    return numbers;
  }

  function made_rows(total) {
    const rows = [];
    for (let first = 0; first < total; first += 4096) {
      m._velunor_made_rows(first, Math.min(4096, total - first));
      for (const row of JSON.parse(take_text())) rows.push(row);
    }
    return rows;
  }

  // The divisions of the history (or the 2009 list), those a code prefix or a name matches; with asOf,
  // those in use in its year.
  function regions(query, options) {
    const o = read_options(options, ['asOf', 'codes'], 'regions');
    if (o.codes !== undefined && String(o.codes) !== '2009') throw new Error(`codes: ${o.codes} not in {2009}`);
    const year = o.asOf === undefined ? -1 : Math.floor(as_of_of(o.asOf) / 10000);
    if (query !== undefined && query !== null) {
      if (typeof query === 'number' && Number.isSafeInteger(query)) query = String(query);
      if (typeof query !== 'string') throw new TypeError(`regions: the query is a string, not ${typeof query}`);
      const size = put(query);
      m._velunor_regions(scratch, size, year, o.codes === undefined ? 0 : 1);
    } else {
      ready()._velunor_regions(0, 0, year, o.codes === undefined ? 0 : 1);
    }
    return JSON.parse(take_text());
  }

  return Object.freeze({ init, check, isValid, checkMany, reasonCodes, reasons, make, regions, version });
}
