// Carries the page's requests to the host over WebView2's web-message channel and the host's replies back,
// and hands files dropped onto the window to the host, which reports their paths to the page.
(function () {
  'use strict';
  // Kept at start-up, before any script of the page runs, so a page that replaces these later changes nothing.
  var webview = window.chrome && window.chrome.webview;
  var post = webview && webview.postMessage;
  var post_with_objects = webview && webview.postMessageWithAdditionalObjects;
  var listen = webview && webview.addEventListener;
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var Event = CustomEvent;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var index_of = Array.prototype.indexOf;
  // Only the application's own top-level document talks to the host; the host checks the sender again.
  var own = window === window.top && location.origin === 'velunor://localhost' && typeof post === 'function';

  function deliver(text) {
    dispatch.call(window, new Event('velunor:reply', { detail: text }));
  }

  function refuse(id, reason) {
    deliver(stringify({ id: id, ok: false, value: reason }));
  }

  if (own) {
    listen.call(webview, 'message', function (event) {
      if (typeof event.data === 'string') deliver(event.data);
    });
  }

  window.addEventListener('velunor:request', function (event) {
    var request = event.detail;
    var id = null;
    if (typeof request !== 'string') return;
    try { id = parse(request).id; } catch (e) { /* the host answers a malformed request itself */ }
    if (!own) {
      refuse(id, 'request refused: it does not come from the application\'s page');
      return;
    }
    try {
      post.call(webview, request);
    } catch (error) {
      refuse(id, 'the host did not answer: ' + String(error));
    }
  });

  // Files dropped onto the window go to the host instead of being opened by the web view; only the host can
  // read their paths. Other drops (text, links) stay with the page.
  function carries_files(event) {
    var data = event.dataTransfer;
    return !!data && index_of.call(data.types, 'Files') >= 0;
  }

  if (own && typeof post_with_objects === 'function') {
    window.addEventListener('dragover', function (event) {
      if (!carries_files(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    }, true);
    window.addEventListener('drop', function (event) {
      if (!carries_files(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      post_with_objects.call(webview, 'velunor:file-drop', event.dataTransfer.files);
    }, true);
  }
})();
