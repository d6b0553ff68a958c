// velunor.exe as shipped, under Wine on Xvfb in a Wine prefix of its own: with no WebView2 runtime installed,
// and with its loader or its profile folder out of reach, start-up ends in one line and exit 1, no window left.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../gtk/e2e/harness');

var dist_dir = process.env.VELUNOR_DIST_DIR;
var prefix = process.env.VELUNOR_WINE_PREFIX;
var wine64 = process.env.WINE64 || 'wine64';
var wineserver = process.env.WINESERVER || 'wineserver';

// A Windows program writes its text streams with CRLF line ends.
var failure_line = /^velunor: running the application failed: \S[^\r\n]*\r?\n$/;

// A folder of the prefix's C: drive, filled with the given files of the shipped folder.
function install(name, files) {
  var dir = path.join(prefix, 'drive_c', 'velunor', name);
  fs.mkdirSync(dir, { recursive: true });
  files.forEach(function (file) { fs.copyFileSync(path.join(dist_dir, file), path.join(dir, file)); });
  return dir;
}

// A started program's {code, signal} once it has ended, or null if it is still running after `ms`.
function ended_within(child, ms) {
  var timer;
  var late = new Promise(function (resolve) { timer = setTimeout(resolve, ms, null); });
  return Promise.race([child.exited, late]).finally(function () { clearTimeout(timer); });
}

describe('velunor.exe under Wine with no WebView2 runtime', function () {
  var home, xvfb, env, server, local_app_data;

  // Runs a Windows program of the prefix to its end (or fails the test after a minute): {code, stderr}.
  async function run_exe(file, options) {
    var app = h.start(wine64, [file], Object.assign({ env: env, stdio: ['ignore', 'pipe', 'pipe'] }, options));
    var result = await ended_within(app, 60000);
    if (!result) {
      await h.stop(app);
      assert.fail(file + ' did not end within a minute; stderr: ' + app.stderr_text);
    }
    return { code: result.code, stderr: app.stderr_text };
  }

  // Every viewable window, named or not, but the root window (which the search also matches).
  async function visible_windows() {
    var root = Number(/Window id: (0x[0-9a-f]+)/.exec((await h.run('xwininfo', ['-root'], env)).stdout)[1]);
    var answer = await h.run('xdotool', ['search', '--onlyvisible', '--name', '.*'], env);
    return answer.stdout.split('\n').filter(Boolean).map(Number).filter(function (id) { return id !== root; });
  }

  // The one diagnostic line, exit status 1, and nothing left on the screen.
  async function assert_failed_start(result, description) {
    assert.match(result.stderr, failure_line, 'standard error: ' + JSON.stringify(result.stderr));
    assert.match(result.stderr, description);
    assert.equal(result.code, 1);
    assert.deepEqual(await visible_windows(), [], 'a window was left on the screen');
  }

  before(async function () {
    fs.rmSync(prefix, { recursive: true, force: true });
    home = h.temp_home('velunor-wine-');
    xvfb = await h.start_xvfb();
    env = Object.assign(home.env(xvfb.display), {
      WINEPREFIX: prefix,
      // A new prefix would otherwise offer to install Mono and Gecko.
      WINEDLLOVERRIDES: 'mscoree,mshtml=',
      // Wine's own diagnostics off, so standard error holds only what the program writes.
      WINEDEBUG: '-all',
      USER: process.env.USER || 'root'
    });
    // One Wine session for the whole suite: a persistent server, and the prefix's services started by wineboot
    // with no pipe of ours, so that they neither hold a program's standard error open nor start anew each run.
    server = h.start(wineserver, ['--foreground', '--persistent'], { env: env, stdio: 'ignore' });
    var boot = h.start(wine64, ['wineboot', '--init'], { env: env, stdio: 'ignore' });
    var booted = await ended_within(boot, 120000);
    assert.ok(booted && booted.code === 0, 'wineboot --init: ' + JSON.stringify(booted));
    var users = fs.readdirSync(path.join(prefix, 'drive_c', 'users')).filter(function (name) { return name !== 'Public'; });
    assert.equal(users.length, 1, 'users of the prefix: ' + users);
    local_app_data = path.join(prefix, 'drive_c', 'users', users[0], 'AppData', 'Local');
    assert.ok(fs.statSync(local_app_data).isDirectory());
  });

  after(async function () {
    // Ends the processes of this prefix only (wineserver, services, explorer), then the display.
    if (env) await h.run(wineserver, ['-k'], env, 30000);
    if (server) await h.stop(server);
    if (xvfb) await h.stop(xvfb.process);
    if (home) home.remove();
  });

  test('the window check sees a Wine program\'s window', async function () {
    var notepad = h.start(wine64, ['notepad'], { env: env, stdio: ['ignore', 'ignore', 'ignore'] });
    try {
      await h.wait_for('notepad\'s window', async function () { return (await visible_windows()).length > 0; }, 30000);
    } finally {
      await h.stop(notepad);
    }
  });

  test('with the loader beside it and no runtime: one line, exit 1, the profile folder made', async function () {
    var dir = install('shipped', ['velunor.exe', 'WebView2Loader.dll', 'WebView2Loader.LICENSE.txt']);
    var profile = path.join(local_app_data, 'io.velunor.app');
    fs.rmSync(profile, { recursive: true, force: true });
    await assert_failed_start(await run_exe(path.join(dir, 'velunor.exe'), { cwd: home.empty }), /WebView2 runtime/i);
    assert.ok(fs.statSync(profile).isDirectory(), 'the profile folder is made before the environment starts');
  });

  test('without the loader beside it: one line, exit 1, though the current folder and PATH hold one', async function () {
    var dir = install('no-loader', ['velunor.exe']);
    // A loader anywhere but the exe's own folder is not taken.
    var elsewhere = install('loader-elsewhere', ['WebView2Loader.dll']);
    var result = await run_exe(path.join(dir, 'velunor.exe'), {
      cwd: elsewhere,
      env: Object.assign({}, env, { WINEPATH: 'C:\\velunor\\loader-elsewhere' })
    });
    // The loader sought in the exe's own folder, and the one elsewhere never loaded.
    await assert_failed_start(result, /C:\\velunor\\no-loader\\WebView2Loader\.dll/i);
    assert.doesNotMatch(result.stderr, /runtime/i);
  });

  test('with a file where the profile folder belongs: one line, exit 1, the file untouched', async function () {
    var dir = install('shipped', ['velunor.exe', 'WebView2Loader.dll']);
    var profile = path.join(local_app_data, 'io.velunor.app');
    fs.rmSync(profile, { recursive: true, force: true });
    fs.writeFileSync(profile, 'in the way\n');
    try {
      await assert_failed_start(await run_exe(path.join(dir, 'velunor.exe'), { cwd: home.empty }),
                                /AppData\\Local\\io\.velunor\.app/i);
      assert.equal(fs.readFileSync(profile, 'utf8'), 'in the way\n');
    } finally {
      fs.rmSync(profile, { force: true });
    }
  });
});
