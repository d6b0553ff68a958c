// The package answers as velunor-cli does: make's numbers and rows byte for byte for the same seed and
// options, check's rows, regions' rows, mask's and unmask's bytes for the same key and options, and the
// messages of the errors.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { loaded, run_cli, cli_failure } = require('./support');

const as_of = '2024-06-30';

// velunor-cli's make arguments and the same make as options here.
const makes = [
  [['--count', '1000', '--seed', '1'], { count: 1000, seed: 1 }],
  [['--count', '20000', '--seed', '18446744073709551615'], { count: 20000, seed: 18446744073709551615n }],
  [['--count', '300', '--seed', '9', '--region', '广东省/广州市', '--sex', 'female'],
   { count: 300, seed: 9, region: '广东省/广州市', sex: 'female' }],
  [['--count', '300', '--seed', '4294967296', '--born', '1980-02..1981-03-15', '--codes', 'period'],
   { count: 300, seed: 4294967296, born: '1980-02..1981-03-15', codes: 'period' }],
  [['--count', '300', '--seed', '77', '--age', '30..31', '--codes', '2009', '--region', '51'],
   { count: 300, seed: '77', age: '30..31', codes: '2009', region: '51' }],
  [['--all', '--region', '110105', '--born', '2000-01-01..2000-01-03'],
   { all: true, region: '110105', born: '2000-01-01..2000-01-03' }],
  [['--all', '--seed', '3', '--region', '110105', '--born', '2000-01-01', '--sex', 'male'],
   { all: true, seed: 3, region: '110105', born: '2000-01-01', sex: 'male' }],
  // The kinds, and near misses: the rows then carry the kind, the nationality and the fault.
  [['--count', '500', '--seed', '12', '--kind', 'permit-hk', '--born', '1960..1965'],
   { count: 500, seed: 12, kind: 'permit-hk', born: '1960..1965' }],
  [['--count', '300', '--seed', '13', '--kind', 'permit-tw', '--sex', 'male'],
   { count: 300, seed: 13, kind: 'permit-tw', sex: 'male' }],
  [['--count', '500', '--seed', '14', '--kind', 'foreign-2023', '--nationality', 'USA'],
   { count: 500, seed: 14, kind: 'foreign-2023', nationality: 'USA' }],
  [['--count', '300', '--seed', '15', '--kind', 'foreign-2023', '--nationality', '日本', '--region', '广东省'],
   { count: 300, seed: 15, kind: 'foreign-2023', nationality: '日本', region: '广东省' }],
  [['--count', '300', '--seed', '16', '--kind', 'foreign-2023', '--nationality', '392', '--age', '30..40'],
   { count: 300, seed: 16, kind: 'foreign-2023', nationality: 392, age: '30..40' }],
  [['--count', '300', '--seed', '17', '--kind', 'foreign-2023'], { count: 300, seed: 17, kind: 'foreign-2023' }],
  [['--count', '200', '--seed', '18', '--kind', 'resident'], { count: 200, seed: 18, kind: 'resident' }],
  [['--all', '--kind', 'permit-mo', '--born', '2000-01-01', '--sex', 'female'],
   { all: true, kind: 'permit-mo', born: '2000-01-01', sex: 'female' }],
  ...[1, 2, 18446744073709551615n].flatMap(seed => [
    [['--count', '600', '--seed', String(seed), '--invalid', 'check,date,future,early,region,period,length,character'],
     { count: 600, seed, invalid: ['check', 'date', 'future', 'early', 'region', 'period', 'length', 'character'] }],
    [['--count', '300', '--seed', String(seed), '--invalid', 'period,region', '--region', '广东省/广州市'],
     { count: 300, seed, invalid: 'period,region', region: '广东省/广州市' }],
    [['--count', '300', '--seed', String(seed), '--kind', 'permit-hk', '--invalid', 'check,length,date'],
     { count: 300, seed, kind: 'permit-hk', invalid: 'check,length,date' }],
    [['--count', '400', '--seed', String(seed), '--kind', 'foreign-2023', '--nationality', 'Japan', '--invalid',
      'nationality,china,region,character'],
     { count: 400, seed, kind: 'foreign-2023', nationality: 'Japan', invalid: ['nationality', 'china', 'region',
                                                                               'character'] }],
  ]),
];

test('make gives velunor-cli\'s numbers and rows for the same seed and options', async () => {
  const v = await loaded();
  for (const [args, options] of makes) {
    const expected = run_cli(['make', '--as-of', as_of, ...args]);
    assert.notEqual(expected, '', args.join(' '));
    assert.equal(v.make({ ...options, asOf: as_of }).map(n => n + '\n').join(''), expected, args.join(' '));
    const rows = run_cli(['make', '--as-of', as_of, '--format', 'jsonl', ...args]);
    assert.equal(v.make({ ...options, asOf: as_of, rows: true }).map(r => JSON.stringify(r) + '\n').join(''), rows,
                 args.join(' '));
  }
});

test('makeIter gives velunor-cli\'s numbers and rows for the same seed and options, whatever is made between its steps', async () => {
  const v = await loaded();
  for (const [args, options] of [
    [['--count', '300000', '--seed', '8'], { count: 300000, seed: 8 }],
    [['--count', '30000', '--seed', '9', '--region', '广东省', '--format', 'jsonl'], { count: 30000, seed: 9,
                                                                                  region: '广东省', rows: true }],
    [['--count', '30000', '--seed', '10', '--invalid', 'check,length,date'], { count: 30000, seed: 10,
                                                                             invalid: 'check,length,date' }],
    [['--all', '--region', '110105', '--born', '2000-01-01..2000-01-20', '--format', 'jsonl'],
     { all: true, region: '110105', born: '2000-01-01..2000-01-20', rows: true }],
  ]) {
    const expected = run_cli(['make', '--as-of', as_of, ...args]);
    const made = [];
    let step = 0;
    for (const n of v.makeIter({ ...options, asOf: as_of })) {
      made.push(options.rows ? JSON.stringify(n) : n);
      if (++step % 5000 === 0) v.make({ count: 10, seed: step, kind: 'permit-tw', asOf: as_of });
    }
    assert.equal(made.map(n => n + '\n').join(''), expected, args.join(' '));
  }
});

test('check gives velunor-cli\'s rows', async () => {
  const v = await loaded();
  const numbers = [
    ...v.make({ count: 200, seed: 2, asOf: as_of, codes: 'period' }),
    '11010519491231002X', '11010519491231002x', '110105491231002', '11010519491231002', '1101051949123100X2',
    '110105194902300021', '11010520300101001X', '990105194912310020', '１１０１０５１９４９１２３１００２X',
    '"quoted\\', '232700198001010010', '110105194912310', '',
    // The kinds and their near misses.
    ...v.make({ count: 50, seed: 3, asOf: as_of, kind: 'permit-hk' }),
    ...v.make({ count: 50, seed: 4, asOf: as_of, kind: 'foreign-2023' }),
    ...v.make({ count: 100, seed: 5, asOf: as_of, kind: 'foreign-2023',
                invalid: 'check,date,future,early,region,length,character,nationality,china' }),
    ...v.make({ count: 100, seed: 6, asOf: as_of, invalid: 'check,date,future,early,region,period,length,character' }),
    '820000199408239343', '830000199408239345', '710000199408230028', '710000199408230021', 'USA123456789012',
    'usa123456789012', 'XXX123456789012', 'CHN123456789012', '990105194912310023', '944392199408239348',
    '9443921994082393', '948184199408234582',
  ];
  for (const regions of ['strict', 'known', 'off']) {
    const expected = run_cli(['check', '--as-of', as_of, '--regions', regions, '--format', 'jsonl', ...numbers]);
    const rows = numbers.map(n => {
      const { messages, ...row } = v.check(n, { asOf: as_of, regions });
      assert.equal(messages.length, row.reasons.length);
      return JSON.stringify(row) + '\n';
    });
    assert.equal(rows.join(''), expected, regions);
    // The messages are those of velunor-cli's text output, joined there by "; ", after the input with its
    // backslashes doubled and the kind.
    const text = run_cli(['check', '--as-of', as_of, '--regions', regions, ...numbers]).split('\n');
    numbers.forEach((n, i) => {
      const row = v.check(n, { asOf: as_of, regions });
      if (!row.valid)
        assert.equal(text[i], `${n.replaceAll('\\', '\\\\')}: invalid${row.kind ? ' ' + row.kind : ''}: ${row.messages.join('; ')}`);
    });
  }
});

test('regions gives velunor-cli\'s rows', async () => {
  const v = await loaded();
  for (const [args, query, options] of [
    [[], undefined, {}],
    [['44'], '44', {}],
    [['朝阳区'], '朝阳区', {}],
    [['--as-of', '1995-01-01', '四川省'], '四川省', { asOf: '1995-01-01' }],
    [['--codes', '2009', '北京市'], '北京市', { codes: '2009' }],
  ]) {
    const expected = run_cli(['regions', '--format', 'jsonl', ...args]);
    assert.equal(v.regions(query, options).map(r => JSON.stringify(r) + '\n').join(''), expected, args.join(' '));
  }
});

test('make\'s errors have velunor-cli\'s messages, the option named without its dashes', async () => {
  const v = await loaded();
  for (const [args, options] of [
    [['--region', 'nowhere'], { region: 'nowhere' }],
    [['--region', '北京市/火星'], { region: '北京市/火星' }],
    [['--region', '朝阳区'], { region: '朝阳区' }],
    [['--born', '1990-13'], { born: '1990-13' }],
    [['--age', '5..2'], { age: '5..2' }],
    [['--count', '2000', '--region', '110105', '--born', '2000-01-01'], { count: 2000, region: '110105',
                                                                          born: '2000-01-01' }],
    [['--seed', 'x'], { seed: 'x' }],
    [['--sex', 'y'], { sex: 'y' }],
    [['--kind', 'nope'], { kind: 'nope' }],
    [['--kind', 'foreign-2017'], { kind: 'foreign-2017' }],
    [['--kind', 'foreign-2023', '--nationality', '999'], { kind: 'foreign-2023', nationality: '999' }],
    [['--kind', 'foreign-2023', '--nationality', 'CHN'], { kind: 'foreign-2023', nationality: 'CHN' }],
    [['--kind', 'foreign-2023', '--nationality', 'Atlantis'], { kind: 'foreign-2023', nationality: 'Atlantis' }],
    [['--nationality', 'USA'], { nationality: 'USA' }],
    [['--kind', 'foreign-2023', '--region', '4401'], { kind: 'foreign-2023', region: '4401' }],
    [['--kind', 'permit-hk', '--region', '44'], { kind: 'permit-hk', region: '44' }],
    [['--invalid', 'nope'], { invalid: 'nope' }],
    [['--invalid', 'check,,date'], { invalid: 'check,,date' }],
    [['--invalid', 'check,nationality'], { invalid: ['check', 'nationality'] }],
    [['--invalid', 'period', '--kind', 'permit-mo'], { invalid: 'period', kind: 'permit-mo' }],
  ]) {
    const { status, stderr } = cli_failure(['make', '--as-of', as_of, ...args]);
    assert.equal(status, 2);
    // The program's pointer to its own help is the program's alone.
    const message = stderr.trim().replace(/^velunor-cli: --/, '').replace(/ \(see velunor-cli make --help\)$/, '');
    assert.throws(() => v.make({ ...options, asOf: as_of }), { message }, args.join(' '));
  }
  const { stderr } = cli_failure(['check', '--as-of', '2024-13-01', '1']);
  assert.throws(() => v.check('1', { asOf: '2024-13-01' }), { message: stderr.trim().replace(/^velunor-cli: --as-of/, 'asOf') });
});

// velunor-cli's mask and unmask arguments and the same options here; the numbers are made ones of every kind,
// near misses of every fault each kind can carry, and texts that are no number.
const masks = [
  [[], {}],
  [['--tweak', 'orders.customer_id'], { tweak: 'orders.customer_id' }],
  [['--keep', 'none'], { keep: 'none' }],
  [['--keep', 'province,decade', '--tweak', '订单'], { keep: ['province', 'decade'], tweak: '订单' }],
  [['--keep', 'prefecture,month,sex', '--allow-small-domain'], { keep: 'prefecture,month,sex', allowSmallDomain: true }],
  [['--keep', 'region,date,sex', '--allow-small-domain'], { keep: 'region,date,sex', allowSmallDomain: true }],
  [['--edition', '2024', '--keep', 'sex'], { edition: 2024, keep: 'sex' }],
];

test('mask and unmask give velunor-cli\'s bytes for the same key, tweak and keep', async () => {
  const v = await loaded();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-same-mask-'));
  try {
    const key_file = path.join(dir, 'key');
    fs.writeFileSync(key_file, '8f'.repeat(16) + '0123456789abcdef'.repeat(2) + '\n', { mode: 0o600 });
    const key = v.readKeyFile(key_file);
    const numbers = [
      ...v.make({ count: 400, seed: 1, asOf: as_of }),
      ...['permit-hk', 'permit-mo', 'permit-tw', 'foreign-2023'].flatMap((kind, i) =>
        v.make({ count: 150, seed: 2 + i, asOf: as_of, kind })),
      ...v.make({ count: 400, seed: 7, asOf: as_of, invalid: 'check,date,future,early,region,period,length,character' }),
      ...v.make({ count: 200, seed: 8, asOf: as_of, kind: 'permit-hk', invalid: 'check,date,length,character' }),
      ...v.make({ count: 200, seed: 9, asOf: as_of, kind: 'foreign-2023',
                  invalid: 'check,date,region,nationality,china,length,character' }),
      '110105491231002', '110105491231002X', '11010519491231002x', 'USA123456789012', '', 'N/A', ' 11010519491231002X',
      '１１０１０５１９４９１２３１００２X', '电话 010-12345678', '110105-19491231-002X', '0'.repeat(40),
    ];
    // Lines as a file has them: LF, CR LF here and there, and no line break after the last.
    const text = numbers.map((n, i) => n + (i % 7 === 3 ? '\r\n' : '\n')).join('') + '11010519491231002X';
    for (const [args, options] of masks) {
      const cli_args = ['--key-file', key_file, '--as-of', as_of, ...args];
      const expected = run_cli(['mask', ...cli_args], text);
      assert.notEqual(expected, text, args.join(' '));
      const m = v.masker(key, { ...options, asOf: as_of });
      assert.equal(m.maskMany(text), expected, args.join(' '));
      const lines = expected.split('\n').map(l => l.replace(/\r$/, ''));
      assert.deepEqual(m.maskMany([...numbers, '11010519491231002X']), lines, args.join(' '));
      assert.deepEqual([...numbers, '11010519491231002X'].map(n => v.mask(n, { ...options, key, asOf: as_of })), lines);
      assert.equal(run_cli(['unmask', ...cli_args], expected), text, args.join(' '));
      assert.equal(m.unmaskMany(expected), text, args.join(' '));
      m.free();
    }
    // The refusal of a small class, in velunor-cli's words.
    const { status, stderr } = cli_failure(['mask', '--key-file', key_file, '--keep', 'region,date,sex', '1']);
    assert.equal(status, 2);
    assert.throws(() => v.masker(key, { keep: 'region,date,sex' }),
                  { message: 'keep: ' + stderr.trim().replace(/^velunor-cli: /, '') });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
