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

  // A piece of the input of one call: the UTF-8 of at most piece_chars characters, in a work area of the
  // module's memory allocated at init and kept, so that an ordinary call allocates nothing there and a failed
  // one leaves it as it was. Beside it, room for a piece's verdicts: a line at most per character, and one.
  const piece_bytes = 1 << 19;
  const piece_chars = Math.floor(piece_bytes / 3);
  const piece_numbers = 4096; // an array's numbers joined at a time: V8 joins short arrays faster than long ones
  // The longest word make and regions read (a region, a born, an invalid list...): none they know comes near it,
  // and it keeps what the library copies and splits of one bounded.
  const most_word = 4096;
  // What one make call returns in an array at most; makeIter makes any count.
  const most_numbers = 1 << 24;
  const most_rows = 1 << 20;
  const no_options = Object.freeze({});
  let m = null;
  let starting = null;
  let work = 0; // the work area: piece_bytes of text, then the verdicts
  let work_verdicts = 0;

  function init() {
    if (!starting) {
      starting = (async () => {
        const bytes = await binary();
        const module = in_node() ? await at_once(bytes) : await create_module({ wasmBinary: bytes });
        module._velunor_start();
        const area = module._malloc(piece_bytes + (piece_chars + 1) * 2);
        if (!area) throw new RangeError("init: no room for the work area in the module's memory");
        work = area;
        work_verdicts = area + piece_bytes;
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

  // The options' own properties, in an object of their own: an inherited one is no option, and a name the call
  // does not know is refused, so that a misspelt one is not silently ignored.
  function read_options(options, known, call) {
    if (options === undefined || options === null) return no_options;
    const o = Object.create(null);
    for (const name of option_names(options, known, call)) o[name] = options[name];
    return o;
  }

  function option_names(options, known, call) {
    if (typeof options !== 'object') throw new TypeError(`${call}: options are an object, not ${typeof options}`);
    const names = Object.keys(options);
    for (const name of names)
      if (!known.includes(name))
        throw new TypeError(`${call}: unknown option ${quoted(name)} (known: ${known.join(', ')})`);
    return names;
  }

  // A caller's word in a message: its first 40 characters and '…' when it has more, cut between code points,
  // as the library quotes one, so that a message never repeats a huge input.
  function shown(text) {
    if (text.length <= 40) return text;
    let end = 0;
    for (let n = 0; n < 40 && end < text.length; ++n) {
      const c = text.charCodeAt(end);
      end += c >= 0xd800 && c < 0xdc00 && (text.charCodeAt(end + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
    }
    return end < text.length ? text.slice(0, end) + '…' : text;
  }

  function quoted(text) {
    return `'${shown(text)}'`;
  }

  // Any value's text for a message: an object that has none is named by its type.
  function text_of(value) {
    try {
      return String(value);
    } catch {
      return typeof value;
    }
  }

  function choice(names, value, option) {
    if (typeof value === 'string' && Object.hasOwn(names, value)) return names[value];
    throw new Error(`${option}: ${shown(text_of(value))} not in {${Object.keys(names).sort().join(',')}}`);
  }

  function boolean(value, option) {
    if (value === undefined || typeof value === 'boolean') return value === true;
    throw new TypeError(`${option}: true or false, not ${typeof value}`);
  }

  // Writes `text` (at most piece_chars characters) as UTF-8 at `at`, the work area by default; returns its size
  // in bytes. The views of the module's memory are taken afresh, as it may have grown since the last call.
  function put(text, at = work) {
    const heap = m.HEAPU8;
    if (text.length <= 64) {
      let i = 0;
      for (; i < text.length; ++i) {
        const c = text.charCodeAt(i);
        if (c > 127) break;
        heap[at + i] = c;
      }
      if (i === text.length) return i;
    }
    return encoder.encodeInto(text, heap.subarray(at, work + piece_bytes)).written;
  }

  // `text` of any length as UTF-8 in memory of its own, [at, size], which the caller frees: room for ASCII first,
  // then for the rest at three bytes a character once one is not. A RangeError when the module has no room for
  // it, before anything is written.
  function put_large(text, call) {
    const no_room = () => new RangeError(`${call}: a number of ${text.length} characters does not fit in the ` +
                                         "module's memory");
    let at = m._malloc(text.length + 1);
    if (!at) throw no_room();
    let { read, written } = encoder.encodeInto(text, m.HEAPU8.subarray(at, at + text.length + 1));
    if (read < text.length) {
      const room = written + (text.length - read) * 3 + 1;
      const wider = m._malloc(room);
      if (!wider) {
        m._free(at);
        throw no_room();
      }
      m.HEAPU8.copyWithin(wider, at, at + written);
      m._free(at);
      at = wider;
      written += encoder.encodeInto(text.substring(read), m.HEAPU8.subarray(at + written, at + room)).written;
    }
    return [at, written];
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
      // A text longer than a piece is no date, and needs no room in the module to say so.
      const ymd = value.length <= piece_chars ? module._velunor_parse_date(work, put(value)) : 0;
      if (ymd === 0) throw new Error(`asOf: not a calendar date (YYYY-MM-DD): ${quoted(value)}`);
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
    let as_of, regions;
    if (options !== undefined && options !== null)
      for (const name of option_names(options, check_names, call)) {
        if (name === 'asOf') as_of = options.asOf;
        else regions = options.regions;
      }
    const ymd = as_of_of(as_of);
    if (ymd !== date) {
      date = ymd;
      year = Math.floor(ymd / 10000);
      month = Math.floor(ymd / 100) % 100;
      day = ymd % 100;
    }
    rule = regions === undefined ? 0 : choice(rules, regions, 'regions');
  }

  // The row's `input` is the caller's string, put here and not echoed by the module, whose own text then stays
  // as small as a row of an ordinary number.
  function check(number, options) {
    number_text(number, 'check');
    read_check(options, 'check');
    if (number.length <= piece_chars) {
      m._velunor_check(work, put(number), year, month, day, rule);
    } else {
      const [at, size] = put_large(number, 'check');
      try {
        m._velunor_check(at, size, year, month, day, rule);
      } finally {
        m._free(at);
      }
    }
    const row = JSON.parse(take_text());
    row.input = number;
    return row;
  }

  function isValid(number, options) {
    number_text(number, 'isValid');
    read_check(options, 'isValid');
    if (number.length <= piece_chars) return m._velunor_reasons(work, put(number), year, month, day, rule) === 0;
    return reasons_of_large(number, false, 'isValid') === 0;
  }

  // The reason bits of one number longer than a piece, or of one such line (a '\r' at its end dropped).
  function reasons_of_large(text, line, call) {
    const [at, size] = put_large(text, call);
    try {
      if (!line) return m._velunor_reasons(at, size, year, month, day, rule);
      m._velunor_reasons_of_lines(at, size, work_verdicts, 1, 1, year, month, day, rule);
      return m.HEAPU16[work_verdicts >> 1];
    } finally {
      m._free(at);
    }
  }

  // The reason bits of many numbers (0 for a valid one), 16 bits each, with no object made per number. They go
  // through the module's memory a piece at a time, so that any input the caller can hold is checked.
  function checkMany(numbers, options) {
    read_check(options, 'checkMany');
    ready();
    if (typeof numbers === 'string') return verdicts_of_lines(numbers);
    if (!Array.isArray(numbers))
      throw new TypeError('checkMany: the numbers are an array of strings or one string of lines');
    const out = new Uint16Array(numbers.length);
    for (let k = 0; k < numbers.length;) {
      // A piece: numbers that, a separator each, fit in a piece at three bytes a character.
      let end = k, chars = 0;
      for (; end < numbers.length && end - k < piece_numbers; ++end) {
        const n = numbers[end];
        if (typeof n !== 'string') throw new TypeError(`checkMany: every number is a string, not ${typeof n}`);
        if (chars + n.length + 1 > piece_chars) break;
        chars += n.length + 1;
      }
      if (end === k) {
        out[k] = reasons_of_large(numbers[k], false, 'checkMany');
        ++k;
        continue;
      }
      // Elements are not lines: one a line, with no '\r' dropped, unless one holds a line break; then each alone.
      const lines = end - k === 1 ? numbers[k] : numbers.slice(k, end).join('\n');
      const size = encoder.encodeInto(lines, m.HEAPU8.subarray(work, work + piece_bytes)).written;
      const count = m._velunor_reasons_of_lines(work, size, work_verdicts, end - k, 0, year, month, day, rule);
      if (count === end - k) {
        out.set(m.HEAPU16.subarray(work_verdicts >> 1, (work_verdicts >> 1) + count), k);
      } else {
        for (let i = k; i < end; ++i)
          out[i] = m._velunor_reasons(work, put(numbers[i]), year, month, day, rule);
      }
      k = end;
    }
    return out;
  }

  // The verdicts of a string of lines (LF or CR LF; a last line break ends the last line), a piece at a time,
  // each piece ending at a line break; a line longer than a piece alone.
  function verdicts_of_lines(text) {
    if (text === '') return new Uint16Array(0);
    const end = text.endsWith('\n') ? text.length - 1 : text.length;
    const parts = [];
    let total = 0;
    for (let at = 0; at <= end;) {
      let stop = Math.min(end, at + piece_chars);
      if (stop < end) {
        const newline = text.lastIndexOf('\n', stop - 1);
        if (newline < at) {
          const next = text.indexOf('\n', at);
          stop = next === -1 ? end : next;
          parts.push(Uint16Array.of(reasons_of_large(text.substring(at, stop), true, 'checkMany')));
          total += 1;
          at = stop + 1;
          continue;
        }
        stop = newline;
      }
      const size = encoder.encodeInto(text.substring(at, stop), m.HEAPU8.subarray(work, work + piece_bytes)).written;
      const count = m._velunor_reasons_of_lines(work, size, work_verdicts, piece_chars + 1, 1, year, month, day, rule);
      parts.push(m.HEAPU16.slice(work_verdicts >> 1, (work_verdicts >> 1) + count));
      total += count;
      at = stop + 1;
    }
    if (parts.length === 1) return parts[0];
    const out = new Uint16Array(total);
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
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
    const not_digits = () => new Error(`seed: ${quoted(text_of(seed))} is not a whole number in decimal digits ` +
                                       '(0 to 18446744073709551615)');
    let value;
    if (typeof seed === 'bigint') {
      value = seed;
    } else if (typeof seed === 'number') {
      if (Number.isFinite(seed) && seed > Number.MAX_SAFE_INTEGER)
        throw new Error('seed: a number above 2^53 - 1 is not exact; give it as a string or a BigInt');
      if (!Number.isSafeInteger(seed)) throw not_digits();
      value = BigInt(seed);
    } else if (typeof seed === 'string' && /^[0-9]+$/.test(seed)) {
      // More than twenty digits after the leading zeros are more than any seed, and need no BigInt to say so.
      value = seed.length - seed.search(/[1-9]|$/) > 20 ? max_seed + 1n : BigInt(seed);
    } else {
      throw not_digits();
    }
    if (value < 0n) throw not_digits();
    if (value > max_seed) {
      const text = typeof seed === 'string' ? seed : String(value);
      throw new Error(`seed: ${shown(text)} is more than 18446744073709551615`);
    }
    return [Number(value >> 32n), Number(value & 0xffffffffn)];
  }

  // A text option (kind, region, nationality, born, age) as the library reads it: a string, or a number as its
  // decimal text, which the library then judges (-1 is no age); one beyond 2^53 - 1 is not the number written.
  function word(value, option) {
    if (value === undefined) return undefined;
    if (typeof value === 'number') {
      if (Number.isFinite(value) && Math.abs(value) > Number.MAX_SAFE_INTEGER)
        throw new Error(`${option}: a number beyond 2^53 - 1 is not exact; give it as a string`);
      value = String(value);
    }
    if (typeof value !== 'string') throw new TypeError(`${option}: a string or a number, not ${typeof value}`);
    if (value.length > most_word)
      throw new RangeError(`${option}: more than ${most_word} characters: ${quoted(value)}`);
    return value;
  }

  // `invalid` as velunor-cli's --invalid reads it: an array of faults is its comma-separated list.
  function fault_list(value) {
    if (!Array.isArray(value)) return word(value, 'invalid');
    let length = 0;
    for (const f of value) {
      if (typeof f !== 'string') throw new TypeError(`invalid: every fault is a string, not ${typeof f}`);
      length += f.length + 1;
      if (length > most_word + 1)
        throw new RangeError(`invalid: more than ${most_word} characters: ${quoted(value.slice(0, 41).join(','))}`);
    }
    return value.join(',');
  }

  // A make call's options read and checked, with its as-of date and seed settled: all that planning it again
  // takes. In one array (`bounded`), at most most_numbers numbers or most_rows rows.
  function make_request(options, call, bounded) {
    const o = read_options(options, make_names, call);
    const as_of = as_of_of(o.asOf);
    const all = boolean(o.all, 'all');
    const rows = boolean(o.rows, 'rows');
    if (all && o.count !== undefined) throw new Error('count excludes all');
    const count = o.count === undefined ? 1 : o.count;
    const most = !bounded ? Infinity : rows ? most_rows : most_numbers;
    if (typeof count === 'number' && count > most)
      throw new RangeError(`count: ${count} ${rows ? 'rows' : 'numbers'} are more than make returns in one array ` +
                           `(at most ${most}); makeIter(options) makes any count, one at a time`);
    if (typeof count === 'number' && Number.isFinite(count) && count > Number.MAX_SAFE_INTEGER)
      throw new Error('count: a number above 2^53 - 1 is not exact');
    if (!Number.isSafeInteger(count) || count < 1)
      throw new Error(`count: a whole number from 1, not ${shown(text_of(count))}`);
    const only_sex = o.sex === undefined ? -1 : choice(sexes, o.sex, 'sex');
    const codes = o.codes === undefined ? 0 : choice(code_sets, text_of(o.codes), 'codes');
    // Without a seed, `all` runs in index order and a count draws from a fresh seed, as velunor-cli does.
    let seed = null;
    if (o.seed !== undefined) seed = seed_halves(o.seed);
    else if (!all) seed = Array.from(random_source().getRandomValues(new Uint32Array(2)));
    const words = [word(o.kind, 'kind'), word(o.region, 'region'), word(o.nationality, 'nationality'),
                   word(o.born, 'born'), word(o.age, 'age'), fault_list(o.invalid)];
    return { count, all, rows, as_of, only_sex, codes, seed, words, faults: false, most };
  }

  // The request whose plan the module holds: each make call plans anew, so an iterator plans its own again.
  let planned = null;

  // Plans a request in the module, its words side by side in the work area (most_word characters each keeps
  // them within it); the count of numbers it makes.
  function plan(request) {
    planned = null;
    const places = [];
    let at = work;
    for (const w of request.words) {
      const size = w === undefined ? 0 : put(w, at);
      places.push(w === undefined ? 0 : at, size);
      at += size;
    }
    const { as_of, seed } = request;
    const failed = m._velunor_plan(...places, request.only_sex, request.codes, request.count, request.all ? 1 : 0,
                                   seed ? 1 : 0, seed ? seed[0] : 0, seed ? seed[1] : 0, Math.floor(as_of / 10000),
                                   Math.floor(as_of / 100) % 100, as_of % 100);
    if (failed) throw new Error(take_text());
    planned = request;
    request.faults = m._velunor_plan_faults() !== 0;
    return m._velunor_plan_count();
  }

  function make(options) {
    const request = make_request(options, 'make', true);
    const total = plan(request);
    if (total > request.most)
      throw new RangeError(`all: ${total} ${request.rows ? 'rows' : 'numbers'} fit, more than make returns in one ` +
                           `array (at most ${request.most}); narrow them with region, born, age or sex, or take ` +
                           'them from makeIter(options)');
    const made = new Array(total);
    take(request, 0, total, made);
    return made;
  }

  // The same numbers as make, in the same order, a batch at a time: any count, in bounded memory. Its options
  // are read, and its plan made, when it is called, so that a fault of theirs throws there.
  function makeIter(options) {
    const request = make_request(options, 'makeIter', false);
    return one_at_a_time(request, plan(request));
  }

  function* one_at_a_time(request, total) {
    const batch = new Array(4096);
    for (let first = 0; first < total; first += 4096) {
      if (planned !== request) plan(request);
      const n = Math.min(4096, total - first);
      take(request, first, n, batch);
      for (let i = 0; i < n; ++i) yield batch[i];
    }
  }

  // Numbers first to first + n - 1 of the planned request, into made[0] to made[n - 1]: as rows, as lines when
  // near misses of 17 or 19 characters may be among them, else 18 characters at a time.
  function take(request, first, n, made) {
    if (request.rows) {
      for (let done = 0; done < n; done += 4096) {
        m._velunor_made_rows(first + done, Math.min(4096, n - done));
        const rows = JSON.parse(take_text());
        for (let i = 0; i < rows.length; ++i) made[done + i] = rows[i];
      }
    } else if (request.faults) {
      for (let done = 0; done < n; done += 4096) {
        m._velunor_made_lines(first + done, Math.min(4096, n - done));
        const lines = take_text().split('\n');
        for (let i = 0; i < lines.length - 1; ++i) made[done + i] = lines[i];
      }
    } else {
      const chunk = Math.floor(piece_bytes / 18);
      for (let done = 0; done < n; done += chunk) {
        const k = Math.min(chunk, n - done);
        m._velunor_made(work, first + done, k);
        const text = decoder.decode(m.HEAPU8.subarray(work, work + k * 18));
        for (let i = 0; i < k; ++i) made[done + i] = text.slice(i * 18, i * 18 + 18);
      }
    }
  }

  // The divisions of the history (or the 2009 list), those a code prefix or a name matches; with asOf,
  // those in use in its year.
  function regions(query, options) {
    const o = read_options(options, ['asOf', 'codes'], 'regions');
    if (o.codes !== undefined && text_of(o.codes) !== '2009')
      throw new Error(`codes: ${shown(text_of(o.codes))} not in {2009}`);
    const year = o.asOf === undefined ? -1 : Math.floor(as_of_of(o.asOf) / 10000);
    ready();
    if (query !== undefined && query !== null) {
      if (typeof query === 'number' && Number.isSafeInteger(query)) query = String(query);
      if (typeof query !== 'string') throw new TypeError(`regions: the query is a string, not ${typeof query}`);
      if (query.length > most_word)
        throw new RangeError(`regions: more than ${most_word} characters: ${quoted(query)}`);
      m._velunor_regions(work, put(query), year, o.codes === undefined ? 0 : 1);
    } else {
      m._velunor_regions(0, 0, year, o.codes === undefined ? 0 : 1);
    }
    return JSON.parse(take_text());
  }

  return Object.freeze({ init, check, isValid, checkMany, reasonCodes, reasons, make, makeIter, regions, version });
}
