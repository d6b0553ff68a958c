// Start-up benchmark: runs two programs alternately under Xvfb and prints exec-to-"loaded" times, RSS and PSS.
//
//   node bench/startup.js [--pairs N] "VELUNOR_COMMAND" "BARE_COMMAND"
//
// Each command is a program path with optional arguments separated by spaces. Both programs print one
// line "loaded" once the page has finished loading. Every run gets a fresh HOME and XDG folders, so the
// web view starts with an empty profile each time; the session's bus (DBUS_SESSION_BUS_ADDRESS, as under
// dbus-run-session) is passed through, as a desktop has one. The summed RSS and PSS of the program and all
// its descendants are read from /proc the moment "loaded" arrives, with the program's process group stopped
// meanwhile so that a program quitting right after "loaded" is read whole; then its exit is awaited. The
// goals are printed beside the medians of the paired ratios.
'use strict';
var child_process = require('child_process');
var fs = require('fs');
var os = require('os');
var path = require('path');
// The end-to-end tests' display and fresh homes serve the benchmark too.
var harness = require('../tests/support/desktop.js');

var pairs = 20;
// Velunor against the bare program: exec to "loaded" and summed RSS, as medians of the paired ratios.
var goals = { time: 0.85, rss: 0.95 };
var commands = [];
var argv = process.argv.slice(2);
for (var i = 0; i < argv.length; i++) {
  if (argv[i] === '--pairs') pairs = parseInt(argv[++i], 10);
  else commands.push(argv[i].split(' ').filter(function (s) { return s !== ''; }));
}
if (commands.length !== 2 || !(pairs > 0)) {
  console.error('usage: node bench/startup.js [--pairs N] "VELUNOR_COMMAND" "BARE_COMMAND"');
  process.exit(2);
}

// Parent of every process, read from /proc/<pid>/stat (the field after the parenthesised name).
function parents() {
  var result = {};
  fs.readdirSync('/proc').forEach(function (entry) {
    if (!/^\d+$/.test(entry)) return;
    try {
      var stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      result[entry] = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
    } catch (e) { /* the process ended meanwhile */ }
  });
  return result;
}

// Summed VmRSS and Pss in KiB of `root` and all its descendants, and how many processes that was. PSS shares
// each page among the processes that map it, so the libraries all three processes load count once in sum.
function tree_memory(root) {
  var parent_of = parents();
  var tree = [String(root)];
  for (var grew = true; grew;) {
    grew = false;
    for (var pid in parent_of) {
      if (tree.indexOf(pid) < 0 && tree.indexOf(parent_of[pid]) >= 0) { tree.push(pid); grew = true; }
    }
  }
  var kib = 0;
  var pss = 0;
  var counted = 0;
  tree.forEach(function (pid) {
    try {
      var match = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'));
      var rollup = /Pss:\s+(\d+) kB/.exec(fs.readFileSync('/proc/' + pid + '/smaps_rollup', 'utf8'));
      if (match && rollup) { kib += parseInt(match[1], 10); pss += parseInt(rollup[1], 10); counted++; }
    } catch (e) { /* the process ended meanwhile */ }
  });
  return { kib: kib, pss: pss, processes: counted };
}

function run_once(command, display) {
  var home = harness.temp_home('velunor-startup-');
  var env = home.env(display);
  if (process.env.DBUS_SESSION_BUS_ADDRESS) env.DBUS_SESSION_BUS_ADDRESS = process.env.DBUS_SESSION_BUS_ADDRESS;

  return new Promise(function (resolve, reject) {
    var started = process.hrtime.bigint();
    var child = child_process.spawn(command[0], command.slice(1),
      { env: env, detached: true, stdio: ['ignore', 'pipe', 'ignore'] });
    var output = '';
    var sample = null;
    var timer = setTimeout(function () { stop('no "loaded" within 30 s'); }, 30000);

    function stop(why) {
      try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
      reject(new Error(command.join(' ') + ': ' + why));
    }
    child.on('error', function (e) { clearTimeout(timer); reject(e); });
    child.stdout.on('data', function (chunk) {
      output += chunk;
      if (sample || output.indexOf('loaded\n') < 0) return;
      var ms = Number(process.hrtime.bigint() - started) / 1e6;
      // Freeze the whole group while reading it: the program quits right after "loaded" and would
      // otherwise be tearing its web processes down under the reading.
      process.kill(-child.pid, 'SIGSTOP');
      var memory = tree_memory(child.pid);
      process.kill(-child.pid, 'SIGCONT');
      sample = { ms: ms, mib: memory.kib / 1024, pss: memory.pss / 1024, processes: memory.processes };
    });
    child.on('exit', function (code, signal) {
      clearTimeout(timer);
      // Helpers the web view left behind in the program's process group go with it.
      try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { /* none left */ }
      home.remove();
      if (!sample) reject(new Error(command.join(' ') + ': exited (' + (signal || code) + ') before "loaded"'));
      else if (code !== 0) reject(new Error(command.join(' ') + ': exit status ' + (signal || code)));
      else resolve(sample);
    });
  });
}

function median(values) {
  var sorted = values.slice().sort(function (a, b) { return a - b; });
  var middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function summary(values, digits) {
  return median(values).toFixed(digits) + ' (' + Math.min.apply(null, values).toFixed(digits) + '-' +
    Math.max.apply(null, values).toFixed(digits) + ')';
}

async function main() {
  var xvfb = await harness.start_xvfb();
  var results = [[], []];
  try {
    // One unrecorded run of each first, so both start with the same warm file cache.
    await run_once(commands[0], xvfb.display);
    await run_once(commands[1], xvfb.display);
    for (var pair = 0; pair < pairs; pair++) {
      // Alternate which program goes first, so drift of the machine falls on both alike.
      var order = pair % 2 ? [1, 0] : [0, 1];
      for (var k = 0; k < 2; k++) results[order[k]].push(await run_once(commands[order[k]], xvfb.display));
    }
  } finally {
    await harness.stop(xvfb.process);
  }

  var names = commands.map(function (c) { return c.map(function (s, n) { return n ? s : path.basename(s); }).join(' '); });
  var width = Math.max(names[0].length, names[1].length, 'ratio (median of pairs)'.length);
  function row(label, time, rss, pss, procs) {
    console.log(label.padEnd(width) + '  ' + time.padEnd(24) + '  ' + rss.padEnd(24) + '  ' + pss.padEnd(24) +
      '  ' + procs);
  }
  console.log(pairs + ' pairs under Xvfb ' + xvfb.display + ', fresh profile each run, ' +
    (process.env.DBUS_SESSION_BUS_ADDRESS ? 'with the session bus' : 'no session bus') +
    ', load average ' + os.loadavg().map(function (l) { return l.toFixed(2); }).join(' '));
  row('program', 'exec to "loaded" ms', 'summed RSS MiB', 'summed PSS MiB', 'processes');
  results.forEach(function (runs, n) {
    row(names[n], summary(runs.map(function (r) { return r.ms; }), 0),
      summary(runs.map(function (r) { return r.mib; }), 1),
      summary(runs.map(function (r) { return r.pss; }), 1),
      summary(runs.map(function (r) { return r.processes; }), 0));
  });
  function ratios(key) { return results[0].map(function (r, n) { return r[key] / results[1][n][key]; }); }
  var time_ratios = ratios('ms');
  var rss_ratios = ratios('mib');
  row('ratio (median of pairs)', summary(time_ratios, 3), summary(rss_ratios, 3), summary(ratios('pss'), 3), '');
  function verdict(what, value, goal) {
    return what + ' ' + value.toFixed(3) + (value <= goal ? ' meets' : ' misses') + ' the goal of at most ' + goal;
  }
  console.log('goals: ' + verdict('exec to "loaded"', median(time_ratios), goals.time) + '; ' +
    verdict('summed RSS', median(rss_ratios), goals.rss) +
    (pairs >= 20 ? '' : ' (fewer than 20 pairs: not a measurement of the goals)') +
    (process.env.DBUS_SESSION_BUS_ADDRESS ? '' : ' (no session bus: run it under dbus-run-session)'));
}

main().catch(function (e) { console.error(e.message); process.exit(1); });
