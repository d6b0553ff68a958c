// The page in a browser, for the page's tests, velunor-cli's check against the page, the npm package's page
// suite and its benchmark: Debian's Chromium through playwright-core, the page served from src/ with the
// Content-Security-Policy the build wrote for the host to send.
'use strict';

const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const root = path.join(__dirname, '..', '..');
const src_dir = path.join(root, 'src');
const origin = 'http://velunor.test';
const content_types = { '.html': 'text/html', '.js': 'text/javascript' };

// The build writes the policy beside the serving rules that send it (VELUNOR_POLICY_FILE under CTest); run on
// their own, the tests take the one of the build folder build/.
const policy_file = process.env.VELUNOR_POLICY_FILE || path.join(root, 'build', 'content-security-policy.txt');

function content_security_policy() {
  try {
    return fs.readFileSync(policy_file, 'utf8').trim();
  } catch (e) {
    throw new Error(`no Content-Security-Policy at ${policy_file}: build first (cmake --build build), ` +
                    'or set VELUNOR_POLICY_FILE');
  }
}

// Chromium from the CHROMIUM setting, else the first `chromium` on PATH.
function chromium_path() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  throw new Error('chromium not found: put it on PATH or set CHROMIUM');
}

function launch() {
  const args = ['--headless', '--disable-gpu', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromium_path(), headless: true, args });
}

// Answers the page's own origin from src/ ("/" is index.html), every answer with the host's policy; `files`
// replaces bodies by path.
function serve(route, files, policy) {
  const url_path = new URL(route.request().url()).pathname;
  const rel = url_path === '/' ? '/index.html' : url_path;
  const type = content_types[path.extname(rel)];
  let body = files[rel];
  if (body === undefined && type) {
    const file = path.join(src_dir, path.normalize(rel));
    if (file.startsWith(src_dir + path.sep) && fs.existsSync(file)) body = fs.readFileSync(file);
  }
  const headers = { 'content-security-policy': policy };
  if (body === undefined) return route.fulfill({ status: 404, headers, body: '' });
  return route.fulfill({ status: 200, contentType: type, headers, body });
}

// Opens the page at 480 x 260 with no network; every alert's text lands in `page.alerts`, and every report of
// the policy refusing something in `page.violations` (the tests expect none).
async function open_page(browser, files = {}) {
  const policy = content_security_policy();
  const context = await browser.newContext({ viewport: { width: 480, height: 260 } });
  await context.route('**/*', route => route.abort());
  await context.route(`${origin}/**`, route => serve(route, files, policy));
  const page = await context.newPage();
  page.alerts = [];
  page.on('dialog', dialog => {
    page.alerts.push(dialog.message());
    dialog.dismiss();
  });
  const errors = [];
  page.on('pageerror', e => errors.push(e));
  page.errors = errors;
  page.violations = [];
  page.on('console', message => {
    if (/Content Security Policy/.test(message.text())) page.violations.push(message.text());
  });
  await page.goto(`${origin}/`);
  return page;
}

// Picks an option by its displayed text, as a user would (the list's change handler runs).
function choose(page, list_id, text) {
  return page.selectOption(`#${list_id}`, { label: text });
}

// Each option of a list as [text, value], and the selected option's text (null if none).
function list_state(page, list_id) {
  return page.evaluate(id => {
    const list = document.getElementById(id);
    const options = Array.from(list.options, o => [o.text, o.value]);
    const selected = list.selectedIndex < 0 ? null : list.options[list.selectedIndex].text;
    return { options, selected };
  }, list_id);
}

// The result cell as the user reads it: per box, the texts of its blocks.
function result_boxes(page) {
  return page.evaluate(() => Array.from(document.getElementById('showID').children, box => ({
    class_name: box.className,
    lines: Array.from(box.children, line => line.textContent),
  })));
}

async function generate(page) {
  await page.click('input[name="Submit"]');
  return result_boxes(page);
}

// ISO 7064 MOD 11-2, computed the other way round: weighted body plus check value leaves 1.
function mod11_2_valid(id) {
  if (!/^\d{17}[\dX]$/.test(id)) return false;
  let sum = 0;
  for (let i = 0; i < 17; i++) sum += Number(id[i]) * (2 ** (17 - i) % 11);
  sum += id[17] === 'X' ? 10 : Number(id[17]);
  return sum % 11 === 1;
}

module.exports = { root, src_dir, launch, open_page, choose, list_state, result_boxes, generate, mod11_2_valid };
