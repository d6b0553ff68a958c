// velunor-cli check's input: files and pipes read alike, long lines in bounded memory, rows as soon as their
// lines arrive, a file that shrinks while read, read errors, the files of --input, a byte-order mark, and stop
// signals.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { program, as_of, run, jsonl, csv } = require('./run');

const valid = '11010519491231002X';
const other = '42011119870605174X';

function temporary(body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-cli-input-'));
  const remove = () => fs.rmSync(dir, { recursive: true, force: true });
  let result;
  try {
    result = body(dir);
  } catch (e) {
    remove();
    throw e;
  }
  if (result instanceof Promise) return result.finally(remove);
  remove();
  return result;
}

// The same run with `input` through a pipe and as a file on standard input.
function both(args, input) {
  return temporary(dir => {
    const file = path.join(dir, 'input');
    fs.writeFileSync(file, input);
    const fd = fs.openSync(file, 'r');
    try {
      return { pipe: run(args, { input }), file: run(args, { stdio: [fd, 'pipe', 'pipe'] }) };
    } finally {
      fs.closeSync(fd);
    }
  });
}

// A child with piped standard streams, whose output is read a line at a time as it comes.
function coprocess(args) {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  let buffered = '', stderr = '';
  const waiting = [];
  child.stdout.setEncoding('utf8');
  const hand_on = () => {
    for (let newline; waiting.length && (newline = buffered.indexOf('\n')) >= 0;) {
      const line = buffered.slice(0, newline);
      buffered = buffered.slice(newline + 1);
      waiting.shift()(line);
    }
  };
  child.stdout.on('data', chunk => {
    buffered += chunk;
    hand_on();
  });
  child.stderr.on('data', chunk => { stderr += chunk; });
  const exited = new Promise(resolve => child.on('close', (status, signal) => resolve({ status, signal, stderr })));
  // The next line of output, or a failure when none comes while the input stays open.
  const line = () => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no row while the input stays open')), 10000);
    waiting.push(text => { clearTimeout(timer); resolve(text); });
    hand_on();
  });
  return { child, line, exited, rest: () => buffered };
}

test('a co-process gets each row as soon as its line has arrived', async () => {
  for (const format of ['text', 'jsonl', 'csv']) {
    const p = coprocess(['check', '--as-of', as_of, '--format', format]);
    if (format === 'csv') {
      p.child.stdin.write(valid + '\n');
      assert.match(await p.line(), /^input,number,/);
    } else {
      p.child.stdin.write(valid + '\n');
    }
    const first = await p.line();
    assert.ok(first.startsWith(format === 'jsonl' ? `{"input":"${valid}"` : valid), first);
    p.child.stdin.write(other + '\r\n' + '123');
    assert.ok((await p.line()).includes(other));
    p.child.stdin.end('\n');
    assert.ok((await p.line()).includes('123'));
    const { status } = await p.exited;
    assert.equal(status, 1, format);
  }
});

test('a line longer than any number is counted to its end, its row a prefix and its length', () => {
  // [input, the rows' inputs (text), the length reported for the long line]
  const long = n => 'ab\u00e9'.repeat(n); // four bytes, three characters
  const cases = [
    ['long line, then a number', long(1 << 22) + '\n' + valid + '\n', 3 << 22],
    ['long line with CR LF, no final break after the number', long(1 << 20) + '\r\n' + valid, 3 << 20],
    ['long line last, without its break', valid + '\n' + long(1 << 20), 3 << 20],
    ['just longer than kept, across blocks', '1\n'.repeat(40000) + long(1025) + '\n' + valid + '\n', 3 * 1025],
  ];
  for (const [name, input, characters] of cases) {
    const { pipe, file } = both(['check', '--as-of', as_of, '--format', 'jsonl'], input);
    for (const r of [pipe, file]) {
      assert.equal(r.status, 1, name);
      const rows = jsonl(r.stdout);
      const cut = rows.find(row => row.input.endsWith('\u2026'));
      assert.ok(cut, name);
      assert.equal(cut.input, long(11).slice(0, 32) + '\u2026', name);
      assert.deepEqual(cut.reasons, ['length'], name);
      assert.equal(rows.filter(row => row.valid).length, 1, name);
    }
    const text = both(['check', '--as-of', as_of], input);
    for (const r of [text.pipe, text.file])
      assert.ok(r.stdout.includes(`\u2026: invalid: wrong length: ${characters} characters, not 18 or 15\n`), name);
    const summary = run(['check', '--as-of', as_of, '--summary', '--format', 'jsonl'], { input });
    assert.equal(JSON.parse(summary.stdout).valid, 1, name);
  }
  // A line at the longest kept is whole.
  const kept = 'x'.repeat(1 << 12);
  assert.equal(jsonl(run(['check', '--as-of', as_of, '--format', 'jsonl'], { input: kept + '\n' }).stdout)[0].input,
    kept);
});

test('memory stays bounded whatever the line length', () => {
  // A line of 256 MiB through a pipe: the program's peak resident memory is a small part of it.
  const size = 256 << 20;
  for (const args of [['--summary'], []]) {
    const r = spawnSync('/bin/sh', ['-c',
      `head -c ${size} /dev/zero | tr '\\0' 7 | /usr/bin/time -f '%M' "$0" check --as-of ${as_of} "$@" 2>&1 >/dev/null`,
      program, ...args], { encoding: 'utf8' });
    const kib = Number(r.stdout.trim().split('\n').pop());
    assert.ok(kib > 0 && kib < 64 * 1024, `${args.join(' ')}: ${r.stdout}`);
  }
});

test('a file that shrinks while it is read: the rows read, one line saying so, status 2, no signal', async () => {
  await temporary(async dir => {
    const lines = [];
    for (let i = 0; i < 600000; ++i) lines.push(i % 2 ? valid : other);
    const file = path.join(dir, 'numbers.txt');
    fs.writeFileSync(file, lines.join('\n') + '\n');
    // [format, how the file is given, what the message calls it]
    for (const [format, named, called] of [['csv', false, 'the standard input'], ['text', false, 'the standard input'],
                                           ['csv', true, `'${file}'`]]) {
      fs.writeFileSync(file, lines.join('\n') + '\n');
      const fd = fs.openSync(file, 'r');
      const child = spawn(program, ['check', '--as-of', as_of, '--format', format, ...(named ? ['--input', file] : [])],
        { stdio: [named ? 'ignore' : fd, 'pipe', 'pipe'] });
      fs.closeSync(fd);
      const out = [];
      let stderr = '';
      child.stderr.on('data', chunk => { stderr += chunk; });
      // Its output held back once it has begun, so that the file is emptied while the program reads it.
      await new Promise(resolve => child.stdout.once('data', chunk => {
        out.push(chunk);
        child.stdout.pause();
        resolve();
      }));
      fs.truncateSync(file, 0);
      child.stdout.on('data', chunk => out.push(chunk));
      child.stdout.resume();
      const [status, signal] = await new Promise(resolve => child.on('close', (s, g) => resolve([s, g])));
      assert.equal(signal, null, format);
      assert.equal(status, 2, format);
      assert.ok(stderr.startsWith(`velunor-cli: ${called} changed while it was read`) && stderr.endsWith('read\n') &&
                stderr.split('\n').length === 2, stderr);
      const text = Buffer.concat(out).toString('utf8');
      assert.ok(text.endsWith('\n'), format);
      const inputs = format === 'csv' ? csv(text).slice(1).map(row => row[0])
        : text.split('\n').slice(0, -1).map(row => row.slice(0, row.indexOf(':')));
      assert.ok(inputs.length > 0 && inputs.length < lines.length, `${format}: ${inputs.length} rows`);
      assert.deepEqual(inputs, lines.slice(0, inputs.length), format);
    }
  });
});

test('input that is not a file with a size is read: zero-size files, and read errors are reported', () => {
  // A file of /proc states a size of 0 but holds bytes: one line, as through a pipe.
  const fd = fs.openSync('/proc/self/cmdline', 'r');
  try {
    const r = run(['check', '--as-of', as_of, '--summary', '--format', 'jsonl'], { stdio: [fd, 'pipe', 'pipe'] });
    assert.equal(JSON.parse(r.stdout).total, 1);
  } finally {
    fs.closeSync(fd);
  }
  // A read error: no counts and no empty rows on standard output, the error on standard error, status 2.
  // [shell redirection of standard input, the arguments]
  const cases = [
    ['< /tmp', ['--summary']],
    ['< /tmp', ['--format', 'json']],
    ['<&-', ['--format', 'json']],
    ['<&-', ['--summary', '--format', 'csv']],
  ];
  for (const [redirect, args] of cases) {
    const r = spawnSync('/bin/sh', ['-c', `exec "$0" check --as-of ${as_of} "$@" ${redirect}`, program, ...args],
      { encoding: 'utf8' });
    assert.equal(r.status, 2, redirect + args.join(' '));
    assert.equal(r.stdout, '', redirect + args.join(' '));
    assert.match(r.stderr, /^velunor-cli: cannot read the standard input: [^\n]+\n$/, redirect);
    if (args.includes('--summary')) assert.match(r.stderr, /no counts/);
  }
});

test('--input: the arguments\' numbers first, then each file\'s lines in the order given, - standard input', () => {
  temporary(dir => {
    const a = path.join(dir, 'a.txt'), b = path.join(dir, 'b.txt');
    fs.writeFileSync(a, '\ufeff' + valid + '\r\n\n123\n');
    fs.writeFileSync(b, other); // no line break at its end
    const args = ['check', '--as-of', as_of, '--format', 'jsonl'];
    const r = run([...args, '--input', a, '--input', '-', '--input', b, '110105491231002'], { input: 'abc\n' });
    assert.equal(r.status, 1, r.stderr);
    assert.deepEqual(jsonl(r.stdout).map(row => row.input), ['110105491231002', valid, '123', 'abc', other]);
    // Given --input, standard input is read only as -.
    assert.deepEqual(jsonl(run([...args, '--input', b], { input: valid + '\n' }).stdout).map(row => row.input), [other]);
    // One header, one array, one set of counts over all of them.
    const table = csv(run(['check', '--as-of', as_of, '--format', 'csv', '--input', a, '--input', b]).stdout);
    assert.deepEqual(table.map(row => row[0]), ['input', valid, '123', other]);
    assert.equal(JSON.parse(run(['check', '--as-of', as_of, '--format', 'json', '--input', a, '--input', b]).stdout)
      .length, 3);
    const summary = run(['check', '--as-of', as_of, '--summary', '--format', 'jsonl', '--input', a, '--input', a]);
    assert.deepEqual([JSON.parse(summary.stdout).total, JSON.parse(summary.stdout).valid], [4, 2]);
    // Many blocks on many threads: the rows of a file are those of the same file on standard input, each with its
    // line (blank lines counted, long ones too).
    const many = path.join(dir, 'many.txt');
    const lines = [];
    for (let i = 0; i < 200000; ++i) lines.push(i % 7 ? valid : i % 3 ? other : 'x'.repeat(i % 5000));
    fs.writeFileSync(many, lines.join('\n') + '\n');
    const numbered = lines.map((line, i) => i + 1).filter(n => lines[n - 1] !== '');
    for (const format of ['text', 'csv']) {
      const fd = fs.openSync(many, 'r');
      try {
        const piped = run(['check', '--as-of', as_of, '--format', format], { stdio: [fd, 'pipe', 'pipe'] });
        const named = run(['check', '--as-of', as_of, '--format', format, '--input', many]);
        assert.equal(named.status, piped.status, format);
        const rows = piped.stdout.split('\n').slice(0, -1);
        const expected = format === 'text'
          ? rows.map((row, i) => `${row}; line ${numbered[i]}`)
          : [rows[0] + ',line', ...rows.slice(1).map((row, i) => `${row},${numbered[i]}`)];
        assert.ok(named.stdout === expected.join('\n') + '\n', format);
      } finally {
        fs.closeSync(fd);
      }
    }
  });
});

test('--input of a file that cannot be opened: one line, status 2, nothing checked', () => {
  temporary(dir => {
    const good = path.join(dir, 'good.txt');
    fs.writeFileSync(good, valid + '\n');
    const missing = path.join(dir, 'missing.txt');
    const cases = [
      [[valid, '--input', good, '--input', missing], `velunor-cli: --input: cannot open '${missing}': No such file or directory\n`],
      [['--input', dir, valid], `velunor-cli: --input: cannot open '${dir}': Is a directory\n`],
      [['--summary', '--input', missing], `velunor-cli: --input: cannot open '${missing}': No such file or directory\n`],
      [['--format', 'json', '--input', '-', '--input', missing],
       `velunor-cli: --input: cannot open '${missing}': No such file or directory\n`],
    ];
    // Standard input from a file: the program may end before it reads any, and a pipe would then say EPIPE.
    const stdin = path.join(dir, 'stdin.txt');
    fs.writeFileSync(stdin, valid + '\n');
    for (const [args, message] of cases) {
      const fd = fs.openSync(stdin, 'r');
      let r;
      try {
        r = run(['check', '--as-of', as_of, ...args], { stdio: [fd, 'pipe', 'pipe'] });
      } finally {
        fs.closeSync(fd);
      }
      assert.equal(r.status, 2, args.join(' '));
      assert.equal(r.stdout, '', args.join(' '));
      assert.equal(r.stderr, message, args.join(' '));
    }
    const r = run(['check', '--as-of', as_of, '--input']);
    assert.equal(r.status, 2);
    assert.match(r.stderr, /^velunor-cli: --input: [^\n]+ \(see velunor-cli check --help\)\n$/);
  });
});

test('an argument that is no number but names a file says, in text alone, to check it with --input', () => {
  temporary(dir => {
    const file = path.join(dir, 'ids.txt'), tabbed = path.join(dir, 'i\td.txt');
    fs.writeFileSync(file, valid + '\n');
    fs.writeFileSync(tabbed, valid + '\n');
    const text = run(['check', '--as-of', as_of, file, tabbed, path.join(dir, 'none.txt'), dir]);
    assert.equal(text.status, 1);
    const rows = text.stdout.split('\n');
    const escaped = tabbed.replace('\t', '\\x09');
    assert.equal(rows[0], `${file}: invalid: wrong length: ${file.length} characters, not 18 or 15; a file of that ` +
                          `name exists: use --input ${file} to check its lines`);
    assert.ok(rows[1].startsWith(`${escaped}: invalid: `) && rows[1].endsWith(`: use --input ${escaped} to check its lines`),
      rows[1]);
    assert.ok(!rows[2].includes('--input') && !rows[3].includes('--input'), rows.slice(2, 4).join('\n'));
    // A valid number that names a file too is a valid number's row.
    fs.writeFileSync(path.join(dir, valid), '');
    const number = spawnSync(program, ['check', '--as-of', as_of, valid], { cwd: dir, encoding: 'utf8' });
    assert.equal(number.status, 0);
    assert.ok(number.stdout.startsWith(`${valid}: valid resident;`) && !number.stdout.includes('--input'), number.stdout);
    // CSV and JSON rows are those of any input.
    for (const format of ['csv', 'jsonl']) {
      const rows_of = input => run(['check', '--as-of', as_of, '--format', format], { input }).stdout;
      const args = run(['check', '--as-of', as_of, '--format', format, file]).stdout;
      assert.equal(args, rows_of(file + '\n'), format);
    }
  });
});

test('a named pipe of --input gives each row as soon as its line has arrived', async () => {
  await temporary(async dir => {
    const fifo = path.join(dir, 'numbers');
    assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
    const child = spawn(program, ['check', '--as-of', as_of, '--input', fifo], { stdio: ['ignore', 'pipe', 'pipe'] });
    const writer = fs.openSync(fifo, 'w'); // waits for the program to open it
    let out = '';
    child.stdout.setEncoding('utf8');
    const row = () => new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no row while the pipe stays open: ${JSON.stringify(out)}`)), 10000);
      const look = () => {
        if (!out.includes('\n')) return;
        clearTimeout(timer);
        child.stdout.off('data', more);
        const line = out.slice(0, out.indexOf('\n'));
        out = out.slice(out.indexOf('\n') + 1);
        resolve(line);
      };
      const more = chunk => { out += chunk; look(); };
      child.stdout.on('data', more);
      look();
    });
    fs.writeSync(writer, valid + '\n');
    assert.match(await row(), new RegExp(`^${valid}: valid resident;`));
    fs.writeSync(writer, '123\n');
    assert.match(await row(), /^123: invalid: /);
    fs.closeSync(writer);
    const status = await new Promise(resolve => child.on('close', resolve));
    assert.equal(status, 1);
  });
});

test('a byte-order mark at the start of the input is skipped, and only there', () => {
  const { pipe, file } = both(['check', '--as-of', as_of, '--format', 'jsonl'],
    '\ufeff' + valid + '\n\ufeff' + valid + '\n');
  for (const r of [pipe, file])
    assert.deepEqual(jsonl(r.stdout).map(row => [row.input, row.valid]), [[valid, true], ['\ufeff' + valid, false]]);
  // A mark that arrives a byte at a time.
  const p = spawnSync('/bin/sh', ['-c', `{ printf '\\357'; sleep 0.2; printf '\\273\\277${valid}\\n'; } | "$0" check --as-of ${as_of}`, program], { encoding: 'utf8' });
  assert.equal(p.status, 0, p.stdout + p.stderr);
});

test('SIGINT, SIGTERM and SIGHUP: whole rows, a closed JSON array, status 128 + the signal', async () => {
  await temporary(async dir => {
    // [signal, its number, format, a parser of the whole output]
    const cases = [
      ['SIGINT', 2, 'csv', text => csv(text).forEach(row => assert.equal(row.length, 8))],
      ['SIGTERM', 15, 'jsonl', text => jsonl(text)],
      ['SIGHUP', 1, 'json', text => JSON.parse(text)],
      ['SIGINT', 2, 'text', text => text.split('\n').slice(0, -1).forEach(l => assert.equal(l.length, 18))],
    ];
    for (const [signal, number, format, parse] of cases) {
      const file = path.join(dir, `made.${format}`);
      const fd = fs.openSync(file, 'w');
      const child = spawn(program, ['make', '--as-of', as_of, '--count', '50000000', '--seed', '1', '--format', format],
        { stdio: ['ignore', fd, 'pipe'] });
      fs.closeSync(fd);
      // Stopped once it has written something.
      while (fs.statSync(file).size < 1 << 20) await new Promise(resolve => setTimeout(resolve, 20));
      child.kill(signal);
      const [status, got] = await new Promise(resolve => child.on('close', (s, g) => resolve([s, g])));
      assert.equal(got, null, `${signal} ${format}`);
      assert.equal(status, 128 + number, `${signal} ${format}`);
      const text = fs.readFileSync(file, 'utf8');
      assert.ok(text.endsWith('\n'), `${signal} ${format}`);
      parse(text);
    }
    // check waiting on a pipe stops too, its JSON closed around the rows it wrote.
    const p = coprocess(['check', '--as-of', as_of, '--format', 'json']);
    p.child.stdin.write(valid + '\n');
    assert.equal(await p.line(), '[');
    while (!p.rest().includes('}')) await new Promise(resolve => setTimeout(resolve, 20));
    p.child.kill('SIGTERM');
    const { status } = await p.exited;
    assert.equal(status, 143);
    assert.equal(JSON.parse('[\n' + p.rest()).length, 1);
  });
});
