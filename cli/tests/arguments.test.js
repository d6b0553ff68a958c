// velunor-cli's arguments and messages: numbers in decimal digits only, unknown words named, help written or
// its write error reported, the constraint that leaves no number, and the seed of a draw.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawnSync } = require('node:child_process');
const { program, as_of, run } = require('./run');

const make = args => run(['make', '--as-of', as_of, ...args]);

// A usage error: status 2, nothing on standard output, one line on standard error.
function usage_error(r, what) {
  assert.equal(r.status, 2, what);
  assert.equal(r.stdout, '', what);
  assert.match(r.stderr, /^velunor-cli: [^\n]+\n$/, what);
  return r.stderr;
}

test('counts and seeds are decimal digits, leading zeros decimal, and nothing else', () => {
  // [these arguments, the same output as these]
  const same = [
    [['--count', '010', '--seed', '1'], ['--count', '10', '--seed', '1']],
    [['--count', '3', '--seed', '010'], ['--count', '3', '--seed', '10']],
    [['--count', '3', '--seed', '08'], ['--count', '3', '--seed', '8']],
    [['--count', '0003', '--seed', '18446744073709551615'], ['--count', '3', '--seed', '18446744073709551615']],
  ];
  for (const [args, plain] of same) {
    const r = make(args);
    assert.equal(r.status, 0, args.join(' '));
    assert.equal(r.stdout, make(plain).stdout, args.join(' '));
  }
  assert.notEqual(make(['--count', '3', '--seed', '010']).stdout, make(['--count', '3', '--seed', '8']).stdout);
  for (const option of ['--count', '--seed'])
    for (const value of ['0x10', '+5', ' 5', '5 ', '-1', '1e3', '1.0', '', '５']) {
      const message = usage_error(make([option, value]), `${option} '${value}'`);
      assert.equal(message, `velunor-cli: ${option}: '${value}' is not a whole number from ${option === '--count' ? 1 : 0} ` +
        'to 18446744073709551615\n');
    }
  // Too large: the value as typed.
  for (const option of ['--count', '--seed'])
    assert.ok(usage_error(make([option, '18446744073709551616']), option)
      .includes(`${option}: 18446744073709551616 is more than 18446744073709551615`));
  // --count 0: one short line that says what is allowed.
  assert.equal(usage_error(make(['--count', '00']), '--count 00'),
    'velunor-cli: --count: 00 is not a whole number from 1 to 18446744073709551615\n');
});

test("the words of --regions, --sex and --codes are the library's, and so are their messages", () => {
  // A sex as people write it: the same numbers as its name.
  for (const [word, name] of [['女', 'female'], ['F', 'female'], ['男', 'male'], ['M', 'male']]) {
    const r = make(['--count', '20', '--seed', '1', '--sex', word]);
    assert.equal(r.status, 0, `--sex ${word}: ${r.stderr}`);
    assert.equal(r.stdout, make(['--count', '20', '--seed', '1', '--sex', name]).stdout, `--sex ${word}`);
  }
  // [arguments, the message]
  const cases = [
    [['check', '--regions', 'loose', '1'], "--regions: 'loose' not in {known,off,strict}"],
    [['make', '--sex', 'other'], "--sex: 'other' not in {female,male,F,M,女,男}"],
    [['make', '--sex', 'f'], "--sex: 'f' not in {female,male,F,M,女,男}"],
    [['make', '--codes', '2010'], "--codes: '2010' not in {2009,current,period}"],
    // regions lists the history or the 2009 list: of the code sets only 2009 is a word of its own.
    [['regions', '--codes', 'current'], "--codes: 'current' not in {2009}"],
    [['regions', '--codes', 'x'.repeat(50)], `--codes: '${'x'.repeat(40)}…' not in {2009}`],
  ];
  for (const [args, says] of cases)
    assert.equal(usage_error(run([args[0], '--as-of', as_of, ...args.slice(1)]), args.join(' ')),
      `velunor-cli: ${says}\n`);
});

test('unknown subcommands and options are named, with a pointer to --help; --as-of must be a date', () => {
  // [arguments, what the message says]
  const cases = [
    [['foo'], "unknown subcommand 'foo': the subcommands are check, make, regions, scan, redact, corpus, mask and unmask (see velunor-cli --help)"],
    [['--foo'], "unknown option '--foo' (see velunor-cli --help)"],
    [['check', '--foo', '1'], /--foo \(see velunor-cli check --help\)$/],
    [['make', '--count'], /\(see velunor-cli make --help\)$/],
    [[], /subcommand is required \(see velunor-cli --help\)$/],
    [['check', '--as-of', '', '1'], "--as-of: not a calendar date (YYYY-MM-DD): ''"],
  ];
  for (const [args, says] of cases) {
    const message = usage_error(run(args), args.join(' ')).slice('velunor-cli: '.length, -1);
    if (typeof says === 'string') assert.equal(message, says);
    else assert.match(message, says);
  }
});

test('--version and --help to a full disk report the error', () => {
  for (const args of [['--version'], ['--help'], ['make', '--help']]) {
    const full = fs.openSync('/dev/full', 'w');
    try {
      const r = spawnSync(program, args, { stdio: ['ignore', full, 'pipe'], encoding: 'utf8' });
      assert.equal(r.status, 2, args.join(' '));
      assert.match(r.stderr, /^velunor-cli: cannot write the output: No space left on device\n$/, args.join(' '));
    } finally {
      fs.closeSync(full);
    }
  }
});

test('no number fits: the message names the constraints that leave none', () => {
  // [arguments, the constraints named]: a region that holds nothing whatever the dates is the region's own
  // failure; otherwise the words that together leave nothing.
  const cases = [
    [['--region', '99'], "--region: no division's code starts with '99'"],
    [['--born', '2030'], '--count 1: no number fits: --born 2030 leaves no number'],
    [['--age', '18', '--born', '2010'], '--count 1: no number fits: --born 2010 and --age 18 leave no number'],
    [['--region', '110103'], "--region: '110103' holds no code that numbers carry among the codes in use in 2024"],
    [['--all', '--region', '99'], "--region: no division's code starts with '99'"],
    [['--all', '--born', '2030', '--region', '44'], '--all: no number fits: --born 2030 leaves no number'],
  ];
  for (const [args, says] of cases)
    assert.equal(usage_error(make(args), args.join(' ')), `velunor-cli: ${says}\n`);
  // A count past a space that is not empty keeps its message.
  assert.match(usage_error(make(['--count', '501', '--region', '440103', '--born', '1990-05-17', '--sex', 'male']), ''),
    /501 is more than the 500 numbers that fit/);
  // A name of hundreds of divisions: a few of them and their count.
  const many = usage_error(make(['--region', '市辖区', '--codes', '2009']), '市辖区');
  assert.match(many, /names \d{3} divisions: 110100 北京市\/市辖区; [^\n]*; and \d{3} more\n$/);
  assert.ok(many.split('; ').length <= 6, many);
});

test("a draw without a seed says its seed, which makes the same numbers again", () => {
  const drawn = make(['--count', '5', '--verbose']);
  assert.equal(drawn.status, 0);
  const [, seed] = drawn.stderr.match(/^velunor-cli: seed (\d+) \(--seed \1 makes these numbers again\)\n$/);
  assert.equal(make(['--count', '5', '--seed', seed]).stdout, drawn.stdout);
  // Not when standard error is no terminal, nor with a seed given, nor for --all in index order.
  for (const args of [['--count', '5'], ['--count', '5', '--seed', '1', '--verbose'], ['--all', '--region', '440103',
    '--born', '1990-05-17', '--verbose']])
    assert.equal(make(args).stderr, '', args.join(' '));
});

test('progress only when standard error is a terminal and standard output is not; check counts numbers', () => {
  // `script` gives the command a terminal; the redirection inside sends standard output elsewhere.
  const terminal = command => spawnSync('script', ['-qec', command, '/dev/null'], { encoding: 'utf8' }).stdout;
  const made = terminal(`"${program}" make --as-of ${as_of} --count 80000000 --seed 1 --format csv >/dev/null`);
  assert.match(made, /\rmade \d+ of 80000000 \(\d+%\)/);
  const lines = 4000000;
  const checked = terminal(`"${program}" make --as-of ${as_of} --count ${lines} --seed 1 >/tmp/velunor-progress.txt; ` +
    `{ cat /tmp/velunor-progress.txt; sleep 1.5; cat /tmp/velunor-progress.txt; } | ` +
    `"${program}" check --as-of ${as_of} --summary >/dev/null; rm -f /tmp/velunor-progress.txt`);
  const counts = [...checked.matchAll(/\rchecked (\d+)/g)].map(m => Number(m[1]));
  assert.ok(counts.length > 0, JSON.stringify(checked));
  // Numbers, not bytes (19 a number): the second half's progress passes the first half's lines, and none passes
  // all the lines.
  assert.ok(Math.max(...counts) > lines, `checked ${counts}`);
  for (const n of counts) assert.ok(n <= 2 * lines, `checked ${n}`);
  // Output on the same terminal: no progress drawn into it.
  const shared = terminal(`"${program}" make --as-of ${as_of} --count ${lines} --seed 1 >/tmp/velunor-progress.txt; ` +
    `{ cat /tmp/velunor-progress.txt; sleep 1.5; cat /tmp/velunor-progress.txt; } | ` +
    `"${program}" check --as-of ${as_of} --summary; rm -f /tmp/velunor-progress.txt`);
  assert.match(shared, /total 8000000/);
  assert.ok(!/checked/.test(shared), JSON.stringify(shared));
});
