// The shipped velunor in its real window under Xvfb: size, title, size hints, maximize, alert, close, profile
// folder, and the start-up failures.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../../tests/support/desktop');

var velunor = path.join(h.bin_dir, 'velunor');

// Where the generate button sits in the window's client area as the page lays it out (a click elsewhere on the
// page does nothing).
var generate_button = { x: 272, y: 116 };

// Each suite is bounded below CTest's limit, so that a step that never ends fails under its own name.
describe('the main window of the shipped binary', { timeout: 60000 }, function () {
  var home, display, app, window_id;

  before(async function () {
    home = h.temp_home();
    display = await h.start_display(home);
    // Started from an empty folder, with a launcher argument it must ignore.
    app = h.start(velunor, ['--automation'], { cwd: home.empty, env: display.env, stdio: ['ignore', 'pipe', 'pipe'] });
    window_id = await h.find_window(display.env, 'Velunor');
  });

  after(function () {
    return h.clean_up([
      function () { return h.stop(app); },
      function () { if (display) return display.stop(); },
      function () { home.remove(); }
    ]);
  }, { timeout: 25000 });

  test('opens titled Velunor with a 480 x 260 client area that cannot be resized', async function () {
    assert.match(await h.xprop(display.env, window_id, '_NET_WM_NAME'), /= "Velunor"$/m);
    var size = await h.geometry(display.env, window_id);
    assert.deepEqual([size.width, size.height], [480, 260]);
    var hints = await h.xprop(display.env, window_id, 'WM_NORMAL_HINTS');
    assert.match(hints, /minimum size: 480 by 260/);
    assert.match(hints, /maximum size: 480 by 260/);
  });

  test('a maximize request leaves the size unchanged', async function () {
    var env = display.env;
    await h.request_maximize(env, window_id);
    assert.doesNotMatch(await h.xprop(env, window_id, '_NET_WM_STATE'), /MAXIMIZED/);
    var size = await h.geometry(env, window_id);
    assert.deepEqual([size.width, size.height], [480, 260]);
  });

  test('generating before any province raises a modal message box over the main window', async function () {
    var env = display.env;
    var click = ['mousemove', '--window', String(window_id), String(generate_button.x), String(generate_button.y),
                 'click', '1'];
    // A click before the page has loaded does nothing, so click until the box shows; each click gets time to
    // raise its box, so no second click queues a second alert behind the first.
    var boxes = await h.wait_for('the alert box', async function () {
      await h.run('xdotool', click, env);
      return h.wait_for('the box of this click', async function () {
        var found = await h.transients_of(env, window_id);
        return found.length > 0 ? found : null;
      }, 3000);
    }, 30000);
    assert.equal(boxes.length, 1);
    assert.match(await h.xprop(env, boxes[0], '_NET_WM_STATE'), /_NET_WM_STATE_MODAL/);
    assert.match(await h.xprop(env, boxes[0], '_NET_WM_WINDOW_TYPE'), /_NET_WM_WINDOW_TYPE_DIALOG/);
    await h.run('wmctrl', ['-i', '-c', String(boxes[0])], env);
    await h.wait_for('the alert box to go', async function () {
      return (await h.transients_of(env, window_id)).length === 0;
    });
  });

  test('closing the window ends the process with status 0 and leaves a private profile folder', async function () {
    await h.run('wmctrl', ['-i', '-c', String(window_id)], display.env);
    var result = await h.within('the process to end', app.exited, 10000).catch(function () { return 'still running'; });
    assert.deepEqual(result, { code: 0, signal: null });
    assert.equal(app.stderr_text.split('\n').filter(function (line) { return /velunor:/.test(line); }).length, 0);
    // One folder, named by the reverse-domain application identifier, directly under the data folder.
    var folders = fs.readdirSync(home.data, { withFileTypes: true }).filter(function (e) { return e.isDirectory(); });
    assert.equal(folders.length, 1);
    assert.match(folders[0].name, /^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$/);
    var profile = path.join(home.data, folders[0].name);
    assert.equal(fs.statSync(profile).mode & 0o777, 0o700);
    assert.ok(fs.readdirSync(profile).length > 0, 'the web view keeps its data in the profile folder');
  });
});

describe('start-up failures', { timeout: 60000 }, function () {
  var home, display;

  before(async function () {
    home = h.temp_home();
    display = await h.start_display(home);
  });

  after(async function () {
    try {
      if (display) await display.stop();
    } finally {
      home.remove();
    }
  }, { timeout: 25000 });

  async function failed_start(env) {
    var app = h.start(velunor, [], { cwd: home.empty, env: env, stdio: ['ignore', 'pipe', 'pipe'] });
    var result = await h.within('the process to end', app.exited, 10000).catch(function () { return null; });
    await h.stop(app);
    assert.ok(result, 'the process ends by itself');
    return { code: result.code, lines: app.stderr_text.split('\n').filter(Boolean) };
  }

  test('without a display: one diagnostic line and a non-zero status', async function () {
    var env = home.env(); // neither DISPLAY nor WAYLAND_DISPLAY
    var result = await failed_start(env);
    assert.notEqual(result.code, 0);
    assert.equal(result.lines.length, 1, result.lines.join('\n'));
    assert.match(result.lines[0], /^velunor: running the application failed: \S/);
  });

  test('when the profile folder cannot be made: one diagnostic line and a non-zero status', async function () {
    var blocker = path.join(home.root, 'a-file');
    fs.writeFileSync(blocker, '');
    var env = Object.assign({}, display.env, { XDG_DATA_HOME: path.join(blocker, 'data') });
    var result = await failed_start(env);
    assert.notEqual(result.code, 0);
    assert.equal(result.lines.length, 1, result.lines.join('\n'));
    assert.match(result.lines[0], /^velunor: running the application failed: .*profile folder/);
  });
});
