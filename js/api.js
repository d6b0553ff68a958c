// The package's API over the library's C interface (capi/velunor.h) compiled to WebAssembly: options read,
// checked for their types and handed over as words, rows read back cell by cell.
// js/assemble.js puts this function into index.js beside emscripten's glue and the compressed module.

/* exported velunor_api */
// `create_module` is emscripten's factory; `binary` gives the module's bytes, a Uint8Array at once where they can be
// unpacked at once (Node), else a promise of one; `reason_bits` the library's reasons, codes to bits, as
// assemble.js asked them of the compiled module.
function velunor_api(create_module, binary, version, reason_bits) {
  'use strict';

  const reasons = Object.freeze({ ...reason_bits });
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  // The interface's kinds of query and of cell (velunor.h).
  const CHECK = 0, MAKE = 1, REGIONS = 2, MASK = 3;
  const NO_MEMORY = 5; // velunor_status's VELUNOR_NO_MEMORY
  const BOOLEAN = 3, INTEGER = 2, LIST = 4;
  // The interface names an option as C does; this package as JavaScript does.
  const option_names = { as_of: 'asOf', small_domain: 'allowSmallDomain' };

  // A piece of the input of one call: the UTF-8 of at most piece_chars characters, in a work area of the
  // module's memory allocated at init and kept, so that an ordinary call allocates nothing there and a failed
  // one leaves it as it was. Beside it, room for a piece's verdicts: a line at most per character, and one;
  // and a few words for what the interface writes back (a cell's size, a new query).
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
  let work = 0; // the work area: piece_bytes of text, then the verdicts, then the words written back
  let work_verdicts = 0;
  let work_words = 0;

  // In Node the module's bytes come at once (Node's zlib unpacks them), and Node compiles and instantiates a module
  // of any size at once, so the first call of any function starts it there and `init` is needed by none. A page
  // unpacks them only through DecompressionStream, which is asynchronous: there `init` must be awaited first.
  function init() {
    if (m) return Promise.resolve();
    if (!starting) {
      const bytes = binary();
      if (bytes instanceof Uint8Array && in_node()) {
        try {
          start(at_once(bytes));
          return Promise.resolve();
        } catch (error) {
          return Promise.reject(error);
        }
      }
      starting = (async () => {
        const received = await bytes;
        start(in_node() ? at_once(received) : await create_module({ wasmBinary: received }));
      })();
      starting.catch(() => { starting = null; });
    }
    return starting;
  }

  // The module for a call: started at once on the first one where it can be (Node), else the one init started.
  function ready() {
    if (m) return m;
    if (!starting && in_node()) {
      const bytes = binary();
      if (bytes instanceof Uint8Array) {
        start(at_once(bytes));
        return m;
      }
    }
    throw new Error('velunor: call `await init()` once before the other functions (a browser unpacks the module ' +
                    'in the background)');
  }

  function start(module) {
    const area = module._malloc(piece_bytes + (piece_chars + 1) * 2 + 24);
    if (!area) throw new RangeError("velunor: no room for the work area in the module's memory");
    work = area;
    work_verdicts = area + piece_bytes;
    work_words = (work_verdicts + (piece_chars + 1) * 2 + 7) & ~7; // aligned for the words' views
    m = module;
    // The first check indexes the division table, so that the caller's first is as quick as the others.
    m._velunor_check_reasons(checker('2000-01-01', 'strict', false, 'en'), work, put('11010519491231002X'));
  }

  function in_node() {
    return typeof process === 'object' && process !== null && !!process.versions && !!process.versions.node;
  }

  // The module compiled, instantiated and started before this returns. The glue does all of it within its factory
  // when the instance reaches it from instantiateWasm at once, and calls onRuntimeInitialized, with the module as
  // `this`, before the factory returns its promise of the same module. A failure of the hook the glue would only
  // log, waiting for ever, so the hook keeps it to be thrown here.
  function at_once(bytes) {
    const compiled = new WebAssembly.Module(bytes);
    let failure = null, started = null;
    const made = create_module({
      instantiateWasm(imports, receive) {
        try {
          const instance = new WebAssembly.Instance(compiled, imports);
          receive(instance);
          return instance.exports;
        } catch (error) {
          failure = error;
          return {};
        }
      },
      onRuntimeInitialized() { started = this; },
    });
    Promise.resolve(made).catch(() => {}); // an abort rejects it too; the call that aborted has thrown already
    if (failure) throw failure;
    if (!started) throw new Error('velunor: the module did not start at once');
    return started;
  }

  // The options' own properties, in an object of their own: an inherited one is no option, and a name the call
  // does not know is refused, so that a misspelt one is not silently ignored.
  function read_options(options, known, call) {
    if (options === undefined || options === null) return no_options;
    const o = Object.create(null);
    for (const name of own_names(options, known, call)) o[name] = options[name];
    return o;
  }

  function own_names(options, known, call) {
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

  // `size` bytes of UTF-8 at `at` as a string: short ASCII (codes, dates, digits) without the decoder.
  function text_at(at, size) {
    const heap = m.HEAPU8;
    if (size <= 24) {
      let text = '';
      for (let i = 0; i < size; ++i) {
        const c = heap[at + i];
        if (c > 127) return decoder.decode(heap.subarray(at, at + size));
        text += String.fromCharCode(c);
      }
      return text;
    }
    return decoder.decode(heap.subarray(at, at + size));
  }

  // A NUL-terminated text of the module's.
  function c_text(at) {
    const heap = m.HEAPU8;
    let end = at;
    while (heap[end] !== 0) ++end;
    return decoder.decode(heap.subarray(at, end));
  }

  // A query of the interface, its options set from [name, value] pairs and prepared; a failure's message names
  // the option as this package does, and the query is freed.
  // A value may be a Uint8Array (a key file's bytes). The work area where a value was is wiped after each, so
  // that a key's bytes stay only in the query, which wipes them when it is freed.
  function prepared(kind, options) {
    if (m._velunor_query_new(work_words, kind) !== 0) throw new RangeError("no room for a query in the module's memory");
    const query = m.HEAPU32[work_words >> 2];
    try {
      for (const [name, value] of options) {
        if (value === undefined) continue;
        const name_size = put(name);
        m.HEAPU8[work + name_size] = 0;
        const at = work + name_size + 1;
        let size;
        if (value instanceof Uint8Array) {
          m.HEAPU8.set(value, at);
          size = value.length;
        } else {
          size = put(value, at);
        }
        const status = m._velunor_query_set(query, work, at, size);
        m.HEAPU8.fill(0, at, at + size);
        if (status !== 0) fail(query, status);
      }
      const status = m._velunor_query_prepare(query);
      if (status !== 0) fail(query, status);
    } catch (error) {
      m._velunor_query_free(query);
      throw error;
    }
    return query;
  }

  // The query's failure, in the language of its `lang` option; the status says which kind it is.
  function fail(query, status) {
    const option = c_text(m._velunor_query_failed_option(query));
    const message = c_text(m._velunor_query_message(query));
    if (status === NO_MEMORY) throw new RangeError(`velunor: ${message} in the module`);
    throw new Error(option ? `${option_names[option] ?? option}: ${message}` : message);
  }

  // The fields of a query's rows, and their types, asked of the interface once for each kind.
  const fields_of_kind = new Map();
  function fields(query, kind) {
    let known = fields_of_kind.get(kind);
    if (!known) {
      const count = m._velunor_query_fields(query);
      known = { names: [], types: [] };
      for (let i = 0; i < count; ++i) {
        known.names.push(c_text(m._velunor_query_field_name(query, i)));
        known.types.push(m._velunor_query_field_type(query, i));
      }
      fields_of_kind.set(kind, known);
    }
    return known;
  }

  // The current row of a query as an object of its first `count` fields, from field `first` on.
  function row_of(query, kind, count, row = {}, first = 0) {
    const { names, types } = fields(query, kind);
    for (let i = first; i < count; ++i) {
      const at = m._velunor_cell(query, i, work_words);
      if (!at) {
        row[names[i]] = null;
        continue;
      }
      const text = text_at(at, m.HEAPU32[work_words >> 2]);
      const type = types[i];
      row[names[i]] = type === BOOLEAN ? text === 'true' : type === INTEGER ? Number(text)
                    : type === LIST ? (text === '' ? [] : text.split(';')) : text;
    }
    return row;
  }

  // The as-of date's text: a 'YYYY-MM-DD' string as it is (the library judges it), a Date's date in China
  // Standard Time (UTC+8), or, by default, today there.
  let today = '';
  let today_from = 0; // the instants (ms) between which `today` holds
  let today_until = 0;
  function as_of_of(value) {
    const module = ready();
    if (value === undefined) {
      const now = Date.now();
      if (now < today_from || now >= today_until) {
        today = date_text(module._velunor_china_date(BigInt(Math.floor(now / 1000))));
        const day = 86400000, east_8 = 8 * 3600000;
        today_from = Math.floor((now + east_8) / day) * day - east_8;
        today_until = today_from + day;
      }
      return today;
    }
    if (value instanceof Date) {
      const time = value.getTime();
      if (Number.isNaN(time)) throw new Error("asOf: not a calendar date (YYYY-MM-DD): 'Invalid Date'");
      return date_text(module._velunor_china_date(BigInt(Math.floor(time / 1000))));
    }
    if (typeof value !== 'string') throw new TypeError(`asOf: a 'YYYY-MM-DD' string or a Date, not ${typeof value}`);
    // A text longer than a word is no date, and needs no room in the module to say so.
    if (value.length > most_word) throw new Error(`asOf: not a calendar date (YYYY-MM-DD): ${quoted(value)}`);
    return value;
  }

  function date_text(ymd) {
    const pad = (n, width) => String(n).padStart(width, '0');
    return `${pad(Math.floor(ymd / 10000), 4)}-${pad(Math.floor(ymd / 100) % 100, 2)}-${pad(ymd % 100, 2)}`;
  }

  function number_text(number, call) {
    if (typeof number !== 'string') throw new TypeError(`${call}: the number is a string, not ${typeof number}`);
    return number;
  }

  // A word given as a string, or as a number its decimal text; `what` names it in a message.
  function choice_word(value, option) {
    if (value === undefined) return undefined;
    if (typeof value === 'number' && Number.isSafeInteger(value)) return String(value);
    if (typeof value !== 'string') throw new TypeError(`${option}: a string, not ${typeof value}`);
    return value.length > most_word ? value.slice(0, most_word + 1) : value;
  }

  // The check query of the options' as-of date, region rule, compacting and language: the last one made, again
  // when they are the same.
  const check_names = ['asOf', 'regions', 'compact', 'lang'];
  let check_query = 0, check_as_of = '', check_rule = '', check_compact = false, check_lang = 'en';
  function read_check(options, call) {
    let as_of, regions, compacted, lang;
    if (options !== undefined && options !== null)
      for (const name of own_names(options, check_names, call)) {
        if (name === 'asOf') as_of = options.asOf;
        else if (name === 'regions') regions = options.regions;
        else if (name === 'lang') lang = options.lang;
        else compacted = options.compact;
      }
    return checker(as_of_of(as_of), regions === undefined ? 'strict' : choice_word(regions, 'regions'),
                   boolean(compacted, 'compact'), lang === undefined ? 'en' : choice_word(lang, 'lang'));
  }

  function checker(as_of, rule, compacted, lang) {
    if (check_query && as_of === check_as_of && rule === check_rule && compacted === check_compact &&
        lang === check_lang)
      return check_query;
    const query = prepared(CHECK, [['lang', lang], ['as_of', as_of], ['regions', rule],
                                   ['compact', compacted ? 'true' : undefined]]);
    if (check_query) m._velunor_query_free(check_query);
    check_query = query;
    check_as_of = as_of;
    check_rule = rule;
    check_compact = compacted;
    check_lang = lang;
    return query;
  }

  // A number as people type and paste it made plain (spaces and dashes dropped, full-width digits and X as
  // ASCII), and a number in groups for reading (110105 19491231 002X), as the library writes them.
  function compact(text) {
    return rewritten(text, '_velunor_compact', 'compact');
  }

  function format(text) {
    return rewritten(text, '_velunor_format', 'format');
  }

  function rewritten(text, name, call) {
    number_text(text, call);
    ready();
    if (text.length > Math.floor(piece_chars / 2))
      throw new RangeError(`${call}: a text of ${text.length} characters is more than ${Math.floor(piece_chars / 2)}`);
    // The result never has more bytes than the text and its two group spaces: it is written after the text.
    const size = put(text);
    const out = work + size;
    const written = m[name](work, size, out, size + 3);
    return decoder.decode(m.HEAPU8.subarray(out, out + written));
  }

  // The row's `input` is the caller's string, put here and not read back from the module.
  function check(number, options) {
    return row_of_number(number, options, 'check');
  }

  function row_of_number(number, options, call) {
    number_text(number, call);
    const query = read_check(options, call);
    let at = work, size, own = false;
    if (number.length <= piece_chars) {
      size = put(number);
    } else {
      [at, size] = put_large(number, call);
      own = true;
    }
    try {
      const status = m._velunor_check_row(query, at, size);
      if (status !== 0) fail(query, status);
      return row_of(query, CHECK, m._velunor_query_fields(query), { input: number }, 1);
    } finally {
      if (own) m._free(at);
    }
  }

  // What a number that check finds a reason in throws from validate: the first reason (in the library's order) as
  // its code and message, all of them, and the whole row.
  class InvalidNumberError extends Error {
    constructor(row) {
      super(row.messages[0]);
      this.name = 'InvalidNumberError';
      this.reason = row.reasons[0];
      this.reasons = row.reasons;
      this.row = row;
    }
  }

  // check's row of a valid number; an InvalidNumberError for any other.
  function validate(number, options) {
    const row = row_of_number(number, options, 'validate');
    if (!row.valid) throw new InvalidNumberError(row);
    return row;
  }

  function isValid(number, options) {
    number_text(number, 'isValid');
    const query = read_check(options, 'isValid');
    if (number.length <= piece_chars) return m._velunor_check_reasons(query, work, put(number)) === 0;
    return reasons_of_large(query, number, false, 'isValid') === 0;
  }

  // The reason bits of one number longer than a piece, or of one such line (a '\r' at its end dropped).
  function reasons_of_large(query, text, line, call) {
    const [at, size] = put_large(text, call);
    try {
      if (!line) return m._velunor_check_reasons(query, at, size);
      m._velunor_check_lines(query, at, size, work_verdicts, 1, 1);
      return m.HEAPU16[work_verdicts >> 1];
    } finally {
      m._free(at);
    }
  }

  // The reason bits of many numbers (0 for a valid one), 16 bits each, with no object made per number. They go
  // through the module's memory a piece at a time, so that any input the caller can hold is checked.
  function checkMany(numbers, options) {
    const query = read_check(options, 'checkMany');
    if (typeof numbers === 'string') return verdicts_of_lines(query, numbers);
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
        out[k] = reasons_of_large(query, numbers[k], false, 'checkMany');
        ++k;
        continue;
      }
      // Elements are not lines: one a line, with no '\r' dropped, unless one holds a line break; then each alone.
      const lines = end - k === 1 ? numbers[k] : numbers.slice(k, end).join('\n');
      const size = encoder.encodeInto(lines, m.HEAPU8.subarray(work, work + piece_bytes)).written;
      const count = m._velunor_check_lines(query, work, size, work_verdicts, end - k, 0);
      if (count === end - k) {
        out.set(m.HEAPU16.subarray(work_verdicts >> 1, (work_verdicts >> 1) + count), k);
      } else {
        for (let i = k; i < end; ++i) out[i] = m._velunor_check_reasons(query, work, put(numbers[i]));
      }
      k = end;
    }
    return out;
  }

  // The verdicts of a string of lines (LF or CR LF; a last line break ends the last line), a piece at a time,
  // each piece ending at a line break; a line longer than a piece alone.
  function verdicts_of_lines(query, text) {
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
          parts.push(Uint16Array.of(reasons_of_large(query, text.substring(at, stop), true, 'checkMany')));
          total += 1;
          at = stop + 1;
          continue;
        }
        stop = newline;
      }
      const size = encoder.encodeInto(text.substring(at, stop), m.HEAPU8.subarray(work, work + piece_bytes)).written;
      const count = m._velunor_check_lines(query, work, size, work_verdicts, piece_chars + 1, 1);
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
                      'asOf', 'rows', 'lang'];

  // Web Crypto: a browser's and Node 20's global; Node 18 (Debian 12's) has it only as node:crypto's webcrypto.
  function random_source() {
    if (globalThis.crypto?.getRandomValues) return globalThis.crypto;
    if (typeof require === 'function') return require('node:crypto').webcrypto;
    throw new Error('make: no source of random numbers for a fresh seed; give a seed');
  }

  function fresh_seed() {
    const [high, low] = random_source().getRandomValues(new Uint32Array(2));
    return String((BigInt(high) << 32n) | BigInt(low));
  }

  // A whole number (a count, a seed) as the library reads it: a string of digits, a bigint, or a number, whose
  // text is its digits when it is a whole one; one beyond 2^53 - 1 is not the number written.
  function whole_number(value, option) {
    if (value === undefined) return undefined;
    if (typeof value === 'bigint') return String(value);
    if (typeof value === 'number') {
      if (Number.isFinite(value) && Math.abs(value) > Number.MAX_SAFE_INTEGER)
        throw new Error(`${option}: a number above 2^53 - 1 is not exact; give it as a string or a BigInt`);
      return String(value);
    }
    if (typeof value !== 'string') throw new TypeError(`${option}: a number, a bigint or a string, not ${typeof value}`);
    return value.length > most_word ? value.slice(0, most_word + 1) : value;
  }

  // A text option (kind, region, nationality, born, age) as the library reads it: a string, or a number as its
  // decimal text, which the library then judges (-1 is no age); one beyond 2^53 - 1 is not the number written.
  // A range (born, age) may be a pair: [18, 30] is '18..30'.
  function word(value, option, pair = false) {
    if (value === undefined) return undefined;
    if (pair && Array.isArray(value)) {
      if (value.length !== 2) throw new TypeError(`${option}: a pair is two values, not ${value.length}`);
      return `${word(value[0], option)}..${word(value[1], option)}`;
    }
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

  // A make call's options read and checked for their types, as the interface's words; in one array (`bounded`),
  // at most most_numbers numbers or most_rows rows.
  function make_request(options, call, bounded) {
    const o = read_options(options, make_names, call);
    // The as-of date first, which starts the module where a first call does: a module that cannot start says
    // so before anything else (a fresh seed's source, which Node 18 has only through require, among them).
    const as_of = as_of_of(o.asOf);
    const all = boolean(o.all, 'all');
    const rows = boolean(o.rows, 'rows');
    const most = !bounded ? Infinity : rows ? most_rows : most_numbers;
    const too_many = shown_count => new RangeError(`count: ${shown_count} ${rows ? 'rows' : 'numbers'} are more than ` +
      `make returns in one array (at most ${most}); makeIter(options) makes any count, one at a time`);
    if (typeof o.count === 'number' && o.count > most) throw too_many(String(o.count));
    const count = whole_number(o.count, 'count');
    if (count !== undefined && /^[0-9]+$/.test(count) && Number(count) > most) throw too_many(shown(count));
    // Without a seed, `all` runs in index order and a count draws from a fresh seed, as velunor-cli does.
    const seed = o.seed !== undefined ? whole_number(o.seed, 'seed') : all ? undefined : fresh_seed();
    const words = [['lang', choice_word(o.lang, 'lang')], ['as_of', as_of], ['all', all ? 'true' : undefined],
                   ['count', count],
                   ['kind', word(o.kind, 'kind')], ['region', word(o.region, 'region')],
                   ['nationality', word(o.nationality, 'nationality')], ['born', word(o.born, 'born', true)],
                   ['age', word(o.age, 'age', true)], ['sex', choice_word(o.sex, 'sex')],
                   ['codes', choice_word(o.codes, 'codes')], ['invalid', fault_list(o.invalid)], ['seed', seed]];
    return { rows, faults: o.invalid !== undefined, words, most };
  }

  function make(options) {
    const request = make_request(options, 'make', true);
    const query = prepared(MAKE, request.words);
    try {
      const total = m._velunor_query_count(query);
      if (total > request.most)
        throw new RangeError(`all: ${total} ${request.rows ? 'rows' : 'numbers'} fit, more than make returns in ` +
                             `one array (at most ${request.most}); narrow them with region, born, age or sex, or ` +
                             'take them from makeIter(options)');
      const made = new Array(Number(total));
      take(query, request, 0, made.length, made);
      return made;
    } finally {
      m._velunor_query_free(query);
    }
  }

  // A generator's query, freed when it ends, when it is returned from, or when it is dropped unfinished.
  const dropped = typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry(query => { if (m) m._velunor_query_free(query); }) : null;

  // The same numbers as make, in the same order, a batch at a time: any count, in bounded memory. Its options
  // are read, and its numbers planned, when it is called, so that a fault of theirs throws there.
  function makeIter(options) {
    const request = make_request(options, 'makeIter', false);
    const query = prepared(MAKE, request.words);
    const batches = one_batch_at_a_time(query, request, Number(m._velunor_query_count(query)));
    const holder = {};
    dropped?.register(holder, query, holder);
    function* numbers() {
      try {
        yield* batches;
      } finally {
        dropped?.unregister(holder);
        m._velunor_query_free(query);
      }
    }
    const iterator = numbers();
    iterator.holder = holder; // dropped with the iterator
    return iterator;
  }

  function* one_batch_at_a_time(query, request, total) {
    const batch = new Array(4096);
    for (let first = 0; first < total; first += 4096) {
      const n = Math.min(4096, total - first);
      take(query, request, first, n, batch);
      for (let i = 0; i < n; ++i) yield batch[i];
    }
  }

  // Numbers first to first + n - 1 of a make query, into made[0] to made[n - 1]: as rows, or as the lines the
  // interface writes, many at a time (18 characters each unless near misses were asked for).
  function take(query, { rows, faults }, first, n, made) {
    if (rows) {
      const count = m._velunor_query_table_fields(query);
      for (let i = 0; i < n; ++i) {
        const status = m._velunor_query_row(query, BigInt(first + i));
        if (status !== 0) fail(query, status);
        made[i] = row_of(query, MAKE, count);
      }
      return;
    }
    for (let done = 0; done < n;) {
      const k = Math.min(Math.floor(piece_bytes / 20), n - done);
      const size = m._velunor_make_lines(query, BigInt(first + done), work, k * 20);
      const text = decoder.decode(m.HEAPU8.subarray(work, work + size));
      if (!faults) {
        for (let i = 0; i < k; ++i) made[done + i] = text.slice(i * 19, i * 19 + 18);
      } else {
        const lines = text.split('\n');
        for (let i = 0; i < k; ++i) made[done + i] = lines[i];
      }
      done += k;
    }
  }

  // The divisions of the history (or the 2009 list), those a code prefix or a name matches; with asOf,
  // those in use in its year.
  function regions(query, options) {
    const o = read_options(options, ['asOf', 'codes', 'lang'], 'regions');
    ready();
    if (query !== undefined && query !== null) {
      if (typeof query === 'number' && Number.isSafeInteger(query)) query = String(query);
      if (typeof query !== 'string') throw new TypeError(`regions: the query is a string, not ${typeof query}`);
      if (query.length > most_word)
        throw new RangeError(`regions: more than ${most_word} characters: ${quoted(query)}`);
    }
    const listing = prepared(REGIONS, [['lang', choice_word(o.lang, 'lang')], ['query', query ?? undefined],
                                       ['codes', choice_word(o.codes, 'codes')],
                                       ['as_of', o.asOf === undefined ? undefined : as_of_of(o.asOf)]]);
    try {
      const total = Number(m._velunor_query_count(listing));
      const count = m._velunor_query_fields(listing);
      const out = new Array(total);
      for (let i = 0; i < total; ++i) {
        m._velunor_query_row(listing, BigInt(i));
        out[i] = row_of(listing, REGIONS, count);
      }
      return out;
    } finally {
      m._velunor_query_free(listing);
    }
  }


  // Masking: a masker is made once from a key and the options (the classes planned, the key schedule made) and
  // used for any number of numbers; mask and unmask alone keep the last one while their key and options stay.
  const mask_names = ['tweak', 'keep', 'edition', 'allowSmallDomain', 'asOf'];
  const TO_PSEUDONYM = 0, TO_ORIGINAL = 1;
  const half_bytes = piece_bytes >> 1; // a piece of masked text: its input in the first half, its result after
  const half_chars = Math.floor(half_bytes / 3);

  // The key as the interface takes it: a key file's content, as a string or its bytes. Neither is ever in a
  // message; one longer than a word is cut to one character more, which the library refuses as no key.
  function key_value(key, call) {
    if (typeof key === 'string') return key.length > most_word ? key.slice(0, most_word + 1) : key;
    if (key instanceof Uint8Array) return key.length > most_word ? key.subarray(0, most_word + 1) : key;
    throw new TypeError(`${call}: the key is a key file's text (a string) or bytes (a Uint8Array), not ` +
                        (key === null ? 'null' : typeof key));
  }

  // keep as velunor-cli's --keep reads it: an array of words is its comma-separated list.
  function keep_list(value) {
    if (!Array.isArray(value)) return word(value, 'keep');
    for (const k of value)
      if (typeof k !== 'string') throw new TypeError(`keep: every part is a string, not ${typeof k}`);
    return word(value.join(','), 'keep');
  }

  function mask_words(o) {
    let tweak = o.tweak;
    if (tweak !== undefined && typeof tweak !== 'string') throw new TypeError(`tweak: a string, not ${typeof tweak}`);
    if (tweak !== undefined && tweak.length > most_word)
      throw new RangeError(`tweak: more than ${most_word} characters: ${quoted(tweak)}`);
    return [['as_of', as_of_of(o.asOf)], ['tweak', tweak], ['keep', keep_list(o.keep)],
            ['edition', word(o.edition, 'edition')],
            ['small_domain', boolean(o.allowSmallDomain, 'allowSmallDomain') ? 'true' : undefined]];
  }

  const masked_queries = typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry(query => { if (m) m._velunor_query_free(query); }) : null;

  // A masker of the key and options: mask and unmask of one number, maskMany and unmaskMany of an array or a
  // string of lines, and free, which frees its query at once (else it goes when the masker is collected).
  function masker(key, options) {
    const query = mask_query(key, options, 'masker');
    let live = true;
    const holder = {};
    const q = () => {
      if (!live) throw new Error('masker: used after free()');
      return query;
    };
    const made = Object.freeze({
      mask: number => one_masked(q(), number, TO_PSEUDONYM, 'mask'),
      unmask: number => one_masked(q(), number, TO_ORIGINAL, 'unmask'),
      maskMany: numbers => many_masked(q(), numbers, TO_PSEUDONYM, 'maskMany'),
      unmaskMany: numbers => many_masked(q(), numbers, TO_ORIGINAL, 'unmaskMany'),
      free() {
        if (!live) return;
        live = false;
        masked_queries?.unregister(holder);
        m._velunor_query_free(query);
      },
    });
    masked_queries?.register(made, query, holder);
    return made;
  }

  function mask_query(key, options, call) {
    const o = read_options(options, mask_names, call);
    const value = key_value(key, call);
    const words = mask_words(o);
    return prepared(MASK, [...words, ['key', value]]);
  }

  // mask and unmask alone: the last masker, again while the key and the options are the same. Its key is kept as
  // the caller gave it (a copy of bytes), to be compared with the next call's.
  let last_query = 0, last_key = null, last_words = [];
  function cached(number, options, direction, call) {
    if (options === undefined || options === null || typeof options !== 'object')
      throw new TypeError(`${call}: options with a key are needed ({ key: readKeyFile(path) })`);
    const o = read_options(options, ['key', ...mask_names], call);
    if (o.key === undefined) throw new TypeError(`${call}: options.key is needed, a key file's text or bytes`);
    const value = key_value(o.key, call);
    const words = mask_words(o);
    if (!last_query || !same_words(words, last_words) || !same_key(value, last_key)) {
      // The last one freed first: a masker's tables take some megabytes of the module's memory.
      if (last_query) m._velunor_query_free(last_query);
      last_query = 0;
      last_query = prepared(MASK, [...words, ['key', value]]);
      last_key = typeof value === 'string' ? value : Uint8Array.from(value);
      last_words = words;
    }
    return one_masked(last_query, number, direction, call);
  }

  function same_words(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i)
      if (a[i][0] !== b[i][0] || a[i][1] !== b[i][1]) return false;
    return true;
  }

  function same_key(a, b) {
    if (typeof a === 'string' || typeof b === 'string') return a === b;
    return a.length === b.length && a.every((byte, i) => byte === b[i]);
  }

  function mask(number, options) {
    return cached(number, options, TO_PSEUDONYM, 'mask');
  }

  function unmask(number, options) {
    return cached(number, options, TO_ORIGINAL, 'unmask');
  }

  // One text's pseudonym or original: of the same UTF-8 size, written after it in the work area, or in memory of
  // its own when it is longer than half a piece.
  function one_masked(query, number, direction, call) {
    number_text(number, call);
    if (number.length <= half_chars) {
      const size = put(number);
      const out = work + half_bytes;
      m._velunor_mask(query, work, size, out, size, direction, 0);
      return text_at(out, size);
    }
    const [at, size] = put_large(number, call);
    try {
      return large_masked(query, at, size, direction, '_velunor_mask', call);
    } finally {
      m._free(at);
    }
  }

  // A text longer than half a piece, at [at, size], into memory of its own. The masker keeps a place for each
  // digit of a text while it masks it (a word each in a list that doubles as it grows, the old one beside the
  // new: up to 12 bytes a digit), and the module cannot say it has no room but by stopping for good: the room
  // is made sure of first, or a RangeError.
  function large_masked(query, at, size, direction, name, call) {
    const room = m._malloc(size * 16 + 65536);
    if (!room) throw new RangeError(`${call}: a text of ${size} bytes is more than the module's memory can mask`);
    m._free(room);
    const out = m._malloc(size + 1);
    if (!out) throw new RangeError(`${call}: a text of ${size} bytes is more than the module's memory can mask`);
    try {
      if (name === '_velunor_mask') m._velunor_mask(query, at, size, out, size, direction, 0);
      else m._velunor_mask_lines(query, at, size, out, size, direction, 0);
      return decoder.decode(m.HEAPU8.subarray(out, out + size));
    } finally {
      m._free(out);
    }
  }

  // Many texts: an array's (an array back) a piece of lines at a time, each element one line unless it holds a
  // line break or a CR, which the lines' reading would take for a line's end; or a string of lines (LF or CR LF,
  // kept as they came), a string back.
  function many_masked(query, numbers, direction, call) {
    if (typeof numbers === 'string') return lines_masked(query, numbers, direction, call);
    if (!Array.isArray(numbers)) throw new TypeError(`${call}: the numbers are an array of strings or one string of lines`);
    const out = new Array(numbers.length);
    for (let k = 0; k < numbers.length;) {
      let end = k, chars = 0;
      for (; end < numbers.length && end - k < piece_numbers; ++end) {
        const n = numbers[end];
        if (typeof n !== 'string') throw new TypeError(`${call}: every number is a string, not ${typeof n}`);
        if (chars + n.length + 1 > half_chars || n.includes('\n') || n.includes('\r')) break;
        chars += n.length + 1;
      }
      if (end === k) {
        out[k] = one_masked(query, numbers[k], direction, call);
        ++k;
        continue;
      }
      const lines = end - k === 1 ? numbers[k] : numbers.slice(k, end).join('\n');
      const size = encoder.encodeInto(lines, m.HEAPU8.subarray(work, work + half_bytes)).written;
      m._velunor_mask_lines(query, work, size, work + half_bytes, size, direction, 0);
      const parts = decoder.decode(m.HEAPU8.subarray(work + half_bytes, work + half_bytes + size)).split('\n');
      for (let i = 0; i < parts.length; ++i) out[k + i] = parts[i];
      k = end;
    }
    return out;
  }

  // A string of lines, a piece at a time, each piece ending at a line break; a line longer than a piece alone.
  function lines_masked(query, text, direction, call) {
    const parts = [];
    for (let at = 0; at < text.length;) {
      let stop = Math.min(text.length, at + half_chars);
      if (stop < text.length) {
        const newline = text.lastIndexOf('\n', stop - 1);
        if (newline >= at) {
          stop = newline + 1;
        } else {
          const next = text.indexOf('\n', at);
          stop = next === -1 ? text.length : next + 1;
          const [from, size] = put_large(text.substring(at, stop), call);
          try {
            parts.push(large_masked(query, from, size, direction, '_velunor_mask_lines', call));
          } finally {
            m._free(from);
          }
          at = stop;
          continue;
        }
      }
      const size = encoder.encodeInto(text.substring(at, stop), m.HEAPU8.subarray(work, work + half_bytes)).written;
      m._velunor_mask_lines(query, work, size, work + half_bytes, size, direction, 0);
      parts.push(decoder.decode(m.HEAPU8.subarray(work + half_bytes, work + half_bytes + size)));
      at = stop;
    }
    return parts.join('');
  }

  // Each kind's classes under the options' keep (or each kind's default): the smallest and largest class's sizes,
  // and what the smallest keeps in words. No key is needed.
  function maskClasses(options) {
    const o = read_options(options, ['keep', 'edition', 'allowSmallDomain', 'asOf'], 'maskClasses');
    const query = prepared(MASK, mask_words(o));
    try {
      const total = Number(m._velunor_query_count(query));
      const count = m._velunor_query_fields(query);
      const out = new Array(total);
      for (let i = 0; i < total; ++i) {
        m._velunor_query_row(query, BigInt(i));
        out[i] = row_of(query, MASK, count);
      }
      return out;
    } finally {
      m._velunor_query_free(query);
    }
  }

  // A key file's text, in Node: at most a word's bytes read, so that a large file named by mistake is not read
  // whole; the masker refuses anything but a key, without showing it.
  function readKeyFile(path) {
    const fs = node_fs();
    if (!fs) throw new Error('readKeyFile: reading a file needs Node; in a page give masker the key file\'s text');
    if (typeof path !== 'string' && !(path instanceof URL))
      throw new TypeError(`readKeyFile: the path is a string or a URL, not ${typeof path}`);
    const fd = fs.openSync(path, 'r');
    try {
      const bytes = new Uint8Array(most_word + 1);
      let size = 0;
      for (let n; size < bytes.length && (n = fs.readSync(fd, bytes, size, bytes.length - size, null)) > 0;) size += n;
      const text = decoder.decode(bytes.subarray(0, size));
      bytes.fill(0);
      return text;
    } finally {
      fs.closeSync(fd);
    }
  }

  // Node's fs, reached as node_zlib reaches zlib, so that no bundler takes it for a page's dependency.
  function node_fs() {
    if (!in_node()) return null;
    if (typeof process.getBuiltinModule === 'function') return process.getBuiltinModule('fs');
    if (typeof module === 'object' && module && typeof module.require === 'function') return module.require('fs');
    return null;
  }

  return Object.freeze({ init, check, isValid, validate, InvalidNumberError, checkMany, reasonCodes, reasons, compact,
                         format, make, makeIter, regions, masker, mask, unmask, maskClasses, readKeyFile, version });
}
