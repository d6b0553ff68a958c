// The package's masking in Node: mask format 1's committed table, a masker and its forms (one number, an array, a string of lines), mask and unmask
// alone, maskClasses, readKeyFile, and the faults of their arguments, none of which shows the key.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { loaded } = require('./support');

const as_of = '2024-06-30';
const key = '000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n';
const other_key = 'F0E1D2C3B4A5968778695A4B3C2D1E0F00112233445566778899AABBCCDDEEFF\r\n';

// Made numbers of every kind, their near misses, and texts that are no number.
function inputs(v) {
  return [
    ...v.make({ count: 300, seed: 1, asOf: as_of }),
    ...v.make({ count: 100, seed: 2, asOf: as_of, kind: 'permit-hk' }),
    ...v.make({ count: 100, seed: 3, asOf: as_of, kind: 'permit-mo' }),
    ...v.make({ count: 100, seed: 4, asOf: as_of, kind: 'permit-tw' }),
    ...v.make({ count: 100, seed: 5, asOf: as_of, kind: 'foreign-2023' }),
    ...v.make({ count: 300, seed: 6, asOf: as_of, invalid: 'check,date,future,early,region,period,length,character' }),
    ...v.make({ count: 100, seed: 7, asOf: as_of, kind: 'foreign-2023', invalid: 'nationality,china,check' }),
    '110105491231002', '11010519491231002x', 'USA123456789012', '', 'N/A', ' 11010519491231002X ', '１１０１０５',
    '电话 010-12345678', 'x'.repeat(100000) + '123',
  ];
}

// The library's table of pseudonyms for its fixed key (00 01 ... 1f), which every front end gives.
const table = fs.readFileSync(path.join(__dirname, '..', '..', 'idnumber', 'testdata', 'mask-format-1.tsv'), 'utf8')
  .split('\n').filter(line => line && !line.startsWith('#')).map(line => line.split('\t'));

test('the pseudonyms of mask format 1\'s committed table, and their originals back', async () => {
  const v = await loaded();
  assert.ok(table.length > 100);
  for (const [keep, tweak, input, pseudonym] of table) {
    const options = { keep: keep === 'default' ? undefined : keep, tweak: tweak || undefined, allowSmallDomain: true,
                      asOf: '2027-01-03' };
    assert.equal(v.mask(input, { ...options, key }), pseudonym, `${keep} ${tweak} ${input}`);
    assert.equal(v.unmask(pseudonym, { ...options, key }), input, `${keep} ${tweak} ${pseudonym}`);
  }
  const m = v.masker(key, { tweak: 'customers.id_number', asOf: '2027-01-03' });
  const rows = table.filter(([keep, tweak]) => keep === 'default' && tweak === 'customers.id_number');
  assert.deepEqual(m.maskMany(rows.map(r => r[2])), rows.map(r => r[3]));
  assert.equal(m.maskMany(rows.map(r => r[2] + '\r\n').join('')), rows.map(r => r[3] + '\r\n').join(''));
});

test('a masker\'s forms agree: one number, an array, a string of lines, and unmask gives each input back', async () => {
  const v = await loaded();
  const numbers = inputs(v);
  const m = v.masker(key, { asOf: as_of });
  const one = numbers.map(n => m.mask(n));
  one.forEach((p, i) => assert.equal(p.length, numbers[i].length, numbers[i].slice(0, 40)));
  assert.deepEqual(one.map(p => m.unmask(p)), numbers);
  assert.deepEqual(m.maskMany(numbers), one);
  assert.deepEqual(m.unmaskMany(one), numbers);
  // Elements with a line break or a CR are masked alone, as mask masks them.
  const awkward = [numbers[0], '11010519491231002X\r', numbers[1], '11010519491231002X\n110105194912310021', '\r\n',
                   numbers[2], '\n', '\r', ...numbers.slice(3, 6)];
  assert.deepEqual(m.maskMany(awkward), awkward.map(n => m.mask(n)));
  // A string of lines: each line as mask masks it, its LF or CR LF as it came, a last line without a break too.
  const lines = numbers.filter(n => n.length < 100);
  const ends = lines.map((_, i) => (i % 3 === 0 ? '\r\n' : '\n'));
  const text = lines.map((n, i) => n + ends[i]).join('') + '11010519491231002X';
  assert.equal(m.maskMany(text), lines.map((n, i) => m.mask(n) + ends[i]).join('') + m.mask('11010519491231002X'));
  assert.equal(m.unmaskMany(m.maskMany(text)), text);
  // More lines than a piece of the module's memory holds, and a line longer than one.
  const many = Array.from({ length: 40000 }, (_, i) => lines[i % lines.length]).join('\n') + '\n' + numbers.at(-1);
  assert.equal(m.maskMany(many), many.split('\n').map(n => m.mask(n)).join('\n'));
  const big = Array.from({ length: 40000 }, (_, i) => lines[i % lines.length]);
  assert.deepEqual(m.maskMany(big), big.map(n => m.mask(n)));
  m.free();
});

test('mask and unmask alone give the masker\'s answers, for each key and options they are given', async () => {
  const v = await loaded();
  const numbers = inputs(v).slice(0, 600);
  for (const options of [{}, { tweak: 'orders.customer_id' }, { keep: 'province,date,sex', allowSmallDomain: true },
                         { keep: ['none'] }, { edition: 2024 }]) {
    for (const k of [key, other_key, new TextEncoder().encode(key)]) {
      const m = v.masker(k, { ...options, asOf: as_of });
      const pseudonyms = numbers.map(n => v.mask(n, { ...options, key: k, asOf: as_of }));
      assert.deepEqual(pseudonyms, m.maskMany(numbers), JSON.stringify(options));
      assert.deepEqual(pseudonyms.map(p => v.unmask(p, { ...options, key: k, asOf: as_of })), numbers);
      m.free();
    }
  }
});

test('a key file\'s text and its bytes are the same key, in either case and with either line end', async () => {
  const v = await loaded();
  const numbers = inputs(v).slice(0, 800);
  const reference = v.masker(key).maskMany(numbers);
  const hex = key.trim();
  for (const k of [hex, hex.toUpperCase(), hex + '\r\n', new TextEncoder().encode(hex + '\n')])
    assert.deepEqual(v.masker(k).maskMany(numbers), reference);
});

test('keys that are no keys, and faults of the options, are refused without the key in the message', async () => {
  const v = await loaded();
  const secret = 'abcdef0123456789'.repeat(4);
  for (const [k, options, fault] of [
    [secret.slice(0, 63), {}, /^key: /],
    [secret + 'a', {}, /^key: /],
    [secret + '\n\n', {}, /^key: /],
    [secret.slice(0, 63) + 'g', {}, /^key: /],
    [' ' + secret, {}, /^key: /],
    [secret.repeat(1000), {}, /^key: /],
    [new TextEncoder().encode(secret.slice(0, 62) + 'zz'), {}, /^key: /],
    [secret, { keep: 'province,region' }, /^keep: at most one of region, prefecture, province/],
    [secret, { keep: ['county'] }, /^keep: /],
    [secret, { edition: '1999' }, /^edition: no edition is named '1999' \(known: 2024\)/],
    [secret, { keep: 'region,date,sex' }, /^keep: keeping region,date,sex leaves a class of only 500 numbers \(/],
    [secret, { asOf: '2024-02-30' }, /^asOf: not a calendar date/],
  ]) {
    assert.throws(() => v.masker(k, options), e => {
      assert.match(e.message, fault);
      for (let i = 0; i + 8 <= secret.length; i += 4) assert.ok(!e.message.includes(secret.slice(i, i + 8)), e.message);
      return true;
    }, JSON.stringify(options));
    assert.throws(() => v.mask('11010519491231002X', { ...options, key: k }), { message: fault });
  }
  for (const [call, fault] of [
    [() => v.masker(42), /^masker: the key is a key file's text \(a string\) or bytes \(a Uint8Array\), not number$/],
    [() => v.masker(null), /not null$/],
    [() => v.masker(secret, { salt: 'x' }), /^masker: unknown option 'salt' \(known: tweak, keep, edition/],
    [() => v.masker(secret, { tweak: 7 }), /^tweak: a string, not number$/],
    [() => v.masker(secret, { allowSmallDomain: 'yes' }), /^allowSmallDomain: true or false, not string$/],
    [() => v.masker(secret, { keep: ['sex', 1] }), /^keep: every part is a string, not number$/],
    [() => v.mask('11010519491231002X'), /^mask: options with a key are needed/],
    [() => v.unmask('11010519491231002X', { tweak: 'x' }), /^unmask: options.key is needed/],
    [() => v.mask(18, { key: secret }), /^mask: the number is a string, not number$/],
    [() => v.masker(secret).maskMany(new Set(['1'])), /^maskMany: the numbers are an array of strings/],
    [() => v.masker(secret).unmaskMany(['1', 2]), /^unmaskMany: every number is a string, not number$/],
  ])
    assert.throws(call, e => {
      assert.match(e.message, fault);
      assert.ok(!e.message.includes(secret.slice(0, 8)), e.message);
      return e instanceof TypeError || e instanceof Error;
    });
});

test('a masker freed says so, and a second free does nothing', async () => {
  const v = await loaded();
  const m = v.masker(key);
  const before = m.mask('11010519491231002X');
  m.free();
  m.free();
  assert.throws(() => m.mask('11010519491231002X'), /^Error: masker: used after free\(\)$/);
  assert.throws(() => m.maskMany(['11010519491231002X']), { message: /used after free/ });
  assert.equal(v.masker(key).mask('11010519491231002X'), before);
});

test('maskClasses names each kind\'s keep and its classes, the default and a chosen one', async () => {
  const v = await loaded();
  const kinds = ['resident', 'resident-15', 'permit-hk', 'permit-mo', 'permit-tw', 'foreign-2023'];
  const defaults = v.maskClasses();
  assert.deepEqual(defaults.map(c => c.kind), kinds);
  assert.equal(defaults[0].keep, 'province,year,sex');
  for (const c of defaults) assert.deepEqual(Object.keys(c), ['kind', 'keep', 'smallest', 'largest', 'smallest_class']);
  assert.ok(defaults.every(c => c.smallest >= 1e6 && c.largest >= c.smallest), JSON.stringify(defaults));
  // A permit has no place and a foreigner's is a province: each kind keeps what it has of the list.
  const small = v.maskClasses({ keep: 'region,date,sex' });
  assert.deepEqual(small.map(c => c.keep), ['region,date,sex', 'region,date,sex', 'date,sex', 'date,sex', 'date,sex',
                                            'province,date,sex']);
  assert.equal(small[0].smallest, 500);
  assert.match(small[0].smallest_class, /./);
  assert.throws(() => v.maskClasses({ tweak: 'x' }), { message: /^maskClasses: unknown option 'tweak'/ });
});

test('readKeyFile reads a key file\'s text, and no more of a large file than a key could be', async () => {
  const v = await loaded();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-key-'));
  try {
    const file = path.join(dir, 'key');
    fs.writeFileSync(file, other_key, { mode: 0o600 });
    assert.equal(v.readKeyFile(file), other_key);
    assert.equal(v.readKeyFile(new URL(`file://${file}`)), other_key);
    assert.deepEqual(v.masker(v.readKeyFile(file)).maskMany(inputs(v)), v.masker(other_key).maskMany(inputs(v)));
    // A file of 8 MB named by mistake: 4097 bytes read, which are no key.
    const large = path.join(dir, 'large');
    fs.writeFileSync(large, key.trim().repeat(1 << 17));
    const read = v.readKeyFile(large);
    assert.equal(read.length, 4097);
    assert.throws(() => v.masker(read), e => /^key: /.test(e.message) && !e.message.includes(key.slice(0, 8)));
    assert.throws(() => v.readKeyFile(path.join(dir, 'none')), { code: 'ENOENT' });
    assert.throws(() => v.readKeyFile(3), { name: 'TypeError', message: 'readKeyFile: the path is a string or a URL, not number' });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
