// Carries the page's requests to the host and its replies back. Runs in a script world of its own, the only
// one that sees the host's message handler, so no page script can post to the host directly.
(function () {
  'use strict';
  var handler = window.webkit.messageHandlers.velunor;

  function deliver(text) {
    window.dispatchEvent(new CustomEvent('velunor:reply', { detail: text }));
  }

  window.addEventListener('velunor:request', function (event) {
    var request = event.detail;
    var id = null;
    if (typeof request !== 'string') return;
    try { id = JSON.parse(request).id; } catch (e) { /* the host answers a malformed request itself */ }
    // The origin is read here, where no page script can change what location says.
    handler.postMessage(JSON.stringify({ origin: location.origin, request: request })).then(deliver,
      function (error) {
        deliver(JSON.stringify({ id: id, ok: false, value: 'the host did not answer: ' + String(error) }));
      });
  });
})();
