// The host driven through WebDriver (velunor-automation under WebKitWebDriver): the served page, the bridge's
// replies, the built-in operations, the context menu and the navigation fence.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var http = require('http');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../../tests/support/desktop');

// A stand-in default handler for https and mailto links, writing each link it is given to a marker file, or
// a line saying how many arguments it got when that is not one. It asks for startup notification, as a
// browser's entry does, so the launch goes the whole way through the toolkit.
function install_link_catcher(home) {
  var marker = path.join(home.root, 'opened-links');
  h.install_scheme_handler(home, 'velunor-link-catcher',
    'if [ $# -eq 1 ]; then printf "%s\\n" "$1"; ' +
    'else printf "started with %s arguments: %s\\n" "$#" "$*"; fi >> "' + marker + '"\n',
    ['https', 'mailto'], 'StartupNotify=true\n');
  return marker;
}

// Bounded below CTest's limit, so that a step that never ends fails under its own name.
describe('the host driven through WebDriver', { timeout: 110000 }, function () {
  var home, display, driver, client, marker;

  async function element(css, from) {
    var found = await client.wd('POST', '/session/' + client.session + (from ? '/element/' + from : '') + '/element',
      { using: 'css selector', value: css });
    return found['element-6066-11e4-a52e-4f735466cecf'];
  }

  function click(id) {
    return client.wd('POST', '/session/' + client.session + '/element/' + id + '/click', {});
  }

  // Every window titled exactly `title`, mapped or not.
  async function windows_titled(title) {
    var answer = await h.run('xdotool', ['search', '--name', '^' + title + '$'], display.env);
    return answer.stdout.split('\n').filter(Boolean).map(Number).sort();
  }

  before(async function () {
    home = h.temp_home();
    marker = install_link_catcher(home);
    display = await h.start_display(home);
    var started = await h.start_automation(display.env);
    driver = started.driver;
    client = h.webdriver_client(started);
    await client.page_loaded();
  });

  after(function () {
    return h.clean_up([
      function () { if (client) return client.end_session(); },
      function () { return h.stop(driver); },
      function () { if (display) return display.stop(); },
      function () { home.remove(); }
    ]);
  }, { timeout: 60000 });

  test('the page is served at the origin root and generates after a province is chosen', async function () {
    assert.equal(await client.url(), 'velunor://localhost/');
    // The origin's scheme is registered as secure.
    assert.equal(await client.in_page('done(window.isSecureContext)'), true);
    var province = await element('#province');
    await click(await element('option:nth-child(2)', province));
    await click(await element('input[name=Submit]'));
    var boxes = await client.in_page('done(Array.prototype.map.call(document.querySelectorAll("#showID .box"), ' +
      'function (b) { return b.textContent; }))');
    assert.equal(boxes.length, 1);
    assert.match(boxes[0], /身 份 证： \d{17}[\dX]/);
  });

  test('fetch sees each file\'s content type, and other hosts of the scheme are not served', async function () {
    var answers = await client.in_page(
      'function probe(url) { return fetch(url).then(function (r) { return [r.status, r.headers.get("content-type")]; },' +
      ' function (e) { return "refused"; }); }' +
      'Promise.all(["/", "/assets/citys.js?v=1"].map(probe)).then(done);');
    assert.deepEqual(answers, [[200, 'text/html'], [200, 'text/javascript']]);
    // A cross-origin fetch fails without CORS headers whatever the host does; in no-cors mode it settles with
    // an opaque response when anything is served, and fails only when the host refuses to serve.
    var opaque = await client.in_page(
      'function probe(url) { return fetch(url, { mode: "no-cors" }).then(function (r) { return r.type; },' +
      ' function (e) { return "refused"; }); }' +
      'Promise.all(["/", "velunor://elsewhere/index.html", "velunor://localhost:8080/", "velunor://user@localhost/"]' +
      '.map(probe)).then(done);');
    assert.deepEqual(opaque, ['basic', 'refused', 'refused', 'refused']);
  });

  test('greet answers through the bridge, successes resolved and errors rejected', async function () {
    var cases = [
      ['greet', { name: 'Ana' }, { resolved: "Hello, Ana! You've been greeted from C++!" }],
      ['greet', {}, { rejected: 'invalid args `name` for command `greet`: command greet missing required key name' }],
      ['greet', { name: 5 },
        { rejected: 'invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed string' }],
      ['foo', {}, { rejected: 'command foo not found' }]
    ];
    for (var [command, args, expected] of cases) {
      assert.deepEqual(await client.invoke(command, args), expected, command + ' ' + JSON.stringify(args));
    }
  });

  test('calls holding a lone surrogate settle, rejected with the reader\'s fault', async function () {
    // Written in the page's own source, so the lone surrogates never cross WebDriver's JSON.
    var outcome = function (call) {
      return client.in_page(call +
        '.then(function (v) { done({ resolved: v }); }, function (e) { done({ rejected: e }); });');
    };
    var high = /^malformed request: .*invalid string: surrogate U\+D800\.\.U\+DBFF must be followed by U\+DC00\.\.U\+DFFF/;
    var low = /^malformed request: .*invalid string: surrogate U\+DC00\.\.U\+DFFF must follow U\+D800\.\.U\+DBFF/;
    var cases = [
      ['velunor.invoke("greet", { name: "\\ud800" })', high],
      // A string cut inside an emoji.
      ['velunor.invoke("greet", { name: "\\ud83d\\ude00".slice(0, 1) })', high],
      ['velunor.invoke("gr\\udc00")', low],
      // A whole pair is one character.
      ['velunor.invoke("greet", { name: "\\ud83d\\ude00" })', null]
    ];
    for (var [call, fault] of cases) {
      var settled = await outcome(call);
      if (fault) assert.match(settled.rejected, fault, call);
      else assert.deepEqual(settled, { resolved: 'Hello, \u{1F600}! You\'ve been greeted from C++!' }, call);
    }
    // Each call settled once, under its own id, while others are in flight.
    var together = await client.in_page('Promise.allSettled([velunor.invoke("greet", { name: "\\ud800" }), ' +
      'velunor.invoke("greet", { name: "Ana" }), velunor.invoke("gr\\udc00")]).then(function (all) { ' +
      'done(all.map(function (r) { return r.status; })); });');
    assert.deepEqual(together, ['rejected', 'fulfilled', 'rejected']);
  });

  test('the shell answers its queries and refuses every other built-in', async function () {
    assert.deepEqual(await client.invoke('shell:app_name'), { resolved: 'Velunor' });
    assert.deepEqual(await client.invoke('shell:app_version'), { resolved: '0.1.0' });
    var state = (await client.invoke('shell:window_state')).resolved;
    assert.deepEqual([state.width, state.height, state.resizable, state.maximized], [480, 260, false, false]);
    for (var refused of ['shell:set_title', 'shell:close', 'shell:run', 'shell:']) {
      assert.deepEqual(await client.invoke(refused, {}),
        { rejected: 'built-in command ' + refused + ' is not allowed' });
    }
  });

  test('open_link hands allowed links to the default handler and refuses the rest', async function () {
    // A NUL would end the link the launcher sees: "https://a" must not be opened.
    for (var link of ['https://x', 'http://', 'ftp://example.com/file', 'file:///etc/passwd', 'javascript:alert(1)',
                      ' https://example.com/', 'https://a\u0000.example.com/', 'https://example.com/\u0085']) {
      assert.deepEqual(await client.invoke('shell:open_link', { url: link }),
        { rejected: 'link not allowed: ' + link });
    }
    assert.deepEqual(await client.invoke('shell:open_link', {}),
      { rejected: 'invalid args for command shell:open_link: expected a string url' });
    var windows = await windows_titled('Velunor');
    assert.deepEqual(await client.invoke('shell:open_link', { url: 'https://example.com/velunor?a=1' }),
      { resolved: null });
    var opened = await h.wait_for('the default handler to run', function () {
      return fs.existsSync(marker) && fs.readFileSync(marker, 'utf8');
    });
    assert.equal(opened, 'https://example.com/velunor?a=1\n');
    // The launch leaves no window of ours behind, shown or not (GTK names a window with no title of its own
    // after the application).
    assert.deepEqual(await windows_titled('Velunor'), windows);
  });

  test('open_link hands the handler an allowed link in its safe form: what a URI never holds literally, encoded', async function () {
    var link = 'mailto:a@example.com" /a "C:\\secret.txt';
    assert.deepEqual(await client.invoke('shell:open_link', { url: link }), { resolved: null });
    var opened = await h.wait_for('the mailto handler to run', function () {
      var lines = fs.existsSync(marker) ? fs.readFileSync(marker, 'utf8').split('\n') : [];
      return lines.find(function (line) { return /^(mailto:|started with)/.test(line); });
    });
    assert.equal(opened, 'mailto:a@example.com%22%20/a%20%22C:%5Csecret.txt');
  });

  test('page scripts reach the host only through the bridge, and every request gets one reply', async function () {
    assert.equal(await client.in_page('done(typeof window.webkit)'), 'undefined');
    // A request that the bridge would never send, answered all the same.
    var reply = await client.in_page(
      'window.addEventListener("velunor:reply", function (e) { done(JSON.parse(e.detail)); }, { once: true });' +
      'window.dispatchEvent(new CustomEvent("velunor:request", { detail: "{not json" }));');
    assert.equal(reply.id, null);
    assert.equal(reply.ok, false);
    assert.match(reply.value, /^malformed message: parse error/);
    // A message under an id but with a request text the host cannot read is answered under that id.
    reply = await client.in_page(
      'window.addEventListener("velunor:reply", function (e) { done(JSON.parse(e.detail)); }, { once: true });' +
      'window.dispatchEvent(new CustomEvent("velunor:request", { detail: JSON.stringify({ id: -4, request: "{not json" }) }));');
    assert.equal(reply.id, -4);
    assert.match(reply.value, /^malformed request: parse error/);
  });

  test('the context menu offers only Copy, Select All, and Cut and Paste in a field', async function () {
    var env = display.env;
    var window_id = await h.find_window(env, 'Velunor');
    var prefix = 'velunor-automation: menu';
    var seen = driver.stderr_text.length;
    function menu_lines() {
      return driver.stderr_text.slice(seen).split('\n').filter(function (l) { return l.startsWith(prefix); });
    }
    function right_click(x, y) {
      return h.run('xdotool', ['mousemove', '--window', String(window_id), String(Math.round(x)), String(Math.round(y)),
                               'click', '3'], env);
    }
    // The first menu the window shows from here, by its labels (mnemonics kept), once a right click at (x, y)
    // has opened one; it is then closed with Escape. A click can go to closing a popup the page left open (a
    // list's), so it is tried again until a menu shows.
    async function menu_on(x, y) {
      await h.wait_for('a menu to show', async function () {
        await right_click(x, y);
        return h.wait_for('the menu of this click', function () { return menu_lines().length > 0; }, 2000);
      }, 20000);
      await h.run('xdotool', ['key', 'Escape'], env);
      await h.wait_for('the menu to close', function () { return menu_lines().length > 1; }, 10000);
      var lines = menu_lines();
      assert.equal(lines[1], prefix + ' closed');
      seen = driver.stderr_text.length;
      return lines[0].slice((prefix + ':').length).trim();
    }
    // A number drawn, and a text field, as the page may have one; each gets its text selected as a user does,
    // by a triple click.
    var spots = await client.in_page(
      'var p = document.getElementById("province"); p.selectedIndex = 1; showselect(); showID();' +
      'var number = document.querySelector("#showID .box").lastChild;' +
      'var field = document.createElement("input"); field.value = "110101";' +
      'field.style.cssText = "position: fixed; left: 10px; top: 200px; width: 120px";' +
      'document.body.appendChild(field);' +
      'function centre(r) { return [r.x + r.width / 2, r.y + r.height / 2]; }' +
      'var range = document.createRange(); range.selectNodeContents(number);' +
      'done({ number: centre(range.getBoundingClientRect()), field: centre(field.getBoundingClientRect()) });');
    async function select_at(spot) {
      await h.run('xdotool', ['mousemove', '--window', String(window_id), String(Math.round(spot[0])),
                              String(Math.round(spot[1])), 'click', '--repeat', '3', '--delay', '80', '1'], env);
      await h.wait_for('the text to be selected', async function () {
        return client.in_page('var f = document.activeElement; done(f && f.tagName === "INPUT" ? ' +
          'f.selectionEnd > f.selectionStart : window.getSelection().toString().length > 0);');
      }, 10000);
    }
    try {
      await select_at(spots.number);
      assert.equal(await menu_on(spots.number[0], spots.number[1]), '_Copy');
      // With nothing selected there is nothing to copy, and no menu at all (no Back, Reload, Save as, Print or
      // Inspect): with no popup open any more, this click reaches the page, and the first menu that shows is
      // the next one's.
      await client.in_page('window.getSelection().removeAllRanges(); done(true);');
      await right_click(spots.number[0], spots.number[1]);
      await select_at(spots.field);
      assert.equal(await menu_on(spots.field[0], spots.field[1]), 'Cu_t _Copy _Paste - Select _All');
    } finally {
      await client.in_page('var f = document.querySelector("input:not([type])"); if (f) f.remove();' +
        'window.getSelection().removeAllRanges(); done(true);');
    }
  });

  // Drags from the helper window onto ours with real pointer events; a drag the toolkit did not pick up
  // (pointer too fast) is simply tried again.
  async function drag(env, from, to) {
    var steps = [['mousemove', '--window', String(from), '80', '80'], ['mousedown', '1'],
                 ['mousemove_relative', '--', '-20', '0'], ['mousemove_relative', '--', '-60', '10'],
                 ['mousemove', '--window', String(to), '200', '150'], ['mousemove', '--window', String(to), '210', '160'],
                 ['mouseup', '1']];
    for (var step of steps) {
      await h.run('xdotool', step, env);
      await h.delay(100);
    }
  }

  test('files dropped onto the window reach the page as an event and load nothing', async function () {
    var env = display.env;
    var source = h.start(process.env.VELUNOR_DRAG_SOURCE, ['file:///tmp/drop%20me.txt', 'file:///tmp/%E4%BD%A0%22.txt'],
      { env: env, stdio: ['ignore', 'ignore', 'pipe'] });
    try {
      var from = await h.find_window(env, 'velunor-drag-source');
      var to = await h.find_window(env, 'Velunor');
      await client.in_page('window.drops = []; window.addEventListener("velunor:file-drop", function (e) { ' +
        'drops.push(e.detail); }); done(true);');
      var drops = await h.wait_for('the drop to reach the page', async function () {
        await drag(env, from, to);
        return h.wait_for('the drop event', async function () {
          return client.in_page('done(drops.length ? drops : null)');
        }, 2000);
      }, 30000);
      assert.deepEqual(drops[0], { paths: ['/tmp/drop me.txt', '/tmp/你".txt'] });
      assert.equal(await client.url(), 'velunor://localhost/');
    } finally {
      await h.stop(source);
    }
  });

  // Navigates the main frame from the page and waits until it shows `expected`, loaded.
  async function go(address, expected) {
    await client.in_page('location.href = arguments[0]; done(true);', [address]);
    await h.wait_for('the view to show ' + expected, async function () {
      return (await client.url()) === expected &&
        (await client.in_page('done(document.readyState)')) === 'complete';
    }, 10000);
  }

  test('addresses with no path, or a path with no entry, load the root with the bridge', async function () {
    var cases = [
      ['velunor://localhost', 'velunor://localhost/'],
      ['velunor://localhost?x=1', 'velunor://localhost/?x=1'],
      ['velunor://localhost/sub/page.html', 'velunor://localhost/'],
      ['velunor://localhost/sub/page.html?x=1#y', 'velunor://localhost/?x=1#y'],
      ['velunor://localhost/index.html', 'velunor://localhost/index.html']
    ];
    try {
      for (var [address, expected] of cases) {
        await go('velunor://localhost/?from=' + encodeURIComponent(address), 'velunor://localhost/?from=' +
          encodeURIComponent(address));
        await go(address, expected);
        // The page's own scripts loaded (the province list is full) and the bridge is there.
        assert.ok(await client.in_page('done(document.querySelectorAll("#province option").length)') > 30, address);
        assert.deepEqual(await client.invoke('greet', { name: 'Ana' }),
          { resolved: "Hello, Ana! You've been greeted from C++!" }, address);
      }
      // A subframe is not held to that rule: it gets the entry document in place, and the main frame stays.
      await go('velunor://localhost/', 'velunor://localhost/');
      var framed = await client.in_page('var f = document.createElement("iframe"); f.src = "/sub/page.html";' +
        'f.onload = function () { done(f.contentWindow.location.href); }; document.body.appendChild(f);');
      assert.equal(framed, 'velunor://localhost/sub/page.html');
      assert.equal(await client.url(), 'velunor://localhost/');
    } finally {
      await go('velunor://localhost/', 'velunor://localhost/');
    }
  });

  test('navigations away from the application origin are refused', async function () {
    var requests = 0;
    var server = http.createServer(function (request, response) { requests++; response.end('<p>remote</p>'); });
    await new Promise(function (resolve) { server.listen(0, '127.0.0.1', resolve); });
    var remote = 'http://127.0.0.1:' + server.address().port + '/';
    try {
      await client.in_page('var f = document.createElement("iframe"); f.src = arguments[0]; document.body.appendChild(f);' +
        'location.href = arguments[0]; done(true);', [remote]);
      // Nothing to wait for when the fence holds; a navigation let through would reach the server at once.
      await assert.rejects(h.wait_for('a request to reach the remote server', function () { return requests > 0; },
        1500), /timed out/);
      assert.equal(await client.url(), 'velunor://localhost/');
      assert.deepEqual(await client.invoke('greet', { name: 'Ana' }),
        { resolved: "Hello, Ana! You've been greeted from C++!" });
    } finally {
      server.close();
    }
  });
});
