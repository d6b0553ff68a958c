// Every code block of js/README.md and of its Chinese translation js/README.zh-CN.md as a reader meets it: each
// JavaScript block run by node against the installed tarball, printing exactly the output the README shows after
// it; and the two READMEs in step, holding the same blocks in the same order.
//
// The README's convention, which this test holds it to:
// - A block fenced as js, javascript or mjs is an ES module, run as it is written (saved as a .mjs file) in a new
//   project with the tarball installed by npm, @duckdb/node-api beside it.
// - The block right after it (only blank lines between) is fenced as text and holds exactly what it prints on
//   standard output; every JavaScript block has one, and a text block follows nothing else.
// - A block of any other language is not run here, and the test says why (a skipped test with its reason): an
//   html page needs a browser and a server (js/tests/page.test.js serves and runs it), sh is commands for a clone.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { js_modules, installed_project } = require('./support');

const readmes = ['README.md', 'README.zh-CN.md'];
const runs = new Set(['js', 'javascript', 'mjs']);
const not_run = {
  html: 'a page, which needs a browser and a server: js/tests/page.test.js serves it over HTTP and runs it',
  sh: 'shell commands for a clone of the repository and a project of the reader\'s: not run here',
};

// The fenced blocks of a Markdown text: language, first line (1-based), body, and the lines between the block
// before it and its fence.
function fenced_blocks(text, name = 'README.md') {
  const lines = text.split('\n');
  const blocks = [];
  for (let i = 0, after = 0; i < lines.length; ++i) {
    const open = /^```(\S*)$/.exec(lines[i].trimEnd());
    if (!open) continue;
    const line = i + 1;
    const body = [];
    for (++i; i < lines.length && lines[i].trimEnd() !== '```'; ++i) body.push(lines[i]);
    if (i === lines.length) throw new Error(`${name}:${line}: the block never ends`);
    blocks.push({ language: open[1], line, body: body.join('\n') + '\n', before: lines.slice(after, line - 1) });
    after = i + 1;
  }
  return blocks;
}

// Each JavaScript block with the text block that follows it; a fault of the convention as an Error.
function examples(blocks, name = 'README.md') {
  const out = [];
  for (let k = 0; k < blocks.length; ++k) {
    const block = blocks[k];
    if (block.language === 'text') throw new Error(`${name}:${block.line}: a text block after no JavaScript block`);
    if (!runs.has(block.language)) {
      if (!not_run[block.language])
        throw new Error(`${name}:${block.line}: a block of '${block.language}', which this test does not know`);
      out.push({ ...block, skip: not_run[block.language] });
      continue;
    }
    const next = blocks[k + 1];
    if (!next || next.language !== 'text' || next.before.some(l => l.trim() !== ''))
      throw new Error(`${name}:${block.line}: a JavaScript block with no text block of its output right after it`);
    out.push({ ...block, printed: next.body });
    ++k;
  }
  return out;
}

test('the convention: a text block after each JavaScript block, and blocks of other languages named', () => {
  const sample = ['```js', 'a', '```', '', '```text', 'b', '```', '```html', '<p>', '```'].join('\n');
  assert.deepEqual(examples(fenced_blocks(sample)).map(e => [e.line, e.body, e.printed, e.skip]),
                   [[1, 'a\n', 'b\n', undefined], [8, '<p>\n', undefined, not_run.html]]);
  for (const [text, fault] of [['```js\na\n```\nprose\n```text\nb\n```', /no text block/],
                               ['```js\na\n```\n```sh\nb\n```', /no text block/],
                               ['```js\na\n```', /no text block/],
                               ['```text\nb\n```', /after no JavaScript block/],
                               ['```python\nb\n```', /'python'/],
                               ['```js\na', /never ends/]])
    assert.throws(() => examples(fenced_blocks(text)), fault, text);
});

const read = name => fenced_blocks(fs.readFileSync(path.join(__dirname, '..', name), 'utf8'), name);

test('the Chinese README holds the English one\'s blocks, in the same order, and so the same examples', () => {
  const blocks_of = name => read(name).map(b => ({ language: b.language, body: b.body }));
  const [english, chinese] = readmes.map(blocks_of);
  assert.ok(english.length > 0);
  assert.deepEqual(chinese, english);
});

let project;
test.before(() => {
  project = installed_project('readme');
  const duckdb = path.join(project, 'node_modules', '@duckdb');
  fs.mkdirSync(duckdb, { recursive: true });
  fs.symlinkSync(path.join(js_modules, '@duckdb', 'node-api'), path.join(duckdb, 'node-api'), 'dir');
});
test.after(() => fs.rmSync(project, { recursive: true, force: true }));

for (const [readme, block] of readmes.flatMap(name => examples(read(name), name).map(b => [name, b]))) {
  const name = `${readme}:${block.line} (${block.language})`;
  if (block.skip) {
    test(name, { skip: block.skip }, () => {});
    continue;
  }
  test(`${name} prints what the README shows after it`, () => {
    const file = `readme-${readmes.indexOf(readme)}-${block.line}.mjs`;
    fs.writeFileSync(path.join(project, file), block.body);
    const r = spawnSync(process.execPath, [file], { cwd: project, encoding: 'utf8', timeout: 60000 });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, block.printed);
  });
}
