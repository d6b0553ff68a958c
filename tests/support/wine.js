// A Wine session for the tests of velunor.exe: a new prefix of the test's own, its server and services, and
// the end of exactly those processes; beside the host's e2e harness, which gives the display and the home.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var h = require('./desktop');

var wine64 = process.env.WINE64 || 'wine64';
var wineserver = process.env.WINESERVER || 'wineserver';

// A started program's {code, signal} once it has ended, or null if it is still running after `ms`; leaves no
// timer behind, so a finished suite is not held open.
function ended_within(child, ms) {
  var timer;
  var late = new Promise(function (resolve) { timer = setTimeout(resolve, ms, null); });
  return Promise.race([child.exited, late]).finally(function () { clearTimeout(timer); });
}

// The X windows mapped as children of the root in what xev printed (with a window manager, their frames).
function mapped_windows(text) {
  var found = [];
  var pattern = /MapNotify event[^\n]*\n\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+)/g;
  for (var match; (match = pattern.exec(text)) !== null;) found.push(Number(match[1]));
  return found;
}

// The child of the root window that holds window `id` (itself, or a window manager's frame around it).
async function root_child_of(env, id) {
  for (;;) {
    var tree = (await h.run('xwininfo', ['-tree', '-id', String(id)], env)).stdout;
    var root = /Root window id: (0x[0-9a-f]+)/.exec(tree);
    var parent = /Parent window id: (0x[0-9a-f]+)/.exec(tree);
    if (!root || !parent) return null;
    if (parent[1] === root[1]) return id;
    id = Number(parent[1]);
  }
}

// Maps a window of its own on the display of `env`, and takes it down once `watcher` has seen it (within
// `ms`): a mark in the watcher's output, after everything mapped before it.
async function mark(env, watcher, ms) {
  var marker = h.start('stdbuf', ['-oL', 'xev'], { env: env, stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    var id = await h.wait_for('the marker window', function () {
      var match = /Outer window is (0x[0-9a-f]+)/.exec(marker.stdout_text);
      return match && Number(match[1]);
    }, 10000);
    // A window manager maps its frame, not the window itself, as the root's child.
    var top = await h.wait_for('the marker window to be mapped', async function () {
      var found = await root_child_of(env, id);
      return found && mapped_windows(watcher.stdout_text).includes(found) ? found : null;
    }, ms);
    return top;
  } finally {
    await h.stop(marker);
  }
}

// Watches the display of `env` for windows mapped from now on, which sees a window shown and taken down again
// before anyone could look for it. stop() gives the windows mapped meanwhile, in order.
async function watch_windows(env) {
  var watcher = h.start('stdbuf', ['-oL', 'xev', '-root', '-event', 'substructure'],
                        { env: env, stdio: ['ignore', 'pipe', 'pipe'] });
  // The watcher takes a moment to listen, and a marker mapped before that goes unseen: another one then.
  var first = null;
  try {
    for (var attempt = 1; first === null; ++attempt) {
      first = await mark(env, watcher, 3000).catch(function (error) {
        if (attempt === 10) throw error;
        return null;
      });
    }
  } catch (error) {
    await h.stop(watcher);
    throw error;
  }
  return {
    stop: async function () {
      try {
        var last = await mark(env, watcher, 30000);
        var windows = mapped_windows(watcher.stdout_text);
        return windows.slice(windows.indexOf(first) + 1, windows.indexOf(last));
      } finally {
        await h.stop(watcher);
      }
    }
  };
}

// Makes a new prefix inside the test's temporary home `home` (so it goes when the home is removed) and starts
// its session on the display of `display_env` (the harness's env of that home).
// Returns {env, prefix, drive_c, local_app_data, start(file, options), run(file, args, options), stop()}.
async function start_session(home, display_env) {
  var prefix = path.join(home.root, 'wine-prefix');
  // Debian's Wine makes the server's socket folder (wine-XXXXXX) in TMPDIR and leaves it when the server
  // ends: one inside the home goes with it.
  var tmp = path.join(home.root, 'tmp');
  fs.mkdirSync(tmp, { mode: 0o700 });
  var env = Object.assign({}, display_env, {
    WINEPREFIX: prefix,
    TMPDIR: tmp,
    // A new prefix would otherwise offer to install Mono and Gecko.
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
    // Wine's own diagnostics off, so standard error holds only what the program writes.
    WINEDEBUG: '-all',
    USER: process.env.USER || 'root'
  });
  // One server for the whole session, and the prefix's services started by wineboot with no pipe of ours:
  // so they neither hold a program's standard error open nor start anew for each program.
  var server = h.start(wineserver, ['--foreground', '--persistent'], { env: env, stdio: 'ignore' });
  var session = {
    env: env,
    prefix: prefix,
    drive_c: path.join(prefix, 'drive_c'),
    // A Windows program of the prefix, started like the harness starts a program.
    start: function (file, options) {
      return h.start(wine64, [file], Object.assign({ env: env, stdio: ['ignore', 'pipe', 'pipe'] }, options));
    },
    // Runs a Windows program (a file of the prefix or of this machine) with arguments to its end, or fails the
    // test after a minute: {code, stderr}.
    run: async function (file, args, options) {
      var program = h.start(wine64, [file].concat(args || []),
                            Object.assign({ env: env, stdio: ['ignore', 'pipe', 'pipe'] }, options));
      var result = await ended_within(program, 60000);
      if (!result) {
        await h.stop(program);
        assert.fail([file].concat(args || []).join(' ') + ' did not end within a minute; stderr: ' +
                    program.stderr_text);
      }
      return { code: result.code, stderr: program.stderr_text };
    },
    // Ends this prefix's processes only, then its server.
    stop: async function () {
      await h.run(wineserver, ['-k'], env, 30000);
      await h.stop(server);
    }
  };
  try {
    var boot = h.start(wine64, ['wineboot', '--init'], { env: env, stdio: 'ignore' });
    var booted = await ended_within(boot, 120000);
    assert.ok(booted && booted.code === 0, 'wineboot --init: ' + JSON.stringify(booted));
    var sockets = fs.readdirSync(tmp).filter(function (name) { return /^wine-/.test(name); });
    assert.equal(sockets.length, 1, 'the server\'s socket folder in the home\'s TMPDIR: ' + sockets);
    var users = fs.readdirSync(path.join(session.drive_c, 'users'))
      .filter(function (name) { return name !== 'Public'; });
    assert.equal(users.length, 1, 'users of the prefix: ' + users);
    session.local_app_data = path.join(session.drive_c, 'users', users[0], 'AppData', 'Local');
    assert.ok(fs.statSync(session.local_app_data).isDirectory());
  } catch (error) {
    await session.stop();
    throw error;
  }
  return session;
}

module.exports = { ended_within: ended_within, start_session: start_session, watch_windows: watch_windows };
