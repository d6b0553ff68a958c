// The engine's start-up settings as the shipped binary's web process gets them, the page they paint, and what a
// program opened for a link is spared.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../../tests/support/desktop');

var velunor = path.join(h.bin_dir, 'velunor');
// Debian's own Python, which has Pillow (another python3 may come first on PATH).
var python = '/usr/bin/python3';
var ours = { GDK_GL: 'disable', WEBKIT_DISABLE_COMPOSITING_MODE: '1', JSC_useJIT: '0' };
// Values of a user's own, which turn none of the three off.
var users = { GDK_GL: '', WEBKIT_DISABLE_COMPOSITING_MODE: '0', JSC_useJIT: '1' };

// The environment of process `pid` as an object.
function environment_of(pid) {
  var result = {};
  fs.readFileSync('/proc/' + pid + '/environ', 'utf8').split('\0').filter(Boolean).forEach(function (entry) {
    var equals = entry.indexOf('=');
    result[entry.slice(0, equals)] = entry.slice(equals + 1);
  });
  return result;
}

// The web process in process group `pgid`, once there is one.
function web_process(pgid) {
  return h.wait_for('the web process', function () {
    return fs.readdirSync('/proc').find(function (entry) {
      if (!/^\d+$/.test(entry)) return false;
      try {
        var stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
        var fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        return Number(fields[2]) === pgid && /WebKitWebProces/.test(stat.slice(0, stat.lastIndexOf(')')));
      } catch (e) { return false; }
    });
  });
}

// The window's pixels as a digest and a count of their colours, taken from the X server.
async function grab(env, box) {
  var script = 'import hashlib, sys\nfrom PIL import ImageGrab\n' +
    'x, y, w, h = map(int, sys.argv[2:6])\n' +
    'image = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=sys.argv[1]).convert("RGB")\n' +
    'print(hashlib.sha256(image.tobytes()).hexdigest(), len(image.getcolors(1 << 24)))\n';
  var answer = await h.run(python, ['-c', script, env.DISPLAY, box.x, box.y, box.width, box.height].map(String), env);
  if (answer.code !== 0) throw new Error('grabbing the window failed: ' + answer.stderr);
  var fields = answer.stdout.trim().split(' ');
  return { digest: fields[0], colours: Number(fields[1]) };
}

describe('the engine settings of the shipped binary', { timeout: 90000 }, function () {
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

  // Starts velunor with `extra` in its environment and a fresh profile; once its page has painted and holds
  // still: its web process's values of the three variables, its picture and what it wrote on standard error.
  async function started(extra) {
    var profile = h.temp_home();
    var env = Object.assign(profile.env(display.display), extra);
    var app = h.start(velunor, [], { cwd: home.empty, env: env, stdio: ['ignore', 'pipe', 'pipe'] });
    try {
      var id = await h.find_window(env, 'Velunor');
      var web = environment_of(await web_process(app.pid));
      var box = await h.geometry(env, id);
      var last = null;
      var picture = await h.wait_for('the page to paint and hold still', async function () {
        var now = await grab(env, box);
        var still = last && now.digest === last.digest && now.colours > 2;
        last = now;
        if (!still) await h.delay(250);
        return still ? now : null;
      }, 30000);
      var values = {};
      Object.keys(ours).forEach(function (name) { values[name] = web[name]; });
      return { values: values, picture: picture, stderr: app.stderr_text };
    } finally {
      await h.stop(app);
      profile.remove();
    }
  }

  var defaults, own;

  test('the web process starts with GTK\'s GL, compositing and the JIT off, and nothing is warned', async function () {
    defaults = await started({});
    assert.deepEqual(defaults.values, ours);
    var warnings = defaults.stderr.split('\n').filter(function (line) { return /WARNING|CRITICAL/.test(line); });
    assert.deepEqual(warnings, []);
  });

  test('a user\'s own values reach the web process as they are', async function () {
    own = await started(users);
    assert.deepEqual(own.values, users);
  });

  test('the page paints pixel for pixel as with GL, compositing and the JIT left to the engine', function () {
    assert.ok(defaults && own, 'both starts above ran');
    assert.equal(defaults.picture.digest, own.picture.digest);
  });
});

// A stand-in default handler for https links that writes the environment it was started with to a file.
function install_environment_catcher(home) {
  var marker = path.join(home.root, 'link-environment');
  h.install_scheme_handler(home, 'velunor-environment-catcher',
    'env > "' + marker + '.part" && mv "' + marker + '.part" "' + marker + '"\n', ['https']);
  return marker;
}

describe('a program opened for a link', { timeout: 90000 }, function () {
  var home, display, driver, client, marker;

  before(async function () {
    home = h.temp_home();
    marker = install_environment_catcher(home);
    display = await h.start_display(home);
    // The user has set GDK_GL (to nothing); the other two are the host's own.
    var env = Object.assign({}, display.env, { GDK_GL: '' });
    var started = await h.start_automation(env);
    driver = started.driver;
    client = h.webdriver_client(started);
  });

  after(function () {
    return h.clean_up([
      function () { if (client) return client.end_session(); },
      function () { return h.stop(driver); },
      function () { if (display) return display.stop(); },
      function () { home.remove(); }
    ]);
  }, { timeout: 60000 });

  test('gets the user\'s environment without the engine settings the host set', async function () {
    assert.deepEqual(await client.invoke('shell:open_link', { url: 'https://example.com/velunor' }), { resolved: null });
    var text = await h.wait_for('the default handler to run', function () {
      return fs.existsSync(marker) && fs.readFileSync(marker, 'utf8');
    });
    var seen = {};
    text.split('\n').forEach(function (line) {
      var equals = line.indexOf('=');
      if (equals > 0 && Object.prototype.hasOwnProperty.call(ours, line.slice(0, equals))) {
        seen[line.slice(0, equals)] = line.slice(equals + 1);
      }
    });
    assert.deepEqual(seen, { GDK_GL: '' });
  });
});
