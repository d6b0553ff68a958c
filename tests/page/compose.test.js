// The identity number composition (composeIDs) in Chromium, fed replayed draws or the page's own random source.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, open_page, mod11_2_valid } = require('../support/harness');

let browser;
let page;
test.before(async () => {
  browser = await launch();
  page = await open_page(browser);
});
test.after(() => browser?.close());

// Runs composeIDs with the given draws replayed in order; also says how many draws it took.
function compose(args, draws) {
  return page.evaluate(([args, draws]) => {
    let used = 0;
    const random = () => {
      if (used >= draws.length) throw new Error('ran out of draws');
      return draws[used++];
    };
    const ids = composeIDs(...args, random);
    return { ids, used };
  }, [args, draws]);
}

test('the worked example composes 42011119870605174X', async () => {
  const { ids, used } = await compose(['420111', '1987', '06', '05', '0', 1], [0.52, 0.73, 0.40]);
  assert.deepEqual(ids, ['42011119870605174X']);
  assert.equal(used, 3);
});

test('a repeated candidate is dropped, three draws each, the rest kept in order of first drawing', async () => {
  const a = [0.52, 0.73, 0.40];  // 174
  const b = [0, 0, 0];           // 002
  const c = [0.99, 0.99, 0.99];  // 298
  const { ids, used } = await compose(['420111', '1987', '06', '05', '0', 3], [...a, ...b, ...a, ...b, ...c]);
  assert.deepEqual(ids.map(id => id.slice(14, 17)), ['174', '002', '298']);
  assert.equal(used, 15);
  // Batches share nothing: the same draws give the same first number again.
  assert.deepEqual((await compose(['420111', '1987', '06', '05', '0', 1], a)).ids, ['42011119870605174X']);
});

// Draw for the sex index, sex value -> sex digit.
const sex_digits = [
  [0, '1', '1'], [0.25, '1', '3'], [0.5, 1, '5'], [0.999999, '1', '7'],
  [0, '0', '2'], [0.25, '0', '4'], [0.5, '', '6'], [0.999999, 0, '8'],
];

test('the sex digit comes from 1 3 5 7 for the value 1 and from 2 4 6 8 for any other', async () => {
  for (const [u, sex, digit] of sex_digits) {
    const { ids } = await compose(['110000', '2049', '12', '31', sex, 1], [0.999999, 0.999999, u]);
    assert.equal(ids[0], `11000020491231${'29' + digit}${ids[0][17]}`, `${u} ${sex}`);
    assert.ok(mod11_2_valid(ids[0]), ids[0]);
  }
});

test('batches from the page random source: distinct, well formed and MOD 11-2 valid', async () => {
  const batches = await page.evaluate(() => {
    const out = [];
    for (let i = 0; i < 200; i++) out.push(composeIDs('130101', '2000', '02', '31', i % 2 ? '1' : '0', 10));
    return out;
  });
  const seen_first = new Set();
  for (const [i, ids] of batches.entries()) {
    assert.equal(ids.length, 10);
    assert.equal(new Set(ids).size, 10);
    for (const id of ids) {
      assert.ok(mod11_2_valid(id), id);
      assert.equal(id.slice(0, 14), '13010120000231');
      assert.ok(Number(id[14]) <= 2, id);
      assert.ok(Number(id[16]) % 2 === i % 2 && id[16] !== '9', id);
      seen_first.add(id[14]);
    }
  }
  assert.deepEqual([...seen_first].sort(), ['0', '1', '2']);
  // A count of one gives one number.
  assert.equal((await page.evaluate(() => composeIDs('710000', '1900', '01', '01', '1', 1))).length, 1);
});
