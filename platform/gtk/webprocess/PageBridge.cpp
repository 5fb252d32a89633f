#include "platform/gtk/webprocess/PageBridge.h"

#include "platform/gtk/runtime/WebProcessMessages.h"

namespace {

using platform::webkit::kDocumentReadyMessage;
using platform::webkit::kPageMessage;

WebKitWebExtension* theExtension = nullptr;

// Called with the native send function; everything it calls later is taken now.
// addEventListener/removeEventListener exist because pages written for WebView2
// may call them; the shell never posts to pages.
constexpr const char* kPostMessageScript = R"JS((function (send) {
  'use strict';
  var stringify = JSON.stringify;
  function postMessage(value) {
    var text = stringify(value);
    if (typeof text !== 'string') return;
    send(text);
  }
  function ignore() {}
  var chrome = window.chrome || {};
  chrome.webview = {postMessage: postMessage, addEventListener: ignore, removeEventListener: ignore};
  window.chrome = chrome;
}))JS";

// The address of the main frame's document: the committed one (the page's own
// address already names a navigation that has only started).
const char* DocumentAddress(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // deprecated in 2.50, the only way in the 4.1 API
  return webkit_frame_get_uri(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void SendToView(WebKitWebPage* page, const char* name, const char* text) {
  const char* address = DocumentAddress(page);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(name, g_variant_new("(ss)", address ? address : "", text)),
      nullptr, nullptr, nullptr);
}

// The native send: the page is looked up by its number at each call, so a
// document that outlives its page sends nothing.
void Send(const char* text, gpointer pageId) {
  if (!text || !theExtension) return;
  WebKitWebPage* page =
      webkit_web_extension_get_page(theExtension, static_cast<guint64>(GPOINTER_TO_SIZE(pageId)));
  if (page) SendToView(page, kPageMessage, text);
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* install = jsc_context_evaluate(context, kPostMessageScript, -1);
  JSCValue* send = jsc_value_new_function(
      context, nullptr, G_CALLBACK(Send), GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
      G_TYPE_NONE, 1, G_TYPE_STRING);
  JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, send, G_TYPE_NONE);
  if (JSCException* error = jsc_context_get_exception(context)) {
    g_warning("The page bridge could not be installed: %s", jsc_exception_get_message(error));
    jsc_context_clear_exception(context);
  }
  g_clear_object(&done);
  g_object_unref(send);
  g_object_unref(install);
  g_object_unref(context);
}

void OnDocumentLoaded(WebKitWebPage* page, gpointer) {
  SendToView(page, kDocumentReadyMessage, "");
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "document-loaded", G_CALLBACK(OnDocumentLoaded), nullptr);
}

}  // namespace

void InstallPageBridge(WebKitWebExtension* extension) {
  theExtension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
