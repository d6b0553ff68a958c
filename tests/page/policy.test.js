// The page under the host's Content-Security-Policy: its own inline handlers and styles run, nothing else does,
// and no request leaves for another origin.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch, open_page, choose, generate } = require('../support/harness');

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('the page\'s own handlers, style element and style attributes all run under the policy', async () => {
  const page = await open_page(browser);
  await choose(page, 'province', '新疆维吾尔自治区'); // onChange on the province list
  const boxes = await generate(page); // onClick on the button
  assert.equal(boxes.length, 1);
  await page.click('span.cosn'); // onclick on the gear
  const look = await page.evaluate(() => {
    const table = getComputedStyle(document.querySelector('table'));
    const button = getComputedStyle(document.querySelector('input[name="Submit"]'));
    return {
      prefectures: document.getElementById('citys2').options.length,
      contact: getComputedStyle(document.getElementById('cos')).opacity,
      table: [table.marginTop, table.borderTopStyle, table.borderTopColor],
      button: [button.cursor, button.marginLeft],
      gear: getComputedStyle(document.querySelector('span.cosn')).position,
    };
  });
  assert.ok(look.prefectures > 1, 'the province handler filled the prefecture list');
  assert.equal(look.contact, '1');
  assert.deepEqual(look.table, ['2px', 'solid', 'rgb(227, 227, 227)']);
  assert.deepEqual(look.button, ['pointer', '30px']);
  assert.equal(look.gear, 'absolute');
  assert.deepEqual(page.violations, []);
  assert.deepEqual(page.errors, []);
});

test('inline code the page does not carry is refused, and so is every request to another origin', async () => {
  const page = await open_page(browser);
  const refused = await page.evaluate(async () => {
    const reports = [];
    document.addEventListener('securitypolicyviolation', e => reports.push(e.effectiveDirective));
    window.ran = [];
    const button = document.createElement('button');
    button.setAttribute('onclick', 'window.ran.push("handler")');
    button.setAttribute('style', 'margin-left: 77px');
    document.body.append(button);
    button.click();
    const script = document.createElement('script');
    script.textContent = 'window.ran.push("script")';
    document.body.append(script);
    const style = document.createElement('style');
    style.textContent = 'body { margin-top: 55px }';
    document.head.append(style);
    new Image().src = 'http://elsewhere.test/img';
    const outcome = await fetch('http://elsewhere.test/fetch', { mode: 'no-cors' }).then(() => 'sent', () => 'refused');
    navigator.sendBeacon('http://elsewhere.test/beacon', 'x');
    try { new WebSocket('ws://elsewhere.test/ws'); } catch (e) { /* refused */ }
    await new Promise(resolve => setTimeout(resolve, 300));
    return {
      ran: window.ran,
      margins: [getComputedStyle(button).marginLeft, getComputedStyle(document.body).marginTop],
      outcome, reports: [...new Set(reports)].sort(),
    };
  });
  assert.deepEqual(refused.ran, []);
  assert.deepEqual(refused.margins, ['0px', '0px']);
  assert.equal(refused.outcome, 'refused');
  assert.deepEqual(refused.reports, ['connect-src', 'img-src', 'script-src-attr', 'script-src-elem', 'style-src-attr',
                                     'style-src-elem']);
});
