// What the host's end-to-end tests start and end: a virtual display with a window manager, a temporary home,
// the programs under test, and the X tools that look at their windows.
'use strict';
var child_process = require('child_process');
var fs = require('fs');
var net = require('net');
var os = require('os');
var path = require('path');

var bin_dir = process.env.VELUNOR_BIN_DIR || path.resolve(__dirname, '../../build/host');

function delay(ms) {
  return new Promise(function (resolve) { setTimeout(resolve, ms); });
}

// Settles like `promise` if it does within `ms`; otherwise fails with a message naming `what`. The timer is
// cleared either way, so it never keeps the test process alive.
function within(what, promise, ms) {
  var timer;
  var timeout = new Promise(function (resolve, reject) {
    timer = setTimeout(function () { reject(new Error('timed out after ' + ms + ' ms: ' + what)); }, ms);
  });
  return Promise.race([promise, timeout]).finally(function () { clearTimeout(timer); });
}

// An error that ends a wait_for at once: what it waits for can no longer come.
function fatal(message) {
  var error = new Error(message);
  error.fatal = true;
  return error;
}

// Polls `check` until it returns something truthy, which it then returns; fails after `timeout_ms`, also when
// one call of `check` itself never settles, and at once when `check` throws a fatal() error.
async function wait_for(what, check, timeout_ms) {
  var deadline = Date.now() + (timeout_ms || 15000);
  var last_error = null;
  for (;;) {
    try {
      var value = await within('a check that did not settle', Promise.resolve().then(check),
        Math.max(deadline - Date.now(), 1000));
      if (value) return value;
    } catch (e) {
      if (e.fatal) throw new Error('gave up waiting for ' + what + ': ' + e.message);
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

// Whether a process of group `pgid` is still running. Zombies do not count: a helper whose parent ended first is
// reaped by whatever runs as init, and where that never reaps (PID 1 of a container or a fresh namespace) its
// zombie would keep the group "alive" for ever.
function group_alive(pgid) {
  var entries;
  try { entries = fs.readdirSync('/proc'); } catch (e) { entries = null; }
  if (!entries) {
    try { process.kill(-pgid, 0); return true; } catch (e) { return false; }
  }
  return entries.some(function (entry) {
    if (!/^\d+$/.test(entry)) return false;
    var stat;
    try { stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8'); } catch (e) { return false; }
    // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses, so read after its last ')'.
    var fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[2]) === pgid && fields[0] !== 'Z' && fields[0] !== 'X';
  });
}

// Ends the program and every process left in its group (a closed app's web view helpers may still be on
// their way out), and waits until the group is gone; each step is bounded, and the program's pipes are closed
// at the end whatever happened, so that no process that left the group can keep the test process alive.
async function stop(child) {
  if (!child || child.pid === undefined) return;
  try {
    try { process.kill(-child.pid, 'SIGTERM'); } catch (e) { /* the group is gone already */ }
    var gone = await wait_for('process group ' + child.pid + ' to end', function () {
      return !group_alive(child.pid);
    }, 5000).catch(function () { return false; });
    if (!gone) {
      try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { /* gone meanwhile */ }
      await wait_for('process group ' + child.pid + ' to be killed', function () { return !group_alive(child.pid); },
        5000);
    }
    await within('the exit of process ' + child.pid, child.exited.catch(function () {}), 5000);
  } finally {
    child.stdio.forEach(function (stream) { if (stream) stream.destroy(); });
  }
}

// Runs every cleanup step (a function, async or not) in turn, even when one fails; then fails with the first
// error. A suite's `after` hook hands it its children, display and home, so one failure leaves nothing behind.
async function clean_up(steps) {
  var first_error = null;
  for (var step of steps) {
    try { await step(); } catch (e) { first_error = first_error || e; }
  }
  if (first_error) throw first_error;
}

// Stops every child in turn, even when stopping one fails; then fails with the first error.
function stop_all(children) {
  return clean_up(children.map(function (child) { return function () { return stop(child); }; }));
}

// Runs a tool to its end (within `timeout_ms`, by default 10 s): {code, stdout, stderr}.
function run(file, args, env, timeout_ms) {
  return new Promise(function (resolve) {
    var options = { env: env, timeout: timeout_ms || 10000, killSignal: 'SIGKILL' };
    child_process.execFile(file, args, options, function (error, stdout, stderr) {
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

// Makes a shell script the home's default handler of the given URL schemes, as a desktop entry and the
// home's mimeapps.list; `entry` adds lines to the entry.
function install_scheme_handler(home, name, script, schemes, entry) {
  var program = path.join(home.root, name);
  fs.writeFileSync(program, '#!/bin/sh\n' + script, { mode: 0o755 });
  var applications = path.join(home.data, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  fs.writeFileSync(path.join(applications, name + '.desktop'),
    '[Desktop Entry]\nType=Application\nName=' + name + '\nExec=' + program + ' %u\nNoDisplay=true\n' +
    'MimeType=' + schemes.map(function (scheme) { return 'x-scheme-handler/' + scheme + ';'; }).join('') + '\n' +
    (entry || ''));
  fs.writeFileSync(path.join(home.config, 'mimeapps.list'), '[Default Applications]\n' +
    schemes.map(function (scheme) { return 'x-scheme-handler/' + scheme + '=' + name + '.desktop\n'; }).join(''));
}

// Xvfb on a display it picks itself: {process, display}.
async function start_xvfb() {
  var xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  var number = '';
  xvfb.stdio[3].on('data', function (chunk) { number += chunk; });
  try {
    await wait_for('Xvfb to report its display', function () {
      if (xvfb.exitCode !== null) throw fatal('Xvfb exited: ' + xvfb.stderr_text);
      return number.indexOf('\n') >= 0;
    });
  } catch (e) {
    await stop(xvfb).catch(function () {});
    throw e;
  }
  return { process: xvfb, display: ':' + number.trim() };
}

// Xvfb with metacity managing its windows; whatever fails on the way stops what was started. Under many
// servers starting and ending at once, metacity has been seen, rarely, unable to open the display a new Xvfb
// had just reported; such a display is given up and a new one started, and the error of every attempt is kept.
async function start_display(home) {
  var failures = [];
  for (var attempt = 0; attempt < 3; attempt++) {
    var started = await start_xvfb();
    var xvfb = started.process;
    var display = started.display;
    var env = home.env(display);
    var wm = start('metacity', [], { env: env, stdio: ['ignore', 'ignore', 'pipe'] });
    try {
      await wait_for('the window manager on ' + display, async function () {
        if (wm.exitCode !== null) throw fatal('metacity exited: ' + wm.stderr_text.trim());
        var answer = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], env);
        return /window id # 0x/.test(answer.stdout);
      });
      return {
        display: display,
        env: env,
        stop: function () { return stop_all([wm, xvfb]); }
      };
    } catch (e) {
      var wm_ended = wm.exitCode !== null || wm.signalCode !== null;
      await stop_all([wm, xvfb]).catch(function () {});
      // What Xvfb said, up to its end.
      failures.push(e.message + ' (Xvfb: ' + xvfb.stderr_text.trim() + ')');
      if (!wm_ended) break; // metacity ran but never managed the display: a new one would not help
    }
  }
  throw new Error('no display with a window manager: ' + failures.join('; '));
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

// Whether process `pid` holds the socket listening on 127.0.0.1:`port` (true where /proc cannot tell).
function listens_on(pid, port) {
  var inodes = [];
  try {
    var hex = port.toString(16).toUpperCase().padStart(4, '0');
    ['/proc/net/tcp', '/proc/net/tcp6'].forEach(function (table) {
      fs.readFileSync(table, 'utf8').split('\n').slice(1).forEach(function (line) {
        var f = line.trim().split(/\s+/);
        if (f.length > 9 && f[1].endsWith(':' + hex) && f[3] === '0A') inodes.push('socket:[' + f[9] + ']');
      });
    });
    return fs.readdirSync('/proc/' + pid + '/fd').some(function (fd) {
      try { return inodes.indexOf(fs.readlinkSync('/proc/' + pid + '/fd/' + fd)) >= 0; } catch (e) { return false; }
    });
  } catch (e) {
    return true;
  }
}

// One WebDriver request, answered within `timeout_ms` (by default 60 s, beyond the 30 s a script may take):
// its value, or an error naming the route.
async function webdriver_request(base, method, route, body, timeout_ms) {
  var ms = timeout_ms || 60000;
  var response, answer;
  try {
    response = await fetch(base + route, {
      method: method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(ms)
    });
    answer = await response.json();
  } catch (e) {
    throw new Error(method + ' ' + route + ': ' +
      (e.name === 'TimeoutError' ? 'no answer within ' + ms + ' ms' : e.message));
  }
  if (!response.ok) throw new Error(route + ': ' + answer.value.error + ': ' + answer.value.message);
  return answer.value;
}

// WebKitWebDriver with one session of `capabilities` on the display of `env`: {driver, base, session}.
// The driver's port, and the port it hands the browser for its inspector server, are both found by binding
// port 0 and letting go; another program can take either in between. The driver then exits, or the browser
// runs on without the server while the driver waits for it without end; such a start is abandoned and tried
// anew on fresh ports.
async function start_webdriver(env, capabilities) {
  var failures = [];
  for (var attempt = 0; attempt < 3; attempt++) {
    var port = await free_port();
    var base = 'http://127.0.0.1:' + port;
    var driver = start('WebKitWebDriver', ['--port=' + port], { env: env, stdio: ['ignore', 'ignore', 'pipe'] });
    var fault = new Promise(function (resolve, reject) {
      driver.exited.then(function (end) {
        reject(new Error('WebKitWebDriver ended (' + (end.signal || end.code) + '): ' + driver.stderr_text.trim()));
      }, reject);
      driver.stderr.on('data', function () {
        var failed = /Failed to start remote inspector server[^\n]*/.exec(driver.stderr_text);
        if (failed) reject(new Error(failed[0]));
      });
    });
    fault.catch(function () {});
    try {
      await Promise.race([fault, wait_for('WebKitWebDriver on port ' + port, async function () {
        var status = await fetch(base + '/status', { signal: AbortSignal.timeout(2000) });
        return status.ok && listens_on(driver.pid, port);
      })]);
      var created = await Promise.race([fault,
        webdriver_request(base, 'POST', '/session', { capabilities: capabilities }, 30000)]);
      return { driver: driver, base: base, session: created.sessionId };
    } catch (e) {
      failures.push(e.message);
      await stop(driver);
    }
  }
  throw new Error('no WebDriver session: ' + failures.join('; '));
}

// `file` started by the test with its inspector server on, and WebKitWebDriver joined to it with a first
// session: {app, driver, base, session}. The driver starts nothing itself, so the program outlives a session
// and a new one can be made on it after one was lost. Both ports are found by binding port 0 and letting go,
// so a start that lost one to another program is abandoned and tried anew, as in start_webdriver.
async function start_inspected(file, env, cwd) {
  var failures = [];
  for (var attempt = 0; attempt < 3; attempt++) {
    var inspector = await free_port();
    var target = '127.0.0.1:' + inspector;
    var app = start(file, [], { cwd: cwd, env: Object.assign({}, env, { WEBKIT_INSPECTOR_SERVER: target }),
      stdio: ['ignore', 'pipe', 'pipe'] });
    var port = await free_port();
    var base = 'http://127.0.0.1:' + port;
    var driver = start('WebKitWebDriver', ['--port=' + port, '--target=' + target],
      { env: env, stdio: ['ignore', 'ignore', 'pipe'] });
    try {
      await wait_for('WebKitWebDriver on port ' + port + ' and the inspector on ' + inspector, async function () {
        if (driver.exitCode !== null) throw fatal('WebKitWebDriver exited: ' + driver.stderr_text.trim());
        if (app.exitCode !== null) throw fatal(file + ' exited: ' + app.stderr_text.trim());
        var status = await fetch(base + '/status', { signal: AbortSignal.timeout(2000) });
        return status.ok && listens_on(driver.pid, port) && listens_on(app.pid, inspector);
      });
      var created = await webdriver_request(base, 'POST', '/session', { capabilities: {} }, 30000);
      return { app: app, driver: driver, base: base, session: created.sessionId };
    } catch (e) {
      failures.push(e.message + (app.stderr_text ? ' (' + app.stderr_text.trim() + ')' : ''));
      await stop_all([driver, app]);
    }
  }
  throw new Error('no WebDriver session on a running ' + file + ': ' + failures.join('; '));
}

// The running processes whose parent is `pid` and whose command name begins with `name` (the kernel keeps 15
// characters of it).
function children_of(pid, name) {
  var found = [];
  for (var entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    var stat;
    try { stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8'); } catch (e) { continue; }
    var comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    var fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[1]) === pid && fields[0] !== 'Z' && fields[0] !== 'X' && comm === name.slice(0, 15)) {
      found.push(Number(entry));
    }
  }
  return found;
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

// Asks the window manager to maximize window `id` and waits until it has handled the request: it takes
// requests in order, so once a later one shows, the maximize has been dealt with, granted or not.
async function request_maximize(env, id) {
  await run('wmctrl', ['-i', '-r', String(id), '-b', 'add,maximized_vert,maximized_horz'], env);
  await run('wmctrl', ['-i', '-r', String(id), '-b', 'add,above'], env);
  await wait_for('the later request to show', async function () {
    return /_NET_WM_STATE_ABOVE/.test(await xprop(env, id, '_NET_WM_STATE'));
  });
  await run('wmctrl', ['-i', '-r', String(id), '-b', 'remove,above'], env);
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

// Runs `body` in the page of WebDriver session `session` with `done` in scope; resolves with what it passes
// to done.
function execute_async(base, session, body, args, timeout_ms) {
  return webdriver_request(base, 'POST', '/session/' + session + '/execute/async', {
    script: 'var done = arguments[arguments.length - 1];\n' + body,
    args: args || []
  }, timeout_ms);
}

// What a suite says to the driver at `started.base` (what start_automation or start_inspected gave), each
// request bounded by `timeout_ms` (webdriver_request's default when none). `session` is the current session,
// which new_session replaces (WebDriver drops a session whose page crashed).
function webdriver_client(started, timeout_ms) {
  var client = {
    base: started.base,
    session: started.session,
    // One request: its value, or an error naming the route.
    wd: function (method, route, body) {
      return webdriver_request(client.base, method, route, body, timeout_ms);
    },
    // Runs `body` in the page with `done` in scope; resolves with what it passes to done.
    in_page: function (body, args) {
      return execute_async(client.base, client.session, body, args, timeout_ms);
    },
    // The outcome of velunor.invoke(command, args) as {resolved: value} or {rejected: value}.
    invoke: function (command, args) {
      var call = args === undefined ? 'velunor.invoke(arguments[0])' : 'velunor.invoke(arguments[0], arguments[1])';
      return client.in_page(call + '.then(function (v) { done({ resolved: v }); }, ' +
        'function (e) { done({ rejected: e }); });', args === undefined ? [command] : [command, args]);
    },
    url: function () {
      return client.wd('GET', '/session/' + client.session + '/url');
    },
    page_loaded: function () {
      return wait_for('the page to load', async function () {
        return (await client.in_page('done(document.readyState)')) === 'complete';
      });
    },
    new_session: async function () {
      client.session = (await client.wd('POST', '/session', { capabilities: {} })).sessionId;
    },
    // Ends the session if there is one; an `after` hook's step, so it never fails.
    end_session: function () {
      if (client.session) return client.wd('DELETE', '/session/' + client.session).catch(function () {});
    }
  };
  return client;
}

// velunor-automation, the host as WebDriver drives it, in a session on the display of `env`: {driver, base,
// session}.
function start_automation(env) {
  return start_webdriver(env, { alwaysMatch: { 'webkitgtk:browserOptions': {
    binary: path.join(bin_dir, 'velunor-automation'), args: [] } } });
}

module.exports = {
  bin_dir: bin_dir,
  delay: delay,
  within: within,
  fatal: fatal,
  wait_for: wait_for,
  start: start,
  stop: stop,
  stop_all: stop_all,
  clean_up: clean_up,
  run: run,
  temp_home: temp_home,
  install_scheme_handler: install_scheme_handler,
  start_xvfb: start_xvfb,
  start_display: start_display,
  free_port: free_port,
  webdriver_request: webdriver_request,
  start_webdriver: start_webdriver,
  execute_async: execute_async,
  webdriver_client: webdriver_client,
  start_automation: start_automation,
  start_inspected: start_inspected,
  children_of: children_of,
  xprop: xprop,
  find_window: find_window,
  request_maximize: request_maximize,
  geometry: geometry,
  transients_of: transients_of
};
