// velunor-cli.exe under Wine beside velunor-cli built for this machine: the same arguments give the same bytes
// and exit status, a closed pipe ends it quietly, and a console shows its text as written whatever its code page.
'use strict';
var assert = require('node:assert/strict');
var child_process = require('child_process');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../tests/support/desktop');
var wine = require('../../../tests/support/wine');

var exe = process.env.VELUNOR_CLI_EXE;
var native = process.env.VELUNOR_NATIVE_CLI;
var wine64 = process.env.WINE64 || 'wine64';

// Every run fixes its date, so both programs see the same "today".
var as_of = ['--as-of', '2024-06-01'];
var numbers = ['11010519491231002X', '11010519491231002x', '110105194912310021', '440103199002301234',
               '4401031990051712', '110105491231002', '44190019900517123X', '65232819391014938'];
// Numbers in text, for scan and redact: JSON, CR LF, CJK text, letters beside them, a bank card number.
var text = ('user=11010519491231002X card=6440105200809040863\r\n{"id":"440105200809040863","old":' +
            '"110105194912310021"}\n身份证号：110105491231002。ID11010519491231002xabc\n').repeat(3000);

// Each run: its arguments, and the file that is its standard input (none: an empty one).
var runs = [
  { args: ['make', '--count', '5', '--seed', '1'] },
  { args: ['make', '--count', '20', '--seed', '7', '--region', '广州市', '--format', 'csv'] },
  { args: ['make', '--count', '10', '--seed', '2', '--region', '广东省/广州市/越秀区', '--born',
           '1980-01-01..1999-12-31', '--sex', 'female', '--format', 'jsonl'] },
  { args: ['make', '--count', '10', '--seed', '3', '--codes', '2009', '--format', 'json'] },
  { args: ['make', '--count', '8', '--seed', '4', '--codes', 'period', '--age', '30..40', '--region', '44'] },
  { args: ['make', '--all', '--region', '440103', '--born', '1990-05-17', '--sex', 'male', '--format', 'csv'] },
  { args: ['make', '--count', '3', '--seed', '5', '--region', '441900', '--born', '1990', '--format', 'jsonl'] },
  { args: ['make', '--count', '4', '--seed', '6', '--region', '广东省', '--format', 'csv', '--bom'] },
  { args: ['check'].concat(numbers) },
  { args: ['check', '--format', 'csv'].concat(numbers) },
  { args: ['check', '--format', 'jsonl', '--regions', 'known'].concat(numbers) },
  { args: ['check', '--format', 'json', '--regions', 'off'].concat(numbers) },
  { args: ['check', '--format', 'csv'], stdin: numbers.join('\n') + '\n' },
  { args: ['check', '-', '--summary'], stdin: numbers.join('\n') + '\n' },
  // A file of many lines, with CRLF line ends among them, read in blocks as the summary counts it.
  { args: ['check', '--summary', '--format', 'csv'], stdin: (numbers.join('\r\n') + '\n').repeat(2000) },
  { args: ['check', '11010519491231002X', '--format', 'csv', '--bom'] },
  // Numbers found in text read in blocks, and the text written back with them replaced.
  { args: ['scan', '--near', '--fifteen', '--format', 'jsonl'], stdin: text },
  { args: ['scan', '--summary', '--fifteen'], stdin: text },
  { args: ['redact', '--keep-ends', '6,4', '--near'], stdin: text },
  // The kinds and the near misses, each in a format of its own.
  { args: ['make', '--count', '6', '--seed', '8', '--kind', 'permit-hk', '--format', 'csv'] },
  { args: ['make', '--count', '6', '--seed', '9', '--kind', 'permit-tw', '--sex', 'female'] },
  { args: ['make', '--count', '6', '--seed', '10', '--kind', 'foreign-2023', '--nationality', '日本', '--region',
           '广东省', '--format', 'jsonl'] },
  { args: ['make', '--count', '6', '--seed', '11', '--kind', 'foreign-2023', '--nationality', 'usa', '--format',
           'json'] },
  { args: ['make', '--count', '30', '--seed', '12', '--invalid',
           'check,date,future,early,region,period,length,character', '--format', 'csv'] },
  { args: ['make', '--count', '12', '--seed', '13', '--kind', 'foreign-2023', '--invalid', 'nationality,china,region',
           '--format', 'jsonl'] },
  { args: ['make', '--count', '5000', '--seed', '14', '--invalid', 'length,character,check'] },
  { args: ['check', '--format', 'jsonl', '810000196001010023', '830000199412310036', '911840198503150016',
           '911156198503150019', 'USA110085031500', 'ZZZ110085031500', '710000199001010023',
           '110105189912310023', '110105202605中'] },
  { args: ['check', '--format', 'csv', '944392197001010024', 'CAN440012345678', '1101051949123100é'] },
  { args: ['check', '944392197001010024', 'USA110085031500', '810000196001010023', '710000199001010023'] },
  { args: ['make', '--kind', 'foreign-2017'] },
  { args: ['make', '--kind', 'permit-mo', '--region', '广东省'] },
  { args: ['make', '--invalid', 'china'] },
  { args: ['make', '--kind', 'foreign-2023', '--nationality', '中国'] },
  { args: ['regions', '广州市'] },
  { args: ['regions', '4401', '--format', 'csv'] },
  { args: ['regions', '广东省', '--format', 'jsonl'] },
  { args: ['regions', '44', '--codes', '2009', '--format', 'json'] },
  { args: ['regions', '441900', '--as-of', '2000-01-01', '--format', 'csv'] },
  // Errors: a name that fits several divisions, one that fits none, a count past the space, bad arguments.
  { args: ['make', '--region', '朝阳区'] },
  { args: ['make', '--region', '火星'] },
  { args: ['make', '--count', '501', '--region', '440103', '--born', '1990-05-17', '--sex', 'male'] },
  { args: ['make', '--count', '0'] },
  { args: ['check', '--format', 'xml', '11010519491231002X'] },
  { args: ['check', '--as-of', '2024-02-30', '11010519491231002X'] },
  { args: ['make', '--format', 'jsonl', '--bom'] },
  { args: ['--version'] }
];

// Runs `file` (this machine's program, or wine64 with the exe first in `args`) to its end, with standard input
// from `options.stdin_file` or none: {code, stdout, stderr} with the outputs as bytes.
function run_program(file, args, options) {
  return new Promise(function (resolve, reject) {
    var input = options.stdin_file ? fs.openSync(options.stdin_file, 'r') : 'ignore';
    var child = child_process.spawn(file, args, Object.assign({ stdio: [input, 'pipe', 'pipe'] }, options));
    if (typeof input === 'number') fs.closeSync(input);
    var out = [], err = [];
    child.stdout.on('data', function (chunk) { out.push(chunk); });
    child.stderr.on('data', function (chunk) { err.push(chunk); });
    child.on('error', reject);
    child.on('close', function (code, signal) {
      resolve({ code: code === null ? 'signal ' + signal : code, stdout: Buffer.concat(out),
                stderr: Buffer.concat(err) });
    });
  });
}

describe('velunor-cli.exe under Wine', function () {
  var home, session;

  // The text `input` in a file of its own, for a run's standard input; undefined for none.
  function input_file(input) {
    if (input === undefined) return undefined;
    var file = path.join(home.root, 'input.txt');
    fs.writeFileSync(file, input);
    return file;
  }

  // Wine's own client now and then loses its server as a short-lived program exits: it says "wine client
  // error: ... recvmsg: Connection reset by peer", or says nothing at all, and ends with status 1. That is
  // Wine's, not the program's, which never ends with 1 having written nothing; such a run is made again.
  function lost_by_wine(got) {
    return got.code === 1 && (/^wine client error:/m.test(got.stderr.toString()) ||
                              (got.stdout.length === 0 && got.stderr.length === 0));
  }

  // `env` adds to the run's environment (a language's variables).
  async function run_exe(args, input, env) {
    var options = { env: Object.assign({}, session.env, env), cwd: home.empty, stdin_file: input_file(input) };
    var got = await run_program(wine64, [exe].concat(args), options);
    for (var again = 0; again < 2 && lost_by_wine(got); ++again) {
      console.log('# run again, as Wine lost it: ' + args.join(' '));
      got = await run_program(wine64, [exe].concat(args), options);
    }
    return got;
  }

  function run_native(args, input, env) {
    return run_program(native, args, { env: Object.assign(home.env(), env), cwd: home.empty,
                                       stdin_file: input_file(input) });
  }

  before(async function () {
    home = h.temp_home('velunor-cli-wine-');
    // Console programs need no display.
    session = await wine.start_session(home, home.env());
  });

  after(function () {
    return h.clean_up([
      function () { if (session) return session.stop(); },
      function () { if (home) home.remove(); }
    ]);
  });

  test('the same arguments and seed give the same bytes and exit status as on this machine', async function () {
    for (var r of runs) {
      var args = r.args.indexOf('--as-of') >= 0 || r.args[0] === '--version' ? r.args : r.args.concat(as_of);
      var expected = await run_native(args, r.stdin);
      var got = await run_exe(args, r.stdin);
      var name = args.join(' ');
      assert.ok(expected.stdout.length > 0 || expected.stderr.length > 0, name + ': the native run says something');
      assert.equal(got.code, expected.code, name + ': exit status; stderr: ' + got.stderr);
      assert.ok(got.stdout.equals(expected.stdout), name + ': standard output\n' +
        JSON.stringify(got.stdout.toString()) + '\nis not\n' + JSON.stringify(expected.stdout.toString()));
      assert.equal(got.stderr.toString(), expected.stderr.toString(), name + ': standard error');
    }
  });

  // Chinese by --lang and by the environment, which the program reads itself: never Windows' display language.
  test('in Chinese, the same bytes as on this machine, by --lang and by the environment', async function () {
    var chinese = [
      { args: ['check', '--lang', 'zh-CN'].concat(numbers) },
      { args: ['check', '--lang', 'zh', '--summary'], stdin: numbers.join('\n') + '\n' },
      { args: ['check', '--lang', 'zh_CN', '944392197001010024', 'USA110085031500', '810000196001010023',
               '710000199001010023'] },
      { args: ['check'].concat(numbers), env: { LANG: 'zh_CN.UTF-8' } },
      { args: ['check', '110105194912310021'], env: { LANGUAGE: 'zh_CN:en', LANG: 'en_US.UTF-8' } },
      { args: ['check', '110105194912310021'], env: { LANGUAGE: 'zh_CN', LC_ALL: 'C' }, english: true },
      { args: ['regions', '4201', '--lang', 'zh'] },
      // Wine reads a command line in the Unix locale's encoding, which is ASCII for a locale not installed: the
      // runs that name one have ASCII arguments only.
      { args: ['make', '--region', '2201', '--born', '2030'], env: { LC_ALL: 'zh_CN.UTF-8' } },
      { args: ['make', '--region', '朝阳区', '--lang', 'zh'] },
      { args: ['make', '--count', '501', '--region', '440103', '--born', '1990-05-17', '--sex', 'male', '--lang', 'zh'] },
      { args: ['check', '--format', 'xml', '--lang', 'zh', '1'] },
      { args: ['--lang', 'zh', 'chek'] }
    ];
    for (var r of chinese) {
      var args = r.args.concat(as_of);
      var expected = await run_native(args, r.stdin, r.env);
      var got = await run_exe(args, r.stdin, r.env);
      var name = JSON.stringify(r.env || {}) + ' ' + args.join(' ');
      assert.equal(/[\u4e00-\u9fff]/.test(expected.stdout.toString() + expected.stderr.toString()), !r.english,
                   name + ': the native run speaks ' + (r.english ? 'English' : 'Chinese'));
      assert.equal(got.code, expected.code, name + ': exit status; stderr: ' + got.stderr);
      assert.ok(got.stdout.equals(expected.stdout), name + ': standard output\n' +
        JSON.stringify(got.stdout.toString()) + '\nis not\n' + JSON.stringify(expected.stdout.toString()));
      assert.equal(got.stderr.toString(), expected.stderr.toString(), name + ': standard error');
    }
  });

  test('mask and unmask give the same bytes and exit status as on this machine', async function () {
    var key = path.join(home.root, 'key');
    fs.writeFileSync(key, '00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF\r\n', { mode: 0o600 });
    var csv = fs.readFileSync(path.join(__dirname, '..', '..', 'tests', 'testdata', 'mask-columns.csv'), 'utf8');
    var lines = '\ufeff' + numbers.join('\r\n') + '\n\nN/A\n' + numbers[0];
    var not_a_key = path.join(home.root, 'not-a-key');
    fs.writeFileSync(not_a_key, 'password=secret\n', { mode: 0o600 });
    var masked = (await run_native(['mask', '--key-file', key].concat(as_of), lines)).stdout.toString();
    var mask_runs = [
      { args: ['mask', '--key-file', key], stdin: lines },
      { args: ['mask', '--key-file', key, '--tweak', 'orders.customer_id', '--keep', 'prefecture,decade'].concat(numbers) },
      { args: ['mask', '--key-file', key, '--keep', 'region,date,sex', '--allow-small-domain', '--summary', '--format',
               'jsonl'], stdin: lines },
      { args: ['unmask', '--key-file', key], stdin: masked },
      { args: ['mask', '--key-file', key, '--column', 'id'], stdin: csv },
      { args: ['unmask', '--key-file', key, '--column', '2', '--summary'], stdin: csv },
      { args: ['check', '--column', 'id', '--format', 'csv'], stdin: csv },
      // Refusals: a small class, a column the header lacks, a key file that holds no key, none at all.
      { args: ['mask', '--key-file', key, '--keep', 'region,date,sex'].concat(numbers) },
      { args: ['mask', '--key-file', key, '--column', 'ID'], stdin: csv },
      { args: ['mask', '--key-file', not_a_key, numbers[0]] },
      { args: ['mask', numbers[0]] }
    ];
    for (var r of mask_runs) {
      var args = r.args.concat(as_of);
      var expected = await run_native(args, r.stdin);
      var got = await run_exe(args, r.stdin);
      var name = args.join(' ');
      assert.equal(got.code, expected.code, name + ': exit status; stderr: ' + got.stderr);
      assert.ok(got.stdout.equals(expected.stdout), name + ': standard output\n' +
        JSON.stringify(got.stdout.toString()) + '\nis not\n' + JSON.stringify(expected.stdout.toString()));
      assert.equal(got.stderr.toString(), expected.stderr.toString(), name + ': standard error');
    }
    assert.notEqual(masked, lines, 'the native run masks');
  });

  test('mask --new-key writes a key of 64 hexadecimal digits, and never replaces a file', async function () {
    var file = path.join(home.root, 'new-key');
    var made = await run_exe(['mask', '--new-key', file]);
    assert.equal(made.code, 0, made.stderr.toString());
    // Limited to the user's account, or a line saying it could not be.
    assert.match(made.stderr.toString(), /^(|velunor-cli: warning: --new-key: .* could not be limited to your account.*\n)$/);
    var text = fs.readFileSync(file, 'utf8');
    assert.match(text, /^[0-9a-f]{64}\n$/);
    var again = await run_exe(['mask', '--new-key', file]);
    assert.equal(again.code, 2);
    assert.match(again.stderr.toString(), /exists: a key file is never replaced/);
    assert.equal(fs.readFileSync(file, 'utf8'), text);
    // The key masks as the same key does here.
    var args = ['mask', '--key-file', file].concat(numbers, as_of);
    var expected = await run_native(args);
    var got = await run_exe(args);
    assert.equal(got.code, 0);
    assert.ok(got.stdout.equals(expected.stdout));
    // A key file that others may read (Wine gives a file of mode 0644 an access list that lets everyone read it):
    // one warning line, and the run goes on.
    var shared = path.join(home.root, 'shared-key');
    fs.writeFileSync(shared, text, { mode: 0o644 });
    fs.chmodSync(shared, 0o644);
    var warned = await run_exe(['mask', '--key-file', shared].concat(numbers, as_of));
    assert.equal(warned.code, 0);
    assert.ok(warned.stdout.equals(expected.stdout));
    assert.equal(warned.stderr.toString(), "velunor-cli: warning: --key-file '" + shared + "': the key file may be " +
                 'read by others (its access list lets other accounts read it): keep it like a password\n');
    // And so does the file VELUNOR_KEY_FILE names.
    var env = Object.assign({}, session.env, { VELUNOR_KEY_FILE: file });
    var named = await run_program(wine64, [exe, 'mask'].concat(numbers, as_of), { env: env, cwd: home.empty });
    assert.equal(named.code, 0, named.stderr.toString());
    assert.ok(named.stdout.equals(expected.stdout));
  });

  test('to a file, the same bytes as through a pipe', async function () {
    var args = ['make', '--count', '200', '--seed', '9', '--region', '广东省', '--format', 'csv'].concat(as_of);
    var expected = await run_native(args);
    var file = path.join(home.root, 'numbers.csv');
    var out = fs.openSync(file, 'w');
    try {
      var code = await new Promise(function (resolve, reject) {
        var child = child_process.spawn(wine64, [exe].concat(args), { env: session.env, cwd: home.empty,
                                                                      stdio: ['ignore', out, 'inherit'] });
        child.on('error', reject);
        child.on('close', resolve);
      });
    } finally {
      fs.closeSync(out);
    }
    assert.equal(code, 0);
    assert.ok(fs.readFileSync(file).equals(expected.stdout), 'the file\'s bytes');
  });

  test('CSV carries a byte-order mark only with --bom', async function () {
    var args = ['make', '--count', '2', '--seed', '1', '--format', 'csv'].concat(as_of);
    var plain = await run_exe(args);
    assert.equal(plain.code, 0);
    assert.equal(plain.stdout.subarray(0, 7).toString('latin1'), 'number,');
    var marked = await run_exe(args.concat(['--bom']));
    assert.equal(marked.code, 0);
    assert.ok(marked.stdout.equals(Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), plain.stdout])));
  });

  // Reads the first block of a run that would write for long, then closes the pipe: {code, stderr}.
  function close_early(file, args, env) {
    return new Promise(function (resolve, reject) {
      var child = child_process.spawn(file, args, { env: env, cwd: home.empty, stdio: ['ignore', 'pipe', 'pipe'] });
      var err = [];
      child.stderr.on('data', function (chunk) { err.push(chunk); });
      child.stdout.once('data', function () { child.stdout.destroy(); });
      child.on('error', reject);
      child.on('close', function (code, signal) {
        resolve({ code: code === null ? 'signal ' + signal : code, stderr: Buffer.concat(err).toString() });
      });
    });
  }

  test('a closed pipe ends it quietly, with the status it has on this machine', async function () {
    var args = ['make', '--all', '--region', '44'].concat(as_of);
    var expected = await close_early(native, args, home.env());
    var got = await close_early(wine64, [exe].concat(args), session.env);
    assert.equal(expected.stderr, '', 'the native run is quiet');
    assert.equal(got.stderr, '', 'standard error');
    assert.equal(got.code, expected.code, 'exit status');
  });

  // Runs the exe with a terminal for its console (Wine's, on a pseudo-terminal); what the terminal received.
  async function on_console(args) {
    // A terminal wide enough that the console breaks no line of its own.
    var script = 'import fcntl, os, pty, struct, subprocess, sys, termios\n' +
      'main, side = pty.openpty()\n' +
      'fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))\n' +
      'child = subprocess.Popen(sys.argv[1:], stdin=side, stdout=side, stderr=side, close_fds=True)\n' +
      'os.close(side)\n' +
      'out = b""\n' +
      'while True:\n' +
      '    try:\n' +
      '        data = os.read(main, 65536)\n' +
      '    except OSError:\n' +
      '        break\n' +
      '    if not data:\n' +
      '        break\n' +
      '    out += data\n' +
      'sys.stdout.buffer.write(out)\n' +
      'sys.exit(child.wait())\n';
    var result = await run_program('python3', ['-c', script, wine64, exe].concat(args),
                                   { env: session.env, cwd: home.empty });
    // The console's own cursor sequences and line ends aside.
    var text = result.stdout.toString('utf8').replace(/\x1b\[[?0-9;]*[A-Za-z]/g, '').replace(/\r+\n/g, '\n');
    return { code: result.code, text: text };
  }

  test('on a console the Chinese names read right, in output and in errors', async function () {
    // Enough rows that the relay's reads end inside a character now and then.
    var args = ['make', '--count', '3000', '--seed', '7', '--region', '广州市', '--format', 'csv'].concat(as_of);
    var expected = await run_native(args);
    var got = await on_console(args);
    assert.equal(got.code, 0);
    // Wine's console in the default code page, 437, which has no Chinese.
    assert.equal(got.text, expected.stdout.toString());

    var failing = ['make', '--region', '朝阳区'].concat(as_of);
    var error = await run_native(failing);
    var shown = await on_console(failing);
    assert.equal(shown.code, error.code);
    assert.equal(shown.text, error.stderr.toString());
  });
});
