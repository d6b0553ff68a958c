// What the host's end-to-end tests start and end: a virtual display with a window manager, a temporary home,
// the programs under test, and the X tools that look at their windows.
'use strict';
var child_process = require('child_process');
var fs = require('fs');
var net = require('net');
var os = require('os');
var path = require('path');

var bin_dir = process.env.VELUNOR_BIN_DIR || path.resolve(__dirname, '../../../../build/host');

function delay(ms) {
  return new Promise(function (resolve) { setTimeout(resolve, ms); });
}

// Polls `check` until it returns something truthy, which it then returns; fails after `timeout_ms`.
async function wait_for(what, check, timeout_ms) {
  var deadline = Date.now() + (timeout_ms || 15000);
  var last_error = null;
  for (;;) {
    try {
      var value = await check();
      if (value) return value;
    } catch (e) {
      last_error = e;
    }
    if (Date.now() > deadline) {
      throw new Error('timed out waiting for ' + what + (last_error ? ': ' + last_error.message : ''));
    }
    await delay(50);
  }
}

// Starts a program as the leader of a process group of its own, so that stopping it also ends the helper
// processes it started (the web view's) and nothing else. `exited` settles with {code, signal}.
function start(file, args, options) {
  var child = child_process.spawn(file, args, Object.assign({ detached: true }, options));
  child.stdout_text = '';
  child.stderr_text = '';
  if (child.stdout) child.stdout.on('data', function (chunk) { child.stdout_text += chunk; });
  if (child.stderr) child.stderr.on('data', function (chunk) { child.stderr_text += chunk; });
  child.exited = new Promise(function (resolve, reject) {
    child.on('error', reject);
    child.on('exit', function (code, signal) { resolve({ code: code, signal: signal }); });
  });
  child.exited.catch(function () {});
  return child;
}

function group_alive(pid) {
  try { process.kill(-pid, 0); return true; } catch (e) { return false; }
}

// Ends the program and every process left in its group (a closed app's web view helpers may still be on
// their way out), and waits until the group is gone.
async function stop(child) {
  if (!child || child.pid === undefined) return;
  try { process.kill(-child.pid, 'SIGTERM'); } catch (e) { /* the group is gone already */ }
  var gone = await wait_for('process group ' + child.pid + ' to end', function () {
    return !group_alive(child.pid);
  }, 5000).catch(function () { return false; });
  if (!gone) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { /* gone meanwhile */ }
    await wait_for('process group ' + child.pid + ' to be killed', function () { return !group_alive(child.pid); });
  }
  await child.exited.catch(function () {});
}

// Runs a tool to its end (within `timeout_ms`, by default 10 s): {code, stdout, stderr}.
function run(file, args, env, timeout_ms) {
  return new Promise(function (resolve) {
    child_process.execFile(file, args, { env: env, timeout: timeout_ms || 10000 }, function (error, stdout, stderr) {
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : -1) : 0, stdout: stdout, stderr: stderr });
    });
  });
}

// A fresh home with its XDG folders, so every run starts with no profile and no settings.
function temp_home(prefix) {
  var root = fs.mkdtempSync(path.join(os.tmpdir(), prefix || 'velunor-e2e-'));
  var home = {
    root: root,
    home: path.join(root, 'home'),
    data: path.join(root, 'home', '.local', 'share'),
    config: path.join(root, 'home', '.config'),
    cache: path.join(root, 'home', '.cache'),
    runtime: path.join(root, 'runtime'),
    empty: path.join(root, 'empty')
  };
  [home.data, home.config, home.cache, home.runtime, home.empty].forEach(function (dir) {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  });
  home.env = function (display) {
    var env = {
      PATH: process.env.PATH,
      HOME: home.home,
      XDG_DATA_HOME: home.data,
      XDG_CONFIG_HOME: home.config,
      XDG_CACHE_HOME: home.cache,
      XDG_RUNTIME_DIR: home.runtime,
      LANG: 'C.UTF-8'
    };
    if (display) env.DISPLAY = display;
    return env;
  };
  home.remove = function () { fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 }); };
  return home;
}

// Xvfb on a display it picks itself: {process, display}.
async function start_xvfb() {
  var xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  var number = '';
  xvfb.stdio[3].on('data', function (chunk) { number += chunk; });
  await wait_for('Xvfb to report its display', function () {
    if (xvfb.exitCode !== null) throw new Error('Xvfb exited: ' + xvfb.stderr_text);
    return number.indexOf('\n') >= 0;
  });
  return { process: xvfb, display: ':' + number.trim() };
}

// Xvfb with metacity managing its windows.
async function start_display(home) {
  var started = await start_xvfb();
  var xvfb = started.process;
  var display = started.display;
  var env = home.env(display);
  var wm = start('metacity', [], { env: env, stdio: ['ignore', 'ignore', 'pipe'] });
  await wait_for('the window manager', async function () {
    var answer = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], env);
    return /window id # 0x/.test(answer.stdout);
  });
  return {
    display: display,
    env: env,
    stop: async function () { await stop(wm); await stop(xvfb); }
  };
}

// A TCP port that was free a moment ago.
function free_port() {
  return new Promise(function (resolve, reject) {
    var server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', function () {
      var port = server.address().port;
      server.close(function () { resolve(port); });
    });
  });
}

// ---- X windows ----

async function xprop(env, id, property) {
  return (await run('xprop', ['-id', String(id), property], env)).stdout;
}

// The visible top-level window titled exactly `title`, once there is one.
async function find_window(env, title) {
  return wait_for('a window titled ' + title, async function () {
    var answer = await run('xdotool', ['search', '--onlyvisible', '--name', '^' + title + '$'], env);
    var ids = answer.stdout.split('\n').filter(Boolean);
    return ids.length === 1 ? Number(ids[0]) : null;
  });
}

async function geometry(env, id) {
  var info = (await run('xwininfo', ['-id', String(id)], env)).stdout;
  return {
    x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]),
    y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]),
    width: Number(/Width:\s+(\d+)/.exec(info)[1]),
    height: Number(/Height:\s+(\d+)/.exec(info)[1])
  };
}

// The viewable windows that say they belong to `owner` (WM_TRANSIENT_FOR).
async function transients_of(env, owner) {
  var answer = await run('xdotool', ['search', '--onlyvisible', '--name', '.*'], env);
  var result = [];
  for (var id of answer.stdout.split('\n').filter(Boolean)) {
    var text = await xprop(env, id, 'WM_TRANSIENT_FOR');
    var match = /window id # (0x[0-9a-f]+)/.exec(text);
    if (match && Number(match[1]) === owner) result.push(Number(id));
  }
  return result;
}

module.exports = {
  bin_dir: bin_dir,
  delay: delay,
  wait_for: wait_for,
  start: start,
  stop: stop,
  run: run,
  temp_home: temp_home,
  start_xvfb: start_xvfb,
  start_display: start_display,
  free_port: free_port,
  xprop: xprop,
  find_window: find_window,
  geometry: geometry,
  transients_of: transients_of
};
