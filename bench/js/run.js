// The npm package beside its peers in one Node process: isValid per call against idcard's verify, checkMany
// over a million against idcard's loop, the masker's calls beside isValid, make against id-validator's makeID; the tarball's size and init's
// time in fresh processes and in Chromium; velunor-cli on the same numbers. Prints figures, asserts nothing.
//   node bench/js/run.js BUILD_DIR [--count N] [--peer-make-count N] [--rounds R] [--starts S]
// BUILD_DIR is the project's build folder (its js/package, js/velunor-*.tgz and cli/velunor-cli). The peers
// come from bench/cli/node_modules (npm ci --prefix bench/cli).
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function usage() {
  console.error('usage: node bench/js/run.js BUILD_DIR [--count N] [--peer-make-count N] [--rounds R] [--starts S]');
  process.exit(2);
}
const args = process.argv.slice(2);
if (args.length < 1) usage();
const build = path.resolve(args.shift());
const settings = { count: 1000000, 'peer-make-count': 20000, rounds: 7, starts: 15 };
while (args.length) {
  const name = args.shift().replace(/^--/, '');
  if (!(name in settings) || !args.length) usage();
  settings[name] = Number(args.shift());
}
const as_of = '2026-12-21';
const peers = path.join(__dirname, '..', 'cli', 'node_modules');
const package_dir = path.join(build, 'js', 'package');
const cli = path.join(build, 'cli', 'velunor-cli');
for (const [need, hint] of [[path.join(package_dir, 'index.js'), 'cmake --build BUILD_DIR --target velunor_npm'],
                            [path.join(peers, 'idcard'), 'npm ci --prefix bench/cli'], [cli, 'cmake --build BUILD_DIR']])
  if (!fs.existsSync(need)) {
    console.error(`bench/js/run.js: no ${need} (${hint})`);
    process.exit(2);
  }

// The best wall time of the rounds, with the CPU time of that round; the same rounds for every side. The sides
// compared take their rounds in turns, so that a busy moment of the machine falls on all of them alike.
function round_start() {
  return { cpu: process.cpuUsage(), start: process.hrtime.bigint() };
}

function round_end(started, result) {
  const wall = Number(process.hrtime.bigint() - started.start) / 1e9;
  const used = process.cpuUsage(started.cpu);
  return { wall, cpu: (used.user + used.system) / 1e6, result };
}

function time_round(work) {
  const started = round_start();
  return round_end(started, work());
}

function in_turns(...works) {
  const best = works.map(() => null);
  for (let r = 0; r < settings.rounds; ++r) {
    works.forEach((work, i) => {
      const t = time_round(work);
      if (!best[i] || t.wall < best[i].wall) best[i] = t;
    });
  }
  return best;
}

const rows = [];
function row(name, n, m) {
  rows.push({ name, n, ...m });
  const rate = n / m.wall;
  console.log(`${name.padEnd(44)} ${String(n).padStart(9)}  wall ${m.wall.toFixed(3)} s  cpu ${m.cpu.toFixed(3)} s  ` +
              `${(rate / 1e6).toFixed(2)} million/s  ${(1e9 / rate).toFixed(0)} ns each`);
  return rate;
}

async function main() {
  const velunor = require(package_dir);
  await velunor.init();
  const idcard = require(path.join(peers, 'idcard'));
  const IDValidator = require(path.join(peers, 'id-validator'));
  const validator = new IDValidator(require(path.join(peers, 'id-validator/src/GB2260')));

  // The same input for every side: made numbers, every 50th with a wrong check character, every 1000th cut.
  const numbers = velunor.make({ count: settings.count, seed: 1, asOf: as_of }).map((n, i) =>
    i % 1000 === 0 ? n.slice(0, 16) : i % 50 === 0 ? n.slice(0, 17) + (n[17] === '1' ? '2' : '1') : n);
  const text = numbers.join('\n') + '\n';
  console.log(`Node ${process.version}, ${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)}; ` +
              `best of ${settings.rounds} rounds each, one thread (JavaScript's own)`);

  const count_valid = verdict => { let v = 0; for (const x of verdict) v += x; return v; };
  const options = { asOf: as_of };
  const [own_call, own_call_as_of, peer_call_time] = in_turns(() => {
    let valid = 0;
    for (const n of numbers) valid += velunor.isValid(n);
    return valid;
  }, () => {
    let valid = 0;
    for (const n of numbers) valid += velunor.isValid(n, options);
    return valid;
  }, () => {
    let valid = 0;
    for (const n of numbers) valid += idcard.verify(n) ? 1 : 0;
    return valid;
  });
  const per_call = row('velunor isValid, per call', numbers.length, own_call);
  row('velunor isValid, per call, asOf given', numbers.length, own_call_as_of);
  const peer_call = row('idcard verify, per call', numbers.length, peer_call_time);

  const [many_array, many_text, peer_loop_time] = in_turns(() => velunor.checkMany(numbers),
                                                           () => velunor.checkMany(text), () => {
    const out = new Uint16Array(numbers.length);
    for (let i = 0; i < numbers.length; ++i) out[i] = idcard.verify(numbers[i]) ? 0 : 1;
    return count_valid(out);
  });
  const many = row('velunor checkMany, an array', numbers.length, many_array);
  row('velunor checkMany, one string of lines', numbers.length, many_text);
  const peer_loop = row('idcard verify, a loop into a Uint16Array', numbers.length, peer_loop_time);

  // Masking the same numbers (valid ones, and near misses among them) beside their check, in the same turns.
  const key = '000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n';
  const masker = velunor.masker(key, { asOf: as_of });
  const pseudonyms = masker.maskMany(numbers);
  const mask_options = { key, asOf: as_of };
  const [check_beside_time, mask_call, unmask_call, mask_alone, mask_array, mask_text] = in_turns(() => {
    let valid = 0;
    for (const n of numbers) valid += velunor.isValid(n, options);
    return valid;
  }, () => {
    let length = 0;
    for (const n of numbers) length += masker.mask(n).length;
    return length;
  }, () => {
    let length = 0;
    for (const n of pseudonyms) length += masker.unmask(n).length;
    return length;
  }, () => {
    let length = 0;
    for (const n of numbers) length += velunor.mask(n, mask_options).length;
    return length;
  }, () => masker.maskMany(numbers), () => masker.maskMany(text));
  const check_beside = row('velunor isValid, asOf given, beside mask', numbers.length, check_beside_time);
  const mask_rate = row('velunor masker.mask, per call', numbers.length, mask_call);
  row('velunor masker.unmask, per call', numbers.length, unmask_call);
  row('velunor mask(n, { key }), per call', numbers.length, mask_alone);
  row('velunor masker.maskMany, an array', numbers.length, mask_array);
  row('velunor masker.maskMany, one string of lines', numbers.length, mask_text);
  masker.free();

  const [make_time, rows_time, peer_make_time] = in_turns(
    () => velunor.make({ count: settings.count, seed: 2 }),
    () => velunor.make({ count: settings.count / 10, seed: 2, rows: true }), () => {
      const out = [];
      for (let i = 0; i < settings['peer-make-count']; ++i) out.push(validator.makeID());
      return out;
    });
  const make = row('velunor make', settings.count, make_time);
  row('velunor make, rows', settings.count / 10, rows_time);
  const peer_make = row('id-validator makeID', settings['peer-make-count'], peer_make_time);

  // All cores: the same numbers shared out among worker threads, each with the package loaded and its share
  // made into strings before the rounds, as on one thread; a round is every worker's share done.
  const threads = Math.min(8, os.cpus().length);
  const team = await workers(threads, text);
  const [team_own, team_peer] = await team_turns(team, ['velunor', 'idcard']);
  row(`velunor checkMany, an array, ${threads} threads`, numbers.length, team_own);
  row(`idcard verify loop, ${threads} threads`, numbers.length, team_peer);
  for (const w of team) await w.terminate();

  // velunor-cli on the same numbers ten times over, as a process from start to end on its own threads, so
  // that its start is under a tenth of the work; /usr/bin/time's CPU figures.
  const cli_count = settings.count * 10;
  const file = path.join(os.tmpdir(), `velunor-js-bench-${process.pid}.txt`);
  fs.writeFileSync(file, text.repeat(10));
  for (const [name, argv, input] of [
    ['velunor-cli check --summary', ['check', '--summary', '--as-of', as_of], file],
    ['velunor-cli make --seed 1', ['make', '--count', String(cli_count), '--seed', '1', '--as-of', as_of], null],
  ]) {
    let best = null;
    for (let r = 0; r < settings.rounds; ++r) {
      const start = process.hrtime.bigint();
      const run = spawnSync('/usr/bin/time', ['-f', '%U %S', cli, ...argv],
                            { stdio: [input ? fs.openSync(input, 'r') : 'ignore', 'ignore', 'pipe'], encoding: 'utf8' });
      const wall = Number(process.hrtime.bigint() - start) / 1e9;
      const [user, system] = run.stderr.trim().split('\n').pop().split(' ').map(Number);
      if (!best || wall < best.wall) best = { wall, cpu: user + system };
    }
    row(name, cli_count, best);
  }
  fs.rmSync(file);

  // init in fresh processes: require and init, and the first check after them.
  const starts = [];
  for (let s = 0; s < settings.starts; ++s) {
    const run = spawnSync(process.execPath, ['-e', `
      const t0 = performance.now(); const v = require(${JSON.stringify(package_dir)}); const t1 = performance.now();
      v.init().then(() => { const t2 = performance.now(); v.isValid('11010519491231002X'); const t3 = performance.now();
        console.log([t1 - t0, t2 - t1, t3 - t2].join(' ')); });`], { encoding: 'utf8' });
    starts.push(run.stdout.trim().split(' ').map(Number));
  }
  const median = k => starts.map(s => s[k]).sort((a, b) => a - b)[Math.floor(starts.length / 2)];
  const least = k => Math.min(...starts.map(s => s[k]));
  console.log(`start, ${settings.starts} fresh processes (best / median ms): require ${least(0).toFixed(1)} / ` +
              `${median(0).toFixed(1)}, init ${least(1).toFixed(1)} / ${median(1).toFixed(1)}, first isValid ` +
              `${least(2).toFixed(2)} / ${median(2).toFixed(2)}`);
  await page_starts(starts.length);
  const tarball = fs.readdirSync(path.join(build, 'js')).find(f => /^velunor-.*\.tgz$/.test(f));
  const size = fs.statSync(path.join(build, 'js', tarball)).size;
  console.log(`tarball ${tarball}: ${size} bytes (${(size / 1024).toFixed(1)} KiB); index.js ` +
              `${fs.statSync(path.join(package_dir, 'index.js')).size} bytes`);
  console.log(`ratios: isValid / idcard verify ${(per_call / peer_call).toFixed(1)}x; checkMany / idcard loop ` +
              `${(many / peer_loop).toFixed(1)}x; make / id-validator makeID ${(make / peer_make).toFixed(1)}x; isValid / masker.mask ` +
              `${(check_beside / mask_rate).toFixed(1)}x`);
}

// Worker threads, each with its share of the lines of `text` as an array of strings and both sides loaded.
function workers(count, text) {
  const { Worker } = require('worker_threads');
  const lines = text.trimEnd().split('\n');
  const share = Math.ceil(lines.length / count);
  const code = `
    const { parentPort, workerData } = require('worker_threads');
    const velunor = require(workerData.package_dir);
    const idcard = require(workerData.idcard);
    const numbers = workerData.text.split('\\n');
    velunor.init().then(() => {
      parentPort.postMessage('ready');
      parentPort.on('message', side => {
        let valid = 0;
        if (side === 'velunor') {
          for (const bits of velunor.checkMany(numbers)) valid += bits === 0;
        } else {
          const out = new Uint16Array(numbers.length);
          for (let i = 0; i < numbers.length; ++i) out[i] = idcard.verify(numbers[i]) ? 0 : 1;
          for (const bits of out) valid += bits === 0;
        }
        parentPort.postMessage(valid);
      });
    });`;
  return Promise.all(Array.from({ length: count }, (_, i) => new Promise((resolve, reject) => {
    const w = new Worker(code, { eval: true, workerData: { package_dir, idcard: path.join(peers, 'idcard'),
                                                           text: lines.slice(i * share, (i + 1) * share).join('\n') } });
    w.once('message', () => resolve(w));
    w.once('error', reject);
  })));
}

// in_turns() for a team of workers, one side after the other in each round: the best wall time of the rounds,
// the whole process's CPU time.
async function team_turns(team, sides) {
  const best = sides.map(() => null);
  for (let r = 0; r < settings.rounds; ++r) {
    for (const [i, side] of sides.entries()) {
      const started = round_start();
      const valid = await Promise.all(team.map(w => new Promise(resolve => { w.once('message', resolve); w.postMessage(side); })));
      const t = round_end(started, valid);
      if (!best[i] || t.wall < best[i].wall) best[i] = t;
    }
  }
  return best;
}

// init in a page of Debian's Chromium (playwright-core and the launch of tests/support/harness.js), each time
// in a new browser context, the package's files served from memory.
async function page_starts(count) {
  const { launch } = require(path.join(__dirname, '..', '..', 'tests', 'support', 'harness.js'));
  const browser = await launch();
  const files = { '/index.mjs': fs.readFileSync(path.join(package_dir, 'index.mjs')),
                  '/index.js': fs.readFileSync(path.join(package_dir, 'index.js')) };
  const page_text = `<!doctype html><meta charset="utf-8"><script type="module">
    const t0 = performance.now();
    const velunor = await import('./index.mjs');
    const t1 = performance.now();
    await velunor.init();
    const t2 = performance.now();
    velunor.isValid('11010519491231002X');
    window.times = [t1 - t0, t2 - t1, performance.now() - t2];
  </script>`;
  const times = [];
  try {
    for (let s = 0; s < count; ++s) {
      const context = await browser.newContext();
      await context.route('**/*', route => route.abort());
      await context.route('http://velunor.test/**', route => {
        const url_path = new URL(route.request().url()).pathname;
        if (url_path === '/') return route.fulfill({ status: 200, contentType: 'text/html', body: page_text });
        if (files[url_path]) return route.fulfill({ status: 200, contentType: 'text/javascript', body: files[url_path] });
        return route.fulfill({ status: 404, body: '' });
      });
      const page = await context.newPage();
      await page.goto('http://velunor.test/');
      await page.waitForFunction(() => window.times);
      times.push(await page.evaluate(() => window.times));
      await context.close();
    }
  } finally {
    await browser.close();
  }
  const median = k => times.map(t => t[k]).sort((a, b) => a - b)[Math.floor(times.length / 2)];
  const least = k => Math.min(...times.map(t => t[k]));
  console.log(`start in Chromium, ${count} new contexts (best / median ms): import ${least(0).toFixed(1)} / ` +
              `${median(0).toFixed(1)}, init ${least(1).toFixed(1)} / ${median(1).toFixed(1)}, first isValid ` +
              `${least(2).toFixed(2)} / ${median(2).toFixed(2)}`);
}

main().catch(e => { console.error(`bench/js/run.js: ${e.stack}`); process.exit(2); });
