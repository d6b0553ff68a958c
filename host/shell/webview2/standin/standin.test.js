// velunor.exe under Wine with a stand-in for the WebView2 runtime (Wine has none): the main window as the
// system shows it, and the shell's answers to the page events the stand-in plays: serving, the navigation lock,
// one reply per message and the greet table, links opened by the system's handler, dropped files, alert and
// confirm.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../../tests/support/desktop');
var wine = require('../../../../tests/support/wine');

var dist_dir = process.env.VELUNOR_DIST_DIR;
var standin_dll = process.env.VELUNOR_STANDIN_DLL;
var link_recorder = process.env.VELUNOR_LINK_RECORDER;
var wine64 = process.env.WINE64 || 'wine64';
var source_dir = path.resolve(__dirname, '../../../..');
var version = process.env.VELUNOR_VERSION;

function message(id, request) { return JSON.stringify({ id: id, request: request }); }
// A call as the bridge sends it: velunor.invoke(command, args), no args meaning {}.
function call(id, command, args) {
  return message(id, JSON.stringify({ command: command, args: args === undefined ? {} : args }));
}

// The command channel's answers, as the page's calls get them: [command, args, ok, text].
var missing = 'invalid args `name` for command `greet`: command greet missing required key name';
function mistyped(found) {
  return 'invalid args `name` for command `greet`: invalid type: ' + found + ', expected a borrowed string';
}
var greet_table = [
  ['greet', { name: 'Ana' }, true, "Hello, Ana! You've been greeted from C++!"],
  ['greet', { name: '' }, true, "Hello, ! You've been greeted from C++!"],
  ['greet', { name: ' 张三 "\\ ' }, true, 'Hello,  张三 "\\ ! You\'ve been greeted from C++!'],
  ['greet', { name: 'Ana', extra: 1 }, true, "Hello, Ana! You've been greeted from C++!"],
  ['greet', undefined, false, missing],
  ['greet', [], false, missing],
  ['greet', null, false, missing],
  ['greet', 'Ana', false, missing],
  ['greet', { Name: 'Ana' }, false, missing],
  ['greet', { name: null }, false, mistyped('null')],
  ['greet', { name: true }, false, mistyped('boolean `true`')],
  ['greet', { name: 5 }, false, mistyped('integer `5`')],
  ['greet', { name: -7 }, false, mistyped('integer `-7`')],
  ['greet', { name: 1.5 }, false, mistyped('floating point `1.5`')],
  ['greet', { name: ['Ana'] }, false, mistyped('sequence')],
  ['greet', { name: { first: 'Ana' } }, false, mistyped('map')],
  ['Greet', { name: 'Ana' }, false, 'command Greet not found'],
  ['greet ', { name: 'Ana' }, false, 'command greet  not found'],
  ['', { name: 'Ana' }, false, 'command  not found'],
  ['hello', { name: 'Ana' }, false, 'command hello not found']
];
var greet_first_id = 100;

// Links the page asks the shell to open: [link, opened, the form the handler gets when it is not the link].
// Only those the open-link pattern allows, with no control character, reach the system's handler, each as one
// argument: what a URI never holds literally is percent-encoded, so no quote can end the argument.
var link_table = [
  ['https://example.com/a?b=1&c=2#d', true],
  ['http://example.com/', true],
  ['mailto:someone@example.com', true],
  ['tel:12345', true],
  ['mailto:a@example.com" /a "C:\\secret.txt', true, 'mailto:a@example.com%22%20/a%20%22C:%5Csecret.txt'],
  ['https://example.com/100% {done}', true, 'https://example.com/100%25%20%7Bdone%7D'],
  ['https://x', false],
  ['javascript:alert(1)', false],
  ['file:///C:/windows/notepad.exe', false],
  ['https://example.com/\tsplit', false]
];
var link_first_id = 200;
// A page that asks to open links in a loop: every call answered, a burst launched, the rest refused.
var storm_size = 50;
var storm_first_id = 300;
var storm_link = function (i) { return 'https://example.com/storm/' + i; };
var storm_refusal = function (i) {
  return 'link not opened: too many links in a short time (at most 4 at once, then 2 a second): ' + storm_link(i);
};
// Requests of other origins, which the shell's filter takes and refuses: none goes to the network.
var foreign_requests = ['http://127.0.0.1:9/img', 'https://example.com/script.js', 'http://127.0.0.1:9/beacon',
                        'file:///C:/windows/win.ini'];

// The runtime's context menu items by name, and what the shell leaves to show ('none': no menu opens).
var context_menu_table = [
  [['back', 'forward', 'reload', 'separator', 'saveAs', 'print', 'separator', 'inspectElement'], 'none'],
  [['copy', 'separator', 'selectAll', 'separator', 'print', 'createQrCode', 'inspectElement'], 'copy,selectAll'],
  [['undo', 'redo', 'separator', 'cut', 'copy', 'paste', 'pasteAndMatchStyle', 'separator', 'selectAll',
    'spellcheck', 'emoji'], 'cut,copy,paste,selectAll']
];

// What the stand-in plays once the shell has navigated, one line at a time; each dialog holds the page (and
// the lines after it) until its box is answered.
var scenario = [
  'request velunor://localhost/assets/function.js',
  'request velunor://localhost/assets/citys.js',
  'request velunor://localhost/assets/citys.js?v=2',
  'request velunor://localhost/?lang=zh',
  'request velunor://localhost/no/such/file.css?x=1',
  'request velunor://localhost.evil/',
  'request velunor://127.0.0.1/',
  ...foreign_requests.map(function (uri) { return 'request ' + uri; }),
  'navigate https://example.com/',
  'navigate velunor://localhost.evil/',
  // The core's rule, as on Linux: no path, or a path with no entry, goes to the root; a file of the page loads.
  'navigate velunor://localhost?x=1',
  'navigate velunor://localhost/sub/page.html#top',
  'navigate velunor://localhost/assets/function.js',
  'frame http://127.0.0.1:9/',
  'frame velunor://localhost/assets/frame.html',
  'new-window velunor://localhost/',
  'message velunor://localhost/ ' + call(1, 'greet', { name: 'Ana' }),
  'message https://example.com/ ' + call(2, 'greet', { name: 'Ana' }),
  'message velunor://localhost/ ' + message(3, JSON.stringify({ command: 'shell:app_version' })),
  'message velunor://localhost/ ' + message(4, JSON.stringify({ command: 'shell:window_state' })),
  'message velunor://localhost/ ' + message(5, JSON.stringify({ command: 'shell:close' })),
  // JSON.stringify writes a lone surrogate as the escape \ud800, which the host's strict JSON reader refuses.
  'message velunor://localhost/ ' + message(6, '{"command": "greet", "args": "\\ud800"}'),
  'message velunor://localhost/ not json at all',
  // Neither a page of another origin nor a request the host cannot read reaches a command.
  'message https://example.com/ ' + call(7, 'shell:open_link', { url: 'https://example.com/foreign' }),
  'message velunor://localhost/ ' + message(8, '{"command": "shell:open_link", "args": {"url": "https://example.com/cut"}'),
  'drop velunor://localhost/ C:\\tmp\\drop me.txt|C:\\tmp\\你".txt',
  'drop https://example.com/ C:\\tmp\\secret.txt'
].concat(context_menu_table.map(function (row) {
  return 'context-menu ' + row[0].join(',');
}), [
  // Before a move to a monitor of another DPI, the window asks for the size around the same logical client.
  'dpi-scaled-size 144',
  'dpi-scaled-size 120',
  // A renderer that exited is reloaded, and the page goes on.
  'renderer-exited',
  'message velunor://localhost/ ' + message(9, JSON.stringify({ command: 'shell:app_version' }))
], greet_table.map(function (row, i) {
  return 'message velunor://localhost/ ' + call(greet_first_id + i, row[0], row[1]);
}), [].concat.apply([], link_table.map(function (row, i) {
  // Spaced by more than the launch rate's refill, so each allowed link is launched.
  return ['pause 600', 'message velunor://localhost/ ' + call(link_first_id + i, 'shell:open_link', { url: row[0] })];
})), [
  // Time for the rate to fill again, then the storm.
  'pause 2500'
], Array.from({ length: storm_size }, function (_, i) {
  return 'message velunor://localhost/ ' + call(storm_first_id + i, 'shell:open_link', { url: storm_link(i) });
}), [
  'confirm Keep going?',
  'confirm Really?',
  'confirm Sure?',
  'alert Pick a province first.'
]);

describe('velunor.exe under Wine with a stand-in runtime', function () {
  var home, display, session, env, app, scaled_app, log_path, window_id;

  function log_lines() {
    return fs.existsSync(log_path) ? fs.readFileSync(log_path, 'utf8').split('\n').filter(Boolean) : [];
  }

  // The log's lines after the first one equal to `line`, up to the next line starting with `until`.
  function after_line(line, until) {
    var lines = log_lines();
    var at = lines.indexOf(line);
    assert.notEqual(at, -1, 'no line ' + JSON.stringify(line) + ' in the log:\n' + lines.join('\n'));
    var rest = lines.slice(at + 1);
    var end = rest.findIndex(function (l) { return l.startsWith(until); });
    return end === -1 ? rest : rest.slice(0, end + 1);
  }

  function replies_to(id) {
    var lines = log_lines();
    return lines.filter(function (l) { return l.startsWith('reply ') && JSON.parse(l.slice(6)).id === id; })
      .map(function (l) { return JSON.parse(l.slice(6)); });
  }

  async function wait_log(what, predicate, timeout_ms) {
    return h.wait_for(what, function () { return predicate(log_lines()); }, timeout_ms || 30000)
      .catch(function (error) { throw new Error(error.message + '\nlog:\n' + log_lines().join('\n')); });
  }

  function resource(uri) {
    var line = log_lines().find(function (l) { return l.startsWith('resource ' + uri + ' '); });
    assert.ok(line, 'no request of ' + uri + ' in the log');
    if (line === 'resource ' + uri + ' unfiltered') return { unfiltered: true };
    var match = /^resource (\S+) responses=(\d+) status=(\d+) reason=(.*) headers=(.*) body=(\S+)$/.exec(line);
    return { responses: Number(match[2]), status: Number(match[3]), headers: match[5],
             body: match[6] === '-' ? Buffer.alloc(0) : Buffer.from(match[6], 'hex') };
  }

  // The window's icons as the system shows them (_NET_WM_ICON: width, height, then ARGB pixels, for each
  // image), by size: {'32x32': [pixels]}.
  async function icons_of(id) {
    var numbers = (await h.run('xprop', ['-id', String(id), '-notype', '32c', '_NET_WM_ICON'], env)).stdout
      .replace(/^[^=]*=/, '').split(',').map(function (n) { return Number(n.trim()) >>> 0; });
    var images = {};
    for (var at = 0; at + 2 <= numbers.length;) {
      var width = numbers[at], height = numbers[at + 1];
      images[width + 'x' + height] = numbers.slice(at + 2, at + 2 + width * height);
      at += 2 + width * height;
    }
    return images;
  }

  async function press_key_in(box, key) {
    await h.run('xdotool', ['windowactivate', '--sync', String(box), 'key', '--clearmodifiers', key], env);
  }

  // The links the system's handler was asked to open, in order.
  function opened_links() {
    var file = path.join(session.drive_c, 'standin', 'links.txt');
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
  }

  async function dialog_box() {
    return h.wait_for('the message box over the main window', async function () {
      var boxes = await h.transients_of(env, window_id);
      return boxes.length === 1 ? boxes[0] : null;
    }, 20000);
  }

  // Starts the shipped exe beside the stand-in, which plays the scenario lines `lines` and logs the shell's
  // answers to C:\standin\NAME.log.
  // `failing`: the set-up step the stand-in makes fail, and its HRESULT ("controller 0x80070005").
  function start_standin(name, lines, failing) {
    var dir = path.join(session.drive_c, 'standin');
    fs.writeFileSync(path.join(dir, name + '.txt'), lines.join('\n') + '\n');
    log_path = path.join(dir, name + '.log');
    var extra = failing ? { VELUNOR_STANDIN_FAIL: failing } : {};
    return session.start('C:\\standin\\velunor.exe', {
      cwd: home.empty,
      env: Object.assign({}, env, extra, {
        VELUNOR_STANDIN_SCENARIO: 'C:\\standin\\' + name + '.txt',
        VELUNOR_STANDIN_LOG: 'C:\\standin\\' + name + '.log'
      })
    });
  }

  function read_log(name) {
    return fs.readFileSync(path.join(session.drive_c, 'standin', name + '.log'), 'utf8').split('\n').filter(Boolean);
  }

  // What the counts of references and the deferrals say of a run that ended: the shell released each object
  // of the runtime's exactly as often as it got it, held none after its window closed, completed no deferral
  // twice, and answered no request inside the message handler.
  function assert_clean_end(name) {
    var lines = read_log(name);
    assert.deepEqual(lines.filter(function (l) {
      return /^(over-release |held |deferral completed twice|reply inside the message handler|unimplemented |no-interface )/.test(l);
    }), [], name);
    // The loader stays loaded until the process ends, after the shell let go of everything.
    assert.equal(lines.filter(function (l) { return l.startsWith('unloaded '); }).join(), "unloaded at the process's end", name);
  }

  before(async function () {
    home = h.temp_home('velunor-standin-');
    // A window manager, so that closing the window and the box goes the way a user's click goes.
    display = await h.start_display(home);
    session = await wine.start_session(home, display.env);
    env = session.env;
    var dir = path.join(session.drive_c, 'standin');
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(path.join(dist_dir, 'velunor.exe'), path.join(dir, 'velunor.exe'));
    fs.copyFileSync(standin_dll, path.join(dir, 'WebView2Loader.dll'));
    // A DLL beside the exe that a load by name alone must not find.
    fs.copyFileSync(standin_dll, path.join(dir, 'velunor_probe.dll'));
    // The recorder is the prefix's default handler of every scheme the open-link pattern names (Wine reads
    // the classes of the machine, not the user's own).
    fs.copyFileSync(link_recorder, path.join(dir, 'link_recorder.exe'));
    for (var scheme of ['http', 'https', 'mailto', 'tel']) {
      var set = await h.run(wine64, ['reg', 'add', 'HKCR\\' + scheme + '\\shell\\open\\command',
                                     '/ve', '/d', '"C:\\standin\\link_recorder.exe" "%1"', '/f'], env, 60000);
      assert.equal(set.code, 0, set.stderr);
    }
    app = start_standin('scenario', scenario);
    window_id = await h.find_window(env, 'Velunor');
  });

  after(function () {
    return h.clean_up([
      function () { if (app) return h.stop(app); },
      function () { if (scaled_app) return h.stop(scaled_app); },
      function () { if (session) return session.stop(); },
      function () { if (display) return display.stop(); },
      function () { if (home) home.remove(); }
    ]);
  });

  test('the environment gets the profile folder and the velunor scheme, secure, with an authority', async function () {
    await wait_log('the controller to be created', function (lines) {
      return lines.some(function (l) { return l.startsWith('controller parent-visible='); });
    });
    var lines = log_lines();
    assert.match(lines.find(function (l) { return l.startsWith('create browser='); }),
                 /^create browser=\(null\) profile=C:\\users\\[^\\]+\\AppData\\Local\\io\.velunor\.app$/);
    assert.ok(lines.includes('scheme velunor secure=1 authority=1 origins=velunor://localhost'), lines.join('\n'));
    assert.ok(lines.includes('controller parent-visible=0'), 'the window stays hidden until the web view exists');
  });

  test('the window: titled Velunor, a 480 x 260 client area, the icon group\'s 32 and 16 pixel images', async function () {
    assert.match(await h.xprop(env, window_id, '_NET_WM_NAME'), /= "Velunor"$/m);
    var size = await h.geometry(env, window_id);
    assert.deepEqual([size.width, size.height], [480, 260]);
    var hints = await h.xprop(env, window_id, 'WM_NORMAL_HINTS');
    assert.match(hints, /minimum size: 480 by 260/);
    assert.match(hints, /maximum size: 480 by 260/);
    var images = await icons_of(window_id);
    assert.deepEqual(Object.keys(images).sort(), ['16x16', '32x32']);
    var rgba = fs.readFileSync(path.join(source_dir, 'host/icons/32x32.rgba'));
    var expected = [];
    for (var i = 0; i < 32 * 32; ++i) {
      var r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
      expected.push(((a << 24) | (r << 16) | (g << 8) | b) >>> 0);
    }
    // Fully transparent pixels carry no colour worth comparing.
    var visible = function (pixels) { return pixels.map(function (p) { return (p >>> 24) === 0 ? 0 : p; }); };
    assert.deepEqual(visible(images['32x32']), visible(expected));
  });

  test('a maximize request leaves the window as it is: no resizing border, no maximize button', async function () {
    await h.request_maximize(env, window_id);
    assert.doesNotMatch(await h.xprop(env, window_id, '_NET_WM_STATE'), /MAXIMIZED/);
    var size = await h.geometry(env, window_id);
    assert.deepEqual([size.width, size.height], [480, 260]);
    // The frame as Windows sees it: caption, system menu and minimize box; no resizing border, no maximize
    // box (whose button the title bar then shows disabled).
    var frame = /^parent class=(\S+) style=(0x[0-9a-f]+) ex-style=(0x[0-9a-f]+)$/.exec(
      log_lines().find(function (l) { return l.startsWith('parent class='); }));
    assert.equal(frame[1], 'Velunor');
    var style = Number(frame[2]);
    var WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000, WS_MINIMIZEBOX = 0x00020000;
    var WS_MAXIMIZEBOX = 0x00010000, WS_THICKFRAME = 0x00040000;
    assert.equal(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    assert.equal(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    // What the window offers the window manager: moving, minimizing and closing, not resizing or maximizing.
    var actions = await h.xprop(env, window_id, '_NET_WM_ALLOWED_ACTIONS');
    assert.match(actions, /_NET_WM_ACTION_MINIMIZE/);
    assert.match(actions, /_NET_WM_ACTION_CLOSE/);
    assert.doesNotMatch(actions, /_NET_WM_ACTION_MAXIMIZE|_NET_WM_ACTION_RESIZE/);
  });

  test('the web view is set up before the page loads: settings, the served scheme, both page scripts', async function () {
    await wait_log('the page to load', function (lines) { return lines.includes('navigation velunor://localhost/ allowed'); });
    var lines = log_lines();
    var before_navigate = lines.slice(0, lines.indexOf('navigate velunor://localhost/'));
    ['setting AreDevToolsEnabled=0', 'setting AreDefaultScriptDialogsEnabled=0', 'setting IsStatusBarEnabled=0',
     'setting AreBrowserAcceleratorKeysEnabled=0', 'setting AreHostObjectsAllowed=0',
     'setting IsZoomControlEnabled=0', 'setting IsPinchZoomEnabled=0', 'setting IsSwipeNavigationEnabled=0',
     'setting IsGeneralAutofillEnabled=0', 'setting IsPasswordAutosaveEnabled=0',
     'filter * context=0'].forEach(function (line) {
      assert.ok(before_navigate.includes(line), line + ' before the navigation:\n' + lines.join('\n'));
    });
    // The runtime says each script is in only later: the page is opened once it said so of both.
    assert.ok(before_navigate.includes('script 1 added') && before_navigate.includes('script 2 added'),
              'the navigation waits for both scripts:\n' + lines.join('\n'));
    var scripts = before_navigate.filter(function (l) { return l.startsWith('script bytes='); });
    var first_line = function (file) { return fs.readFileSync(path.join(source_dir, file), 'utf8').split('\n')[0]; };
    assert.deepEqual(scripts.map(function (l) { return l.replace(/^script bytes=\d+ /, ''); }),
                     [first_line('host/shell/bridge.js'), first_line('host/shell/webview2/relay.js')]);
  });

  test('the page is served from the bundle under velunor://localhost only, each request answered once', async function () {
    await wait_log('the scenario to reach the messages', function (lines) { return lines.some(function (l) { return l.startsWith('reply '); }); });
    var index = fs.readFileSync(path.join(source_dir, 'src/index.html'));
    var citys = fs.readFileSync(path.join(source_dir, 'src/assets/citys.js'));
    var cases = [
      { uri: 'velunor://localhost/', status: 200, type: 'text/html', body: index },
      { uri: 'velunor://localhost/assets/function.js', status: 200, type: 'text/javascript',
        body: fs.readFileSync(path.join(source_dir, 'src/assets/function.js')) },
      { uri: 'velunor://localhost/assets/citys.js', status: 200, type: 'text/javascript', body: citys },
      // A query string changes nothing.
      { uri: 'velunor://localhost/assets/citys.js?v=2', status: 200, type: 'text/javascript', body: citys },
      { uri: 'velunor://localhost/?lang=zh', status: 200, type: 'text/html', body: index },
      // A path with no entry gets the entry document, as on Linux.
      { uri: 'velunor://localhost/no/such/file.css?x=1', status: 200, type: 'text/html', body: index },
      { uri: 'velunor://localhost.evil/', status: 403 },
      { uri: 'velunor://127.0.0.1/', status: 403 }
    ].concat(foreign_requests.map(function (uri) { return { uri: uri, status: 403 }; }));
    // Every answer of the origin carries the policy the build wrote (the log writes CR LF as \r\n); a refused
    // request gets nothing but its status, and no body.
    var policy = fs.readFileSync(process.env.VELUNOR_POLICY_FILE, 'utf8').trim();
    cases.forEach(function (c) {
      var answer = resource(c.uri);
      assert.ok(!answer.unfiltered, c.uri + ' was left to go to the network');
      assert.equal(answer.responses, 1, c.uri);
      assert.equal(answer.status, c.status, c.uri);
      if (c.type) assert.equal(answer.headers, 'Content-Type: ' + c.type + '\\r\\nContent-Security-Policy: ' + policy, c.uri);
      else assert.equal(answer.headers, '', c.uri);
      if (c.body) assert.ok(answer.body.equals(c.body), c.uri + ': the body is the file as written');
      else assert.equal(answer.body.length, 0, c.uri);
    });
  });

  test('navigations go by the core\'s rule, frames stay under the origin, new windows are handled with none opened', async function () {
    await wait_log('the new window request', function (lines) { return lines.some(function (l) { return l.startsWith('new-window '); }); });
    var lines = log_lines();
    ['navigation https://example.com/ cancelled', 'navigation velunor://localhost.evil/ cancelled',
     'navigation velunor://localhost?x=1 cancelled', 'navigation velunor://localhost/sub/page.html#top cancelled',
     'navigation velunor://localhost/assets/function.js allowed',
     'frame http://127.0.0.1:9/ cancelled', 'frame velunor://localhost/assets/frame.html allowed',
     'new-window velunor://localhost/ handled'].forEach(function (line) {
      assert.ok(lines.includes(line), line + '\n' + lines.join('\n'));
    });
    // The redirected ones start anew at the root, their query and fragment kept: the shell's own navigations.
    await wait_log('the redirected navigations', function (lines) {
      return lines.filter(function (l) { return l.startsWith('navigate '); }).length >= 3;
    });
    assert.deepEqual(log_lines().filter(function (l) { return l.startsWith('navigate '); }),
                     ['navigate velunor://localhost/', 'navigate velunor://localhost/?x=1',
                      'navigate velunor://localhost/#top']);
  });

  test('every message gets exactly one reply, under its id; other origins and shell: names refused', async function () {
    // Each request one reply; the drop reports are no request and get none.
    var expected = scenario.filter(function (l) { return /^(message|drop) /.test(l); })
      .map(function (l) { return l.startsWith('drop ') ? 'replies 0' : 'replies 1'; });
    await wait_log('the last message', function (lines) {
      return lines.filter(function (l) { return /^replies \d+$/.test(l); }).length >= expected.length;
    });
    assert.deepEqual(log_lines().filter(function (l) { return /^replies \d+$/.test(l); }), expected);
    assert.deepEqual(replies_to(1), [{ id: 1, ok: true, value: "Hello, Ana! You've been greeted from C++!" }]);
    var refused = replies_to(2);
    assert.equal(refused.length, 1);
    assert.equal(refused[0].ok, false);
    assert.match(refused[0].value, /application's page/);
    assert.deepEqual(replies_to(3), [{ id: 3, ok: true, value: version }]);
    var state = replies_to(4)[0].value;
    assert.deepEqual([state.width, state.height, state.resizable, state.visible, state.minimized, state.maximized],
                     [480, 260, false, true, false, false]);
    assert.equal(replies_to(5)[0].ok, false);
    var unreadable = replies_to(6);
    assert.equal(unreadable.length, 1, 'a request the JSON reader refuses still settles its call');
    assert.equal(unreadable[0].ok, false);
    assert.equal(replies_to(null).length, 1, 'a message with no id gets its one reply too');
    // A call to open a link from another origin's page, or one the host cannot read, reaches no command.
    assert.deepEqual(replies_to(7).map(function (r) { return r.ok; }), [false]);
    assert.match(replies_to(7)[0].value, /application's page/);
    assert.deepEqual(replies_to(8).map(function (r) { return r.ok; }), [false]);
    assert.match(replies_to(8)[0].value, /^malformed request: /);
    assert.doesNotMatch(opened_links().join('\n'), /foreign|cut/);
  });

  test('the context menu keeps the editing items alone, and none opens without one', async function () {
    await wait_log('the context menus', function (lines) {
      return lines.filter(function (l) { return l.startsWith('context-menu '); }).length >= context_menu_table.length;
    });
    assert.deepEqual(log_lines().filter(function (l) { return l.startsWith('context-menu '); }),
                     context_menu_table.map(function (row) { return 'context-menu ' + row[1]; }));
  });

  test('before a move to another DPI the window asks for exactly 480 x 260 logical pixels of client area', async function () {
    await wait_log('the size asked for', function (lines) {
      return lines.filter(function (l) { return l.startsWith('dpi-scaled-size '); }).length >= 2;
    });
    assert.deepEqual(log_lines().filter(function (l) { return l.startsWith('dpi-scaled-size '); }),
                     ['dpi-scaled-size 144 client 720x390', 'dpi-scaled-size 120 client 600x325']);
  });

  test('a renderer that exited is reloaded, and the page\'s calls are answered after it', async function () {
    await wait_log('the call after the reload', function () { return replies_to(9).length > 0; });
    var lines = log_lines();
    assert.equal(lines[lines.indexOf('process-failed renderer') + 1], 'reload');
    assert.deepEqual(replies_to(9), [{ id: 9, ok: true, value: version }]);
  });

  test('greet answers the page\'s calls with the channel\'s exact texts, each exactly once', async function () {
    greet_table.forEach(function (row, i) {
      assert.deepEqual(replies_to(greet_first_id + i), [{ id: greet_first_id + i, ok: row[2], value: row[3] }],
                       JSON.stringify(row[0]) + ' ' + JSON.stringify(row[1]));
    });
  });

  test('shell:open_link hands an allowed link to the system\'s handler, in its safe form, and no other', async function () {
    var allowed = link_table.filter(function (row) { return row[1]; }).map(function (row) { return row[2] || row[0]; });
    await h.wait_for('the handler to record the allowed links', function () {
      return opened_links().length >= allowed.length;
    }, 30000).catch(function (error) {
      throw new Error(error.message + '\nrecorded: ' + JSON.stringify(opened_links()) + '\nreplies:\n' +
                      log_lines().filter(function (l) { return /^reply \{"id":2\d\d,/.test(l); }).join('\n'));
    });
    link_table.forEach(function (row, i) {
      var replies = replies_to(link_first_id + i);
      assert.equal(replies.length, 1, row[0]);
      assert.equal(replies[0].ok, row[1], row[0] + ': ' + JSON.stringify(replies[0]));
    });
    // Every allowed link once; none of the refused ones, nor any from the calls above. Each handler runs as a
    // process of its own, so they write their records down in whatever order they get to it.
    var table_links = opened_links().filter(function (link) { return !link.startsWith(storm_link('')); });
    assert.deepEqual(table_links.sort(), allowed.slice().sort());
  });

  test('a storm of open_link calls is answered call by call, and only its first few are launched', async function () {
    await wait_log('every call of the storm to be answered', function () {
      return replies_to(storm_first_id + storm_size - 1).length > 0;
    }, 60000);
    var launched = [];
    for (var i = 0; i < storm_size; i++) {
      var replies = replies_to(storm_first_id + i);
      assert.equal(replies.length, 1, storm_link(i));
      if (replies[0].ok) launched.push(storm_link(i));
      else assert.deepEqual(replies[0], { id: storm_first_id + i, ok: false, value: storm_refusal(i) });
    }
    // The burst goes through whole; the rest only as fast as the rate refills, while the storm lasts.
    assert.deepEqual(launched.slice(0, 4), [0, 1, 2, 3].map(storm_link));
    assert.ok(launched.length < storm_size / 2, launched.length + ' of ' + storm_size + ' launched');
    await h.wait_for('the handler to record each launch', function () {
      return opened_links().filter(function (link) { return link.startsWith(storm_link('')); }).length >= launched.length;
    }, 30000);
    var recorded = opened_links().filter(function (link) { return link.startsWith(storm_link('')); });
    assert.deepEqual(recorded.sort(), launched.slice().sort());
  });

  test('files dropped from the app\'s page reach it as velunor:file-drop with their paths', async function () {
    var executed = log_lines().filter(function (l) { return l.startsWith('execute '); });
    assert.equal(executed.length, 1, 'only the drop from the application\'s own page is reported');
    var match = /^execute window\.dispatchEvent\(new CustomEvent\('velunor:file-drop', \{detail: (.*)\}\)\);$/.exec(executed[0]);
    assert.ok(match, executed[0]);
    assert.deepEqual(JSON.parse(match[1]), { paths: ['C:\\tmp\\drop me.txt', 'C:\\tmp\\你".txt'] });
  });

  test('confirm and alert: modal boxes over the main window, the page held until each is answered', async function () {
    await wait_log('the first box', function (lines) { return lines.includes('dialog deferred'); });
    var box = await dialog_box();
    assert.match(await h.xprop(env, box, '_NET_WM_NAME'), /= "Velunor"$/m);
    // Modal: the main window is disabled while the box is up (Wine does not say so to the X side).
    await wait_log('the owner\'s state', function (lines) { return lines.some(function (l) { return l.startsWith('dialog owner-enabled='); }); });
    assert.ok(log_lines().includes('dialog owner-enabled=0'));
    // Owned by the main window, with the page's text.
    assert.ok(log_lines().includes('dialog box owner=main title=Velunor text=Keep going?'), log_lines().join('\n'));
    // The lines after the box wait for it.
    assert.ok(!log_lines().includes('done'));
    await press_key_in(box, 'Return');
    await wait_log('the first answer', function (lines) { return lines.includes('dialog completed accepted=1'); });

    // Cancel, by its key.
    box = await dialog_box();
    await press_key_in(box, 'Escape');
    await wait_log('the second answer', function (lines) {
      return lines.filter(function (l) { return l.startsWith('dialog completed'); }).length >= 2;
    });

    // Closed from its title bar, which is no OK either.
    box = await dialog_box();
    await h.run('wmctrl', ['-i', '-c', String(box)], env);
    await wait_log('the third answer', function (lines) {
      return lines.filter(function (l) { return l.startsWith('dialog completed'); }).length >= 3;
    });

    // The alert: a key press dismisses it, and the page goes on.
    box = await dialog_box();
    assert.ok(log_lines().includes('dialog kind=alert'), 'the fourth box is the alert');
    await wait_log('the alert box', function (lines) {
      return lines.includes('dialog box owner=main title=Velunor text=Pick a province first.');
    });
    await press_key_in(box, 'Return');
    await wait_log('the scenario to end', function (lines) { return lines.includes('done'); });
    var answers = log_lines().filter(function (l) { return l.startsWith('dialog completed'); });
    assert.deepEqual(answers, ['dialog completed accepted=1', 'dialog completed accepted=0',
                               'dialog completed accepted=0', 'dialog completed accepted=0']);
  });

  test('closing the window ends the process with status 0 and no diagnostic', async function () {
    await h.run('wmctrl', ['-i', '-c', String(window_id)], env);
    assert.deepEqual(await wine.ended_within(app, 20000), { code: 0, signal: null });
    assert.doesNotMatch(app.stderr_text, /velunor:/);
    assert.ok(log_lines().includes('controller closed'));
    // The profile folder the shell made before the web view started is still there.
    assert.ok(fs.statSync(path.join(session.local_app_data, 'io.velunor.app')).isDirectory());
  });

  test('at 144 DPI the client area is 480 x 260 logical pixels scaled by 1.5, with icons of that scale', async function () {
    var set = await h.run(wine64, ['reg', 'add', 'HKCU\\Control Panel\\Desktop', '/v', 'LogPixels',
                                                  '/t', 'REG_DWORD', '/d', '144', '/f'], env, 60000);
    assert.equal(set.code, 0, set.stderr);
    scaled_app = start_standin('scaled',
                               ['message velunor://localhost/ ' + message(1, JSON.stringify({ command: 'shell:window_state' }))]);
    var id = await h.find_window(env, 'Velunor');
    var size = await h.geometry(env, id);
    assert.deepEqual([size.width, size.height], [720, 390]);
    await wait_log('the scenario to end', function (lines) { return lines.includes('done'); });
    assert.ok(log_lines().includes('bounds 720x390'), 'the web view fills the client area');
    var state = replies_to(1)[0].value;
    assert.deepEqual([state.width, state.height], [480, 260], 'the page is told the size in logical pixels');
    assert.deepEqual(Object.keys(await icons_of(id)).sort(), ['24x24', '48x48']);
    await h.run('wmctrl', ['-i', '-c', String(id)], env);
    assert.deepEqual(await wine.ended_within(scaled_app, 20000), { code: 0, signal: null });
  });

  test('each object of the runtime released as often as it was got, none held at the end, nothing unimplemented called', function () {
    ['scenario', 'scaled'].forEach(assert_clean_end);
  });

  test('the loader is loaded without system error boxes, and nothing started later inherits that', function () {
    var lines = read_log('scenario');
    var modes = function (prefix) {
      var match = new RegExp('^' + prefix + ' error-mode process=(0x[0-9a-f]+) thread=(0x[0-9a-f]+)$')
        .exec(lines.find(function (l) { return l.startsWith(prefix + ' error-mode '); }) || '');
      assert.ok(match, prefix + ':\n' + lines.slice(0, 5).join('\n'));
      return { process: Number(match[1]), thread: Number(match[2]) };
    };
    var SEM_FAILCRITICALERRORS = 0x1, SEM_NOOPENFILEERRORBOX = 0x8000;
    var quiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    assert.equal(modes('loaded').thread & quiet, quiet, 'the load itself shows no box');
    assert.equal(modes('loaded').process & quiet, 0, 'the process\'s mode, which its children inherit, is left alone');
    assert.deepEqual(modes('create'), { process: 0, thread: 0 });
  });

  test('a DLL loaded by name alone comes from System32, never from beside the exe', function () {
    assert.ok(read_log('scenario').includes('search by name kept to System32'), read_log('scenario').join('\n'));
  });

  // Each step of the set-up the runtime may fail, with what the line says then.
  var failure_table = [
    ['create', '0x80004005', /^the WebView2 environment cannot be created: .*\(0x80004005\)$/],
    ['create', '0x80070002', /^the Microsoft Edge WebView2 runtime is not installed: .*\(0x80070002\)$/],
    ['environment', '0x80070005', /^the WebView2 environment cannot be created: .*\(0x80070005\)$/],
    ['controller', '0x8007000E', /^the web view cannot be created: .*\(0x8007000E\)$/],
    ['settings', '0x80004005', /^the web view's settings cannot be read: .*\(0x80004005\)$/],
    ['events', '0x80070057', /^the web view's events cannot be handled: .*\(0x80070057\)$/],
    ['script', '0x80070005', /^the page's scripts cannot be installed: .*\(0x80070005\)$/],
    ['navigate', '0x80070005', /^the page cannot be opened: .*\(0x80070005\)$/]
  ];
  failure_table.forEach(function (row) {
    test('a runtime that fails at ' + row[0] + ' with ' + row[1] + ': the line, exit 1, no window ever shown', async function () {
      var name = 'failing-' + row[0] + '-' + row[1];
      var watch = await wine.watch_windows(env);
      var failing = start_standin(name, [], row[0] + ' ' + row[1]);
      try {
        var ended = await wine.ended_within(failing, 30000);
      } finally {
        await h.stop(failing);
        var windows = await watch.stop();
      }
      assert.deepEqual(ended, { code: 1, signal: null }, 'the process ends by itself');
      var line = /^velunor: running the application failed: (.*)\r?\n$/.exec(failing.stderr_text);
      assert.ok(line, JSON.stringify(failing.stderr_text));
      assert.match(line[1], row[2]);
      assert.deepEqual(windows, [], 'a window was shown');
      var lines = read_log(name);
      assert.ok(lines.includes('failing ' + row[0] + ' ' + row[1].toLowerCase()), 'the step failed:\n' + lines.join('\n'));
      assert.ok(!lines.includes('registered after a failure'), 'the set-up went on after a failed registration');
      assert_clean_end(name);
    });
  });

  test('a browser process that exited: the line, the window closed, exit 1', async function () {
    // The window may be shown and gone again between two looks for it, so the display is watched instead.
    var watch = await wine.watch_windows(env);
    var crashing = start_standin('browser-exited', [
      'message velunor://localhost/ ' + message(1, JSON.stringify({ command: 'shell:app_version' })),
      'browser-exited'
    ]);
    try {
      var ended = await wine.ended_within(crashing, 30000);
    } finally {
      await h.stop(crashing);
      var windows = await watch.stop();
    }
    assert.deepEqual(ended, { code: 1, signal: null });
    assert.equal(windows.length, 1, 'the window was shown once');
    assert.match(crashing.stderr_text,
                 /^velunor: running the application failed: the WebView2 browser process exited\r?\n$/);
    var lines = read_log('browser-exited');
    assert.ok(lines.includes('controller closed'));
    assert_clean_end('browser-exited');
  });
});
