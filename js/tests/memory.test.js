// Inputs larger than the module's memory, in the package over a module whose memory stops at 32 MiB: right
// verdicts from bounded pieces, a RangeError for what cannot fit at all, and a module that works after both.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { fresh, small_package_dir } = require('./support');

const as_of = '2024-01-01';
const example = '11010519491231002X';

// Numbers and near misses whose verdicts check gives; cycled, they make inputs of any size.
const patterns = [
  example, '110105194912310021', '11010519491231002', '１１０１０５１９４９１２３１００２X', '914156199408234588',
  `${example}\r`, `\ud800${example.slice(1)}`, '', '11010520300101001X', '110105491231002',
];

function bits_of(v, number) {
  return v.check(number, { asOf: as_of }).reasons.reduce((bits, code) => bits | v.reasons[code], 0);
}

// Compared element by element, so that a fault names its first place instead of printing millions.
function same_verdicts(actual, expected, what) {
  assert.ok(actual instanceof Uint16Array, what);
  assert.equal(actual.length, expected.length, what);
  const at = actual.findIndex((bits, i) => bits !== expected[i]);
  assert.equal(at, -1, `${what}: verdict ${at} is ${actual[at]}, not ${expected[at]}`);
}

// The module still answers, and its scratch memory still holds what a call puts there.
function still_works(v, what) {
  assert.equal(v.isValid(example, { asOf: as_of }), true, what);
  assert.equal(v.check(example, { asOf: as_of }).age, 74, what);
  assert.deepEqual([...v.checkMany([example, '110105194912310021'], { asOf: as_of })], [0, v.reasons.check_character],
                   what);
  assert.deepEqual([...v.checkMany(`${example}\r\n110105194912310021\n`, { asOf: as_of })],
                   [0, v.reasons.check_character], what);
  assert.equal(v.make({ count: 3, seed: 1, asOf: as_of }).length, 3, what);
}

test('an array and a string of lines larger than the module\'s memory get the verdicts check gives', async () => {
  const v = await fresh(small_package_dir());
  const pattern_bits = patterns.map(n => bits_of(v, n));
  // 2.2 million numbers, 42 MB of text: more than the module's 32 MiB.
  const count = 2200000;
  const numbers = Array.from({ length: count }, (_, i) => patterns[i % patterns.length]);
  const expected = Uint16Array.from({ length: count }, (_, i) => pattern_bits[i % patterns.length]);
  same_verdicts(v.checkMany(numbers, { asOf: as_of }), expected, 'array');
  still_works(v, 'after the array');
  // A string of lines, all ASCII but the last, then with CR LF: as large again.
  const lines = new Array(count).fill(example);
  lines.push('１１０１０５１９４９１２３１００２Ｘ');
  const expected_lines = new Uint16Array(count + 1);
  expected_lines[count] = v.reasons.character;
  same_verdicts(v.checkMany(lines.join('\n'), { asOf: as_of }), expected_lines, 'lines');
  same_verdicts(v.checkMany(lines.join('\r\n') + '\r\n', { asOf: as_of }), expected_lines, 'CR LF lines');
  still_works(v, 'after the lines');
  // One line far longer than a piece, among short ones: its own verdict, a line break either side.
  const long = '1'.repeat(3000000);
  same_verdicts(v.checkMany(`${example}\n${long}\n${example}`, { asOf: as_of }),
                Uint16Array.of(0, v.reasons.length, 0), 'a long line');
  same_verdicts(v.checkMany([example, long, `${example}\n${example}`], { asOf: as_of }),
                Uint16Array.of(0, v.reasons.length, bits_of(v, `${example}\n${example}`)), 'a long element');
});

test('a number too large for the module\'s memory is a RangeError, and the module works after', async () => {
  const v = await fresh(small_package_dir());
  // 40 MB of ASCII, and 36 MB of UTF-8 in 12 million characters: neither fits in 32 MiB.
  for (const [what, huge] of [['ASCII', '1'.repeat(40000000)], ['full-width', 'Ｘ'.repeat(12000000)]]) {
    for (const [call, run] of [
      ['check', () => v.check(huge, { asOf: as_of })],
      ['isValid', () => v.isValid(huge, { asOf: as_of })],
      ['checkMany', () => v.checkMany([example, huge], { asOf: as_of })],
      ['checkMany', () => v.checkMany(`${example}\n${huge}\n${example}`, { asOf: as_of })],
    ]) {
      assert.throws(run, e => e instanceof RangeError && e.message.startsWith(`${call}: `) && e.message.length < 200,
                    `${call}, ${what}`);
      still_works(v, `after ${call}, ${what}`);
    }
  }
});

test('the module\'s own allocations do not grow with the input', async () => {
  const v = await fresh(small_package_dir());
  // A row whose number takes 12 of the module's 32 MiB: the row's text does not hold it again.
  const long = '1'.repeat(12000000);
  const row = v.check(long, { asOf: as_of });
  assert.equal(row.input, long);
  assert.deepEqual([row.reasons, row.messages, row.number], [['length'], ['wrong length: 12000000 characters, not 18 or 15'],
                                                             null]);
  assert.deepEqual(Object.keys(row).slice(0, 3), ['input', 'number', 'valid']);
  still_works(v, 'after a long number\'s row');
  // make's words and regions' query: their length bounded before the library copies and splits them.
  const word = '/'.repeat(20000000);
  for (const [call, run] of [
    ['region', () => v.make({ region: word })], ['born', () => v.make({ born: word })],
    ['invalid', () => v.make({ invalid: [word] })], ['regions', () => v.regions(word)],
  ]) {
    assert.throws(run, e => e instanceof RangeError && e.message.startsWith(`${call}: `) && e.message.length < 200, call);
    still_works(v, `after ${call}`);
  }
  // A word at the bound is the library's to judge.
  assert.throws(() => v.make({ region: '/'.repeat(4096) }),
                e => !(e instanceof RangeError) && e.message.startsWith('region: ') && e.message.length < 200);
  assert.deepEqual(v.regions('/'.repeat(4096)), []);
  still_works(v, 'after words at the bound');
});

// Maskers freed, and mask alone with a new key each call, leave the module's memory as it was: a masker's
// tables (under 2 MB) kept for each would fill the 32 MiB before the 48th; and a text longer than the module can
// mask is a RangeError, found before the module would have to stop for want of room.
test('maskers made and freed, and mask alone under ever new keys, keep the module\'s memory bounded', async () => {
  const v = await fresh(small_package_dir());
  const key = n => n.toString(16).padStart(64, '0') + '\n';
  const pseudonyms = [];
  for (let n = 0; n < 48; ++n) {
    const m = v.masker(key(n), { tweak: String(n), asOf: as_of });
    pseudonyms.push(m.mask(example));
    m.free();
  }
  for (let n = 0; n < 48; ++n)
    assert.equal(v.mask(example, { key: key(n), tweak: String(n), asOf: as_of }), pseudonyms[n]);
  still_works(v, 'after the maskers');
  const w = await fresh(small_package_dir());
  const m = w.masker(key(1), { tweak: '1', asOf: as_of });
  for (const size of [1 << 17, 1 << 21]) {
    const huge = example.repeat(size); // 2.3 and 36 MiB of one line
    assert.throws(() => m.mask(huge), RangeError, String(size));
    assert.throws(() => m.maskMany(`${example}\n${huge}\n${example}`), RangeError, String(size));
    assert.equal(m.mask(example), pseudonyms[1]);
  }
  assert.equal(m.unmask(m.mask(example.repeat(1000))), example.repeat(1000));
  m.free();
  still_works(w, 'after the texts');
});
