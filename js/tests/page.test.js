// The package in a page of Debian's Chromium, through playwright-core: imported as an ES module and run from
// a classic script tag, checking and making there as in Node once init is done, and saying it is needed before;
// and the README's page, served over HTTP as it tells.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { launch } = require('../../tests/support/harness');
const { loaded, package_dir } = require('./support');

const origin = 'http://velunor.test';
// What a call before init throws in a page, where the module is unpacked only in the background.
const before_init = `(() => {
  try { return velunor.make({ count: 1, seed: 1 }); } catch (e) { return e instanceof Error && e.message; }
})()`;
// The README's one page: the html block of js/README.md, served with the package where it imports it from.
const readme_page = /^```html\n([^]*?)^```$/m.exec(fs.readFileSync(path.join(__dirname, '..', 'README.md'), 'utf8'))[1];
const pages = {
  '/module.html': `<!doctype html><meta charset="utf-8"><script type="module">
import * as velunor from './velunor/index.mjs';
import { init, check, isValid, checkMany, make, makeIter, regions } from './velunor/index.mjs';
const before = ${before_init};
await init();
window.outcome = {
  before,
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
const before = ${before_init};
velunor.init().then(() => {
  window.outcome = { before, valid: velunor.isValid('11010519491231002X'),
                     made: velunor.make({ count: 5, seed: 3, asOf: '2024-01-01' }) };
});
</script>`,
  '/readme/index.html': readme_page,
};
const package_paths = ['/velunor/', '/readme/node_modules/velunor/'];
const missing_init = 'velunor: call `await init()` once before the other functions (a browser unpacks the module ' +
                     'in the background)';

// The page's own origin: the pages above and the assembled package under package_paths; nothing else. The
// outcome is what `outcome` gives in the page once `done` holds there.
async function open(browser, page_path, done = () => window.outcome !== undefined, outcome = () => window.outcome) {
  const context = await browser.newContext();
  await context.route('**/*', route => route.abort());
  await context.route(`${origin}/**`, route => {
    const url_path = new URL(route.request().url()).pathname;
    if (pages[url_path]) return route.fulfill({ status: 200, contentType: 'text/html', body: pages[url_path] });
    const file = path.join(package_dir(), path.basename(url_path));
    if (package_paths.some(p => url_path === p + path.basename(url_path)) && fs.existsSync(file))
      return route.fulfill({ status: 200, contentType: 'text/javascript', body: fs.readFileSync(file) });
    return route.fulfill({ status: 404, body: '' });
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(e.message));
  await page.goto(origin + page_path);
  await page.waitForFunction(done, null, { timeout: 20000 }).catch(() => {});
  assert.deepEqual(errors, []);
  return page.evaluate(outcome);
}

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser?.close());

test('imported as an ES module, the page checks and makes as Node does', async () => {
  const v = await loaded();
  const outcome = await open(browser, '/module.html');
  assert.ok(outcome, 'the page finished');
  assert.equal(outcome.before, missing_init);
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
  assert.equal(outcome.before, missing_init);
  assert.equal(outcome.valid, true);
  assert.deepEqual(outcome.made, v.make({ count: 5, seed: 3, asOf: '2024-01-01' }));
});

test('the README\'s page, served over HTTP, shows a number it made', async () => {
  const v = await loaded();
  const number = await open(browser, '/readme/index.html', () => document.querySelector('#number')?.value,
                            () => document.querySelector('#number')?.value);
  assert.equal(v.isValid(number), true, number);
});
