// The window after its web process ends: the page comes back and the bridge answers again; a web process that
// ends on every load ends the program with its failure line.
'use strict';
var assert = require('node:assert/strict');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../../tests/support/desktop');

var web_process = 'WebKitWebProcess';

// The pids of the web processes that have opened the display: GTK's client window of each names its pid.
async function web_processes_on_display(env) {
  var pids = new Set();
  var answer = await h.run('xdotool', ['search', '--name', '^' + web_process + '$'], env);
  for (var id of answer.stdout.split('\n').filter(Boolean)) {
    var match = /= (\d+)/.exec(await h.xprop(env, id, '_NET_WM_PID'));
    if (match) pids.add(Number(match[1]));
  }
  return pids;
}

describe('a web process killed under the window', { timeout: 90000 }, function () {
  var home, display, app, driver, client;

  function greet() {
    return client.invoke('greet', { name: 'Ana' });
  }

  before(async function () {
    home = h.temp_home();
    display = await h.start_display(home);
    // The automation variant, started here and not by the driver, so that it outlives a session.
    var started = await h.start_inspected(path.join(h.bin_dir, 'velunor-automation'), display.env, home.empty);
    app = started.app;
    driver = started.driver;
    client = h.webdriver_client(started, 15000);
    await client.page_loaded();
  });

  after(function () {
    return h.clean_up([
      function () { return h.stop(driver); },
      function () { return h.stop(app); },
      function () { if (display) return display.stop(); },
      function () { home.remove(); }
    ]);
  }, { timeout: 30000 });

  test('after kill -9 of the web process the page loads again and velunor.invoke answers', async function () {
    assert.deepEqual(await greet(), { resolved: "Hello, Ana! You've been greeted from C++!" });
    var killed = h.children_of(app.pid, web_process);
    assert.ok(killed.length > 0, 'the page has its web process');
    for (var pid of killed) process.kill(pid, 'SIGKILL');
    await h.wait_for('WebDriver to drop the crashed page\'s session', async function () {
      return client.in_page('done(true)').then(function () { return false; },
        function (e) { return /invalid session id/.test(e.message); });
    }, 10000);
    await h.wait_for('a session on the page loaded again', async function () {
      if (app.exitCode !== null || app.signalCode !== null) {
        throw h.fatal('the program ended: ' + app.stderr_text.trim());
      }
      // WebDriver drops a session whose page crashed: the page's new life gets one of its own.
      await client.new_session();
      await client.page_loaded();
      return true;
    }, 10000);
    assert.equal(await client.url(), 'velunor://localhost/');
    assert.deepEqual(await greet(), { resolved: "Hello, Ana! You've been greeted from C++!" });
    // The page works as after a start: a province chosen and a number drawn.
    var drawn = await client.in_page(
      'var p = document.getElementById("province"); p.selectedIndex = 1; showselect(); showID();' +
      ' done(document.querySelectorAll("#showID .box").length);');
    assert.equal(drawn, 1);
    // In a process of its own.
    var now = h.children_of(app.pid, web_process);
    assert.ok(now.length > 0 && now.every(function (pid) { return killed.indexOf(pid) < 0; }), now.join(' '));
    assert.equal(app.exitCode, null, 'the program runs on');
  });
});

describe('a web process that ends on every load', { timeout: 60000 }, function () {
  var home, display;

  before(async function () {
    home = h.temp_home();
    display = await h.start_display(home);
  });

  after(function () {
    return h.clean_up([
      function () { if (display) return display.stop(); },
      function () { home.remove(); }
    ]);
  }, { timeout: 25000 });

  test('ends the program with the failure line and status 1 instead of loading for ever', async function () {
    var app = h.start(path.join(h.bin_dir, 'velunor'), [], { cwd: home.empty, env: display.env,
      stdio: ['ignore', 'pipe', 'pipe'] });
    var killed = new Set();
    var ended = false;
    app.exited.then(function () { ended = true; });
    try {
      // Each web process is killed once it is up (it has opened the display, where its client window carries
      // its pid), so no load of the page ever finishes. One killed sooner, before it has told the program its
      // pid, makes WebKit abort the program itself.
      var result = await h.wait_for('the program to give up', async function () {
        if (ended) return app.exited;
        var up = await web_processes_on_display(display.env);
        for (var pid of h.children_of(app.pid, web_process)) {
          if (killed.has(pid) || !up.has(pid)) continue;
          killed.add(pid);
          try { process.kill(pid, 'SIGKILL'); } catch (e) { /* gone already */ }
        }
        return null;
      }, 40000);
      assert.deepEqual(result, { code: 1, signal: null }, app.stderr_text);
      var lines = app.stderr_text.split('\n').filter(Boolean);
      assert.deepEqual(lines, ["velunor: running the application failed: the web view's process ended 3 times " +
        'within 30 seconds; the last time it crashed']);
      assert.ok(killed.size >= 3, 'web processes killed: ' + killed.size);
    } finally {
      await h.stop(app);
    }
  });
});
