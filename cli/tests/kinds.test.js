// velunor-cli and the kinds of number: check says each kind and decodes what it carries in every format; make
// --kind makes numbers that check takes as that kind, and make --invalid near misses that check refuses for
// exactly their fault, across seeds and as-of dates; the words make refuses.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { as_of, run, jsonl, csv } = require('./run');

// The reason check gives a near miss of each fault.
const reason_of = {
  check: 'check_character', date: 'date', future: 'future', early: 'early', region: 'region', period: 'region',
  length: 'length', character: 'character', nationality: 'nationality', china: 'china_nationality',
};
const faults_of = {
  'resident': ['check', 'date', 'future', 'early', 'region', 'period', 'length', 'character'],
  'permit-hk': ['check', 'date', 'future', 'early', 'length', 'character'],
  'permit-mo': ['check', 'date', 'future', 'early', 'length', 'character'],
  'permit-tw': ['check', 'date', 'future', 'early', 'length', 'character'],
  'foreign-2023': ['check', 'date', 'future', 'early', 'region', 'length', 'character', 'nationality', 'china'],
};

function check_rows(numbers, on = as_of) {
  const r = run(['check', '--as-of', on, '--format', 'jsonl', '-'], { input: numbers.join('\n') + '\n' });
  assert.ok(r.status === 0 || r.status === 1, r.stderr);
  return jsonl(r.stdout);
}

test('check says the kind and decodes what it carries, in every format', () => {
  const numbers = ['810000196001010023', '830000199412310036', '944392197001010024', 'CAN440012345678',
    '110105491231002', '710000199001010023', '110105202605中'];
  const rows = check_rows(numbers);
  assert.deepEqual(rows.map(r => [r.kind, r.reasons, r.code, r.province, r.nationality, r.nationality_alpha_3,
    r.nationality_zh, r.nationality_en]), [
    ['permit-hk', [], '810000', '香港特别行政区', null, null, null, null],
    ['permit-tw', [], '830000', '台湾地区', null, null, null, null],
    ['foreign-2023', [], '440000', '广东省', '392', 'JPN', '日本', 'Japan'],
    ['foreign-2017', ['unverifiable'], null, null, '124', 'CAN', '加拿大', 'Canada'],
    ['resident-15', [], '110105', '北京市', null, null, null, null],
    ['resident', ['unissued_region'], '710000', '台湾省', null, null, null, null],
    [null, ['length'], null, null, null, null, null, null],
  ]);
  assert.deepEqual(rows.map(r => [r.birth_date, r.sex]).slice(0, 4),
    [['1960-01-01', 'female'], ['1994-12-31', 'male'], ['1970-01-01', 'female'], [null, null]]);

  const json = run(['check', '--as-of', as_of, '--format', 'json', ...numbers]);
  assert.deepEqual(JSON.parse(json.stdout), rows);
  const table = csv(run(['check', '--as-of', as_of, '--format', 'csv', ...numbers]).stdout);
  const kind = table[0].indexOf('kind'), alpha = table[0].indexOf('nationality_alpha_3');
  assert.deepEqual(table.slice(1).map(r => [r[kind], r[alpha]]), rows.map(r => [r.kind ?? '', r.nationality_alpha_3 ?? '']));

  const text = run(['check', '--as-of', as_of, ...numbers]);
  assert.equal(text.status, 1);
  assert.equal(text.stdout, [
    '810000196001010023: valid permit-hk; 810000 香港特别行政区 (Hong Kong); born 1960-01-01, age 66; female; sequence 002',
    '830000199412310036: valid permit-tw; 830000 台湾地区 (Taiwan); born 1994-12-31, age 31; male; sequence 003',
    '944392197001010024: valid foreign-2023; accepted in 440000 广东省; nationality 392 JPN 日本 Japan; born 1970-01-01, ' +
      'age 56; female; sequence 002',
    "CAN440012345678: invalid foreign-2017: a foreigner's number of 2017: its twelve digits follow no published " +
      'layout, so they cannot be checked',
    '110105491231002: valid resident-15 as 11010519491231002X; 110105 北京市 朝阳区; born 1949-12-31, age 76; female; ' +
      'sequence 002',
    '710000199001010023: invalid resident: region 710000 is a province that no number carries',
    '110105202605中: invalid: wrong length: 13 characters, not 18 or 15',
    '',
  ].join('\n'));
});

test('710000 has its own reason under every region rule but off; a year before 1900 is early', () => {
  for (const [rule, reasons] of [['strict', ['unissued_region']], ['known', ['unissued_region']], ['off', []]]) {
    const r = run(['check', '--as-of', as_of, '--regions', rule, '--format', 'jsonl', '710000199001010023']);
    assert.deepEqual(jsonl(r.stdout)[0].reasons, reasons, rule);
  }
  const early = check_rows(['21142200000802573X', '110105189912310023', '11010519000101002X']);
  assert.deepEqual(early.map(r => r.reasons), [['early'], ['early'], ['check_character']]);
});

test('every number made of a kind passes check as that kind, across seeds and as-of dates', () => {
  for (const on of [as_of, '2000-02-29', '2024-12-31']) {
    for (const kind of Object.keys(faults_of)) {
      for (const seed of ['1', '20261221']) {
        const made = run(['make', '--as-of', on, '--kind', kind, '--count', '200', '--seed', seed]);
        assert.equal(made.status, 0, made.stderr);
        const numbers = made.stdout.trimEnd().split('\n');
        assert.equal(new Set(numbers).size, 200);
        for (const row of check_rows(numbers, on)) {
          assert.deepEqual([row.input, row.kind, row.reasons], [row.input, kind, []], `${kind} seed ${seed} ${on}`);
        }
      }
    }
  }
});

test('every near miss fails check with exactly its fault, the fault named in CSV and JSON', () => {
  for (const on of [as_of, '2000-02-29']) {
    for (const [kind, faults] of Object.entries(faults_of)) {
      for (const seed of ['3', '4']) {
        const args = ['make', '--as-of', on, '--kind', kind, '--invalid', faults.join(','), '--count', '300',
          '--seed', seed];
        const rows = jsonl(run([...args, '--format', 'jsonl']).stdout);
        assert.deepEqual([...new Set(rows.map(r => r.fault))].sort(), [...faults].sort(), `${kind} ${seed}`);
        const checked = check_rows(rows.map(r => r.number), on);
        for (const [i, row] of checked.entries()) {
          const where = `${kind} seed ${seed} ${on}: ${row.input} (${rows[i].fault})`;
          assert.deepEqual(row.reasons, [reason_of[rows[i].fault]], where);
          assert.equal(row.kind, kind, where); // a wrong length's too: one character short or long of its kind
        }
        // The same words give the same numbers, in every format.
        const text = run(args).stdout.trimEnd().split('\n');
        assert.deepEqual(text, rows.map(r => r.number));
        const table = csv(run([...args, '--format', 'csv']).stdout);
        assert.deepEqual(table[0].slice(-6),
          ['kind', 'nationality', 'nationality_alpha_3', 'nationality_zh', 'nationality_en', 'fault']);
        assert.deepEqual(table.slice(1).map(r => [r[0], r[r.length - 1]]), rows.map(r => [r.number, r.fault]));
      }
    }
  }
});

test('a foreigner\'s number takes a province and a nationality by code or name', () => {
  for (const nationality of ['392', 'JPN', 'jpn', '日本', 'Japan']) {
    const rows = jsonl(run(['make', '--as-of', as_of, '--kind', 'foreign-2023', '--region', '广东省',
      '--nationality', nationality, '--count', '20', '--seed', '5', '--format', 'jsonl']).stdout);
    for (const r of rows) {
      assert.match(r.number, /^944392/);
      assert.deepEqual([r.code, r.province, r.nationality, r.nationality_alpha_3, r.nationality_en],
        ['440000', '广东省', '392', 'JPN', 'Japan']);
    }
  }
  // Without --kind, make's rows keep their columns.
  assert.equal(csv(run(['make', '--as-of', as_of, '--seed', '1', '--format', 'csv']).stdout)[0].length, 8);
});

test('make refuses words that do not fit the kind, naming the option', () => {
  const cases = [
    [['--kind', 'foreign-2017'], /--kind: make composes resident, permit-hk, permit-mo, permit-tw or foreign-2023/],
    [['--kind', 'permit-mo', '--region', '广东省'], /--region: a permit-mo number's address code is always 820000/],
    [['--kind', 'foreign-2023', '--region', '广州市'], /--region: a foreign-2023 number's region is a province/],
    [['--kind', 'foreign-2023', '--nationality', '中国'], /--nationality: China is no foreigner's nationality/],
    [['--nationality', 'USA'], /--nationality: only a foreign-2023 number carries a nationality/],
    [['--invalid', 'date,bogus'], /--invalid: no fault is named 'bogus'/],
    [['--invalid', 'china'], /--invalid: no resident number carries the fault china/],
    [['--born', '0000'], /--born: '0000' is before the earliest birth date 1900-01-01/],
  ];
  for (const [args, message] of cases) {
    const r = run(['make', '--as-of', as_of, ...args]);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, message);
    assert.equal(r.stdout, '');
  }
});
