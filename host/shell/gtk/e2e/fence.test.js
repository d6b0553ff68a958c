// The request fence: from the page, no kind of request reaches a server of another origin (the policy the
// origin sends, and the engine's content filter behind it), while the page works as before; and a storm of
// open_link calls launches only a few handlers.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var http = require('http');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../../tests/support/desktop');

// A loopback server on a free port that records every request it sees, WebSocket upgrades too, and answers
// each as permissively as it can, so that any request let through would be seen and would succeed.
async function start_recorder() {
  var seen = [];
  var server = http.createServer(function (request, response) {
    seen.push(request.method + ' ' + request.url);
    response.writeHead(200, { 'access-control-allow-origin': '*', 'content-type': 'text/plain' });
    response.end('reached');
  });
  server.on('upgrade', function (request, socket) {
    seen.push('UPGRADE ' + request.url);
    socket.destroy();
  });
  var port = await h.free_port();
  await new Promise(function (resolve) { server.listen(port, '127.0.0.1', resolve); });
  return { seen: seen, base: 'http://127.0.0.1:' + port, port: port,
           close: function () { return new Promise(function (resolve) { server.close(resolve); }); } };
}

// Each kind of request a page can make without navigating, aimed at `base`; resolves with what the page saw.
var seven_kinds = [
  'var base = arguments[0]; var ws_base = base.replace("http:", "ws:"); var seen = {};',
  'function settle(name) { return function (value) { seen[name] = value; }; }',
  'var image = new Image(); image.onload = settle("img"); image.onerror = function () { seen.img = "refused"; };',
  'image.src = base + "/img";',
  'var script = document.createElement("script"); script.onerror = function () { seen.script = "refused"; };',
  'script.src = base + "/script"; document.head.appendChild(script);',
  'var link = document.createElement("link"); link.rel = "stylesheet"; link.href = base + "/css";',
  'link.onerror = function () { seen.css = "refused"; }; document.head.appendChild(link);',
  'try { seen.beacon = navigator.sendBeacon(base + "/beacon", "typed text") ? "queued" : "refused"; }',
  'catch (e) { seen.beacon = "refused"; }',
  'var cors = fetch(base + "/fetch_cors").then(function () { return "sent"; }, function () { return "refused"; });',
  'var no_cors = fetch(base + "/fetch_nocors", { mode: "no-cors" })',
  '  .then(function () { return "sent"; }, function () { return "refused"; });',
  'var socket = new Promise(function (resolve) {',
  '  try { var ws = new WebSocket(ws_base + "/ws"); ws.onopen = function () { resolve("open"); };',
  '        ws.onerror = function () { resolve("refused"); }; } catch (e) { resolve("refused"); }',
  '});',
  'Promise.all([cors, no_cors, socket]).then(function (outcomes) {',
  '  seen.fetch_cors = outcomes[0]; seen.fetch_nocors = outcomes[1]; seen.ws = outcomes[2];',
  '  setTimeout(function () { done(seen); }, 500);',
  '});'
].join('\n');

describe('the page reaches no other origin', { timeout: 110000 }, function () {
  var home, display, driver, client, recorder, marker;

  before(async function () {
    home = h.temp_home();
    // The default handler of https links: one line per launch.
    marker = path.join(home.root, 'opened-links');
    h.install_scheme_handler(home, 'velunor-link-counter', 'printf "%s\\n" "$1" >> "' + marker + '"\n', ['https']);
    recorder = await start_recorder();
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
      function () { if (recorder) return recorder.close(); },
      function () { home.remove(); }
    ]);
  }, { timeout: 60000 });

  test('the server hears none of the seven kinds of request, and the page sees each refused', async function () {
    // The recorder answers a request from here, so a silent server is the fence and not a dead one.
    assert.equal(await (await fetch(recorder.base + '/probe')).text(), 'reached');
    recorder.seen.length = 0;
    var seen = await client.in_page(seven_kinds, [recorder.base]);
    // Anything let through would have reached the server by now; give a straggler time all the same.
    await h.delay(1000);
    assert.deepEqual(recorder.seen, []);
    // A beacon's answer says only whether it was queued; the server's silence is what counts for it.
    delete seen.beacon;
    assert.deepEqual(seen, { img: 'refused', script: 'refused', css: 'refused', fetch_cors: 'refused',
                             fetch_nocors: 'refused', ws: 'refused' });
  });

  test('the origin\'s own answers carry the policy the build wrote', async function () {
    var policy = fs.readFileSync(process.env.VELUNOR_POLICY_FILE, 'utf8').trim();
    var headers = await client.in_page(
      'Promise.all(["/", "/assets/function.js", "/no/such/file"].map(function (url) {' +
      ' return fetch(url).then(function (r) { return r.headers.get("content-security-policy"); }); })).then(done);');
    assert.deepEqual(headers, [policy, policy, policy]);
  });

  test('the page works as before: the form generates, the alert shows, greet answers', async function () {
    // The alert: generating with no province chosen; the page waits on the message box until it is closed.
    var window_id = await h.find_window(display.env, 'Velunor');
    await client.in_page(
      'setTimeout(function () { document.querySelector("input[name=Submit]").click(); }, 0); done(true);');
    var boxes = await h.wait_for('the alert box', async function () {
      var found = await h.transients_of(display.env, window_id);
      return found.length > 0 ? found : null;
    });
    assert.equal(boxes.length, 1);
    await h.run('wmctrl', ['-i', '-c', String(boxes[0])], display.env);
    await h.wait_for('the alert box to go', async function () {
      return (await h.transients_of(display.env, window_id)).length === 0;
    });
    // The form: a province through its change handler, then the generate button's handler; the gear's
    // handler shows the contact line.
    var generated = await client.in_page(
      'var list = document.getElementById("province"); list.selectedIndex = 1;' +
      'list.dispatchEvent(new Event("change"));' +
      'document.querySelector("input[name=Submit]").click(); document.querySelector("span.cosn").click();' +
      'done({ prefectures: document.getElementById("citys2").options.length,' +
      ' boxes: Array.prototype.map.call(document.querySelectorAll("#showID .box"), function (b) { return b.textContent; }),' +
      ' contact: getComputedStyle(document.getElementById("cos")).opacity,' +
      ' button: getComputedStyle(document.querySelector("input[name=Submit]")).marginLeft });');
    assert.ok(generated.prefectures > 1, JSON.stringify(generated));
    assert.equal(generated.boxes.length, 1);
    assert.match(generated.boxes[0], /身 份 证： \d{17}[\dX]/);
    assert.equal(generated.contact, '1');
    assert.equal(generated.button, '30px');
    var greeted = await client.in_page('velunor.invoke("greet", { name: "Ana" }).then(done, done);');
    assert.equal(greeted, "Hello, Ana! You've been greeted from C++!");
  });

  test('a storm of 50 open_link calls gets 50 answers and launches only a burst and a few a second', async function () {
    var storm = await client.in_page(
      'var started = performance.now(); var calls = [];' +
      'for (var i = 0; i < 50; i++) calls.push(velunor.invoke("shell:open_link", { url: "https://example.com/" + i })' +
      '  .then(function (v) { return { ok: true, value: v }; }, function (e) { return { ok: false, value: e }; }));' +
      'Promise.all(calls).then(function (all) { done({ all: all, seconds: (performance.now() - started) / 1000 }); });');
    assert.equal(storm.all.length, 50);
    var launched = storm.all.filter(function (answer) { return answer.ok; });
    // At most 4 at once, then 2 a second: what the whole storm's time allows, and the burst at least.
    assert.ok(launched.length >= 4 && launched.length <= 4 + Math.floor(storm.seconds * 2), JSON.stringify(storm));
    storm.all.forEach(function (answer, i) {
      if (answer.ok) assert.equal(answer.value, null);
      else assert.equal(answer.value, 'link not opened: too many links in a short time (at most 4 at once, then 2 a ' +
                                      'second): https://example.com/' + i);
    });
    // The handler ran once for each launch and for no refused call.
    var lines = function () { return fs.existsSync(marker) ? fs.readFileSync(marker, 'utf8').split('\n').filter(Boolean) : []; };
    await h.wait_for('the handler to run for each launch', function () { return lines().length >= launched.length; });
    await h.delay(1000);
    assert.equal(lines().length, launched.length, lines().join('\n'));
  });
});

describe('without its request filter', { timeout: 60000 }, function () {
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

  test('a filter that cannot be made is said in one line, and the page still loads', async function () {
    // A file where the filter's store folder would go: the engine cannot write the compiled filter.
    var profile = path.join(home.data, 'io.velunor.app');
    fs.mkdirSync(profile, { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(profile, 'content-filters'), 'in the way');
    // The benchmark variant prints "loaded" once the page's load handler has run, and ends.
    var app = h.start(path.join(h.bin_dir, 'velunor-bench'), [], { env: display.env,
      stdio: ['ignore', 'pipe', 'pipe'] });
    try {
      var end = await h.within('the page to load', app.exited, 30000);
      assert.deepEqual(end, { code: 0, signal: null });
      assert.equal(app.stdout_text, 'loaded\n');
      var lines = app.stderr_text.split('\n').filter(function (line) { return /^velunor:/.test(line); });
      assert.equal(lines.length, 1, app.stderr_text);
      assert.match(lines[0], /^velunor: the request filter could not be made \(.+\); the page loads under its policy alone$/);
    } finally {
      await h.stop(app);
    }
  });
});
