#include "platform/gtk/runtime/PageBridgeScripts.h"

namespace platform::webkit {

// Everything it calls later is taken now, before any script of the page runs.
// addEventListener/removeEventListener exist because pages written for
// WebView2 may call them; the shell never posts to pages.
const char* const kPageWorldScript = R"JS((function () {
  'use strict';
  var stringify = JSON.stringify;
  var apply = Reflect.apply;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var MessageEvent = CustomEvent;
  var doc = document;
  function postMessage(value) {
    var text = stringify(value);
    if (typeof text !== 'string') return;
    apply(dispatch, doc, [new MessageEvent('__stationShellPost', {detail: text})]);
  }
  function ignore() {}
  var chrome = window.chrome || {};
  chrome.webview = {postMessage: postMessage, addEventListener: ignore, removeEventListener: ignore};
  window.chrome = chrome;
})();)JS";

const char* const kBridgeWorldScript = R"JS((function () {
  'use strict';
  var handlers = window.webkit.messageHandlers;
  var messages = handlers.stationShellMessage;
  var ready = handlers.stationShellReady;
  document.addEventListener('__stationShellPost', function (event) {
    if (typeof event.detail === 'string') messages.postMessage([location.href, event.detail]);
  }, true);
  document.addEventListener('DOMContentLoaded', function (event) {
    if (event.isTrusted) ready.postMessage(location.href);
  });
})();)JS";

}  // namespace platform::webkit
