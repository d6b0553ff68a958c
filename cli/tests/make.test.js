// velunor-cli make: every number passes check, constraints hold, the seed's output is fixed, the space's
// size is exact, and the output ends quietly on a closed pipe and loudly on a write error.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { program, as_of, run, jsonl, csv } = require('./run');

function make(args) {
  const r = run(['make', '--as-of', as_of, ...args]);
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

function checked(numbers, rule) {
  const r = run(['check', '--as-of', as_of, '--format', 'jsonl', '--regions', rule], { input: numbers });
  return { status: r.status, rows: jsonl(r.stdout) };
}

function age(birth) {
  const [y, m, d] = birth.split('-').map(Number);
  const [ay, am, ad] = as_of.split('-').map(Number);
  return ay - y - (am < m || (am === m && ad < d) ? 1 : 0);
}

test('make output passes check for combinations of constraints, which it keeps', () => {
  const cases = [
    // Without --born and --age: people aged 18 to 60 on the as-of date.
    { args: [], rule: 'strict', ages: [18, 60] },
    { args: ['--codes', 'period'], rule: 'strict', ages: [18, 60] },
    { args: ['--codes', '2009'], rule: 'known', ages: [18, 60] },
    { args: ['--kind', 'foreign-2023'], rule: 'strict', ages: [18, 60] },
    { args: ['--region', '广东省/广州市', '--sex', 'female', '--born', '1980..1999'], rule: 'strict',
      prefix: '4401', sex: 'female', born: ['1980-01-01', '1999-12-31'] },
    { args: ['--region', '44', '--age', '18..30', '--sex', 'male'], rule: 'strict', prefix: '44', sex: 'male',
      ages: [18, 30] },
    { args: ['--region', '1101', '--codes', 'period', '--born', '1985-06'], rule: 'strict', prefix: '1101',
      born: ['1985-06-01', '1985-06-30'] },
    { args: ['--region', '延庆县', '--codes', '2009', '--age', '60..70'], rule: 'known', prefix: '110229',
      ages: [60, 70] },
    { args: ['--region', '东莞市', '--born', '2024-02-29'], rule: 'strict', prefix: '441900',
      born: ['2024-02-29', '2024-02-29'], count: 1000 },
    // --born or --age alone replaces the default ages, not meets them.
    { args: ['--born', '1901..1910'], rule: 'strict', born: ['1901-01-01', '1910-12-31'] },
    { args: ['--age', '0..5'], rule: 'strict', ages: [0, 5] },
  ];
  for (const c of cases) {
    const count = c.count ?? 3000;
    const numbers = make(['--count', String(count), '--seed', '5', ...c.args]);
    const lines = numbers.trim().split('\n');
    assert.equal(lines.length, count, c.args.join(' '));
    assert.equal(new Set(lines).size, count, c.args.join(' '));
    const { status, rows } = checked(numbers, c.rule);
    assert.equal(status, 0, `${c.args.join(' ')}: ${JSON.stringify(rows.find(r => !r.valid))}`);
    for (const row of rows) {
      if (c.prefix) assert.ok(row.code.startsWith(c.prefix), row.number);
      if (c.sex) assert.equal(row.sex, c.sex, row.number);
      if (c.born) assert.ok(row.birth_date >= c.born[0] && row.birth_date <= c.born[1], row.number);
      if (c.ages) assert.ok(row.age >= c.ages[0] && row.age <= c.ages[1], `${row.number} age ${row.age}`);
      assert.equal(row.age, age(row.birth_date));
    }
  }
});

test('the fields of CSV and JSON agree with the number', () => {
  const rows = csv(make(['--count', '200', '--seed', '3', '--format', 'csv']));
  assert.deepEqual(rows[0], ['number', 'code', 'province', 'prefecture', 'county', 'birth_date', 'sex', 'sequence']);
  const json = JSON.parse(make(['--count', '200', '--seed', '3', '--format', 'json']));
  assert.equal(json.length, 200);
  for (const [i, row] of rows.slice(1).entries()) {
    const [number, code, , , , birth, sex, sequence] = row;
    assert.equal(code, number.slice(0, 6));
    assert.equal(birth.replaceAll('-', ''), number.slice(6, 14));
    assert.equal(sequence, number.slice(14, 17));
    assert.equal(sex, Number(sequence) % 2 ? 'male' : 'female');
    assert.equal(json[i].number, number);
    assert.deepEqual(Object.keys(json[i]), rows[0]);
  }
});

test('the same seed and arguments give the committed bytes', () => {
  const data = path.join(__dirname, 'testdata');
  assert.equal(make(['--count', '40', '--seed', '1', '--format', 'csv']),
    fs.readFileSync(path.join(data, 'make-seed-1.csv'), 'utf8'));
  // Birth dates from the earliest to the as-of date, as make drew them before its default ages: the bytes of then.
  for (const births of [['--age', '0..200'], ['--born', `1900..${as_of}`]])
    assert.equal(make(['--count', '40', '--seed', '1', '--format', 'csv', ...births]),
      fs.readFileSync(path.join(data, 'make-seed-1-any-age.csv'), 'utf8'), births.join(' '));
  assert.equal(make(['--count', '40', '--seed', '20261221', '--region', '广东省', '--age', '18..30', '--sex', 'male',
                     '--codes', 'period']),
    fs.readFileSync(path.join(data, 'make-seed-20261221-guangdong.txt'), 'utf8'));
  assert.notEqual(make(['--count', '40', '--seed', '2', '--format', 'csv']),
    fs.readFileSync(path.join(data, 'make-seed-1.csv'), 'utf8'));
});

test('text made across threads is the same numbers in the same order as one row at a time', () => {
  // Text output of many numbers is made in chunks on several threads; CSV row by row on one.
  for (const args of [['--count', '100000', '--seed', '4'], ['--all', '--region', '4401', '--born', '1990-05']]) {
    const text = make(args).split('\n').slice(0, -1);
    const rows = csv(make([...args, '--format', 'csv'])).slice(1).map(row => row[0]);
    assert.equal(text.length, rows.length, args.join(' '));
    assert.ok(text.every((n, i) => n === rows[i]), args.join(' '));
  }
});

test('--all for one code, date and sex gives exactly the 500 numbers', () => {
  for (const sex of ['male', 'female']) {
    for (const seed of [[], ['--seed', '9']]) {
      const lines = make(['--all', '--region', '440104', '--born', '1990-05-17', '--sex', sex, ...seed])
        .trim().split('\n');
      assert.equal(lines.length, 500);
      assert.equal(new Set(lines).size, 500);
      const sequences = new Set(lines.map(n => Number(n.slice(14, 17))));
      assert.equal(sequences.size, 500);
      for (const s of sequences) assert.equal(s % 2, sex === 'male' ? 1 : 0);
      assert.ok(lines.every(n => n.startsWith('44010419900517')));
    }
  }
});

test('a count one more than the space fails naming its size, before writing anything', () => {
  const r = run(['make', '--as-of', as_of, '--count', '501', '--region', '440104', '--born', '1990-05-17',
                 '--sex', 'male']);
  assert.equal(r.status, 2);
  assert.equal(r.stdout, '');
  assert.match(r.stderr, /\b500\b/);
  assert.equal(run(['make', '--as-of', as_of, '--count', '500', '--region', '440104', '--born', '1990-05-17',
                    '--sex', 'male']).status, 0);
  const empty = run(['make', '--as-of', as_of, '--region', '440104', '--born', '2030']);
  assert.equal(empty.status, 2);
  assert.match(empty.stderr, /no number fits: --born 2030 leaves no number/); // the constraint that emptied it
});

test('a name that fits several divisions is an error listing them with their codes', () => {
  const r = run(['make', '--as-of', as_of, '--region', '朝阳区']);
  assert.equal(r.status, 2);
  assert.equal(r.stdout, '');
  assert.match(r.stderr, /110105 北京市\/朝阳区/);
  assert.match(r.stderr, /220104 吉林省\/长春市\/朝阳区/);
  assert.equal(make(['--region', '北京市/朝阳区', '--seed', '1']).slice(0, 6), '110105');
});

test('a region as people type it: a name without its suffix, or a province\'s or prefecture\'s own code', () => {
  const codes = args => new Set(make(['--count', '2000', '--seed', '7', ...args]).trim().split('\n')
    .map(n => n.slice(0, 6)));
  const cases = [
    { args: ['--region', '杭州'], prefix: '3301' },
    { args: ['--region', '浙江/杭州/西湖'], prefix: '330106' },
    { args: ['--region', '延边'], prefix: '2224' },
    { args: ['--region', '440100'], prefix: '4401' },
    { args: ['--region', '440000'], prefix: '44' },
    // A prefecture whose only 2009 entry under it is its 市辖区: its own code, as the history carries it.
    { args: ['--codes', '2009', '--region', '嘉峪关市'], prefix: '620200', rule: 'known' },
    { args: ['--codes', '2009', '--region', '三亚市'], prefix: '460200', rule: 'known' },
  ];
  for (const c of cases) {
    const found = codes(c.args);
    assert.ok([...found].every(code => code.startsWith(c.prefix)), `${c.args.join(' ')}: ${[...found]}`);
    const { status } = checked(make(['--count', '500', '--seed', '2', ...c.args]), c.rule ?? 'strict');
    assert.equal(status, 0, c.args.join(' '));
  }
  // 广州市's divisions, as its name gives them.
  assert.deepEqual(codes(['--region', '440100']), codes(['--region', '广州市']));
});

test('a name keeps its own divisions, not those of another prefecture that once had its digits', () => {
  // 5114 was 涪陵市's in 1995-1996 (511481 南川市, now 重庆市's), 眉山市's from 2000.
  const rows = csv(make(['--codes', 'period', '--region', '眉山市', '--count', '4000', '--seed', '1',
                         '--format', 'csv'])).slice(1);
  assert.equal(rows.length, 4000);
  assert.ok(rows.every(([, code, , prefecture]) => code.startsWith('5114') && prefecture === '眉山市'),
    JSON.stringify(rows.find(([, , , prefecture]) => prefecture !== '眉山市')));
  const by_prefix = csv(make(['--codes', 'period', '--region', '5114', '--count', '4000', '--seed', '1',
                              '--format', 'csv'])).slice(1);
  assert.ok(by_prefix.some(([, code]) => code === '511481'));
});

test('a region that leaves nothing is named, and a name of many shows a few and the count', () => {
  const cases = [
    { args: ['--region', '99'], message: "velunor-cli: --region: no division's code starts with '99'\n" },
    { args: ['--region', '110103'],
      message: "velunor-cli: --region: '110103' holds no code that numbers carry among the codes in use in 2024\n" },
    { args: ['--all', '--region', '110103'],
      message: "velunor-cli: --region: '110103' holds no code that numbers carry among the codes in use in 2024\n" },
    { args: ['--codes', '2009', '--region', '市辖区'],
      message: "velunor-cli: --region: '市辖区' names 284 divisions: 110100 北京市/市辖区; 120100 天津市/市辖区; " +
        '130101 河北省/石家庄市/市辖区; 130201 河北省/唐山市/市辖区; 130301 河北省/秦皇岛市/市辖区; and 279 more\n' },
    { args: ['--region', '吉林'], message: "velunor-cli: --region: '吉林' names 2 divisions: 220000 吉林省; " +
        '220200 吉林省/吉林市\n' },
  ];
  for (const c of cases) {
    const r = run(['make', '--as-of', as_of, ...c.args]);
    assert.equal(r.status, 2, c.args.join(' '));
    assert.equal(r.stdout, '', c.args.join(' '));
    assert.equal(r.stderr, c.message, c.args.join(' '));
  }
});

test('default ages that leave nothing say they are the default', () => {
  const hint = ' (--age or --born choose other birth dates)\n';
  const cases = [
    { args: ['--as-of', '1917-06-01'], message: 'no number fits the default ages 18..60: on the as-of date ' +
        '1917-06-01 they mean born before the earliest birth date 1900-01-01' },
    { args: ['--as-of', '1917-06-01', '--all', '--kind', 'permit-hk'], message: 'no number fits the default ages ' +
        '18..60: on the as-of date 1917-06-01 they mean born before the earliest birth date 1900-01-01' },
    // 511481 南川市 was carried in 1995-1996 alone: nobody 18 to 60 in 2080 was born by then.
    { args: ['--as-of', '2080-01-01', '--codes', 'period', '--region', '511481'], message: 'no number fits the ' +
        "default ages 18..60 (born 2019-01-02..2062-01-01) in '511481' among the codes of 1981-2024" },
  ];
  for (const c of cases) {
    for (const all of [[], ['--all']]) {
      const r = run(['make', ...c.args, ...all]);
      assert.equal(r.status, 2, c.args.join(' '));
      assert.equal(r.stdout, '', c.args.join(' '));
      assert.equal(r.stderr, `velunor-cli: ${c.message}${hint}`, c.args.join(' '));
    }
  }
  // Ages or births given choose others.
  assert.equal(run(['make', '--as-of', '1917-06-01', '--age', '0..17', '--seed', '1']).status, 0);
  assert.equal(run(['make', '--as-of', '2080-01-01', '--codes', 'period', '--region', '511481', '--age', '84..85',
                    '--seed', '1']).status, 0);
  // A word given that leaves nothing is named as before, among any birth dates, not the default's.
  const r = run(['make', '--as-of', '2080-01-01', '--codes', 'period', '--region', '511481', '--born', '2000']);
  assert.equal(r.stderr, 'velunor-cli: --count 1: no number fits: --region 511481 and --born 2000 (with --codes ' +
                         'period) leave no number\n');
});

test('usage errors exit 2 with one line', () => {
  for (const args of [['--count', '0'], ['--count', 'x'], ['--all', '--count', '3'], ['--sex', 'other'],
                      ['--codes', '2010'], ['--born', '1990-02-30'], ['--age', '30..18'], ['--seed', '-1'], ['--seed', '18446744073709551616'], ['--seed', '+3'],
                      ['--region', '火星']]) {
    const r = run(['make', '--as-of', as_of, ...args]);
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stdout, '', args.join(' '));
    assert.notEqual(r.stderr.trim(), '', args.join(' '));
  }
});

test('a closed pipe ends the program quietly', async () => {
  // The reader takes the first block and goes away, as head does.
  const child = spawn(program, ['make', '--all', '--as-of', as_of], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', d => { stderr += d; });
  child.stdout.once('data', () => child.stdout.destroy());
  const status = await new Promise(resolve => child.on('close', code => resolve(code)));
  assert.equal(status, 141);
  assert.equal(stderr, '');
});

test('a write error is an error', () => {
  const full = fs.openSync('/dev/full', 'w');
  try {
    const r = run(['make', '--count', '100000', '--seed', '1', '--as-of', as_of], { stdio: ['ignore', full, 'pipe'] });
    assert.equal(r.status, 2);
    assert.match(r.stderr, /cannot write/);
    const c = run(['check', '11010519491231002X'], { stdio: ['ignore', full, 'pipe'] });
    assert.equal(c.status, 2);
  } finally {
    fs.closeSync(full);
  }
});

test('no progress is shown when standard error is not a terminal', () => {
  const r = run(['make', '--count', '3000000', '--seed', '1', '--as-of', as_of, '--format', 'csv'],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  assert.equal(r.status, 0);
  assert.equal(r.stderr, '');
});

test('on a terminal, work that runs past a second shows its progress on standard error', async () => {
  // script(1) gives the program a terminal; the work is every number, far more than a second's worth, ended
  // as soon as its progress shows (with a bound on the wait, so a missing line fails the test).
  const command = `${program} make --all --seed 1 --as-of ${as_of} >/dev/null`;
  const child = spawn('script', ['-qfec', command, '/dev/null'], { stdio: ['pipe', 'pipe', 'pipe'], detached: true });
  let seen = '';
  const shown = await new Promise(resolve => {
    const bound = setTimeout(() => resolve(false), 60000);
    child.stdout.on('data', d => {
      seen += d;
      if (/\rmade \d+ of \d+ \(\d+%\)/.test(seen)) {
        clearTimeout(bound);
        resolve(true);
      }
    });
    child.on('close', () => { clearTimeout(bound); resolve(false); });
  });
  process.kill(-child.pid, 'SIGTERM');
  assert.ok(shown, JSON.stringify(seen));
});
