// The page's door to the host, run in every document of the application before the page's own scripts:
// velunor.invoke(command, args) returns a Promise settled with the host's reply.
(function () {
  'use strict';
  // Kept at start-up, so a page that later replaces these globals does not change how requests travel.
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var Event = CustomEvent;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var pending = {};
  var next_id = 1;

  // The relay carries each request to the host and hands the reply back as an event; only strings pass
  // between the two. On WebKitGTK it runs in a script world of its own; on WebView2 it runs in the page's
  // world, where the page could reach it, and the host's check of each message's source document is the guard.
  window.addEventListener('velunor:reply', function (event) {
    var reply;
    if (typeof event.detail !== 'string') return;
    try { reply = parse(event.detail); } catch (e) { return; }
    var call = reply && pending[reply.id];
    if (!call) return;
    delete pending[reply.id];
    if (reply.ok) call.resolve(reply.value); else call.reject(reply.value);
  });

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var id = next_id++;
      var text;
      if (typeof command !== 'string') {
        reject('the command name must be a string');
        return;
      }
      // The id travels beside the request text, not in it: a request the host cannot read (a lone surrogate,
      // which stringify writes as an escape such as \ud800) is still answered under its id.
      try {
        text = stringify({ id: id, request: stringify({ command: command, args: args === undefined ? {} : args }) });
      } catch (e) {
        reject('invalid args for command ' + command + ': ' + e.message);
        return;
      }
      pending[id] = { resolve: resolve, reject: reject };
      dispatch.call(window, new Event('velunor:request', { detail: text }));
    });
  }

  Object.defineProperty(window, 'velunor', {
    value: Object.freeze({ invoke: invoke }),
    enumerable: true
  });
})();
