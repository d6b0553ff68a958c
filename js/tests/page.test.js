// The package in a page of Debian's Chromium, through playwright-core: imported as an ES module and run from
// a classic script tag, checking and making there as in Node.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { launch } = require('../../tests/support/harness');
const { loaded, package_dir } = require('./support');

const origin = 'http://velunor.test';
const pages = {
  '/module.html': `<!doctype html><meta charset="utf-8"><script type="module">
import { init, check, isValid, checkMany, make, makeIter, regions } from './velunor/index.mjs';
await init();
window.outcome = {
  row: check('11010519491231002X', { asOf: '2024-01-01' }),
  invalid: isValid('110105194912310021', { asOf: '2024-01-01' }),
  made: make({ count: 1000, seed: 12, region: '广东省', asOf: '2024-01-01' }),
  iterated: [...makeIter({ count: 5000, seed: 13, asOf: '2024-01-01' })],
  rows: make({ count: 3, seed: 12, asOf: '2024-01-01', rows: true }),
  verdicts: Array.from(checkMany(['11010519491231002X', '11010519491231002', '89010519491231002X',
                                  '914156199408234588'], { asOf: '2024-01-01' })),
  near: make({ count: 50, seed: 4, kind: 'foreign-2023', nationality: 'JPN', invalid: ['check', 'length'],
               asOf: '2024-01-01', rows: true }),
  regions: regions('110105'),
  error: (() => { try { make({ region: 'nowhere' }); } catch (e) { return e instanceof Error && e.message; } })(),
};
</script>`,
  // As in a browser without Uint8Array.fromBase64 (Chromium before 140): the module through atob.
  '/script.html': `<!doctype html><meta charset="utf-8"><script>delete Uint8Array.fromBase64;</script>
<script src="velunor/index.js"></script><script>
velunor.init().then(() => {
  window.outcome = { valid: velunor.isValid('11010519491231002X'), made: velunor.make({ count: 5, seed: 3, asOf: '2024-01-01' }) };
});
</script>`,
};

// The page's own origin: the pages above and the assembled package under /velunor/; nothing else.
async function open(browser, page_path) {
  const context = await browser.newContext();
  await context.route('**/*', route => route.abort());
  await context.route(`${origin}/**`, route => {
    const url_path = new URL(route.request().url()).pathname;
    if (pages[url_path]) return route.fulfill({ status: 200, contentType: 'text/html', body: pages[url_path] });
    const file = path.join(package_dir(), path.basename(url_path));
    if (url_path.startsWith('/velunor/') && fs.existsSync(file))
      return route.fulfill({ status: 200, contentType: 'text/javascript', body: fs.readFileSync(file) });
    return route.fulfill({ status: 404, body: '' });
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  await page.goto(origin + page_path);
  await page.waitForFunction(() => window.outcome !== undefined, null, { timeout: 20000 }).catch(() => {});
  assert.deepEqual(errors, []);
  return page.evaluate(() => window.outcome);
}

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser?.close());

test('imported as an ES module, the page checks and makes as Node does', async () => {
  const v = await loaded();
  const outcome = await open(browser, '/module.html');
  assert.ok(outcome, 'the page finished');
  assert.deepEqual(outcome.row, v.check('11010519491231002X', { asOf: '2024-01-01' }));
  assert.equal(outcome.row.county, '朝阳区');
  assert.equal(outcome.invalid, false);
  assert.deepEqual(outcome.made, v.make({ count: 1000, seed: 12, region: '广东省', asOf: '2024-01-01' }));
  assert.ok(outcome.made.every(n => n.startsWith('44')));
  assert.deepEqual(outcome.iterated, v.make({ count: 5000, seed: 13, asOf: '2024-01-01' }));
  assert.deepEqual(outcome.rows, v.make({ count: 3, seed: 12, asOf: '2024-01-01', rows: true }));
  assert.deepEqual(outcome.verdicts, [0, v.reasons.length, v.reasons.region, v.reasons.china_nationality]);
  assert.deepEqual(outcome.near, v.make({ count: 50, seed: 4, kind: 'foreign-2023', nationality: 'JPN',
                                          invalid: ['check', 'length'], asOf: '2024-01-01', rows: true }));
  assert.deepEqual(outcome.regions, v.regions('110105'));
  assert.equal(outcome.error, "region: no division is named 'nowhere'");
});

test('run from a classic script tag, the package is window.velunor', async () => {
  const v = await loaded();
  const outcome = await open(browser, '/script.html');
  assert.ok(outcome, 'the page finished');
  assert.equal(outcome.valid, true);
  assert.deepEqual(outcome.made, v.make({ count: 5, seed: 3, asOf: '2024-01-01' }));
});
