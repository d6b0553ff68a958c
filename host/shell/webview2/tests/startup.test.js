// velunor.exe as shipped, under Wine on Xvfb in a Wine prefix of its own: with no WebView2 runtime installed,
// and with its loader or its profile folder out of reach, start-up ends in one line and exit 1, no window shown;
// the line reaches a console as its own characters, and a start with nobody reading it gets a dialog.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../../tests/support/desktop');

var wine = require('../../../../tests/support/wine');

var dist_dir = process.env.VELUNOR_DIST_DIR;
var window_texts = process.env.VELUNOR_WINDOW_TEXTS;
var link_recorder = process.env.VELUNOR_LINK_RECORDER;
var wine64 = process.env.WINE64 || 'wine64';

// A Windows program writes its text streams with CRLF line ends.
var failure_line = /^velunor: running the application failed: \S[^\r\n]*\r?\n$/;

// The download page the installer names, which the dialog offers too.
var download_page = /^!define WEBVIEW2_URL "([^"]+)"$/m.exec(fs.readFileSync(process.env.VELUNOR_NSIS_SCRIPT, 'utf8'))[1];

// A folder of the prefix's C: drive, filled with the given files of the shipped folder.
function install(session, name, files) {
  var dir = path.join(session.drive_c, 'velunor', name);
  fs.mkdirSync(dir, { recursive: true });
  files.forEach(function (file) { fs.copyFileSync(path.join(dist_dir, file), path.join(dir, file)); });
  return dir;
}

describe('velunor.exe under Wine with no WebView2 runtime', function () {
  var home, display, session, env, local_app_data;

  // Runs the exe with its standard error piped to the test, watching the display the whole time:
  // {code, stderr, windows} with every window it mapped, however briefly.
  async function run_watched(file, options) {
    var watch = await wine.watch_windows(env);
    var result;
    try {
      result = await session.run(file, [], options);
    } finally {
      var windows = await watch.stop();
    }
    return Object.assign(result, { windows: windows });
  }

  // The one diagnostic line, exit status 1, and no window ever shown.
  function assert_failed_start(result, description) {
    assert.match(result.stderr, failure_line, 'standard error: ' + JSON.stringify(result.stderr));
    assert.match(result.stderr, description);
    assert.equal(result.code, 1);
    assert.deepEqual(result.windows, [], 'a window was shown');
  }

  before(async function () {
    home = h.temp_home('velunor-wine-');
    // A window manager, so that the dialog is answered the way a user's key press goes.
    display = await h.start_display(home);
    session = await wine.start_session(home, display.env);
    env = session.env;
    local_app_data = session.local_app_data;
    fs.copyFileSync(window_texts, path.join(session.drive_c, 'window_texts.exe'));
    // The recorder stands for the browser, the prefix's handler of https links.
    fs.mkdirSync(path.join(session.drive_c, 'links'));
    fs.copyFileSync(link_recorder, path.join(session.drive_c, 'links', 'link_recorder.exe'));
    var set = await h.run(wine64, ['reg', 'add', 'HKCR\\https\\shell\\open\\command', '/ve', '/d',
                                   '"C:\\links\\link_recorder.exe" "%1"', '/f'], env, 60000);
    assert.equal(set.code, 0, set.stderr);
  });

  after(function () {
    return h.clean_up([
      function () { if (session) return session.stop(); },
      function () { if (display) return display.stop(); },
      function () { if (home) home.remove(); }
    ]);
  });

  test('the window watch sees a Wine program\'s window, shown and taken down again', async function () {
    var watch = await wine.watch_windows(env);
    var notepad = session.start('notepad', { stdio: 'ignore' });
    try {
      await h.find_window(env, '.*Notepad');
    } finally {
      await h.stop(notepad);
      var windows = await watch.stop();
    }
    assert.ok(windows.length > 0, 'notepad\'s window went unseen');
  });

  test('with the loader beside it and no runtime: one line, exit 1, the profile folder made', async function () {
    var dir = install(session, 'shipped', ['velunor.exe', 'WebView2Loader.dll', 'WebView2Loader.LICENSE.txt']);
    var profile = path.join(local_app_data, 'io.velunor.app');
    fs.rmSync(profile, { recursive: true, force: true });
    assert_failed_start(await run_watched(path.join(dir, 'velunor.exe'), { cwd: home.empty }), /WebView2 runtime/i);
    assert.ok(fs.statSync(profile).isDirectory(), 'the profile folder is made before the environment starts');
  });

  test('without the loader beside it (one in the current folder and on PATH): one line, exit 1', async function () {
    var dir = install(session, 'no-loader', ['velunor.exe']);
    // A loader anywhere but the exe's own folder is not taken.
    var elsewhere = install(session, 'loader-elsewhere', ['WebView2Loader.dll']);
    var result = await run_watched(path.join(dir, 'velunor.exe'), {
      cwd: elsewhere,
      env: Object.assign({}, env, { WINEPATH: 'C:\\velunor\\loader-elsewhere' })
    });
    // The loader sought in the exe's own folder, and the one elsewhere never loaded.
    assert_failed_start(result, /C:\\velunor\\no-loader\\WebView2Loader\.dll/i);
    assert.doesNotMatch(result.stderr, /runtime/i);
  });

  test('with a file where the profile folder belongs: one line, exit 1, the file untouched', async function () {
    var dir = install(session, 'shipped', ['velunor.exe', 'WebView2Loader.dll']);
    var profile = path.join(local_app_data, 'io.velunor.app');
    fs.rmSync(profile, { recursive: true, force: true });
    fs.writeFileSync(profile, 'in the way\n');
    try {
      assert_failed_start(await run_watched(path.join(dir, 'velunor.exe'), { cwd: home.empty }),
                          /AppData\\Local\\io\.velunor\.app/i);
      assert.equal(fs.readFileSync(profile, 'utf8'), 'in the way\n');
    } finally {
      fs.rmSync(profile, { force: true });
    }
  });

  test('the line holds a path of Chinese characters as they are: UTF-8 to a pipe, the characters to a console', async function () {
    install(session, '张三', ['velunor.exe']);
    var expected = 'velunor: running the application failed: cannot load C:\\velunor\\张三\\WebView2Loader.dll: ';
    var piped = await run_watched('C:\\velunor\\张三\\velunor.exe', { cwd: home.empty });
    assert_failed_start(piped, /WebView2Loader\.dll/);
    assert.ok(piped.stderr.startsWith(expected), JSON.stringify(piped.stderr));

    // On a terminal Wine gives the program a console (code page 437 here), which shows UTF-8 bytes written
    // into it as other characters; what the terminal shows is the console's text.
    // A terminal wide enough that the console breaks no line of its own.
    var command = 'stty cols 300; ' + [wine64, 'C:\\velunor\\张三\\velunor.exe'].map(function (word) {
      return "'" + word.replace(/'/g, "'\\''") + "'";
    }).join(' ');
    var terminal = h.start('script', ['-qec', command, '/dev/null'], {
      env: Object.assign({}, env, { LC_ALL: 'C.UTF-8' }), stdio: ['ignore', 'pipe', 'pipe'], cwd: home.empty
    });
    var ended = await wine.ended_within(terminal, 60000);
    if (!ended) await h.stop(terminal);
    assert.deepEqual(ended, { code: 1, signal: null });
    // The terminal's own controls (the cursor hidden and shown) and line ends are no part of the text.
    var shown = terminal.stdout_text.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '').replace(/\r/g, '');
    assert.ok(shown.startsWith(expected), JSON.stringify(shown));
    assert.equal(shown.split('\n').filter(Boolean).length, 1, JSON.stringify(shown));
  });

  // Started the way Explorer starts it: standard error none, and no console to reach.
  function start_unread(dir, locale) {
    var exe = path.join(dir, 'velunor.exe').replace(session.drive_c, 'C:').replace(/\//g, '\\');
    return h.start(wine64, ['start', '/wait', exe], {
      env: Object.assign({}, env, { LC_ALL: locale }), stdio: ['ignore', 'pipe', 'pipe'], cwd: home.empty
    });
  }

  // The dialog's owner and controls as another program of the session reads them, once it is up.
  async function dialog_texts(locale) {
    var reader = h.start(wine64, ['C:\\window_texts.exe', 'Velunor'], {
      env: Object.assign({}, env, { LC_ALL: locale }), stdio: ['ignore', 'pipe', 'pipe']
    });
    var ended = await wine.ended_within(reader, 60000);
    if (!ended) await h.stop(reader);
    return ended && ended.code === 0 ? reader.stdout_text.split('\n').filter(Boolean) : null;
  }

  async function answer_dialog(key) {
    var box = await h.find_window(env, 'Velunor');
    await h.run('xdotool', ['windowactivate', '--sync', String(box), 'key', '--clearmodifiers', key], env);
  }

  function recorded_links() {
    var file = path.join(session.drive_c, 'links', 'links.txt');
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
  }

  var dialog_cases = [
    { locale: 'C.UTF-8', lines: [
      'box owner=none',
      'control Static Velunor needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.',
      /^control Static Install the runtime from Microsoft's download page, then start Velunor again\.\\n\\nthe Microsoft Edge WebView2 runtime is not installed: .*\(0x80070002\)$/,
      'control Button &Open the download page'
    ] },
    { locale: 'zh_CN.UTF-8', lines: [
      'box owner=none',
      'control Static Velunor 需要 Microsoft Edge WebView2 运行时，但这台电脑上没有安装。',
      /^control Static 请从 Microsoft 的下载页面安装该运行时，然后重新启动 Velunor。\\n\\nthe Microsoft Edge WebView2 runtime is not installed: .*\(0x80070002\)$/,
      'control Button 打开下载页面(&O)'
    ] }
  ];

  dialog_cases.forEach(function (c) {
    test('started with nobody reading standard error (' + c.locale + '): a dialog says the runtime is missing; Return closes it, exit 1',
         async function () {
      var dir = install(session, 'shipped', ['velunor.exe', 'WebView2Loader.dll']);
      var app = start_unread(dir, c.locale);
      try {
        var lines = await h.wait_for('the dialog', function () { return dialog_texts(c.locale); }, 60000);
        var texts = lines.filter(function (l) { return !/^control Static $/.test(l); });
        assert.equal(texts.length, 5, lines.join('\n'));
        c.lines.forEach(function (expected, i) {
          if (typeof expected === 'string') assert.equal(texts[i], expected);
          else assert.match(texts[i], expected);
        });
        assert.match(texts[4], /^control Button /, 'the system\'s Close button');
        await answer_dialog('Return');
        assert.deepEqual(await wine.ended_within(app, 30000), { code: 1, signal: null });
      } finally {
        await h.stop(app);
      }
      assert.deepEqual(recorded_links(), [], 'Return opens nothing');
    });
  });

  test('the dialog\'s button opens the runtime\'s download page, the one the installer names', async function () {
    var dir = install(session, 'shipped', ['velunor.exe', 'WebView2Loader.dll']);
    var app = start_unread(dir, 'C.UTF-8');
    try {
      await h.wait_for('the dialog', function () { return dialog_texts('C.UTF-8'); }, 60000);
      await answer_dialog('alt+o');
      assert.deepEqual(await wine.ended_within(app, 30000), { code: 1, signal: null });
    } finally {
      await h.stop(app);
    }
    await h.wait_for('the page to be opened', function () { return recorded_links().length > 0; }, 30000);
    assert.deepEqual(recorded_links(), [download_page]);
  });

  test('started with nobody reading standard error, another failure: the dialog gives its reason alone', async function () {
    var dir = install(session, 'no-loader', ['velunor.exe']);
    var app = start_unread(dir, 'C.UTF-8');
    try {
      var lines = await h.wait_for('the dialog', function () { return dialog_texts('C.UTF-8'); }, 60000);
      var texts = lines.filter(function (l) { return !/^control Static $/.test(l); });
      assert.equal(texts[1], 'control Static Velunor cannot start.');
      assert.match(texts[2], /^control Static cannot load C:\\velunor\\no-loader\\WebView2Loader\.dll: /);
      assert.equal(texts.filter(function (l) { return l.startsWith('control Button '); }).length, 1,
                   'Close alone: ' + lines.join('\n'));
      await answer_dialog('Return');
      assert.deepEqual(await wine.ended_within(app, 30000), { code: 1, signal: null });
    } finally {
      await h.stop(app);
    }
  });
});
