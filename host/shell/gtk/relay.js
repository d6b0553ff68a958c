// Carries the page's requests to the host and its replies back. Runs in a script world of its own, the only
// one that sees the host's message handler, so no page script can post to the host directly.
(function () {
  'use strict';
  var handler = window.webkit.messageHandlers.velunor;

  function deliver(text) {
    window.dispatchEvent(new CustomEvent('velunor:reply', { detail: text }));
  }

  window.addEventListener('velunor:request', function (event) {
    var message = event.detail;
    var id = null;
    if (typeof message !== 'string') return;
    try { id = JSON.parse(message).id; } catch (e) { /* the host answers a malformed message itself */ }
    // The message goes as the bridge wrote it; the origin is read here, where no page script can change what
    // location says.
    handler.postMessage({ origin: location.origin, message: message }).then(deliver,
      function (error) {
        deliver(JSON.stringify({ id: id, ok: false, value: 'the host did not answer: ' + String(error) }));
      });
  });
})();
