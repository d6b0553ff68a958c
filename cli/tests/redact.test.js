// velunor-cli redact: every number replaced and every other byte as it came, the star pattern, and --in-place's
// safety: mode and owner kept, a link's target replaced, hard links refused, a full disk and a kill survived.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { program, as_of, run, folder } = require('./run');

const with_x = '11010519491231002X';
const digits = '440105200809040863';
const wrong_check = '110105194912310021';
const fifteen = '110105491231002';

function redact(args, options) {
  return spawnSync(program, ['redact', '--as-of', as_of, ...args], { maxBuffer: 1 << 30, ...options });
}

// A text of awkward bytes with numbers planted in it: each part a Buffer or [number, which] where `which` says
// which runs redact it ('always', 'near', 'fifteen', 'never').
function planted(parts) {
  const chunks = [], numbers = [];
  let offset = 0;
  for (const part of parts) {
    const bytes = Buffer.isBuffer(part) ? part : Buffer.from(part[0]);
    if (!Buffer.isBuffer(part)) numbers.push({ offset, length: bytes.length, which: part[1] });
    chunks.push(bytes);
    offset += bytes.length;
  }
  return { bytes: Buffer.concat(chunks), numbers };
}

// The text with the numbers of `which` kinds starred, keeping `head` and `tail` characters.
function starred({ bytes, numbers }, kinds, head = 0, tail = 0) {
  const out = Buffer.from(bytes);
  for (const n of numbers)
    if (kinds.includes(n.which)) out.fill('*', n.offset + Math.min(head, n.length), n.offset + n.length - tail);
  return out;
}

const b = text => Buffer.from(text);
const awkward = planted([
  b('\xef\xbb\xbf'), ['11010519491231002X', 'always'], b(' at the start after a byte-order mark\r\n'),
  b('bytes that are no UTF-8: \xff\xfe\x00 NUL and '), [digits, 'always'], Buffer.from([0xc3, 0x28, 0x0d, 0x0a]),
  b('身份证号：'), [with_x, 'always'], b('，错号'), [wrong_check, 'near'], b('，旧号'), [fifteen, 'fifteen'], b('\n'),
  b('{"long":"'), b('x'.repeat(1500000)), [digits, 'always'], b('y'.repeat(1200000)), b('","id":"'), [with_x, 'always'],
  b('"}\n'), b('card 6'), b(digits), b('5 order 2024061512345678901\n'), b('no line end at the end '), [digits, 'always'],
]);

test('every byte but the numbers comes out as it went in, from a pipe, a file, and several files', () => {
  const dir = folder('redact');
  const file = path.join(dir, 'awkward.log');
  fs.writeFileSync(file, awkward.bytes);
  const cases = [
    [[], ['always'], 0, 0],
    [['--keep-ends', '6,4'], ['always'], 6, 4],
    [['--keep-ends', '0,1'], ['always'], 0, 1],
    [['--near', '--fifteen', '--keep-ends', '3,0'], ['always', 'near', 'fifteen'], 3, 0],
  ];
  for (const [args, kinds, head, tail] of cases) {
    const expected = starred(awkward, kinds, head, tail);
    const piped = redact(args, { input: awkward.bytes });
    assert.equal(piped.status, 0, `${args}: ${piped.stderr}`);
    assert.ok(piped.stdout.equals(expected), `${args} from a pipe`);
    const named = redact([...args, file, file]);
    assert.ok(named.stdout.equals(Buffer.concat([expected, expected])), `${args} from two files`);
  }
  assert.equal(starred(awkward, ['always'], 6, 4).toString('latin1').split('110105********002X').length - 1, 3);
  assert.equal(redact(['--keep-ends', '10,5']).status, 2); // 15 kept: nothing of a 15-digit number would be hidden
});

test('exit statuses: 0 when the whole input was written, 2 after a write error or an input that cannot be read', () => {
  const dir = folder('redact');
  const file = path.join(dir, 'a.log');
  fs.writeFileSync(file, `${with_x}\n`);
  const full = fs.openSync('/dev/full', 'w');
  try {
    const r = redact([file], { stdio: ['ignore', full, 'pipe'] });
    assert.equal(r.status, 2);
    assert.match(r.stderr.toString(), /cannot write the output: No space left on device/);
  } finally {
    fs.closeSync(full);
  }
  const missing = redact([path.join(dir, 'missing'), file]);
  assert.equal(missing.status, 2);
  assert.equal(missing.stdout.toString(), '******************\n');
  assert.equal(redact(['--in-place'], { input: 'x' }).status, 2);
  assert.equal(redact([], { input: 'nothing to redact\n' }).status, 0);
});

function sha(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

test('--in-place keeps mode and owner, replaces a link\'s target and refuses a file of several hard links', () => {
  const dir = folder('redact');
  const file = path.join(dir, 'app.log');
  fs.writeFileSync(file, awkward.bytes);
  fs.chmodSync(file, 0o640);
  const root = process.getuid && process.getuid() === 0;
  if (root) fs.chownSync(file, 12345, 23456);
  const r = redact(['--in-place', file]);
  assert.equal(r.status, 0, r.stderr.toString());
  assert.ok(fs.readFileSync(file).equals(starred(awkward, ['always'])));
  const st = fs.statSync(file);
  assert.equal(st.mode & 0o7777, 0o640);
  if (root) assert.deepEqual([st.uid, st.gid], [12345, 23456]);
  assert.deepEqual(fs.readdirSync(dir), ['app.log']); // no new file left beside it

  const target = path.join(dir, 'target.log'), link = path.join(dir, 'link.log');
  fs.writeFileSync(target, `id ${digits}\n`);
  fs.symlinkSync('target.log', link);
  assert.equal(redact(['--in-place', '--keep-ends', '6,0', link]).status, 0);
  assert.ok(fs.lstatSync(link).isSymbolicLink());
  assert.equal(fs.readlinkSync(link), 'target.log');
  assert.equal(fs.readFileSync(target, 'utf8'), 'id 440105************\n');

  const one = path.join(dir, 'one.log'), two = path.join(dir, 'two.log'), other = path.join(dir, 'other.log');
  fs.writeFileSync(one, `${with_x}\n`);
  fs.linkSync(one, two);
  fs.writeFileSync(other, `${with_x}\n`);
  const refused = redact(['--in-place', one, other]);
  assert.equal(refused.status, 2);
  assert.equal(refused.stderr.toString(), `velunor-cli: '${one}' has 2 hard links: the others would keep the numbers; ` +
                                          'not replaced\n');
  assert.equal(fs.readFileSync(one, 'utf8'), `${with_x}\n`);
  assert.equal(fs.readFileSync(other, 'utf8'), '******************\n'); // the next file is still replaced
});

// A full disk: a small tmpfs of a mount namespace of the test's own (unshare), or where none can be made, a limit
// on the size of files the process may write (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails).
test('--in-place on a full disk leaves the file as it was, and no new file beside it', t => {
  const dir = folder('redact');
  const script = `set -u
    dir=$1; cli=$2; mode=$3
    if [ "$mode" = tmpfs ]; then mount -t tmpfs -o size=256k tmpfs "$dir" || exit 99; fi
    head -c 150000 /dev/zero | tr '\\0' 'a' > "$dir/app.log"
    printf '\\n${with_x}\\n' >> "$dir/app.log"
    before=$(sha256sum < "$dir/app.log")
    if [ "$mode" = tmpfs ]; then "$cli" redact --in-place "$dir/app.log" 2> "$dir/../stderr"; status=$?
    else (trap '' XFSZ; ulimit -f 100; exec "$cli" redact --in-place "$dir/app.log") 2> "$dir/../stderr"; status=$?; fi
    after=$(sha256sum < "$dir/app.log")
    echo "$status"; [ "$before" = "$after" ] && echo same || echo changed; ls -A "$dir" | tr '\\n' ' '; echo`;
  const disk = path.join(dir, 'disk');
  fs.mkdirSync(disk);
  // VELUNOR_FULL_DISK=fsize tries the second way where the first works too.
  let r = process.env.VELUNOR_FULL_DISK === 'fsize' ? { status: 1, stdout: '' } : spawnSync('unshare', ['-rm', 'bash', '-c', script, 'bash', disk, program, 'tmpfs'], { encoding: 'utf8' });
  let mode = 'tmpfs';
  if (r.error || r.status !== 0 || r.stdout.trim() === '' || r.stdout.startsWith('99')) {
    mode = 'fsize';
    r = spawnSync('bash', ['-c', script, 'bash', disk, program, 'fsize'], { encoding: 'utf8' });
  }
  const [status, same, listing] = r.stdout.split('\n');
  const stderr = fs.readFileSync(path.join(dir, 'stderr'), 'utf8');
  t.diagnostic(`full disk by ${mode}`);
  assert.equal(status, '2', `${mode}: ${r.stdout} ${r.stderr} ${stderr}`);
  assert.equal(same, 'same', mode);
  assert.equal(listing.trim(), 'app.log', mode);
  assert.match(stderr, mode === 'tmpfs' ? /No space left on device; left as it was/ : /File too large; left as it was/);
});

test('--in-place killed mid-write leaves the file whole; stopped by SIGTERM, no new file either', async () => {
  const dir = folder('redact');
  const file = path.join(dir, 'big.log');
  const line = `2026-12-21T08:00:00Z INFO user=${with_x} ${'z'.repeat(60)}\n`;
  fs.writeFileSync(file, line.repeat(600000)); // about 60 MB: the write takes a while
  const before = sha(file);
  for (const signal of ['SIGKILL', 'SIGTERM']) {
    const child = spawn(program, ['redact', '--as-of', as_of, '--in-place', file], { stdio: 'ignore' });
    const closed = new Promise(resolve => child.on('close', (status, sig) => resolve([status, sig])));
    // Until the new file beside it holds some of the output.
    for (let i = 0; i < 2000; ++i) {
      const temp = fs.readdirSync(dir).find(n => n.startsWith('.big.log.velunor-'));
      if (temp && fs.statSync(path.join(dir, temp)).size > 0) break;
      await new Promise(resolve => setTimeout(resolve, 1));
    }
    child.kill(signal);
    const [status, sig] = await closed;
    assert.equal(sha(file), before, signal);
    if (signal === 'SIGTERM') {
      assert.deepEqual([status, sig], [143, null]);
      assert.deepEqual(fs.readdirSync(dir), ['big.log']);
    } else {
      assert.equal(sig, 'SIGKILL');
      for (const n of fs.readdirSync(dir)) if (n !== 'big.log') fs.rmSync(path.join(dir, n));
    }
  }
});

test('--mask: each number its pseudonym, valid, of its kind and place, the same for the same number, all else as it came', () => {
  const dir = folder('redact');
  const key = path.join(dir, 'key');
  fs.writeFileSync(key, '0123456789abcdef'.repeat(4) + '\n', { mode: 0o600 });
  const scan = (args, input) => spawnSync(program, ['scan', '--as-of', as_of, '--format', 'jsonl', ...args],
                                          { input, maxBuffer: 1 << 30 }).stdout.toString().split('\n')
    .filter(l => l).map(l => JSON.parse(l));
  const masked = redact(['--mask', '--key-file', key, '--near', '--fifteen'], { input: awkward.bytes });
  assert.equal(masked.status, 0, masked.stderr.toString());
  const out = masked.stdout;
  assert.equal(out.length, awkward.bytes.length);
  // Every byte outside the numbers as it came.
  const starred_in = starred(awkward, ['always', 'near', 'fifteen']);
  const starred_out = Buffer.from(out);
  for (const n of awkward.numbers) starred_out.fill('*', n.offset, n.offset + n.length);
  assert.ok(starred_out.equals(starred_in));
  // The pseudonyms are found where the numbers were, with their kinds and verdicts, and none is its number.
  const before = scan(['--near', '--fifteen'], awkward.bytes), after = scan(['--near', '--fifteen'], out);
  assert.deepEqual(after.map(h => [h.offset, h.kind, h.valid, h.reasons]),
                   before.map(h => [h.offset, h.kind, h.valid, h.reasons]));
  for (let i = 0; i < before.length; ++i) {
    assert.notEqual(after[i].number, before[i].number);
    // The default keeps the province, the birth year and the sex.
    assert.equal(after[i].number.slice(0, 2), before[i].number.slice(0, 2));
    if (after[i].number.length === 18 && after[i].valid) {
      assert.equal(after[i].number.slice(6, 10), before[i].number.slice(6, 10));
      assert.equal(after[i].number[16] % 2, before[i].number[16] % 2);
    }
  }
  // The same number, the same pseudonym (so that masked logs still join); another tweak, another pseudonym.
  const by_number = new Map();
  before.forEach((h, i) => {
    if (by_number.has(h.number)) assert.equal(by_number.get(h.number), after[i].number);
    by_number.set(h.number, after[i].number);
  });
  assert.ok(before.length > by_number.size);
  // Each pseudonym is the one velunor-cli mask gives the number with the same key and options.
  for (const extra of [[], ['--tweak', 'orders', '--keep', 'prefecture,decade']]) {
    const numbers = [...by_number.keys()];
    const masked_alone = spawnSync(program, ['mask', '--as-of', as_of, '--key-file', key, ...extra, ...numbers]);
    assert.equal(masked_alone.status, 0, masked_alone.stderr.toString());
    const in_text = scan(['--near', '--fifteen'],
                         redact(['--mask', '--key-file', key, '--near', '--fifteen', ...extra],
                                { input: numbers.join('\n') + '\n' }).stdout);
    assert.deepEqual(in_text.map(h => h.number), masked_alone.stdout.toString().trim().split('\n'), `${extra}`);
  }
  const tweaked = redact(['--mask', '--key-file', key, '--tweak', 'orders'], { input: `${with_x}\n` });
  assert.notEqual(tweaked.stdout.toString(), redact(['--mask', '--key-file', key], { input: `${with_x}\n` }).stdout.toString());
  // The key from VELUNOR_KEY_FILE too; none at all, or stars and pseudonyms at once, is a usage error.
  const from_env = redact(['--mask'], { input: `${with_x}\n`, env: { ...process.env, VELUNOR_KEY_FILE: key } });
  assert.equal(from_env.stdout.toString(), redact(['--mask', '--key-file', key], { input: `${with_x}\n` }).stdout.toString());
  const none = redact(['--mask'], { input: `${with_x}\n`, env: { ...process.env, VELUNOR_KEY_FILE: '' } });
  assert.equal(none.status, 2);
  assert.match(none.stderr.toString(), /redact --mask needs a key/);
  assert.equal(redact(['--mask', '--key-file', key, '--keep-ends', '6,4'], { input: 'x' }).status, 2);
  assert.equal(redact(['--tweak', 'a'], { input: 'x' }).status, 2);
  const small = redact(['--mask', '--key-file', key, '--keep', 'region,date,sex'], { input: 'x' });
  assert.equal(small.status, 2);
  assert.match(small.stderr.toString(), /class of only 500 numbers/);
  assert.ok(!small.stderr.toString().includes('0123456789abcdef'));
});
