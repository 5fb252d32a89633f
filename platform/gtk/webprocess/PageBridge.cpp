#include "platform/gtk/webprocess/PageBridge.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/browser/PrintsWaiting.h"
#include "platform/gtk/runtime/PrintSnapshot.h"
#include "platform/gtk/runtime/WebProcessMessages.h"
#include "platform/gtk/webprocess/AssetRedirect.h"
#include "platform/gtk/webprocess/FontFaceRecord.h"
#include "platform/gtk/webprocess/ScriptInstaller.h"
#include "platform/gtk/webprocess/WindowPrint.h"

namespace {

using platform::webkit::kDocumentReadyMessage;
using platform::webkit::kFramePrintMessage;
using platform::webkit::kPageMessage;
using platform::webkit::kPrintDoneMessage;
using platform::webkit::kPrintRequestMessage;
using platform::webkit::kPrintSnapshotMessage;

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

WebKitFrame* MainFrame(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // deprecated in 2.50, the only way in the 4.1 API
      return webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The address of the main frame's document: the committed one (the page's own
// address already names a navigation that has only started).
const char* DocumentAddress(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // as MainFrame
      return webkit_frame_get_uri(MainFrame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void SendToView(WebKitWebPage* page, const char* name, const char* text) {
  const char* address = DocumentAddress(page);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(name, g_variant_new("(ss)", address ? address : "", text)),
      nullptr, nullptr, nullptr);
}

// The shell's own script world, where the print snapshot runs.
WebKitScriptWorld* PrintWorld() {
  static WebKitScriptWorld* world =
      webkit_script_world_new_with_name(platform::webkit::kPrintSnapshotWorld);
  return world;
}

// A text as GVariant takes it: valid UTF-8.
GVariant* TextVariant(const char* text) {
  if (g_utf8_validate(text, -1, nullptr)) return g_variant_new_string(text);
  gchar* valid = g_utf8_make_valid(text, -1);
  GVariant* variant = g_variant_new_string(valid);
  g_free(valid);
  return variant;
}

// Each page's prints that the view has not yet said it is done with, and
// whether its snapshots' failures have been told (once a page: a page
// printing in a loop would fill the log; the view counts the refusals).
struct PagePrints {
  platform::PrintsWaiting waiting{(guint64{g_random_int()} << 32) + 1};
  bool toldNoSnapshot = false;
  bool toldOversized = false;
};
std::map<guint64, PagePrints> pagePrints;

// The page message that asks for a print, as the shell handed it in.
std::string printMember, printCommand;

// Whether a posted message is the one that asks for a print.
bool IsPrint(JSCContext* context, const char* text) {
  if (printMember.empty() || printCommand.empty()) return false;
  JSCValue* message = jsc_value_new_from_json(context, text);
  bool print = false;
  if (message && jsc_value_is_object(message)) {
    JSCValue* command = jsc_value_object_get_property(message, printMember.c_str());
    if (command && jsc_value_is_string(command)) {
      char* name = jsc_value_to_string(command);
      print = name != nullptr && printCommand == name;
      g_free(name);
    }
    g_clear_object(&command);
  }
  g_clear_object(&message);
  jsc_context_clear_exception(context);
  return print;
}

// Adds the strings of the array object[name] to an "as" builder.
void AddStrings(JSCValue* object, const char* name, GVariantBuilder* builder) {
  JSCValue* array = jsc_value_object_get_property(object, name);
  if (array && jsc_value_is_array(array)) {
    JSCValue* length = jsc_value_object_get_property(array, "length");
    const int count = length ? jsc_value_to_int32(length) : 0;
    g_clear_object(&length);
    for (int i = 0; i < count; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(array, i);
      if (item && jsc_value_is_string(item)) {
        char* text = jsc_value_to_string(item);
        g_variant_builder_add_value(builder, TextVariant(text));
        g_free(text);
      }
      g_clear_object(&item);
    }
  }
  g_clear_object(&array);
}

// Sends the page as it stands now, before the Print that asks for it: the
// page's own script has not gone on yet, so the print is what it showed. A
// page that has as many prints waiting as it may is sent no snapshot (serial
// 0): the view refuses the print, and the page's loop costs no snapshot.
void SendPrintSnapshot(WebKitWebPage* page, JSCContext* context) {
  PagePrints& prints = pagePrints[webkit_web_page_get_id(page)];
  platform::PrintsWaiting& waiting = prints.waiting;
  const std::uint64_t serial = waiting.Take();
  if (serial == 0) {
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(
            kPrintSnapshotMessage,
            g_variant_new("(s@as@astt)", "", g_variant_new_strv(nullptr, 0),
                          g_variant_new_strv(nullptr, 0), guint64{0}, guint64{0})),
        nullptr, nullptr, nullptr);
    return;
  }
  const std::string script = platform::webkit::PrintSnapshotScript(
      CurrentAssetHosts(), NotedFontFacesJson(webkit_web_page_get_id(page)));
  JSCValue* value =
      jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size()));
  if (JSCException* error = jsc_context_get_exception(context)) {
    if (!std::exchange(prints.toldNoSnapshot, true)) {
      g_warning("print: no snapshot of the page: %s", jsc_exception_get_message(error));
    }
    jsc_context_clear_exception(context);
  }
  GVariantBuilder fonts, resources;
  g_variant_builder_init(&fonts, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&resources, G_VARIANT_TYPE("as"));
  char* html = nullptr;
  std::size_t oversized = 0;
  if (value && jsc_value_is_object(value)) {
    JSCValue* document = jsc_value_object_get_property(value, "html");
    if (document && jsc_value_is_string(document)) {
      // Its length in UTF-16 units is at most its size in UTF-8: one over the
      // limit is never copied out of the page's script.
      JSCValue* length = jsc_value_object_get_property(document, "length");
      const double units = length ? jsc_value_to_double(length) : 0;
      g_clear_object(&length);
      if (units > static_cast<double>(platform::webkit::kMaxPrintSnapshotBytes)) {
        oversized = static_cast<std::size_t>(units);
      } else {
        html = jsc_value_to_string(document);
        const std::size_t bytes = html ? std::strlen(html) : 0;
        if (bytes > platform::webkit::kMaxPrintSnapshotBytes) {
          oversized = bytes;
          g_clear_pointer(&html, g_free);
        }
      }
    }
    g_clear_object(&document);
    AddStrings(value, "fonts", &fonts);
    AddStrings(value, "resources", &resources);
  }
  g_clear_object(&value);
  if (oversized > 0 && !std::exchange(prints.toldOversized, true)) {
    g_warning("print: the page's snapshot is %zu bytes, over the limit of %zu", oversized,
              platform::webkit::kMaxPrintSnapshotBytes);
  }
  waiting.Sized(serial, oversized > 0 ? oversized : (html ? std::strlen(html) : 0));
  GVariant* parameters = g_variant_new(
      "(@s@as@astt)", TextVariant(html ? html : ""), g_variant_builder_end(&fonts),
      g_variant_builder_end(&resources), static_cast<guint64>(oversized), guint64{serial});
  g_free(html);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kPrintSnapshotMessage, parameters), nullptr, nullptr, nullptr);
}

// The native send: the page is looked up by its number at each call, so a
// document that outlives its page sends nothing.
void Send(const char* text, gpointer pageId) {
  if (!text || !theExtension) return;
  WebKitWebPage* page =
      webkit_web_extension_get_page(theExtension, static_cast<guint64>(GPOINTER_TO_SIZE(pageId)));
  if (!page) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(MainFrame(page), PrintWorld());
  if (IsPrint(context, text)) SendPrintSnapshot(page, context);
  g_object_unref(context);
  SendToView(page, kPageMessage, text);
}

// The page's window.print(): its snapshot, then the request, in that order.
void RequestPrint(gpointer pageId) {
  if (!theExtension) return;
  WebKitWebPage* page =
      webkit_web_extension_get_page(theExtension, static_cast<guint64>(GPOINTER_TO_SIZE(pageId)));
  if (!page) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(MainFrame(page), PrintWorld());
  SendPrintSnapshot(page, context);
  g_object_unref(context);
  SendToView(page, kPrintRequestMessage, "");
}

// window.print() in a frame, once per frame's document: the view logs it.
void TellFramePrint(gpointer pageId) {
  if (!theExtension) return;
  WebKitWebPage* page =
      webkit_web_extension_get_page(theExtension, static_cast<guint64>(GPOINTER_TO_SIZE(pageId)));
  if (page) SendToView(page, kFramePrintMessage, "");
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!webkit_frame_is_main_frame(frame)) {
    // A frame keeps no print of WebKit's, which would print the top page.
    InstallFramePrint(context, TellFramePrint, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
    g_object_unref(context);
    return;
  }
  JSCValue* send = jsc_value_new_function(context, nullptr, G_CALLBACK(Send),
                                          GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
                                          G_TYPE_NONE, 1, G_TYPE_STRING);
  CallScriptInstaller(context, kPostMessageScript, send, "The page bridge could not be installed");
  g_object_unref(send);
  InstallWindowPrint(context, RequestPrint, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
  InstallFontFaceRecord(context, webkit_web_page_get_id(page));
  g_object_unref(context);
}

void OnDocumentLoaded(WebKitWebPage* page, gpointer) {
  SendToView(page, kDocumentReadyMessage, "");
}

gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kPrintDoneMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT64)) {
    auto it = pagePrints.find(webkit_web_page_get_id(page));
    if (it != pagePrints.end()) it->second.waiting.Done(g_variant_get_uint64(parameters));
  }
  return TRUE;
}

void OnPageDestroyed(gpointer pageId, GObject*) {
  pagePrints.erase(static_cast<guint64>(GPOINTER_TO_SIZE(pageId)));
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "document-loaded", G_CALLBACK(OnDocumentLoaded), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
  g_object_weak_ref(G_OBJECT(page), OnPageDestroyed,
                    GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

}  // namespace

void InstallPageBridge(WebKitWebExtension* extension, const char* printMember,
                       const char* printCommand) {
  ::printMember = printMember ? printMember : "";
  ::printCommand = printCommand ? printCommand : "";
  theExtension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
