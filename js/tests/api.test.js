// The package's API in Node: check and its reasons, isValid, checkMany, make's constraints, regions, errors.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loaded, package_dir } = require('./support');

const as_of = '2024-01-01';

test('the standard example decodes to its fields', async () => {
  const v = await loaded();
  assert.deepEqual(v.check('11010519491231002X', { asOf: as_of }), {
    input: '11010519491231002X', number: '11010519491231002X', valid: true, kind: 'resident', reasons: [], notes: [],
    code: '110105', province: '北京市', prefecture: null, county: '朝阳区', abolished: null, successors: [],
    birth_date: '1949-12-31', age: 74, sex: 'female', sequence: '002', check_character: 'X', nationality: null,
    nationality_alpha_3: null, nationality_zh: null, nationality_en: null, address: '北京市朝阳区',
    kind_zh: '居民身份证', messages: [],
  });
  assert.equal(v.isValid('11010519491231002X', { asOf: as_of }), true);
  assert.equal(v.isValid('11010519491231002X'), true); // today in UTC+8
});

// Each number, its reasons and their messages, on 2024-01-01 under the strict region rule.
const invalid = [
  ['', ['length'], ['wrong length: 0 characters, not 18 or 15']],
  ['11010519491231002', ['length'], ['wrong length: 17 characters, not 18 or 15']],
  ['11010519491231002Y', ['character'], ['a character that is not a digit (or X last)']],
  ['1101051949123100X2', ['character'], ['a character that is not a digit (or X last)']],
  ['１１０１０５１９４９１２３１００２X', ['character'], ['a character that is not a digit (or X last)']],
  ['110105194902300020', ['date'], ['not a calendar date: 1949-02-30']],
  ['110105194912310', ['date'], ['not a calendar date: 1919-49-12']],
  ['11010520300101001X', ['future'], ['born after the as-of date 2024-01-01']],
  ['89010519491231002X', ['region'], ['region 890105 is no code a number carries from 1949 to 2024']],
  ['110105194912310021', ['check_character'], ['wrong check character: 1, the right one is X']],
  ['890105194912310020', ['region', 'check_character'],
   ['region 890105 is no code a number carries from 1949 to 2024', 'wrong check character: 0, the right one is X']],
  ['210803188405249613', ['early'], ['born before 1900-01-01, the earliest birth date']],
  ['710000199408230021', ['check_character', 'unissued_region'],
   ['wrong check character: 1, the right one is 8', 'region 710000 is a province that no number carries']],
  ['914495199408234589', ['nationality'], ['nationality 495 is no ISO 3166-1 code']],
  ['914156199408234588', ['china_nationality'], ["nationality 156 is China, no foreigner's"]],
  ['110105194902300021', ['date', 'check_character'],
   ['not a calendar date: 1949-02-30', 'wrong check character: 1, the right one is 0']],
];

test('invalid numbers carry each of their reasons and its message', async () => {
  const v = await loaded();
  for (const [number, reasons, messages] of invalid) {
    const row = v.check(number, { asOf: as_of });
    assert.equal(row.valid, false, number);
    assert.deepEqual(row.reasons, reasons, number);
    assert.deepEqual(row.messages, messages, number);
    assert.equal(v.isValid(number, { asOf: as_of }), false, number);
  }
  const verdicts = v.checkMany(invalid.map(([number]) => number), { asOf: as_of });
  assert.deepEqual([...verdicts].map(v.reasonCodes), invalid.map(([, reasons]) => reasons));
});

// validate gives check's row of a valid number and throws for every other, as isValid answers false.
test('validate: the row of a valid number; an InvalidNumberError with the first reason for any other', async () => {
  const v = await loaded();
  for (const [number, options] of [['11010519491231002X', {}], ['110105491231002', {}], ['11010519491231002x', {}],
                                   ['810000199408239341', {}], ['944392199408239348', {}],
                                   ['89010519491231002X', { regions: 'off' }], ['11010520300101001X', { asOf: '2030-01-01' }]])
    assert.deepEqual(v.validate(number, { asOf: as_of, ...options }), v.check(number, { asOf: as_of, ...options }), number);
  const unverifiable = ['USA123456789012', ['unverifiable'],
    ["a foreigner's number of 2017: its twelve digits follow no published layout, so they cannot be checked"]];
  for (const [number, reasons, messages] of [...invalid, unverifiable]) {
    const row = v.check(number, { asOf: as_of });
    assert.throws(() => v.validate(number, { asOf: as_of }), e => {
      assert.ok(e instanceof v.InvalidNumberError && e instanceof Error, number);
      assert.equal(e.name, 'InvalidNumberError');
      assert.equal(e.reason, reasons[0], number);
      assert.deepEqual(e.reasons, reasons, number);
      assert.equal(e.message, messages[0], number);
      assert.deepEqual(e.row, row, number);
      return true;
    });
  }
  // The options are check's, and its faults name validate.
  assert.throws(() => v.validate('11010520300101001X', { asOf: '2029-12-31' }), { reason: 'future' });
  assert.throws(() => v.validate('89010519491231002X', { asOf: as_of, regions: 'known' }), { reason: 'region' });
  assert.throws(() => v.validate(11010519491231002), { name: 'TypeError',
                                                       message: 'validate: the number is a string, not number' });
  assert.throws(() => v.validate('11010519491231002X', { asof: as_of }), { name: 'TypeError',
                                                                           message: /^validate: unknown option 'asof'/ });
  assert.throws(() => v.validate('1'.repeat(3e6), { asOf: as_of }), { reason: 'length' });
});

test('notes, the region rules and the as-of date', async () => {
  const v = await loaded();
  const fifteen = v.check('110105491231002', { asOf: as_of });
  assert.equal(fifteen.valid, true);
  assert.equal(fifteen.number, '11010519491231002X');
  assert.deepEqual(fifteen.notes, ['fifteen_digit']);
  assert.deepEqual(v.check('11010519491231002x', { asOf: as_of }).notes, ['lowercase_x']);
  // 890105 is no code at all: only the rule "off" lets it through.
  for (const [rule, valid] of [['strict', false], ['known', false], ['off', true]])
    assert.equal(v.isValid('89010519491231002X', { asOf: as_of, regions: rule }), valid, rule);
  // Born 2030-01-01: in the future until that day; a Date is taken on its day in UTC+8.
  assert.equal(v.isValid('11010520300101001X', { asOf: '2029-12-31' }), false);
  assert.equal(v.isValid('11010520300101001X', { asOf: '2030-01-01' }), true);
  assert.equal(v.isValid('11010520300101001X', { asOf: new Date('2029-12-31T16:00:00Z') }), true);
  assert.equal(v.isValid('11010520300101001X', { asOf: new Date('2029-12-31T15:59:59Z') }), false);
  assert.equal(v.check('11010519491231002X', { asOf: '2049-12-31' }).age, 100);
  assert.equal(v.check('11010519491231002X', { asOf: '2049-12-30' }).age, 99);
});

test('checkMany: arrays, lines of text, and one verdict per number', async () => {
  const v = await loaded();
  const numbers = v.make({ count: 2000, seed: 7, asOf: as_of });
  const broken = numbers.map((n, i) => (i % 3 ? n : n.slice(0, 17) + (n[17] === '0' ? '1' : '0')));
  const verdicts = v.checkMany(broken, { asOf: as_of });
  assert.ok(verdicts instanceof Uint16Array);
  assert.deepEqual([...verdicts], broken.map((n, i) => (i % 3 ? 0 : v.reasons.check_character)));
  assert.deepEqual(v.checkMany(broken.join('\r\n') + '\r\n', { asOf: as_of }), verdicts);
  assert.deepEqual(v.checkMany(broken.join('\n'), { asOf: as_of }), verdicts);
  assert.deepEqual([...v.checkMany(['', '11010519491231002X', ''], { asOf: as_of })], [1, 0, 1]);
  // A number not in ASCII after some thousands that are: the ones before keep their verdicts.
  const wide = [...numbers, ...numbers, ...numbers, '１１０１０５１９４９１２３１００２X', '11010519491231002X'];
  assert.deepEqual([...v.checkMany(wide, { asOf: as_of })],
                   [...numbers, ...numbers, ...numbers].map(() => 0).concat([v.reasons.character, 0]));
  // Reasons beyond the eighth bit keep their bits.
  assert.deepEqual([...v.checkMany(['914156199408234588', 'CHN123456789012', '914495199408234589'], { asOf: as_of })],
                   [v.reasons.china_nationality, v.reasons.china_nationality | v.reasons.unverifiable,
                    v.reasons.nationality]);
  assert.deepEqual([...v.checkMany('914156199408234588\n', { asOf: as_of })], [512]);
  assert.equal(v.checkMany([]).length, 0);
  assert.equal(v.checkMany('').length, 0);
});

test('checkMany: an array\'s elements are not lines but each gets check\'s verdict; a string\'s lines are lines',
     async () => {
  const v = await loaded();
  const bits = number => v.check(number, { asOf: as_of }).reasons.reduce((b, code) => b | v.reasons[code], 0);
  // Line breaks, and lone surrogates (check's U+FFFD: a character, or one too few or many).
  const elements = ['11010519491231002X\r', '11010519491231002X\n', '11010519491231002X\r\n', '\r11010519491231002X',
                    '11010519491231002X\n11010519491231002X', '\n', '\r', '\ud83d11010519491231002',
                    '11010519491231002\udc00', '11010519491231002X\ud800', '\udc0011010519491231002X',
                    '１１０１０５１９４９１２３１００２X', '11010519491231002X'];
  const expected = elements.map(bits);
  assert.deepEqual(expected.slice(0, 3), [v.reasons.length, v.reasons.length, v.reasons.length]);
  assert.deepEqual(expected.slice(7, 11), [v.reasons.character, v.reasons.character, v.reasons.length,
                                           v.reasons.length]);
  for (const e of elements) assert.equal(v.isValid(e, { asOf: as_of }), bits(e) === 0, JSON.stringify(e));
  assert.deepEqual([...v.checkMany(elements, { asOf: as_of })], expected);
  assert.deepEqual([...v.checkMany(['11010519491231002X\r', '\r', '11010519491231002X'], { asOf: as_of })],
                   [v.reasons.length, v.reasons.length, 0]);
  // Among thousands of ordinary numbers, before and after a piece's end.
  const many = v.make({ count: 9000, seed: 3, asOf: as_of });
  const mixed = many.flatMap((n, i) => (i % 1000 === 999 ? [n, elements[(i / 1000) | 0]] : [n]));
  assert.deepEqual([...v.checkMany(mixed, { asOf: as_of })], mixed.map(bits));
  // A string of lines: LF or CR LF, a lone CR at a line's end dropped as velunor-cli drops it.
  assert.deepEqual([...v.checkMany('11010519491231002X\r\n\r\n110105194912310021\r', { asOf: as_of })],
                   [0, v.reasons.length, v.reasons.check_character]);
  assert.deepEqual([...v.checkMany('\n', { asOf: as_of })], [v.reasons.length]);
  assert.deepEqual([...v.checkMany('\ud800\n11010519491231002X', { asOf: as_of })], [v.reasons.length, 0]);
});

test('make keeps to its region, birth dates, ages and sex, and every number is distinct and valid', async () => {
  const v = await loaded();
  const cases = [
    [{ region: '4401', born: '1990..1999' }, row => row.code.startsWith('4401') && row.birth_date >= '1990-01-01' &&
     row.birth_date <= '1999-12-31'],
    [{ region: '广东省/广州市', sex: 'female' }, row => row.code.startsWith('4401') && row.sex === 'female' &&
     Number(row.sequence) % 2 === 0],
    [{ age: '18..20', sex: 'male' }, row => v.check(row.number, { asOf: as_of }).age >= 18 &&
     v.check(row.number, { asOf: as_of }).age <= 20 && row.sex === 'male'],
    [{ born: '2000-02-29', region: 110105 }, row => row.birth_date === '2000-02-29' && row.code === '110105'],
    [{ codes: '2009', region: '110101' }, row => row.code === '110101'],
  ];
  for (const [options, keeps] of cases) {
    const rows = v.make({ ...options, count: 500, seed: 11, asOf: as_of, rows: true });
    assert.equal(rows.length, 500);
    assert.equal(new Set(rows.map(r => r.number)).size, 500, JSON.stringify(options));
    for (const row of rows) {
      assert.ok(keeps(row), `${JSON.stringify(options)}: ${JSON.stringify(row)}`);
      assert.equal(v.isValid(row.number, { asOf: as_of }), true, row.number);
    }
  }
  const many = v.make({ count: 200000, seed: 5, asOf: as_of });
  assert.equal(new Set(many).size, many.length);
  assert.equal(v.checkMany(many, { asOf: as_of }).every(bits => bits === 0), true);
});

test('make: a seed repeats, all gives the whole space in order, a fresh draw differs', async () => {
  const v = await loaded();
  const options = { count: 50, region: '110105', asOf: as_of };
  assert.deepEqual(v.make({ ...options, seed: 42 }), v.make({ ...options, seed: '42' }));
  assert.deepEqual(v.make({ ...options, seed: 42 }), v.make({ ...options, seed: 42n }));
  assert.notDeepEqual(v.make({ ...options, seed: 42 }), v.make({ ...options, seed: 43 }));
  assert.notDeepEqual(v.make(options), v.make(options));
  assert.equal(v.make({ ...options, seed: 18446744073709551615n }).length, 50);
  // One day, one code, one sex: 500 numbers, in sequence order.
  const all = v.make({ all: true, region: '110105', born: '2000-01-01', sex: 'male', asOf: as_of });
  assert.equal(all.length, 500);
  assert.deepEqual(all.slice(0, 2).map(n => n.slice(0, 17)), ['11010520000101001', '11010520000101003']);
  assert.deepEqual(new Set(v.make({ all: true, region: '110105', born: '2000-01-01', sex: 'male', asOf: as_of,
                                    seed: 1 })), new Set(all));
  assert.equal(v.make().length, 1);
});

test('regions: by code prefix, by name, in use in a year, the 2009 list', async () => {
  const v = await loaded();
  const chaoyang = v.regions('110105');
  assert.deepEqual(chaoyang, [{ code: '110105', province: '北京市', prefecture: null, name: '朝阳区', level: 'county',
                                from: 1981, until: null, successors: [] }]);
  assert.ok(v.regions('朝阳区').some(d => d.code === '220104'));
  assert.ok(v.regions('广东省/广州市').every(d => d.code.startsWith('4401')));
  const all = v.regions();
  const in_1990 = v.regions(null, { asOf: '1990-06-01' });
  assert.ok(in_1990.length < all.length);
  assert.ok(in_1990.every(d => d.from <= 1990 && (d.until === null || d.until > 1990)));
  assert.deepEqual(v.regions('110101', { codes: '2009' }).map(d => d.name), ['东城区']);
});

// A valid example of each kind, and its near misses with the reason check gives, on 2024-01-01.
const kinds = [
  ['resident', '210803199408239617', []],
  ['resident', '210803199408239616', ['check_character']],
  ['resident', '21080319940431961X', ['date']],
  ['resident', '210803202407129613', ['future']],
  ['resident', '210803188405249613', ['early']],
  ['resident', '215716199408239618', ['region']],
  ['resident', '370719199408239617', ['region']], // out of use from 1987: a code not of its years
  ['resident', '2108031X9408239617', ['character']],
  ['resident', '710000199408230028', ['unissued_region']],
  ['resident-15', '110105491231002', []],
  ['permit-hk', '810000199408239341', []],
  ['permit-hk', '810000199408239340', ['check_character']],
  ['permit-hk', '810000199404319344', ['date']],
  ['permit-hk', '810000202407129348', ['future']],
  ['permit-hk', '810000188405249348', ['early']],
  ['permit-hk', '8100001X9408239341', ['character']],
  ['permit-mo', '820000199408239343', []],
  ['permit-tw', '830000199408239345', []],
  ['permit-tw', '830000196001010013', ['check_character']],
  ['foreign-2023', '944392199408239348', []],
  ['foreign-2023', '914184199408234582', ['check_character']],
  ['foreign-2023', '914184199404314586', ['date']],
  ['foreign-2023', '948184199408234582', ['region']],
  ['foreign-2023', '914495199408234589', ['nationality']],
  ['foreign-2023', '914156199408234588', ['china_nationality']],
  ['foreign-2017', 'USA123456789012', ['unverifiable']],
  ['foreign-2017', 'XXX123456789012', ['nationality', 'unverifiable']],
  ['foreign-2017', 'CHN123456789012', ['china_nationality', 'unverifiable']],
  ['permit-hk', '81000019940823934', ['length']], // a character short of a permit
];

test('each kind: its valid example and its near misses with their reasons', async () => {
  const v = await loaded();
  for (const [kind, number, reasons] of kinds) {
    const row = v.check(number, { asOf: as_of });
    assert.deepEqual([row.kind, row.reasons], [kind, reasons], number);
    assert.equal(v.isValid(number, { asOf: as_of }), reasons.length === 0, number);
  }
  assert.deepEqual([...v.checkMany(kinds.map(([, number]) => number), { asOf: as_of })].map(v.reasonCodes),
                   kinds.map(([, , reasons]) => reasons));
  // What a foreigner's and a permit holder's number carry.
  const foreign = v.check('944392199408239348', { asOf: as_of });
  assert.deepEqual([foreign.code, foreign.province, foreign.nationality, foreign.nationality_alpha_3,
                    foreign.nationality_zh, foreign.nationality_en], ['440000', '广东省', '392', 'JPN', '日本', 'Japan']);
  const old = v.check('USA123456789012', { asOf: as_of });
  assert.deepEqual([old.code, old.birth_date, old.nationality, old.nationality_en], [null, null, '840', 'United States']);
  assert.deepEqual([v.check('810000199408239341', { asOf: as_of }).province,
                    v.check('810000199408239341', { asOf: as_of }).code], ['香港特别行政区', '810000']);
  // Each kind's address and Chinese name: a permit's region, a foreigner's accepting province, none for none.
  const named = ['11010519491231002X', '440306491231002', '810000199408239341', '944392199408239348',
                 'USA123456789012', '1101'].map(n => v.check(n, { asOf: as_of }));
  assert.deepEqual(named.map(r => [r.address, r.kind_zh]), [
    ['北京市朝阳区', '居民身份证'], ['广东省深圳市宝安区', '居民身份证（15位）'], ['香港特别行政区', '港澳居民居住证（香港）'],
    ['广东省', '外国人永久居留身份证'], [null, '外国人永久居留身份证（2017年版）'], [null, null]]);
});

test('a near miss of the wrong length decodes as far as it reads, with length its one reason', async () => {
  const v = await loaded();
  const numbers = ['11010519491231002', '1101051949123100311', '81000019911224006', '94439219700101002',
                   '1101054912310021', 'A1010519491231002'];
  const rows = numbers.map(n => v.check(n, { asOf: as_of }));
  assert.deepEqual(rows.map(r => [r.kind, r.reasons, r.number, r.code, r.address, r.birth_date, r.age, r.sex,
                                  r.sequence, r.check_character, r.nationality_alpha_3]), [
    ['resident', ['length'], null, '110105', '北京市朝阳区', '1949-12-31', 74, 'female', '002', null, null],
    ['resident', ['length'], null, '110105', '北京市朝阳区', '1949-12-31', 74, 'male', '003', null, null],
    ['permit-hk', ['length'], null, '810000', '香港特别行政区', '1991-12-24', 32, 'female', '006', null, null],
    ['foreign-2023', ['length'], null, '440000', '广东省', '1970-01-01', 54, 'female', '002', null, 'JPN'],
    ['resident-15', ['length'], null, '110105', '北京市朝阳区', '1949-12-31', 74, 'female', '002', null, null],
    [null, ['length'], null, null, null, null, null, null, null, null, null],
  ]);
  assert.deepEqual([...v.checkMany(numbers, { asOf: as_of })], numbers.map(() => v.reasons.length));
  assert.throws(() => v.validate(numbers[0], { asOf: as_of }), e => e.reason === 'length' && e.row.code === '110105');
});

test('make: each kind passes check as that kind, with its sex, birth dates and nationality', async () => {
  const v = await loaded();
  for (const [kind, extra] of [['resident', {}], ['permit-hk', {}], ['permit-mo', {}], ['permit-tw', {}],
                               ['foreign-2023', { nationality: '日本', region: '广东省' }],
                               ['foreign-2023', {}]]) {
    const rows = v.make({ kind, ...extra, count: 300, seed: 21, born: '1960..1970', sex: 'female', asOf: as_of,
                          rows: true });
    assert.equal(new Set(rows.map(r => r.number)).size, 300, kind);
    for (const row of rows) {
      const checked = v.check(row.number, { asOf: as_of });
      assert.deepEqual([checked.kind, checked.reasons, checked.sex], [kind, [], 'female'], row.number);
      assert.ok(row.birth_date >= '1960-01-01' && row.birth_date <= '1970-12-31', row.number);
      assert.deepEqual([row.kind, row.fault, row.nationality], [kind, null, checked.nationality], row.number);
      if (extra.nationality) assert.deepEqual([row.nationality_alpha_3, checked.code], ['JPN', '440000'], row.number);
    }
  }
});

// The faults each kind of number can carry, and the reason check gives a number with that fault.
const faults = {
  resident: ['check', 'date', 'future', 'early', 'region', 'period', 'length', 'character'],
  'permit-hk': ['check', 'date', 'future', 'early', 'length', 'character'],
  'permit-tw': ['check', 'date', 'future', 'early', 'length', 'character'],
  'foreign-2023': ['check', 'date', 'future', 'early', 'region', 'length', 'character', 'nationality', 'china'],
};
const reason_of = { check: 'check_character', period: 'region', china: 'china_nationality' };

test('make invalid: every near miss fails check with exactly its fault, drawn evenly among those named', async () => {
  const v = await loaded();
  for (const [kind, named] of Object.entries(faults))
    for (const seed of [1, 2, 3]) {
      for (const fault of named) {
        const rows = v.make({ kind, invalid: fault, count: 40, seed, asOf: as_of, rows: true });
        assert.deepEqual(v.make({ kind, invalid: [fault], count: 40, seed, asOf: as_of }), rows.map(r => r.number));
        for (const row of rows) {
          const checked = v.check(row.number, { asOf: as_of });
          assert.equal(row.fault, fault, row.number);
          assert.deepEqual(checked.reasons, [reason_of[fault] ?? fault], `${kind} ${fault}: ${row.number}`);
        }
      }
      // All of them at once: each number one of them, each of them among the numbers.
      const rows = v.make({ kind, invalid: named.join(','), count: 20 * named.length, seed, asOf: as_of, rows: true });
      assert.deepEqual(new Set(rows.map(r => r.fault)), new Set(named), kind);
      for (const row of rows)
        assert.deepEqual(v.check(row.number, { asOf: as_of }).reasons, [reason_of[row.fault] ?? row.fault], row.number);
    }
});

// Each call and its Error's message: velunor-cli's, with the option named as here.
const errors = [
  [v => v.make({ region: 'nowhere' }), "region: no division is named 'nowhere'"],
  [v => v.make({ region: '1234567' }), "region: a code has at most six digits: '1234567'"],
  [v => v.make({ born: '1990-13' }), "born: not a date, a year or a month (1990-05-17, 1990, 1990-05): '1990-13'"],
  [v => v.make({ born: '2000..1990' }), "born: the range ends before it starts: '2000..1990'"],
  [v => v.make({ age: 'old' }), "age: not an age or a range of ages (30, 18..65): 'old'"],
  [v => v.make({ count: 501, region: '110105', born: '2000-01-01', sex: 'male', asOf: as_of }),
   'count: 501 is more than the 500 numbers that fit'],
  [v => v.make({ seed: -1 }), "seed: '-1' is not a whole number from 0 to 18446744073709551615"],
  [v => v.make({ seed: 18446744073709551616n }), 'seed: 18446744073709551616 is more than 18446744073709551615'],
  [v => v.make({ seed: '1e3' }), "seed: '1e3' is not a whole number from 0 to 18446744073709551615"],
  [v => v.make({ sex: 'm' }), "sex: 'm' not in {female,male,F,M,女,男}"],
  [v => v.make({ codes: 'old' }), "codes: 'old' not in {2009,current,period}"],
  [v => v.make({ count: 0 }), 'count: 0 is not a whole number from 1 to 18446744073709551615'],
  [v => v.make({ count: 2, all: true }), 'count: excludes all'],
  [v => v.make({ asOf: '2024-02-30' }), "asOf: not a calendar date (YYYY-MM-DD): '2024-02-30'"],
  [v => v.check('11010519491231002X', { asOf: '20240101' }), "asOf: not a calendar date (YYYY-MM-DD): '20240101'"],
  [v => v.isValid('11010519491231002X', { asOf: new Date(NaN) }),
   "asOf: not a calendar date (YYYY-MM-DD): 'Invalid Date'"],
  [v => v.check('11010519491231002X', { regions: 'loose' }), "regions: 'loose' not in {known,off,strict}"],
  [v => v.make({ kind: 'foreign-2017' }),
   "kind: make composes resident, permit-hk, permit-mo, permit-tw or foreign-2023 numbers, not 'foreign-2017'"],
  [v => v.make({ nationality: 'USA' }), 'nationality: only a foreign-2023 number carries a nationality'],
  [v => v.make({ kind: 'foreign-2023', nationality: 156 }), "nationality: China is no foreigner's nationality"],
  [v => v.make({ invalid: 'check_character' }), "invalid: no fault is named 'check_character'"],
  [v => v.make({ invalid: ['check', 'nationality'] }), 'invalid: no resident number carries the fault nationality'],
  [v => v.make({ kind: 'permit-hk', region: '44' }), "region: a permit-hk number's address code is always 810000"],
  [v => v.regions('11', { codes: 'current' }), "codes: 'current' not in {2009}"],
  // A number for a word is its decimal text, which the library judges; beyond 2^53 - 1 it is not exact.
  [v => v.make({ age: -1 }), "age: not an age or a range of ages (30, 18..65): '-1'"],
  [v => v.make({ age: 1.5 }), "age: not an age or a range of ages (30, 18..65): '1.5'"],
  [v => v.make({ region: 2 ** 60 }), 'region: a number beyond 2^53 - 1 is not exact; give it as a string'],
  [v => v.make({ seed: 2 ** 53 }), 'seed: a number above 2^53 - 1 is not exact; give it as a string or a BigInt'],
  [v => v.make({ seed: 1.5 }), "seed: '1.5' is not a whole number from 0 to 18446744073709551615"],
  [v => v.make({ count: 1.5 }), "count: '1.5' is not a whole number from 1 to 18446744073709551615"],
  // A huge word is shown by its first 40 characters, as the library quotes one, cut between code points.
  [v => v.make({ seed: 'x'.repeat(1e6) }),
   `seed: '${'x'.repeat(40)}…' is not a whole number from 0 to 18446744073709551615`],
  [v => v.make({ seed: `0${'9'.repeat(1e6)}` }), `seed: '${'9'.repeat(40)}…' is more than 18446744073709551615`],
  [v => v.make({ seed: 10n ** 100n }), `seed: '1${'0'.repeat(39)}…' is more than 18446744073709551615`],
  [v => v.make({ asOf: '2'.repeat(1e6) }), `asOf: not a calendar date (YYYY-MM-DD): '${'2'.repeat(40)}…'`],
  [v => v.make({ sex: '😀'.repeat(50) }), `sex: '${'😀'.repeat(40)}…' not in {female,male,F,M,女,男}`],
  [v => v.make({ codes: `a${'😀'.repeat(50)}` }), `codes: 'a${'😀'.repeat(39)}…' not in {2009,current,period}`],
  [v => v.check('1', { regions: `${'r'.repeat(39)}\ud800\udc00` }), `regions: '${'r'.repeat(39)}\ud800\udc00' not in {known,off,strict}`],
  [v => v.check('1', { regions: `${'r'.repeat(39)}\ud800\udc00r` }), `regions: '${'r'.repeat(39)}\ud800\udc00…' not in {known,off,strict}`],
  [v => v.regions('1', { codes: 'c'.repeat(1e6) }), `codes: '${'c'.repeat(40)}…' not in {2009}`],
  [v => v.make({ region: '广'.repeat(4096) }), `region: no division is named '${'广'.repeat(40)}…'`],
];

test('errors are Error objects with their messages', async () => {
  const v = await loaded();
  for (const [call, message] of errors) assert.throws(() => call(v), e => e instanceof Error && e.message === message,
                                                       message);
  for (const [call, pattern] of [
    [() => v.check(11010519491231002), /^check: the number is a string, not number$/],
    [() => v.make({ cuont: 5 }), /^make: unknown option 'cuont'/],
    [() => v.make({ ['k'.repeat(1e6)]: 5 }), new RegExp(`^make: unknown option '${'k'.repeat(40)}…' \\(known: `)],
    [() => v.checkMany([1, 2]), /^checkMany: every number is a string, not number$/],
    [() => v.make({ invalid: ['check', 3] }), /^invalid: every fault is a string, not number$/],
    [() => v.make({ rows: 'no' }), /^rows: true or false, not string$/],
    [() => v.make({ all: 1 }), /^all: true or false, not number$/],
    [() => v.make({ region: {} }), /^region: a string or a number, not object$/],
  ])
    assert.throws(call, { name: 'TypeError', message: pattern });
  // Only an options object's own properties are options: one it inherits is none.
  assert.equal(v.make(Object.create({ count: 5 })).length, 1);
  assert.equal(v.isValid('110105209001018633', Object.create({ asOf: '2095-01-01' })), false);
  assert.equal(v.isValid('110105209001018633', Object.assign(Object.create({ asOf: '2000-01-01' }), { asOf: '2095-01-01' })),
               true);
  assert.deepEqual(v.regions('110105', Object.create({ codes: 'nope' })).map(d => d.name), ['朝阳区']);
});

test('make returns at most 2^24 numbers or 2^20 rows, and says so before making any', async () => {
  const v = await loaded();
  for (const [options, pattern] of [
    [{ count: 1e8 }, /^count: 100000000 numbers are more than make returns in one array \(at most 16777216\); makeIter/],
    [{ count: 2 ** 24 + 1 }, /^count: 16777217 numbers are more than make returns in one array \(at most 16777216\)/],
    [{ count: 2 ** 60 }, /^count: 1152921504606847000 numbers are more/],
    [{ count: 2 ** 20 + 1, rows: true }, /^count: 1048577 rows are more than make returns in one array \(at most 1048576\)/],
    [{ all: true }, /^all: \d{11} numbers fit, more than make returns in one array \(at most 16777216\); narrow them .*makeIter/],
    [{ all: true, rows: true, region: '110105', born: '1990..2000' },
     /^all: 4018000 rows fit, more than make returns in one array \(at most 1048576\)/],
  ])
    assert.throws(() => v.make({ ...options, asOf: as_of }), e => e instanceof RangeError && pattern.test(e.message),
                  JSON.stringify(options));
  assert.equal(v.make({ count: 2 ** 20, rows: false, seed: 1, asOf: as_of }).length, 2 ** 20);
});

test('makeIter makes make\'s numbers in make\'s order, any count, in bounded memory', async () => {
  const v = await loaded();
  const tables = [
    { count: 10000, seed: 1 },
    { count: 5000, seed: 2, rows: true, region: '广东省', sex: 'female' },
    { count: 6000, seed: 3, invalid: 'check,length,character' },
    { count: 300, seed: 4, kind: 'foreign-2023', nationality: 'JPN', rows: true },
    { all: true, region: '110105', born: '2000-01-01..2000-01-09' },
    { all: true, seed: 5, region: '110105', born: '2000-01-01..2000-01-09', rows: true },
  ];
  for (const options of tables) assert.deepEqual([...v.makeIter({ ...options, asOf: as_of })],
                                                 v.make({ ...options, asOf: as_of }), JSON.stringify(options));
  // Iterators taken in turns, with other makes between their steps: each keeps making its own numbers.
  const iterators = tables.map(options => v.makeIter({ ...options, asOf: as_of }));
  const taken = tables.map(() => []);
  const done = tables.map(() => false);
  for (let step = 0; done.includes(false); ++step)
    iterators.forEach((it, i) => {
      const next = it.next();
      if (next.done) done[i] = true;
      else taken[i].push(next.value);
      if (step % 997 === 0) v.make({ count: 3, region: '4401', asOf: as_of, invalid: 'date' });
    });
  tables.forEach((options, i) => assert.deepEqual(taken[i], v.make({ ...options, asOf: as_of }), JSON.stringify(options)));
  // Without a seed: one fresh seed for the whole iteration, not one per batch.
  const fresh = [...v.makeIter({ count: 9000, asOf: as_of })];
  assert.equal(new Set(fresh).size, 9000);
  // A count no array holds: its first numbers are those of a small make with the same seed, and iterating
  // millions of them keeps no more than a batch.
  const huge = v.makeIter({ count: 1e9, seed: 6, asOf: as_of });
  assert.equal(huge[Symbol.iterator](), huge);
  const first = [];
  for (const n of huge) if (first.push(n) === 5000) break;
  assert.deepEqual(first, v.make({ count: 5000, seed: 6, asOf: as_of }));
  assert.deepEqual(huge.next(), { value: undefined, done: true }); // the loop's break ended it
  const v8 = require('node:v8');
  v8.setFlagsFromString('--expose-gc');
  const gc = require('node:vm').runInNewContext('gc');
  gc();
  const before = process.memoryUsage().heapUsed;
  let made = 0;
  for (const n of v.makeIter({ count: 1e9, seed: 7, asOf: as_of })) if (++made === 3000000 || n.length !== 18) break;
  gc();
  assert.equal(made, 3000000);
  assert.ok(process.memoryUsage().heapUsed - before < 64 * 2 ** 20, 'makeIter holds its numbers');
  // Its options' faults throw at the call, not at the first step.
  assert.throws(() => v.makeIter({ region: 'nowhere' }), { message: "region: no division is named 'nowhere'" });
  assert.throws(() => v.makeIter({ count: 2 ** 53 }), { message: 'count: a number above 2^53 - 1 is not exact; give it as a string or a BigInt' });
  assert.throws(() => v.makeIter({ rows: 1 }), TypeError);
});

test('dates from 2038 on and up to 9999-12-31, given as a string or a Date or read from the clock', async () => {
  const v = await loaded();
  const row = v.check('11010519491231002X', { asOf: new Date('2040-06-01') });
  assert.deepEqual([row.valid, row.age], [true, 90]);
  const born = v.make({ age: 0, asOf: new Date('2040-06-01'), count: 300, seed: 1, rows: true }).map(r => r.birth_date);
  assert.ok(born.every(d => d >= '2039-06-02' && d <= '2040-06-01'), born.join(' '));
  assert.ok(born.some(d => d < '2040') && born.some(d => d >= '2040'));
  assert.ok(v.regions('11', { asOf: new Date('2040-01-01') }).some(d => d.code === '110105'));
  assert.deepEqual(v.regions('11', { asOf: new Date('2040-01-01') }), v.regions('11', { asOf: '2040-01-01' }));
  // The last day there is, as a string and as Dates: 9999-12-31 in UTC+8 from 16:00 UTC the day before.
  for (const as_of_day of ['9999-12-31', new Date('9999-12-31T00:00:00Z'), new Date('9999-12-30T16:00:00Z')]) {
    assert.equal(v.check('11010519491231002X', { asOf: as_of_day }).age, 8050, String(as_of_day));
    const late = v.make({ born: '9999', count: 50, seed: 2, asOf: as_of_day });
    assert.ok(v.checkMany(late, { asOf: as_of_day }).every(bits => bits === 0), String(as_of_day));
  }
  assert.equal(v.check('11010519491231002X', { asOf: new Date('9999-12-30T15:59:59Z') }).age, 8049);
  // A clock past 2038, as a test that moves it gives.
  const born_2_march = v.make({ born: '2039-03-02', count: 1, seed: 1, asOf: '2040-01-01' })[0];
  const now = Date.now;
  try {
    Date.now = () => Date.parse('2039-03-01T16:00:00Z'); // 2039-03-02 in UTC+8
    assert.equal(v.isValid('11010519491231002X'), true);
    assert.equal(v.check('11010519491231002X').age, 89);
    assert.equal(v.isValid(born_2_march), true);
    Date.now = () => Date.parse('2039-03-01T15:59:59Z');
    assert.deepEqual(v.check(born_2_march).reasons, ['future']);
  } finally {
    Date.now = now;
  }
});

test('a fresh seed comes from Web Crypto, or from node:crypto where Node has no global one (Node 18)', () => {
  const { spawnSync } = require('node:child_process');
  const script = `Object.defineProperty(globalThis, 'crypto', { value: undefined, configurable: true });
    const v = require(${JSON.stringify(package_dir())});
    v.init().then(() => process.stdout.write(JSON.stringify(v.make({ count: 3, asOf: '2026-12-21' }))));`;
  const r = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const numbers = JSON.parse(r.stdout);
  assert.equal(numbers.length, 3);
  for (const n of numbers) assert.match(n, /^\d{17}[\dX]$/);
});

// The package's own layer over the compiled module's own glue, as index.js puts them together, with the bytes given
// at once (as Node's zlib gives them) or through a promise (as a page's DecompressionStream does).
function assembled(binary, wrap = create => create) {
  const fs = require('node:fs');
  const path = require('node:path');
  const wasm_dir = path.join(package_dir(), '..', 'wasm');
  const velunor_api = new Function(`${fs.readFileSync(path.join(__dirname, '..', 'api.js'), 'utf8')}\nreturn velunor_api;`)();
  const create = new Function('module', 'exports', 'define',
                              `${fs.readFileSync(path.join(wasm_dir, 'velunor_wasm.js'), 'utf8')}\nreturn createVelunorModule;`)();
  const wasm = fs.readFileSync(path.join(wasm_dir, 'velunor_wasm.wasm'));
  return velunor_api(wrap(create), () => binary(wasm), 'test', {});
}

// A module given no imports to link to.
const unlinked = create => options => create({ ...options, instantiateWasm: (imports, receive) =>
  options.instantiateWasm({}, receive) });

test('init rejects, and does not wait for ever, when the module cannot be compiled or instantiated; so does a ' +
     'first call with the bytes at once', { timeout: 20000 }, async () => {
  for (const [how, given] of [['at once', bytes => bytes], ['through a promise', async bytes => bytes]]) {
    const not_a_module = assembled(wasm => given(wasm.subarray(0, 100)));
    await assert.rejects(not_a_module.init(), WebAssembly.CompileError, how);
    const not_linked = assembled(given, unlinked);
    await assert.rejects(not_linked.init(), /import/i, how);
    // With the bytes at once a call tries again and throws why it cannot start; without, it asks for init.
    assert.throws(() => not_linked.isValid('11010519491231002X'), how === 'at once' ? /import/i : /await init\(\)/, how);
    assert.throws(() => assembled(wasm => given(wasm.subarray(0, 100))).make(), how === 'at once'
      ? WebAssembly.CompileError : /await init\(\)/, how);
    const working = assembled(given);
    if (how === 'at once') assert.equal(working.isValid('11010519491231002X', { asOf: as_of }), true, how);
    await working.init();
    assert.equal(working.isValid('11010519491231002X', { asOf: as_of }), true, how);
  }
});

// Each is the first call of a new process, which never calls init before it; its answer is printed once init
// has then resolved.
const first_calls = [
  v => v.check('11010519491231002X', { asOf: '2024-01-01' }),
  v => v.isValid('110105194912310021'),
  v => v.validate('11010519491231002X', { asOf: '2024-01-01' }),
  v => { try { v.validate('110105194912310021'); } catch (e) { return [e instanceof v.InvalidNumberError, e.reason]; } },
  v => Array.from(v.checkMany(['11010519491231002X', '11010519491231002'], { asOf: '2024-01-01' })),
  v => v.make({ count: 3, seed: 1, age: 30, asOf: '2024-01-01' }),
  v => [...v.makeIter({ count: 3, seed: 1, age: 30, asOf: '2024-01-01', rows: true })],
  v => v.regions('110105'),
  v => { v.init(); return v.make({ count: 1, seed: 2, born: 1990, asOf: '2024-01-01' }); },
];

test('in Node the first call of any function starts the module, with no init before it', async () => {
  const { spawnSync } = require('node:child_process');
  const v = await loaded();
  for (const call of first_calls) {
    const script = `const v = require(${JSON.stringify(package_dir())});
      const answer = (${call})(v);
      v.init().then(() => process.stdout.write(JSON.stringify(answer)));`;
    const r = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
    assert.equal(r.status, 0, `${call}: ${r.stderr}`);
    assert.deepEqual(JSON.parse(r.stdout), JSON.parse(JSON.stringify(call(v))), String(call));
  }
});

test('the library\'s words: ranges as pairs, sexes as people write them, counts as text', async () => {
  const v = await loaded();
  const base = { region: '110105', seed: 9, asOf: as_of };
  assert.deepEqual(v.make({ ...base, count: 5, age: [18, 30] }), v.make({ ...base, count: 5, age: '18..30' }));
  assert.deepEqual(v.make({ ...base, count: 5, born: ['1990', '1991-06'] }),
                   v.make({ ...base, count: 5, born: '1990..1991-06' }));
  for (const word of ['女', 'F']) assert.deepEqual(v.make({ ...base, count: 5, sex: word }),
                                                  v.make({ ...base, count: 5, sex: 'female' }), word);
  assert.deepEqual(v.make({ ...base, count: '3' }), v.make({ ...base, count: 3 }));
  assert.throws(() => v.make({ ...base, age: [18] }), { name: 'TypeError', message: 'age: a pair is two values, not 1' });
});

test('compact and format, and checking a number as it is typed', async () => {
  const v = await loaded();
  for (const [typed, plain] of [['110105 19491231 002X', '11010519491231002X'], ['１１０１０５-1949-1231-002Ｘ', '11010519491231002X'],
                                ['\u3000110105\u201019491231\u2212002x ', '11010519491231002x'], ['abc', 'abc']])
    assert.equal(v.compact(typed), plain, typed);
  assert.equal(v.format('11010519491231002X'), '110105 19491231 002X');
  assert.equal(v.format('110105491231002'), '110105 491231 002');
  assert.equal(v.format('1101'), '1101');
  const typed = ' 110105 1949-1231 002X';
  assert.deepEqual(v.check(typed, { asOf: as_of }).reasons, ['length']);
  const row = v.check(typed, { asOf: as_of, compact: true });
  assert.equal(row.valid, true);
  assert.equal(row.input, typed);
  assert.equal(v.isValid(typed, { asOf: as_of, compact: true }), true);
  assert.deepEqual([...v.checkMany([typed, '110105 1949'], { asOf: as_of, compact: true })], [0, v.reasons.length]);
  assert.throws(() => v.check(typed, { compact: 'yes' }), { name: 'TypeError', message: 'compact: true or false, not string' });
});
