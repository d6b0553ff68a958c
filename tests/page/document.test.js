// The page document: its source bytes, the tree Chromium parses from it, and how it renders.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { src_dir, launch, open_page, choose } = require('../support/harness');

const source = fs.readFileSync(path.join(src_dir, 'index.html'));
const text = source.toString('utf8');

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser?.close());

test('the source is UTF-8 with CR LF line ends, no doctype before <html> and the bare contact label', () => {
  assert.ok(!text.startsWith('\ufeff'));
  assert.ok(Buffer.from(text, 'utf8').equals(source), 'valid UTF-8');
  assert.ok(text.startsWith('<html lang="en">\r\n'));
  assert.ok(text.endsWith('</html>\r\n'));
  assert.doesNotMatch(text.replace(/\r\n/g, ''), /[\r\n]/, 'a line ends without CR LF');
  const lines = text.split('\r\n');
  const body = lines.indexOf('<body bgcolor="#FFFFFF" text="#000000">');
  assert.ok(body > 0);
  assert.equal(lines[body + 1], '<!DOCTYPE >');
  assert.ok(!lines.slice(0, body).some(l => /<!doctype/i.test(l)));
  // The host's build writes the contact handle right after the label.
  assert.deepEqual(lines.filter(l => l.includes('作者微信')).map(l => l.replace(/^[ \t]+/, '')), ['作者微信：']);
});

const style_rules = [
  ['html, body', ['margin: 0', 'padding: 1px']],
  ['tr', ['text-align: left', 'display: table']],
  ['td', ['font-size: 14px', 'color: #333']],
  ['.table1', ['padding: 6px 12px', 'max-width: 100%']],
  ['.box', ['border: 1px dashed #ccc', 'padding: 6px 12px', 'max-width: 100%', 'margin-bottom: 6px']],
  ['#showID', ['width: 495px']],
  ['select', ['max-width: 100px']],
  ['.cosn', ['position: absolute', 'right: 5px', 'top: 5px', 'cursor: pointer', 'opacity: 0.6',
             'padding: 3px 6px', 'font-size:18px', 'border-radius: 5px', 'margin-top:2px',
             'transition: 0.5s all', 'display: flex', 'align-items: center', 'justify-content: center']],
  ['.cosn:hover', ['background-color: #ccc']],
  ['#cos', ['opacity: 0']],
];

test('the style sheet holds its rules in order, each declaration as written', () => {
  const sheet = text.match(/\r\n<\/head>\r\n<style>\r\n([^]*?)<\/style>\r\n<body /);
  assert.ok(sheet, 'the style element stands between </head> and <body>');
  const rules = [...sheet[1].matchAll(/([^{}]+?)\s*\{([^}]*)\}/g)].map(([, selector, block]) =>
    [selector.trim(), block.split(';').map(d => d.trim()).filter(Boolean)]);
  assert.deepEqual(rules, style_rules);
});

// The tree as parsed, before the load handler has filled anything (the logic script is served empty).
test('the parsed document: quirks mode, foster-parented gear, controls, wiring and initial state', async () => {
  const page = await open_page(browser, { '/assets/function.js': '' });
  const tree = await page.evaluate(() => {
    const table = document.querySelector('table');
    const gear = document.querySelector('span.cosn');
    const attrs = el => Object.fromEntries(Array.from(el.attributes, a => [a.name, a.value]));
    const lists = ['province', 'citys2', 'citys', 'years', 'months', 'days', 'nums'];
    const separators = Array.from(document.getElementById('citys2').parentElement.childNodes)
      .map(n => n.nodeType === Node.TEXT_NODE ? n.data.replace(/^[ \n]+|[ \n]+$/g, '') : '')
      .filter(Boolean);
    return {
      mode: document.compatMode,
      title: document.title,
      head: Array.from(document.head.children, e => e.tagName),
      gear: [gear.parentElement === document.body, gear.nextElementSibling === table, table.contains(gear),
             gear.textContent, gear.title],
      table: attrs(table),
      scripts: Array.from(document.scripts, s =>
        [s.getAttribute('src'), s.parentElement.tagName, s.attributes.length, s.text]),
      lists: lists.map(id => [document.getElementById(id).name, document.getElementsByName(id).length,
                              document.querySelectorAll(`#${id}`).length,
                              Array.from(document.getElementById(id).options, o => [o.text, o.value])]),
      radios: Array.from(document.getElementsByName('sexs'), r => [r.type, r.value, r.checked, r.id]),
      handlers: Array.from(document.querySelectorAll('*'), el =>
        Array.from(el.attributes).filter(a => a.name.startsWith('on'))
          .map(a => `${el.id || el.getAttribute('name') || el.className} ${a.name}=${a.value}`)).flat(),
      separators,
      result: [document.getElementById('showID').innerHTML, document.getElementById('showID').attributes.length],
      contact: [document.getElementById('cos').textContent.trim(), getComputedStyle(document.getElementById('cos')).opacity],
    };
  });
  assert.equal(tree.mode, 'BackCompat');
  assert.equal(tree.title, 'Velunor');
  assert.deepEqual(tree.head, ['TITLE', 'META', 'STYLE']);
  assert.deepEqual(tree.gear, [true, true, false, '\u2699', '联系作者']);
  assert.deepEqual(tree.table, {
    width: '495', border: '0', align: 'center', cellpadding: '0', cellspacing: '0', class: 'table1',
    style: 'margin-top: 2px; border: 1px solid #e3e3e3',
  });
  assert.deepEqual(tree.scripts, [['./assets/citys.js', 'BODY', 1, ''], ['./assets/function.js', 'BODY', 1, '']]);
  assert.deepEqual(tree.lists, [
    ['province', 1, 1, [['选择省', '']]],
    ['citys2', 1, 1, [['选择城市', '']]],
    ['citys', 1, 1, [['相关地区', '']]],
    ['years', 1, 1, []], ['months', 1, 1, []], ['days', 1, 1, []], ['nums', 1, 1, []],
  ]);
  assert.deepEqual(tree.radios, [['radio', '1', false, ''], ['radio', '0', false, '']]);
  assert.deepEqual(tree.handlers, [
    'cosn onclick=getConect()', 'province onchange=showselect()', 'citys2 onchange=showselect3()',
    'Submit onclick=showID()',
  ]);
  assert.deepEqual(tree.separators, ['城市选择：', '\u3000', '\u3000']);
  assert.deepEqual(tree.result, ['', 1]);
  assert.deepEqual(tree.contact, ['作者微信：', '0']);
});

test('every item of a cell stands on a line of its own, so a rendered space parts neighbours', async () => {
  const page = await open_page(browser, { '/assets/function.js': '' });
  const cramped = await page.evaluate(() => {
    const bad = [];
    for (const cell of document.querySelectorAll('td')) {
      const nodes = Array.from(cell.childNodes);
      nodes.forEach((node, i) => {
        const is_item = node.nodeType === Node.ELEMENT_NODE ||
                        (node.nodeType === Node.TEXT_NODE && /[^ \n]/.test(node.data));
        if (!is_item) return;
        // A line break must stand between the item and whatever comes before and after it.
        const before = node.nodeType === Node.TEXT_NODE ? node.data : nodes[i - 1]?.data ?? '';
        const after = node.nodeType === Node.TEXT_NODE ? node.data : nodes[i + 1]?.data ?? '';
        const head = node.nodeType === Node.TEXT_NODE ? /^[ \n]*\n/ : /\n[ \n]*$/;
        const tail = node.nodeType === Node.TEXT_NODE ? /\n[ \n]*$/ : /^[ \n]*\n/;
        if (!head.test(before) || !tail.test(after)) {
          bad.push(node.textContent || node.outerHTML);
        }
      });
    }
    return bad;
  });
  assert.deepEqual(cramped, []);
});

test('rendering: the gear at the top right, lists capped at 100px, boxes styled', async () => {
  const page = await open_page(browser);
  await choose(page, 'province', '新疆维吾尔自治区');
  await page.click('input[name="Submit"]');
  const look = await page.evaluate(() => {
    const gear = document.querySelector('span.cosn');
    const g = gear.getBoundingClientRect();
    const t = document.querySelector('table').getBoundingClientRect();
    const box = getComputedStyle(document.querySelector('#showID .box'));
    const contact = document.getElementById('cos').getBoundingClientRect();
    return {
      gear: [document.documentElement.clientWidth - g.right, g.top, getComputedStyle(gear).fontSize,
             getComputedStyle(gear).opacity],
      table_fits: t.left >= 0 && t.right <= document.documentElement.clientWidth,
      lists: Array.from(document.querySelectorAll('select'), s => s.getBoundingClientRect().width <= 100),
      rows: Array.from(document.querySelectorAll('tr'), r => getComputedStyle(r).display),
      box: [box.borderTopStyle, box.borderTopWidth, box.borderTopColor, box.padding, box.marginBottom],
      contact_height: contact.height,
    };
  });
  assert.deepEqual(look.gear, [5, 7, '18px', '0.6']);
  assert.ok(look.table_fits);
  assert.ok(look.lists.every(Boolean), JSON.stringify(look.lists));
  assert.deepEqual(look.rows, Array(6).fill('table'));
  assert.deepEqual(look.box, ['dashed', '1px', 'rgb(204, 204, 204)', '6px 12px', '6px']);
  assert.ok(look.contact_height > 10, `contact line ${look.contact_height}px`);
});
