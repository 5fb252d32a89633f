#include "platform/gtk/webprocess/DropZones.h"

#include "platform/gtk/runtime/WebProcessMessages.h"
#include "platform/gtk/webprocess/ScriptInstaller.h"

namespace {

WebKitWebExtension* theExtension = nullptr;

// Called with the native report function. Listening first (on the window, in
// the capture phase, before any script of the page), it reads the outcome of
// a dragenter or dragover only once every handler has run: the next task.
// The drop's default (WebKit loading the dropped address, or running a
// javascript: one, with no navigation decision) is always cancelled; the
// page's own handlers still get the drop. Only the engine's own events count:
// a page that dispatches a cancelled dragover of its own making reports
// nothing (isTrusted is unforgeable). Everything is taken now, so a page that
// replaces setTimeout or Event's members changes nothing.
constexpr const char* kDropZonesScript = R"JS((function (report) {
  'use strict';
  var call = Function.prototype.call;
  var later = call.bind(window.setTimeout);
  var prevented = call.bind(Object.getOwnPropertyDescriptor(Event.prototype, 'defaultPrevented').get);
  var cancel = call.bind(Event.prototype.preventDefault);
  function watch(event) {
    if (event.isTrusted !== true) return;
    later(window, function () { report(prevented(event)); }, 0);
  }
  window.addEventListener('dragenter', watch, true);
  window.addEventListener('dragover', watch, true);
  window.addEventListener('drop', function (event) { cancel(event); }, true);
}))JS";

// The page is looked up by its number at each report: a document that
// outlives its page reports nothing.
void Report(gboolean taken, gpointer pageId) {
  if (!theExtension) return;
  WebKitWebPage* page =
      webkit_web_extension_get_page(theExtension, static_cast<guint64>(GPOINTER_TO_SIZE(pageId)));
  if (!page) return;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(platform::webkit::kDropZoneMessage, g_variant_new("(b)", taken)),
      nullptr, nullptr, nullptr);
}

// Every frame's, of every origin: a drag over a frame is that frame's.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* report = jsc_value_new_function(context, nullptr, G_CALLBACK(Report),
                                            GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
                                            G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
  CallScriptInstaller(context, kDropZonesScript, report, "The drop watch could not be installed");
  g_object_unref(report);
  g_object_unref(context);
}

}  // namespace

void InstallDropZones(WebKitWebExtension* extension) {
  theExtension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}
