// velunor-cli check: decoding exactly, every reason, the region rules across the history, input and exits.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { program, as_of, run, jsonl, csv } = require('./run');

function check(numbers, extra = []) {
  const r = run(['check', '--as-of', as_of, '--format', 'jsonl', ...extra, ...numbers]);
  return { ...r, rows: jsonl(r.stdout) };
}

test("the standard's example and the page's worked example decode exactly", () => {
  const r = run(['check', '--as-of', as_of, '--format', 'json', '11010519491231002X', '42011119870605174X']);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(JSON.parse(r.stdout), [
    {
      input: '11010519491231002X', number: '11010519491231002X', valid: true, kind: 'resident', reasons: [],
      notes: [], code: '110105', province: '北京市', prefecture: null, county: '朝阳区', abolished: null,
      successors: [], birth_date: '1949-12-31', age: 76, sex: 'female', sequence: '002', check_character: 'X',
      nationality: null, nationality_alpha_3: null, nationality_zh: null, nationality_en: null,
      address: '北京市朝阳区', kind_zh: '居民身份证',
    },
    {
      input: '42011119870605174X', number: '42011119870605174X', valid: true, kind: 'resident', reasons: [],
      notes: [], code: '420111', province: '湖北省', prefecture: '武汉市', county: '洪山区', abolished: null,
      successors: [], birth_date: '1987-06-05', age: 39, sex: 'female', sequence: '174', check_character: 'X',
      nationality: null, nationality_alpha_3: null, nationality_zh: null, nationality_en: null,
      address: '湖北省武汉市洪山区', kind_zh: '居民身份证',
    },
  ]);
});

test('CSV has the header and the fields in order, lists joined by ;', () => {
  const r = run(['check', '--as-of', as_of, '--format', 'csv', '110105491231002', '110105199002310021',
                 '1,"2"\n3', 'say "x"', 'a\nb', 'a\rb']);
  assert.equal(r.status, 1);
  assert.deepEqual(csv(r.stdout), [
    ['input', 'number', 'valid', 'kind', 'reasons', 'notes', 'code', 'province', 'prefecture', 'county',
     'abolished', 'successors', 'birth_date', 'age', 'sex', 'sequence', 'check_character', 'nationality',
     'nationality_alpha_3', 'nationality_zh', 'nationality_en', 'address', 'kind_zh'],
    ['110105491231002', '11010519491231002X', 'true', 'resident-15', '', 'fifteen_digit', '110105', '北京市', '',
     '朝阳区', '', '', '1949-12-31', '76', 'female', '002', 'X', '', '', '', '', '北京市朝阳区', '居民身份证（15位）'],
    ['110105199002310021', '110105199002310021', 'false', 'resident', 'date;check_character', '', '110105',
     '北京市', '', '朝阳区', '', '', '', '', 'female', '002', '3', '', '', '', '', '北京市朝阳区', '居民身份证'],
    ['1,"2"\n3', '', 'false', '', 'length', ...Array(18).fill('')],
    ['say "x"', '', 'false', '', 'length', ...Array(18).fill('')],
    ['a\nb', '', 'false', '', 'length', ...Array(18).fill('')],
    ['a\rb', '', 'false', '', 'length', ...Array(18).fill('')],
  ]);
  // A field with a comma, a quote or a line break is quoted, its quotes doubled.
  const tail = ',,false,,length,,,,,,,,,,,,,,,,,,\n';
  assert.ok(r.stdout.endsWith(`\n"1,""2""\n3"${tail}"say ""x"""${tail}"a\nb"${tail}"a\rb"${tail}`), r.stdout);
});

test('invalid numbers carry every reason that applies', () => {
  const cases = [
    ['123', ['length']],
    ['11010519491231002', ['length']],
    ['1101051949123100211', ['length']],
    ['11010519491231002Y', ['character']],
    ['1101051949123100X2', ['character']],
    ['11010519900231002X', ['date', 'check_character']],
    ['110105202701010020', ['future', 'check_character']],
    ['88999919900101002X', ['region', 'check_character']],
    ['110105194912310021', ['check_character']],
    ['11010519491231002x', []],
    ['"110105194912310,2"', ['length']],
  ];
  const r = check(cases.map(([n]) => n));
  assert.equal(r.status, 1);
  assert.deepEqual(r.rows.map(row => [row.input, row.reasons]), cases);
  assert.deepEqual(r.rows[9].notes, ['lowercase_x']);
  assert.equal(r.rows[9].number, '11010519491231002X');
});

test('text output gives each reason in words, with the right check character', () => {
  const r = run(['check', '--as-of', as_of, '110105194912310021', '110105190002290021']);
  assert.equal(r.status, 1);
  assert.equal(r.stdout,
    '110105194912310021: invalid resident: wrong check character: 1, the right one is X\n' +
    '110105190002290021: invalid resident: not a calendar date: 1900-02-29; wrong check character: 1, the right ' +
    'one is 5\n');
});

test('a near miss of the wrong length decodes as far as it reads, in every format, with length its one reason', () => {
  const numbers = ['11010519491231002', '1101051949123100311', '81000019911224006', '94439219700101002',
    '1101054912310021', '11010520301231002', 'A1010519491231002'];
  const r = check(numbers);
  assert.equal(r.status, 1);
  assert.deepEqual(r.rows.map(row => [row.kind, row.reasons, row.number, row.code, row.address, row.birth_date,
    row.age, row.sex, row.sequence, row.check_character, row.nationality_alpha_3]), [
    ['resident', ['length'], null, '110105', '北京市朝阳区', '1949-12-31', 76, 'female', '002', null, null],
    ['resident', ['length'], null, '110105', '北京市朝阳区', '1949-12-31', 76, 'male', '003', null, null],
    ['permit-hk', ['length'], null, '810000', '香港特别行政区', '1991-12-24', 34, 'female', '006', null, null],
    ['foreign-2023', ['length'], null, '440000', '广东省', '1970-01-01', 56, 'female', '002', null, 'JPN'],
    ['resident-15', ['length'], null, '110105', '北京市朝阳区', '1949-12-31', 76, 'female', '002', null, null],
    ['resident', ['length'], null, '110105', '北京市朝阳区', '2030-12-31', null, 'female', '002', null, null],
    [null, ['length'], null, null, null, null, null, null, null, null, null],
  ]);
  // From standard input, whose rows share parts made once, the same rows; CSV's cells are JSON's.
  const input = numbers.join('\n') + '\n';
  assert.deepEqual(jsonl(run(['check', '--as-of', as_of, '--format', 'jsonl'], { input }).stdout), r.rows);
  const table = csv(run(['check', '--as-of', as_of, '--format', 'csv', ...numbers]).stdout);
  const cell = v => v === null ? '' : Array.isArray(v) ? v.join(';') : String(v);
  assert.deepEqual(table.slice(1), r.rows.map(row => table[0].map(name => cell(row[name]))));
  assert.equal(run(['check', '--as-of', as_of, ...numbers.slice(2, 4)]).stdout,
    '81000019911224006: invalid permit-hk: wrong length: 17 characters, not 18 or 15\n' +
    '94439219700101002: invalid foreign-2023: wrong length: 17 characters, not 18 or 15\n');
  const summary = run(['check', '--as-of', as_of, '--summary', '--format', 'json'], { input });
  assert.deepEqual(JSON.parse(summary.stdout), [{ total: 7, valid: 0, invalid: 7, length: 7, character: 0, date: 0,
    future: 0, region: 0, check_character: 0, early: 0, unissued_region: 0, nationality: 0, china_nationality: 0,
    unverifiable: 0 }]);
});

test('region cases across the history', () => {
  // [number, valid under strict, county (or prefecture) decoded, abolished, successors]
  const cases = [
    ['419001198801010020', true, '济源市', null, []],          // 419001 reused: 义马市, then 济源市
    ['210311198501010022', true, '千山区', null, []],          // renamed: 郊区, 旧堡区, 千山区
    ['441900199001010028', true, '东莞市', null, []],          // a prefecture that carries numbers
    ['110103201201010020', false, '崇文区', 2010, ['110101']], // abolished before the birth year
    ['110103200501010028', true, '崇文区', 2010, ['110101']],
    ['110119200001010022', true, '延庆区', null, []],          // new in 2015
  ];
  const r = check(cases.map(([n]) => n));
  for (const [i, [number, valid, name, abolished, successors]] of cases.entries()) {
    const row = r.rows[i];
    assert.equal(row.input, number);
    assert.deepEqual(row.reasons, valid ? [] : ['region'], number);
    assert.equal(row.county ?? row.prefecture, name, number);
    assert.equal(row.abolished, abolished, number);
    assert.deepEqual(row.successors, successors, number);
  }
});

test('the region rules: strict, known, off', () => {
  const numbers = ['11010019900101002X', '440000199001010020', '889999199001010029'];
  const fixed = check(numbers, ['--regions', 'off']).rows.map(r => r.check_character);
  const right = numbers.map((n, i) => n.slice(0, 17) + fixed[i]);
  const reasons = rule => check(right, ['--regions', rule]).rows.map(r => r.reasons.join());
  assert.deepEqual(reasons('strict'), ['region', 'region', 'region']);
  assert.deepEqual(reasons('known'), ['', '', 'region']);
  assert.deepEqual(reasons('off'), ['', '', '']);
});

test('standard input: one a line, CR LF, blank lines, a last line without its break, and - among arguments', () => {
  const input = '11010519491231002X\r\n\n123\n42011119870605174X';
  const r = run(['check', '--as-of', as_of, '--format', 'jsonl'], { input });
  assert.deepEqual(jsonl(r.stdout).map(row => [row.input, row.valid]),
    [['11010519491231002X', true], ['123', false], ['42011119870605174X', true]]);
  const mixed = run(['check', '--as-of', as_of, '--format', 'jsonl', '110105491231002', '-'], { input });
  assert.deepEqual(jsonl(mixed.stdout).map(row => row.input),
    ['110105491231002', '11010519491231002X', '123', '42011119870605174X']);
});

test('--compact checks numbers as typed or pasted, and each row keeps its input as it came', () => {
  const typed = ['110105 1949-1231 002x', '１１０１０５１９４９１２３１００２Ｘ', '420111\u30001987\u201306\u201405\u3000174X',
                 '944 999 19700101 0021', '1101 0519'];
  // [its number, reasons] compacted
  const expected = [['11010519491231002X', []], ['11010519491231002X', []], ['42011119870605174X', []],
                    ['944999197001010021', ['nationality']], [null, ['length']]];
  for (const format of ['jsonl', 'csv']) {
    for (const given of ['arguments', 'standard input']) {
      const args = ['check', '--as-of', as_of, '--compact', '--format', format];
      const r = given === 'arguments' ? run([...args, ...typed]) : run(args, { input: typed.join('\n') + '\n' });
      assert.equal(r.status, 1, `${format} ${given}`);
      const rows = format === 'jsonl' ? jsonl(r.stdout)
        : csv(r.stdout).slice(1).map(row => ({ input: row[0], number: row[1] || null,
                                                reasons: row[4] ? row[4].split(';') : [] }));
      assert.deepEqual(rows.map(row => row.input), typed, `${format} ${given}`);
      assert.deepEqual(rows.map(row => [row.number, row.reasons]), expected, `${format} ${given}`);
    }
  }
  // Text: the messages are of what was checked, the input shown as it came.
  const text = run(['check', '--as-of', as_of, '--compact', typed[3], typed[4]]).stdout.split('\n');
  assert.deepEqual(text.slice(0, 2), ['944 999 19700101 0021: invalid foreign-2023: nationality 999 is no ISO 3166-1 code',
                                      '1101 0519: invalid: wrong length: 8 characters, not 18 or 15']);
  const summary = run(['check', '--as-of', as_of, '--compact', '--summary', '--format', 'jsonl'],
                      { input: typed.join('\r\n') });
  assert.deepEqual([JSON.parse(summary.stdout).valid, JSON.parse(summary.stdout).length], [3, 1]);
  // Without it, none of them is a number.
  const plain = run(['check', '--as-of', as_of, '--format', 'jsonl', ...typed]);
  assert.ok(jsonl(plain.stdout).every(row => !row.valid && row.number === null), plain.stdout);
});

test('--summary gives only the counts, in every format', () => {
  const lines = [];
  for (let i = 0; i < 100000; ++i) lines.push(i % 10 === 0 ? '11010519491231002Y' : '11010519491231002X');
  lines.push('12345', '110105202701010020');
  const input = lines.join('\n') + '\n';
  const text = run(['check', '--as-of', as_of, '--summary'], { input });
  assert.equal(text.status, 1);
  assert.equal(text.stdout, 'total 100002\nvalid 90000\ninvalid 10002\nlength 1\ncharacter 10000\ndate 0\n' +
    'future 1\nregion 0\ncheck_character 1\nearly 0\nunissued_region 0\nnationality 0\nchina_nationality 0\n' +
    'unverifiable 0\n');
  const json = run(['check', '--as-of', as_of, '--summary', '--format', 'json'], { input });
  assert.deepEqual(JSON.parse(json.stdout), [{ total: 100002, valid: 90000, invalid: 10002, length: 1,
    character: 10000, date: 0, future: 1, region: 0, check_character: 1, early: 0, unissued_region: 0,
    nationality: 0, china_nationality: 0, unverifiable: 0 }]);
  // The same counts when standard input is a file, which is mapped rather than read, and read once.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-cli-'));
  try {
    const file = path.join(dir, 'numbers.txt');
    fs.writeFileSync(file, input);
    const fd = fs.openSync(file, 'r');
    try {
      const from_file = run(['check', '--as-of', as_of, '--summary', '-', '-'], { stdio: [fd, 'pipe', 'pipe'] });
      assert.equal(from_file.status, 1);
      assert.equal(from_file.stdout, text.stdout);
    } finally {
      fs.closeSync(fd);
    }
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
  const all_valid = run(['check', '--as-of', as_of, '--summary', '--format', 'csv'], { input: '11010519491231002X\n' });
  assert.equal(all_valid.status, 0);
  assert.equal(all_valid.stdout,
    'total,valid,invalid,length,character,date,future,region,check_character,early,unissued_region,nationality,' +
    'china_nationality,unverifiable\n1,1,0,0,0,0,0,0,0,0,0,0,0,0\n');
});

test("--version and each subcommand's --help", () => {
  const version = run(['--version']);
  assert.equal(version.status, 0);
  assert.match(version.stdout, /^velunor-cli \d+\.\d+\.\d+\n$/);
  for (const [command, option] of [['check', '--regions'], ['make', '--seed'], ['regions', '--codes']]) {
    const help = run([command, '--help']);
    assert.equal(help.status, 0, command);
    assert.ok(help.stdout.includes(option) && help.stdout.includes('--as-of') && help.stdout.includes('--format'),
      command);
  }
});

test('exit status: 0 all valid, 1 any invalid, 2 a usage error with one line', () => {
  assert.equal(run(['check', '--as-of', as_of, '11010519491231002X']).status, 0);
  assert.equal(run(['check', '--as-of', as_of, '11010519491231002X', '1']).status, 1);
  for (const args of [['check', '--regions', 'loose', '1'], ['check', '--as-of', '2026-02-30', '1'],
                      ['check', '--format', 'xml', '1'], ['frobnicate'], []]) {
    const r = run(args);
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stdout, '', args.join(' '));
    assert.notEqual(r.stderr, '', args.join(' '));
  }
});

test('a code decodes to its latest division from the birth year to the as-of date', () => {
  const decoded = (number, day) => {
    const row = jsonl(run(['check', '--as-of', day, '--format', 'jsonl', number]).stdout)[0];
    return [row.county, row.abolished, row.successors];
  };
  assert.deepEqual(decoded('419001198801010020', '1992-01-01'), ['义马市', 1990, ['411281']]);
  assert.deepEqual(decoded('419001198801010020', as_of), ['济源市', null, []]);
  // Only what was known on the as-of date: no end after it, no successor that is the code itself.
  assert.deepEqual(decoded('210311198501010022', '1990-01-01'), ['旧堡区', null, []]);
  assert.deepEqual(decoded('110103199001010018', '2005-01-01'), ['崇文区', null, []]);
  assert.deepEqual(decoded('110103199001010018', '2010-06-01'), ['崇文区', 2010, ['110101']]);
  assert.deepEqual(decoded('420602199001012965', '2005-01-01'), ['襄城区', null, []]);
  assert.equal(run(['check', '--as-of', '2005-01-01', '110103199001010018']).stdout,
    '110103199001010018: valid resident; 110103 北京市 崇文区; born 1990-01-01, age 15; male; sequence 001\n');
});

test('the as-of date moves age, the future and the region rule', () => {
  const yanqing = '110119200001010022';
  assert.equal(run(['check', '--as-of', '2014-06-01', yanqing]).status, 1);
  assert.equal(run(['check', '--as-of', '2015-06-01', yanqing]).status, 0);
  const ages = ['2023-02-28', '2023-03-01'].map(day =>
    jsonl(run(['check', '--as-of', day, '--format', 'jsonl', '110105200002290021']).stdout)[0].age);
  assert.deepEqual(ages, [22, 23]);
});

test('large input, from a pipe and from a file, gives the rows of each number alone, in order, in every format', () => {
  // Lines of every kind (escapes and names included), checked one by one as arguments for the expected rows.
  const kinds = ['11010519491231002X', '11010519491231002Y', '42011119870605174X', '11010519491231002x',
    '110105491231002', '123', '"q",1', 'a\\b\tc', '广东省', 'é\u0085\u007f', '😀', '110105202701010020'];
  const rows = format => kinds.map(k => {
    const out = run(['check', '--as-of', as_of, '--format', format, k]).stdout;
    return format === 'csv' ? out.slice(out.indexOf('\n') + 1) : format === 'json' ? out.slice(2, -3) : out;
  });
  const order = [];
  for (let i = 0, x = 1; i < 150000; ++i, x = (x * 1103515245 + 12345) % 2147483648) order.push(x % kinds.length);
  const input = order.map(k => kinds[k]).join('\n') + '\n\n';
  const expected = {};
  for (const format of ['text', 'csv', 'jsonl', 'json']) {
    const r = rows(format);
    const body = order.map(k => r[k]);
    expected[format] = format === 'json' ? '[\n' + body.join(',\n') + '\n]\n'
      : (format === 'csv' ? run(['check', '--as-of', as_of, '--format', 'csv', '1']).stdout.split('\n')[0] + '\n' : '') +
        body.join('');
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-cli-'));
  try {
    const file = path.join(dir, 'numbers.txt');
    fs.writeFileSync(file, input);
    for (const format of ['text', 'csv', 'jsonl', 'json']) {
      const args = ['check', '--as-of', as_of, '--format', format];
      const piped = run(args, { input });
      assert.equal(piped.status, 1);
      assert.ok(piped.stdout === expected[format], `${format} from a pipe`);
      const fd = fs.openSync(file, 'r');
      try {
        assert.ok(run(args, { stdio: [fd, 'pipe', 'pipe'] }).stdout === expected[format], `${format} from a file`);
      } finally {
        fs.closeSync(fd);
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
  // No rows: an empty array; the first row after arguments, and arguments after the input, keep their commas.
  assert.equal(run(['check', '--as-of', as_of, '--format', 'json'], { input: '\n' }).stdout, '[]\n');
  const mixed = run(['check', '--as-of', as_of, '--format', 'json', '123', '-', '456'], { input: '789\n' });
  assert.deepEqual(JSON.parse(mixed.stdout).map(row => row.input), ['123', '789', '456']);
});

test("rows of standard input, whose places are made once for each code, are those of each number alone", () => {
  // Numbers of nearly every code of the history, in use and out of use, valid and not; as of two dates, since
  // what a place says of successors depends on it. Arguments are written one by one, input through the
  // pieces made for the whole run: the two must agree byte for byte.
  const made = run(['make', '--as-of', as_of, '--codes', 'period', '--count', '30000', '--seed', '3']).stdout;
  const numbers = made.trim().split('\n').map((n, i) => i % 7 === 0 ? n.slice(0, 17) + (n[17] === '0' ? '1' : '0') : n);
  assert.ok(new Set(numbers.map(n => n.slice(0, 6))).size > 5800);
  for (const date of [as_of, '2005-01-01'])
    for (const format of ['text', 'csv', 'jsonl', 'json']) {
      const args = ['check', '--as-of', date, '--format', format];
      const alone = run([...args, ...numbers]);
      const piped = run(args, { input: numbers.join('\n') + '\n' });
      assert.equal(piped.status, alone.status);
      assert.ok(piped.stdout === alone.stdout, `${format} as of ${date}`);
    }
});

test('JSON keeps any input: escapes, and U+FFFD for bytes that are not UTF-8', () => {
  const input = Buffer.concat([Buffer.from('"q",1\\\t\n'),
    Buffer.from([0xff, 0x31, 0x0a, 0xed, 0xa0, 0x80, 0x0a, 0xc0, 0x80, 0x0a, 0xe0, 0x80, 0x80, 0x0a]), // a surrogate, overlongs
    Buffer.from('广东省é\n')]);
  const r = spawnSync(program, ['check', '--as-of', as_of, '--format', 'jsonl'], { input });
  const text = new TextDecoder('utf-8', { fatal: true }).decode(r.stdout); // throws on a byte left as it came
  assert.deepEqual(jsonl(text).map(row => row.input),
    ['"q",1\\\t', '\uFFFD1', '\uFFFD\uFFFD\uFFFD', '\uFFFD\uFFFD', '\uFFFD\uFFFD\uFFFD', '广东省é']);
});

test("text output shows the input's control characters and invalid bytes as escapes", () => {
  // [the input's bytes, how its row begins]
  const cases = [
    [Buffer.from('11010519491231002Y: valid; 110105 北京市 朝阳区\x1b[8m'),
      '11010519491231002Y: valid; 110105 北京市 朝阳区\\x1b[8m: invalid: '],
    [Buffer.from('a\tb\x7fc\rd'), 'a\\x09b\\x7fc\\x0dd: invalid: '],
    [Buffer.from('a\\x1b'), 'a\\\\x1b: invalid: '],
    [Buffer.from([0xff, 0x31, 0xc0, 0x80, 0xed, 0xa0, 0x80]), '\\xff1\\xc0\\x80\\xed\\xa0\\x80: invalid: '],
    [Buffer.from('\u0085\u009b31m\u202eX\u2066'), '\\xc2\\x85\\xc2\\x9b31m\\xe2\\x80\\xaeX\\xe2\\x81\\xa6: invalid: '],
    [Buffer.from('广东省😀é'), '广东省😀é: invalid: '],
  ];
  const input = Buffer.concat(cases.flatMap(([bytes]) => [bytes, Buffer.from('\n')]));
  const r = spawnSync(program, ['check', '--as-of', as_of], { input, encoding: 'utf8' });
  const rows = r.stdout.split('\n').slice(0, -1);
  assert.equal(rows.length, cases.length);
  for (const [i, [, start]] of cases.entries()) assert.ok(rows[i].startsWith(start), rows[i]);
  // An argument with a line break stays one row; a message shows an argument the same way.
  assert.match(run(['check', '--as-of', as_of, '11010519491231002X\n']).stdout,
    /^11010519491231002X\\x0a: invalid resident: wrong length: 19 characters/);
  assert.match(run(['make', '--as-of', as_of, '--region', 'x\x1b[8m']).stderr, /x\\x1b\[8m/);
});
