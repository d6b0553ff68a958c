// velunor-cli mask and unmask: every line answered in order with its line end as it came, a CSV column changed
// alone, the key files (made, refused, warned of, named by the environment), the counts, the exit statuses.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { program, as_of, run, jsonl } = require('./run');

const fixture = fs.readFileSync(path.join(__dirname, 'testdata', 'mask-columns.csv'));
const key_text = '00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF\n';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-cli-mask-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
const key = path.join(dir, 'key');
fs.writeFileSync(key, key_text, { mode: 0o600 });
const other_key = path.join(dir, 'other-key');
fs.writeFileSync(other_key, key_text.replace('00112233', '00112234'), { mode: 0o600 });

// A run with the bytes `input` on standard input: {status, stdout (bytes), stderr}.
function bytes(args, input = Buffer.alloc(0), env = process.env) {
  const r = spawnSync(program, args, { input, env, maxBuffer: 1 << 30 });
  // A run refused before it reads its input closes the pipe while the input is still written.
  if (r.error && r.error.code !== 'EPIPE') throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}
const mask = (args, input) => bytes(['mask', '--key-file', key, '--as-of', as_of, ...args], input);
const unmask = (args, input) => bytes(['unmask', '--key-file', key, '--as-of', as_of, ...args], input);

// Made numbers of every kind that check accepts, and near misses of each fault.
function made(args) {
  const r = run(['make', '--as-of', as_of, ...args]);
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim().split('\n');
}
const valid = [
  ...made(['--count', '40', '--seed', '1']),
  ...made(['--count', '5', '--seed', '2', '--kind', 'permit-hk']),
  ...made(['--count', '5', '--seed', '3', '--kind', 'permit-mo']),
  ...made(['--count', '5', '--seed', '4', '--kind', 'permit-tw']),
  ...made(['--count', '5', '--seed', '5', '--kind', 'foreign-2023']),
  '110105491231002', '11010519491231002x',
];
const near = made(['--count', '30', '--seed', '6', '--invalid', 'check,date,future,early,region,length,character']);

function check_rows(lines) {
  const r = run(['check', '--as-of', as_of, '--format', 'jsonl', ...lines]);
  return jsonl(r.stdout);
}

test('valid in, valid out, and unmask gives the input back; near misses keep their fault', () => {
  const input = [...valid, ...near];
  const r = mask(input);
  assert.equal(r.status, 0, r.stderr);
  const out = r.stdout.toString().split('\n').slice(0, -1);
  assert.equal(out.length, input.length);
  const before = check_rows(input), after = check_rows(out);
  for (let i = 0; i < input.length; ++i) {
    const name = `${input[i]} -> ${out[i]}`;
    assert.equal(out[i].length, input[i].length, name);
    assert.equal(after[i].valid, before[i].valid, name);
    assert.equal(after[i].kind, before[i].kind, name);
    // A named fault stays; a stray character or a wrong length stays too, its other digits masked as digits.
    if (before[i].reasons.some(r => r === 'length' || r === 'character'))
      for (const reason of before[i].reasons) assert.ok(after[i].reasons.includes(reason), name);
    else
      assert.deepEqual(after[i].reasons, before[i].reasons, name);
  }
  // The numbers changed, almost all of them.
  const same = input.filter((n, i) => out[i] === n).length;
  assert.ok(same <= 2, `${same} of ${input.length} unchanged`);
  const back = unmask(out);
  assert.equal(back.status, 0, back.stderr);
  assert.equal(back.stdout.toString(), input.join('\n') + '\n');
});

test('every line is answered in order with its line end as it came, and unmask gives back the bytes', () => {
  const lines = [valid[0], '', 'N/A', valid[1], near[0], '  ', valid[2]];
  const ends = ['\r\n', '\n', '\r\n', '\n', '\n', '\r\n', ''];
  const input = Buffer.from('\ufeff' + lines.map((l, i) => l + ends[i]).join(''));
  const r = mask([], input);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout.length, input.length);
  const text = r.stdout.toString();
  assert.ok(text.startsWith('\ufeff'), 'the byte-order mark kept');
  const out = text.slice(1).split(/(?<=\n)/);
  assert.equal(out.length, lines.length);
  for (let i = 0; i < lines.length; ++i) {
    assert.ok(out[i].endsWith(ends[i]) && out[i].length === lines[i].length + ends[i].length, JSON.stringify(out[i]));
    const line = out[i].slice(0, out[i].length - ends[i].length);
    assert.equal(line === lines[i], !/[0-9]/.test(lines[i]), `line ${i + 1}: ${line}`);
  }
  assert.ok(unmask([], r.stdout).stdout.equals(input));
  // The same lines from --input files and -, after the arguments, in the order given.
  const a = path.join(dir, 'a.txt'), b = path.join(dir, 'b.txt');
  fs.writeFileSync(a, input);
  fs.writeFileSync(b, valid[3] + '\n');
  const files = mask([valid[4], '--input', a, '--input', '-', '--input', b], Buffer.from(valid[5]));
  assert.equal(files.status, 0, files.stderr);
  const single = n => mask([n]).stdout.toString();
  assert.equal(files.stdout.toString(),
    single(valid[4]) + r.stdout.toString() + '\n' + single(valid[5]) + single(valid[3]));
});

test('a co-process gets each pseudonym as soon as its line has arrived, of lines and of CSV records', async () => {
  for (const [args, first, header] of [[[], valid[0] + '\n', null], [['--column', 'id'], 'id,x\r\n', 'id,x']]) {
    const child = spawn(program, ['mask', '--key-file', key, '--as-of', as_of, ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
    let buffered = '';
    const waiting = [];
    child.stdout.setEncoding('utf8');
    const hand_on = () => {
      for (let newline; waiting.length && (newline = buffered.indexOf('\n')) >= 0;) {
        const text = buffered.slice(0, newline);
        buffered = buffered.slice(newline + 1);
        waiting.shift()(text);
      }
    };
    child.stdout.on('data', chunk => {
      buffered += chunk;
      hand_on();
    });
    // The next line of output, or a failure when none comes while the input stays open.
    const line = () => new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no line while the input stays open')), 10000);
      waiting.push(text => { clearTimeout(timer); resolve(text); });
      hand_on();
    });
    const exited = new Promise(resolve => child.on('close', resolve));
    try {
      child.stdin.write(first);
      const got = await line();
      if (header) {
        assert.equal(got, header + '\r');
        child.stdin.write(valid[1] + ',y\r\n');
        assert.equal(await line(), mask([valid[1]]).stdout.toString().trim() + ',y\r');
      } else {
        assert.equal(got, mask([valid[0]]).stdout.toString().trim());
        child.stdin.write(valid[1] + '\r\n');
        assert.equal(await line(), mask([valid[1]]).stdout.toString().trim() + '\r');
      }
      child.stdin.end();
      assert.equal(await exited, 0);
    } finally {
      child.kill(); // a run that failed above must not keep the suite waiting for it
    }
  }
});

test('many lines on many threads come out in input order, as each line masked alone, whatever the as-of date', () => {
  const numbers = made(['--count', '150000', '--seed', '9']);
  const input = Buffer.from(numbers.map((n, i) => n + (i % 3 ? '\n' : '\r\n')).join(''));
  const r = mask([], input);
  assert.equal(r.status, 0, r.stderr);
  const out = r.stdout.toString().split(/\r?\n/).slice(0, -1);
  assert.equal(out.length, numbers.length);
  const sample = [0, 1, 2, 4095, 4096, 70001, 149999];
  const alone = mask(sample.map(i => numbers[i])).stdout.toString().split('\n').slice(0, -1);
  assert.deepEqual(sample.map(i => out[i]), alone);
  // The pseudonym depends on the key, tweak and keep, never on the day.
  const later = bytes(['mask', '--key-file', key, '--as-of', '2031-06-01'], input);
  assert.ok(later.stdout.equals(r.stdout));
  // Another key or another tweak: almost every pseudonym changes.
  for (const args of [['--key-file', key, '--tweak', 'orders.customer_id'], ['--key-file', other_key]]) {
    const other = bytes(['mask', '--as-of', as_of, ...args], input).stdout.toString().split(/\r?\n/).slice(0, -1);
    const same = other.filter((n, i) => n === out[i]).length;
    assert.ok(same < numbers.length / 1000, `${args.join(' ')}: ${same} the same`);
  }
});

// RFC 4180: each record's fields as byte ranges of their content (inside the quotes, before a CR LF), by a reader of
// the test's own.
function csv_spans(buffer) {
  const quote = 0x22, comma = 0x2c, lf = 0x0a, cr = 0x0d, n = buffer.length;
  const records = [];
  let record = [], i = 0;
  while (i < n) {
    let from, to;
    if (buffer[i] === quote) {
      from = ++i;
      for (;;) {
        if (i >= n) { to = i; break; }
        if (buffer[i] === quote && buffer[i + 1] === quote) { i += 2; continue; }
        if (buffer[i] === quote) { to = i++; break; }
        ++i;
      }
      while (i < n && buffer[i] !== comma && buffer[i] !== lf) ++i;
    } else {
      from = i;
      while (i < n && buffer[i] !== comma && buffer[i] !== lf) ++i;
      to = i < n && buffer[i] === lf && i > from && buffer[i - 1] === cr ? i - 1 : i;
    }
    record.push([from, to]);
    if (i < n && buffer[i] === comma) {
      ++i;
      if (i === n) record.push([n, n]);
      else continue;
    } else {
      ++i;
    }
    records.push(record);
    record = [];
  }
  return records;
}

test('with --column only that column changes: every other byte as it came, whatever the records hold', () => {
  // The fixture (quotes, CR LF, quoted line breaks, empty and missing fields, the column last before a CR LF, no
  // final line end) and a record of 3 MiB after it.
  const long = Buffer.from(`\r\n"${'a "" b,\r\n'.repeat(300000)}",${valid[6]},"${'x'.repeat(1 << 20)}"\r\n`);
  const input = Buffer.concat([fixture, long]);
  const spans = csv_spans(input).slice(1).map(record => record[1]).filter(Boolean);
  const r = mask(['--column', 'id'], input);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout.length, input.length);
  const changed = [];
  for (let i = 0; i < input.length; ++i)
    if (r.stdout[i] !== input[i]) changed.push(i);
  for (const at of changed)
    assert.ok(spans.some(([from, to]) => at >= from && at < to), `byte ${at} outside the column changed`);
  // Every number of the column changed somewhere.
  for (const [from, to] of spans)
    if (/[0-9]/.test(input.subarray(from, to).toString()))
      assert.ok(changed.some(at => at >= from && at < to), input.subarray(from, to).toString());
  // By number, the same; unmask gives back the input byte for byte.
  assert.ok(mask(['--column', '2'], input).stdout.equals(r.stdout));
  assert.ok(unmask(['--column', 'id'], r.stdout).stdout.equals(input));
  // check --column reads the same records: the masked column's verdicts are the input's, on the same lines.
  const verdicts = data => {
    const c = bytes(['check', '--as-of', as_of, '--format', 'jsonl', '--column', 'id'], data);
    return jsonl(c.stdout.toString()).map(row => [row.valid, row.kind, row.reasons.join(';'), row.line]);
  };
  const before = verdicts(input);
  assert.deepEqual(before.map(v => v[3]), [2, 3, 4, 7, 8, 9, 11, 12, 13, 14]);
  assert.deepEqual(verdicts(r.stdout), before);
});

test('a record of 256 MiB outside the column streams through in bounded memory, byte for byte', () => {
  // Peak memory with a record of `size` bytes in the column before the one masked, and the bytes written.
  const measured = size => {
    const record = `{ printf 'note,id\\r\\n"'; head -c ${size} /dev/zero | tr '\\0' ','; printf '",${valid[0]}\\r\\n'; }`;
    const r = spawnSync('/bin/sh', ['-c',
      `${record} | /usr/bin/time -f "%M" "$0" mask --key-file "$1" --column id 2>&1 >/dev/null; ` +
      `${record} | "$0" mask --key-file "$1" --column id | wc -c`, program, key], { encoding: 'utf8' });
    const [kib, written] = r.stdout.trim().split('\n').map(Number);
    assert.ok(kib > 0, r.stdout + r.stderr);
    assert.equal(written, 'note,id\r\n"'.length + size + `",${valid[0]}\r\n`.length);
    return kib;
  };
  // Against the same run over a record of a kilobyte: the masker's tables (and a sanitizer's own) aside.
  const small = measured(1024), large = measured(256 << 20);
  assert.ok(large - small < 64 * 1024, `${small} KiB, then ${large} KiB`);
});

test('a column the header lacks, or one that is no column, is refused before anything is written', () => {
  // [arguments, the message]
  const cases = [
    [['--column', 'ID'], /^velunor-cli: the standard input: --column: no column of the header row is named 'ID' \(its columns: name, id, note\)\n$/],
    [['--column', '4'], /--column 4: the header row has 3 columns\n$/],
    [['--column', '0'], /--column: '0' is no column/],
    [['--column', 'id', valid[0]], /--column: the input is CSV, read from standard input or --input FILE/],
  ];
  for (const [args, message] of cases) {
    for (const command of [mask, unmask]) {
      const r = command(args, fixture);
      assert.equal(r.status, 2, args.join(' '));
      assert.equal(r.stdout.length, 0, args.join(' '));
      assert.match(r.stderr, message);
    }
    const c = bytes(['check', '--as-of', as_of, ...args], fixture);
    assert.equal(c.status, 2, args.join(' '));
    assert.match(c.stderr, message);
  }
});

test('--new-key writes 64 hexadecimal digits readable by its owner alone, and never replaces a file', () => {
  const made_key = path.join(dir, 'new-key');
  const r = bytes(['mask', '--new-key', made_key]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stderr, '');
  const text = fs.readFileSync(made_key, 'utf8');
  assert.match(text, /^[0-9a-f]{64}\n$/);
  assert.equal(fs.statSync(made_key).mode & 0o777, 0o600);
  // Under a umask that would leave it open, still 0600.
  const open = path.join(dir, 'open-umask-key');
  const s = spawnSync('/bin/sh', ['-c', 'umask 000; exec "$0" mask --new-key "$1"', program, open]);
  assert.equal(s.status, 0);
  assert.equal(fs.statSync(open).mode & 0o777, 0o600);
  // Another key each time; the key masks.
  assert.notEqual(fs.readFileSync(open, 'utf8'), text);
  assert.equal(bytes(['mask', '--key-file', made_key, valid[0]]).status, 0);
  // An existing file, key or not, stays as it was.
  for (const existing of [made_key, path.join(dir, 'a.txt')]) {
    fs.writeFileSync(path.join(dir, 'a.txt'), 'data\n');
    const before = fs.readFileSync(existing);
    const again = bytes(['mask', '--new-key', existing]);
    assert.equal(again.status, 2);
    assert.match(again.stderr, /exists: a key file is never replaced/);
    assert.ok(fs.readFileSync(existing).equals(before));
  }
  // Given with anything to mask, refused.
  assert.equal(bytes(['mask', '--new-key', path.join(dir, 'unused'), valid[0]]).status, 2);
  assert.equal(fs.existsSync(path.join(dir, 'unused')), false);
});

test('the key comes from --key-file or VELUNOR_KEY_FILE, is refused without echoing it, and others may not read it', () => {
  const env = { ...process.env, VELUNOR_KEY_FILE: key };
  const by_option = mask([valid[0]]);
  const by_environment = bytes(['mask', '--as-of', as_of, valid[0]], undefined, env);
  assert.equal(by_environment.status, 0, by_environment.stderr);
  assert.ok(by_environment.stdout.equals(by_option.stdout));
  // --key-file wins over the environment.
  const both = bytes(['mask', '--key-file', other_key, '--as-of', as_of, valid[0]], undefined, env);
  assert.ok(!both.stdout.equals(by_option.stdout));
  // No key: status 2, and where to get one.
  const none = { ...process.env };
  delete none.VELUNOR_KEY_FILE;
  const missing = bytes(['mask', valid[0]], undefined, none);
  assert.equal(missing.status, 2);
  assert.match(missing.stderr, /needs a key: --key-file FILE, or the environment variable VELUNOR_KEY_FILE/);
  assert.equal(missing.stdout.length, 0);
  // Files that hold no key: refused, their content never shown.
  const secret = 'c0ffee'.repeat(10) + 'beef';
  for (const content of [secret + '\n\n', secret.slice(1) + '\n', secret + 'zz', 'password=' + secret, '',
                         secret + '\r\n' + secret]) {
    const file = path.join(dir, 'bad-key');
    fs.writeFileSync(file, content, { mode: 0o600 });
    const r = bytes(['mask', '--key-file', file, valid[0]]);
    assert.equal(r.status, 2, JSON.stringify(content));
    assert.equal(r.stdout.length, 0);
    assert.match(r.stderr, /^velunor-cli: --key-file '[^']*bad-key': .+\n$/);
    for (const part of [secret.slice(0, 8), 'password', 'beef'])
      assert.ok(!r.stderr.includes(part), r.stderr);
  }
  const long = path.join(dir, 'long-key');
  fs.writeFileSync(long, secret.repeat(10), { mode: 0o600 });
  const too_long = bytes(['mask', '--key-file', long, valid[0]]);
  assert.equal(too_long.status, 2);
  assert.equal(too_long.stderr, `velunor-cli: --key-file '${long}': holds more than a key (a key file holds 64 ` +
                                'hexadecimal digits and at most a line break)\n');
  const absent = bytes(['mask', '--key-file', path.join(dir, 'no-such-key'), valid[0]]);
  assert.equal(absent.status, 2);
  assert.match(absent.stderr, /cannot open the key file/);
  // A key in either case, with CR LF or no line end, is the same key.
  for (const text of [key_text.toLowerCase(), key_text.toUpperCase().trim(), key_text.trim() + '\r\n']) {
    const file = path.join(dir, 'same-key');
    fs.writeFileSync(file, text, { mode: 0o600 });
    assert.ok(bytes(['mask', '--key-file', file, '--as-of', as_of, valid[0]]).stdout.equals(by_option.stdout));
  }
  // A key file that group or others may read: one warning line, and the run goes on.
  for (const mode of [0o640, 0o604]) {
    const file = path.join(dir, 'shared-key');
    fs.writeFileSync(file, key_text);
    fs.chmodSync(file, mode);
    const r = bytes(['mask', '--key-file', file, '--as-of', as_of, valid[0]]);
    assert.equal(r.status, 0);
    assert.ok(r.stdout.equals(by_option.stdout));
    assert.equal(r.stderr, `velunor-cli: warning: --key-file '${file}': the key file may be read by others ` +
                           `(mode 0${mode.toString(8)}): keep it like a password (chmod 600)\n`);
  }
  assert.equal(mask([valid[0]]).stderr, '', 'no warning for a file of mode 0600');
});

test('exit status: 0 when every line was written, near misses included; 2 for less', () => {
  const lines = [valid[0], near[0], 'N/A', ''].join('\n') + '\n';
  assert.equal(mask([], Buffer.from(lines)).status, 0);
  // A write error: status 2 and a message, never 0.
  const full = fs.openSync('/dev/full', 'w');
  try {
    for (const args of [[], ['--column', 'id']]) {
      const r = spawnSync(program, ['mask', '--key-file', key, ...args],
        { input: args.length ? fixture : Buffer.from(lines), stdio: ['pipe', full, 'pipe'] });
      assert.equal(r.status, 2, args.join(' '));
      assert.match(r.stderr.toString(), /cannot write the output: No space left on device/);
    }
  } finally {
    fs.closeSync(full);
  }
  // An input that cannot be opened, before anything is written; one that cannot be read, after what was.
  const missing = mask([valid[0], '--input', path.join(dir, 'no-such-file')]);
  assert.equal(missing.status, 2);
  assert.equal(missing.stdout.length, 0);
  assert.match(missing.stderr, /^velunor-cli: --input: cannot open '[^']+no-such-file': No such file or directory\n$/);
  for (const args of [[], ['--column', 'id']]) {
    const unread = spawnSync('/bin/sh', ['-c', 'k=$1; shift; exec "$0" mask --key-file "$k" "$@" < /tmp', program, key, ...args],
      { encoding: 'utf8' });
    assert.equal(unread.status, 2, args.join(' '));
    assert.match(unread.stderr, /^velunor-cli: cannot read the standard input: Is a directory\n$/, args.join(' '));
  }
  // A line longer than any number stops the run after the lines before it, with status 2.
  const long = mask([], Buffer.from(`${valid[0]}\n${'7'.repeat(5000)}\n${valid[1]}\n`));
  assert.equal(long.status, 2);
  assert.equal(long.stdout.toString(), mask([valid[0]]).stdout.toString());
  assert.match(long.stderr, /^velunor-cli: line 2 of the standard input is longer than 4096 bytes/);
  // Usage errors, before anything is written.
  for (const args of [['--format', 'csv', valid[0]], ['--keep', 'province,prefecture'], ['--edition', '1999'],
                      ['--keep', 'region,date,sex', valid[0]]]) {
    const r = mask(args);
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stdout.length, 0, args.join(' '));
    assert.match(r.stderr, /^velunor-cli: .+\n$/, args.join(' '));
  }
});

test('small classes are refused, naming the smallest, unless --allow-small-domain', () => {
  const refused = mask(['--keep', 'region,date,sex', valid[0]]);
  assert.equal(refused.status, 2);
  assert.match(refused.stderr, /1,000,000|1000000/);
  assert.match(refused.stderr, /500/);
  const allowed = mask(['--keep', 'region,date,sex', '--allow-small-domain', valid[0]]);
  assert.equal(allowed.status, 0, allowed.stderr);
  const out = allowed.stdout.toString().trim();
  assert.equal(out.slice(0, 14), valid[0].slice(0, 14), 'the region and the date kept');
  assert.equal(unmask(['--keep', 'region,date,sex', '--allow-small-domain', out]).stdout.toString().trim(), valid[0]);
});

test('--summary counts masked lines, near misses and lines passed; a terminal on standard error gets one line', () => {
  const input = Buffer.from([valid[0], near[0], 'N/A', '', valid[1]].join('\n'));
  for (const [command, word] of [[mask, 'masked'], [unmask, 'unmasked']]) {
    const text = command(['--summary'], input);
    assert.equal(text.status, 0, text.stderr);
    assert.equal(text.stdout.toString(), `total 5\n${word} 2\nnear_miss 1\npassed 2\n`);
    const json = command(['--summary', '--format', 'jsonl'], input);
    assert.deepEqual(JSON.parse(json.stdout.toString()), { total: 5, [word]: 2, near_miss: 1, passed: 2 });
  }
  const csv_summary = mask(['--summary', '--column', 'id'], fixture);
  assert.equal(csv_summary.stdout.toString(), 'total 11\nmasked 6\nnear_miss 2\npassed 3\n');
  assert.equal(mask([], input).stderr, '', 'no counts on standard error that is no terminal');
  // Standard error on a terminal, standard output to a pipe.
  const script = 'import os, pty, subprocess, sys\n' +
    'main, side = pty.openpty()\n' +
    'child = subprocess.run(sys.argv[1:], input=sys.stdin.buffer.read(), stdout=subprocess.PIPE, stderr=side)\n' +
    'os.close(side)\n' +
    'err = b""\n' +
    'while True:\n' +
    '    try:\n' +
    '        data = os.read(main, 65536)\n' +
    '    except OSError:\n' +
    '        break\n' +
    '    if not data:\n' +
    '        break\n' +
    '    err += data\n' +
    'sys.stdout.buffer.write(err)\n' +
    'sys.exit(child.returncode)\n';
  const r = spawnSync('/usr/bin/python3', ['-c', script, program, 'mask', '--key-file', key, '--as-of', as_of],
    { input });
  assert.equal(r.status, 0, r.stderr.toString());
  assert.equal(r.stdout.toString().replace(/\r\n/g, '\n'),
    'velunor-cli: 5 lines: 2 masked, 1 near miss, 2 passed as it came\n');
});

test('--help says what is kept, each kind\'s default and its smallest class, and what masking does not do', () => {
  for (const command of ['mask', 'unmask']) {
    const r = run([command, '--help']);
    assert.equal(r.status, 0);
    for (const kind of ['resident', 'resident-15', 'permit-hk', 'permit-mo', 'permit-tw', 'foreign-2023'])
      assert.match(r.stdout, new RegExp(`^  ${kind} +[a-z,]+ +[1-9][0-9,]*$`, 'm'), kind);
    const text = r.stdout.replace(/\s+/g, ' ');
    assert.match(text, /--keep province,year,sex leaves [0-9,]+ numbers or more in a resident's class, --keep region,date,sex only 500,/);
    assert.match(text, /still personal data while the key exists/);
    assert.match(text, /quasi-identifiers/);
    assert.match(text, /keep the key like a password/);
    const footer = r.stdout.slice(r.stdout.indexOf('What --keep keeps'));
    assert.ok(footer.split('\n').every(line => line.length <= 100), 'the account in lines of 100 columns');
  }
});
