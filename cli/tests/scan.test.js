// velunor-cli scan: numbers in any text by the boundary rule, each output format with its places, grep's exit
// statuses, standard input, many files in order, lines longer than a block, a file that shrinks, a co-process.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { program, as_of, run, folder, jsonl, csv } = require('./run');

const with_x = '11010519491231002X';
const digits = '440105200809040863';
const wrong_check = '110105194912310021';
const fifteen = '110105491231002';

function scan(args, options) {
  return run(['scan', '--as-of', as_of, ...args], options);
}

// Where each planted number is in a text: [line, column, offset] counted in bytes, as the program counts.
function places(text, numbers) {
  const bytes = Buffer.from(text);
  const out = [];
  let from = 0;
  for (const n of numbers) {
    const offset = bytes.indexOf(n, from);
    assert.ok(offset >= 0, n);
    const before = bytes.subarray(0, offset);
    const line = before.filter(b => b === 0x0a).length + 1;
    const column = offset - (before.lastIndexOf(0x0a) + 1) + 1;
    out.push([line, column, offset]);
    from = offset + n.length;
  }
  return out;
}

// Each line a context a number may stand in, and what the finder makes of it: the numbers it holds.
const contexts = [
  [`2026-12-21T08:00:00Z INFO user=${with_x} ok`, [with_x]],
  [`身份证号${digits}，请核对。`, [digits]],
  [`证件号码：${with_x}（已核验）`, [with_x]],
  [`{"user":{"id":"${digits}","name":"张三"}}`, [digits]],
  [`"a",${with_x},"b"`, [with_x]],
  [`GET https://a.example/u?id=${digits}&page=2 HTTP/1.1`, [digits]],
  [`idcard=${with_x};next=1`, [with_x]],
  [`ID${with_x}`, [with_x]],
  [`${digits}abc`, [digits]],
  [`card 6${digits}5 and 9${with_x} and ${digits}1`, []],
  [`order 2024061512345678901 phone 13800138000 ts 1766304000000`, []],
  [`near ${wrong_check} and 15 digits ${fifteen}`, []],
];
const fixture = contexts.map(c => c[0]).join('\n') + '\n';
const planted = contexts.flatMap(c => c[1]);

test('each number in any context is found at its line and column, and nothing else', () => {
  const dir = folder('scan');
  const file = path.join(dir, 'app.log');
  fs.writeFileSync(file, fixture);
  const r = scan([file]);
  assert.equal(r.status, 0, r.stderr);
  const expected = places(fixture, planted).map(([line, column], i) => `${file}:${line}:${column}:${planted[i]}`);
  assert.deepEqual(r.stdout.split('\n').slice(0, -1), expected);
  // --near adds the wrong check character with its message, --fifteen the 15-digit number.
  const more = scan(['--near', '--fifteen', file]);
  const tail = more.stdout.split('\n').slice(-3, -1);
  const [near_place, fifteen_place] = places(fixture, [wrong_check, fifteen]);
  assert.deepEqual(tail, [
    `${file}:${near_place[0]}:${near_place[1]}:${wrong_check}: near miss: wrong check character: 1, the right one is X`,
    `${file}:${fifteen_place[0]}:${fifteen_place[1]}:${fifteen}`,
  ]);
});

test('every output format gives the same numbers with path, line, column, offset, kind, validity and reasons', () => {
  const dir = folder('scan');
  const file = path.join(dir, 'a.log');
  fs.writeFileSync(file, fixture);
  const numbers = [...planted, wrong_check];
  const at = places(fixture, numbers).sort((a, b) => a[2] - b[2]);
  const expected = at.map(([line, column, offset]) => {
    const number = Buffer.from(fixture).subarray(offset, offset + 18).toString();
    const valid = number !== wrong_check;
    return { path: file, line, column, offset, number, kind: 'resident', valid, reasons: valid ? [] : ['check_character'] };
  });
  const rows = jsonl(scan(['--near', '--format', 'jsonl', file]).stdout);
  assert.deepEqual(rows, expected);
  assert.deepEqual(JSON.parse(scan(['--near', '--format', 'json', file]).stdout), expected);
  const table = csv(scan(['--near', '--format', 'csv', file]).stdout);
  assert.deepEqual(table[0], ['path', 'line', 'column', 'offset', 'number', 'kind', 'valid', 'reasons']);
  assert.deepEqual(table.slice(1), expected.map(e => [e.path, String(e.line), String(e.column), String(e.offset),
                                                      e.number, e.kind, String(e.valid), e.reasons.join(';')]));
  // Nothing found: an empty JSON array, a CSV header alone.
  assert.deepEqual(JSON.parse(scan(['--format', 'json'], { input: 'none here\n' }).stdout), []);
  assert.equal(scan(['--format', 'csv'], { input: 'none\n' }).stdout, 'path,line,column,offset,number,kind,valid,reasons\n');
  // The counts: one line per input, or the summary of all.
  assert.equal(scan(['--only-count', file, '-'], { input: fixture }).stdout,
               `${file}:${planted.length}\n(standard input):${planted.length}\n`);
  assert.equal(scan(['--only-count', '--format', 'csv', file], { input: fixture }).stdout,
               `path,count\n${file},${planted.length}\n`);
  assert.deepEqual(JSON.parse(scan(['--only-count', '--format', 'json', file, '-'], { input: 'x' }).stdout),
                   [{ path: file, count: planted.length }, { path: '(standard input)', count: 0 }]);
  const summary = Object.fromEntries(scan(['--near', '--summary', file, file]).stdout.trim().split('\n')
    .map(l => l.split(' ')).map(([k, v]) => [k, Number(v)]));
  assert.equal(summary.inputs, 2);
  assert.equal(summary.bytes, 2 * Buffer.byteLength(fixture));
  assert.equal(summary.numbers, 2 * planted.length);
  assert.equal(summary.resident, 2 * planted.length);
  assert.equal(summary.near, 2);
  assert.equal(summary.check_character, 2);
  const json_summary = jsonl(scan(['--summary', '--format', 'jsonl', file]).stdout);
  assert.equal(json_summary.length, 1);
  assert.equal(json_summary[0].numbers, planted.length);
});

test('exit statuses as grep: 0 found, 1 none, 2 an input that cannot be read, whatever else was found', () => {
  const dir = folder('scan');
  const file = path.join(dir, 'a.log');
  fs.writeFileSync(file, fixture);
  assert.equal(scan([file]).status, 0);
  assert.equal(scan([], { input: `none ${wrong_check}\n` }).status, 1);
  assert.equal(scan(['--near'], { input: `one ${wrong_check}\n` }).status, 0); // a near miss counts
  const missing = path.join(dir, 'missing.log');
  const r = scan([missing, file, dir]);
  assert.equal(r.status, 2);
  assert.equal(r.stdout.split('\n').length - 1, planted.length); // the readable file is still scanned
  assert.match(r.stderr, new RegExp(`^velunor-cli: ${missing}: No such file or directory\n` +
                                    `velunor-cli: ${dir}: Is a directory\n$`));
});

test('standard input without files and as - among them, shown as (standard input)', () => {
  const dir = folder('scan');
  const file = path.join(dir, 'a.log');
  fs.writeFileSync(file, `x ${digits}\n`);
  assert.equal(scan([], { input: `${with_x}\n` }).stdout, `(standard input):1:1:${with_x}\n`);
  assert.equal(scan([file, '-', file], { input: `\n\n  ${with_x}\n` }).stdout,
               `${file}:1:3:${digits}\n(standard input):3:3:${with_x}\n${file}:1:3:${digits}\n`);
});

test('many files of many blocks read on all threads give their numbers in the order of the arguments', () => {
  const dir = folder('scan');
  const files = [], expected = [];
  for (let i = 0; i < 24; ++i) {
    const file = path.join(dir, `f${i}.log`);
    // Every third file a few blocks long, the others small, so that blocks of several files are in flight.
    const filler = 'x'.repeat(i % 3 === 0 ? 3 << 20 : 100);
    const text = `${i} ${with_x}\n${filler}\n${digits}\n`;
    fs.writeFileSync(file, text);
    files.push(file);
    expected.push(`${file}:1:${String(i).length + 2}:${with_x}`, `${file}:3:1:${digits}`);
  }
  const r = scan(files);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.stdout.split('\n').slice(0, -1), expected);
});

test('a line longer than many blocks is scanned whole: numbers at its start, on block edges and at its end', () => {
  const dir = folder('scan');
  const file = path.join(dir, 'minified.json');
  const mib = 1 << 20;
  // Numbers across the edges of the reader's 1 MiB blocks, and a digit run that crosses one.
  let text = `line one\n{"a":"${with_x}"`;
  const numbers = [with_x];
  for (const edge of [mib - 9, 2 * mib - 1, 3 * mib - 17, 4 * mib]) {
    text += ','.repeat(edge - text.length) + digits;
    numbers.push(digits);
  }
  text += ',' + '1'.repeat(40) + ',"b":"' + with_x + '"}';
  numbers.push(with_x);
  fs.writeFileSync(file, text);
  const rows = jsonl(scan(['--format', 'jsonl', file]).stdout);
  assert.deepEqual(rows.map(r => r.number), numbers);
  assert.deepEqual(rows.map(r => [r.line, r.column, r.offset]), places(text, numbers));
  assert.ok(rows.every(r => text.substr(r.offset, 18) === r.number));
});

test('a file that shrinks while it is read: the numbers read, one line saying so, status 2', async () => {
  const dir = folder('scan');
  const file = path.join(dir, 'numbers.txt');
  fs.writeFileSync(file, `${with_x}\n`.repeat(3000000)); // more than the blocks read ahead
  const child = spawn(program, ['scan', '--as-of', as_of, file], { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = [];
  let stderr = '';
  child.stderr.on('data', chunk => { stderr += chunk; });
  await new Promise(resolve => child.stdout.once('data', chunk => {
    out.push(chunk);
    child.stdout.pause();
    resolve();
  }));
  fs.truncateSync(file, 0);
  child.stdout.on('data', chunk => out.push(chunk));
  child.stdout.resume();
  const [status, signal] = await new Promise(resolve => child.on('close', (s, g) => resolve([s, g])));
  assert.equal(signal, null);
  assert.equal(status, 2);
  assert.equal(stderr, `velunor-cli: ${file}: changed while it was read: the file became shorter; the numbers are ` +
                       'those of what was read\n');
  const lines = Buffer.concat(out).toString().split('\n').slice(0, -1);
  assert.ok(lines.length > 0 && lines.length < 3000000, `${lines.length}`);
  lines.forEach((l, i) => assert.equal(l, `${file}:${i + 1}:1:${with_x}`));
});

test('from a pipe, a number is reported as soon as it has arrived, before the input ends', async () => {
  const child = spawn(program, ['scan', '--as-of', as_of], { stdio: ['pipe', 'pipe', 'pipe'] });
  child.stdout.setEncoding('utf8');
  let got = '';
  const seen = text => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${text} while the input stays open`)), 10000);
    const look = () => {
      if (got.includes(text)) {
        clearTimeout(timer);
        child.stdout.off('data', add);
        resolve();
      }
    };
    const add = chunk => { got += chunk; look(); };
    child.stdout.on('data', add);
    look();
  });
  child.stdin.write(`first ${with_x}\n`);
  await seen(`(standard input):1:7:${with_x}\n`);
  // A number whose last digit has not come yet waits for it (a 19th digit would make it none).
  child.stdin.write(`second ${digits}`);
  child.stdin.write(`\n`);
  await seen(`(standard input):2:8:${digits}\n`);
  child.stdin.end();
  const status = await new Promise(resolve => child.on('close', resolve));
  assert.equal(status, 0);
});
