// velunor.exe as shipped, under Wine on Xvfb in a Wine prefix of its own: with no WebView2 runtime installed,
// and with its loader or its profile folder out of reach, start-up ends in one line and exit 1, no window left.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../gtk/e2e/harness');

var wine = require('./wine');

var dist_dir = process.env.VELUNOR_DIST_DIR;

// A Windows program writes its text streams with CRLF line ends.
var failure_line = /^velunor: running the application failed: \S[^\r\n]*\r?\n$/;

// A folder of the prefix's C: drive, filled with the given files of the shipped folder.
function install(session, name, files) {
  var dir = path.join(session.drive_c, 'velunor', name);
  fs.mkdirSync(dir, { recursive: true });
  files.forEach(function (file) { fs.copyFileSync(path.join(dist_dir, file), path.join(dir, file)); });
  return dir;
}

describe('velunor.exe under Wine with no WebView2 runtime', function () {
  var home, xvfb, session, env, local_app_data;

  function run_exe(file, options) { return session.run(file, [], options); }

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
    home = h.temp_home('velunor-wine-');
    xvfb = await h.start_xvfb();
    session = await wine.start_session(home, home.env(xvfb.display));
    env = session.env;
    local_app_data = session.local_app_data;
  });

  after(function () {
    return h.clean_up([
      function () { if (session) return session.stop(); },
      function () { if (xvfb) return h.stop(xvfb.process); },
      function () { if (home) home.remove(); }
    ]);
  });

  test('the window check sees a Wine program\'s window', async function () {
    var notepad = session.start('notepad', { stdio: 'ignore' });
    try {
      await h.wait_for('notepad\'s window', async function () { return (await visible_windows()).length > 0; }, 30000);
    } finally {
      await h.stop(notepad);
    }
  });

  test('with the loader beside it and no runtime: one line, exit 1, the profile folder made', async function () {
    var dir = install(session, 'shipped', ['velunor.exe', 'WebView2Loader.dll', 'WebView2Loader.LICENSE.txt']);
    var profile = path.join(local_app_data, 'io.velunor.app');
    fs.rmSync(profile, { recursive: true, force: true });
    await assert_failed_start(await run_exe(path.join(dir, 'velunor.exe'), { cwd: home.empty }), /WebView2 runtime/i);
    assert.ok(fs.statSync(profile).isDirectory(), 'the profile folder is made before the environment starts');
  });

  test('without the loader beside it (one in the current folder and on PATH): one line, exit 1', async function () {
    var dir = install(session, 'no-loader', ['velunor.exe']);
    // A loader anywhere but the exe's own folder is not taken.
    var elsewhere = install(session, 'loader-elsewhere', ['WebView2Loader.dll']);
    var result = await run_exe(path.join(dir, 'velunor.exe'), {
      cwd: elsewhere,
      env: Object.assign({}, env, { WINEPATH: 'C:\\velunor\\loader-elsewhere' })
    });
    // The loader sought in the exe's own folder, and the one elsewhere never loaded.
    await assert_failed_start(result, /C:\\velunor\\no-loader\\WebView2Loader\.dll/i);
    assert.doesNotMatch(result.stderr, /runtime/i);
  });

  test('with a file where the profile folder belongs: one line, exit 1, the file untouched', async function () {
    var dir = install(session, 'shipped', ['velunor.exe', 'WebView2Loader.dll']);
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
