#include "platform/gtk/webprocess/WindowPrint.h"

#include "platform/gtk/webprocess/ScriptInstaller.h"

namespace {

// Called with the native request function; everything it calls later is
// taken now, so a page that replaces Event or dispatchEvent changes nothing.
// A beforeprint handler that prints again asks for one print, not two.
constexpr const char* kWindowPrintScript = R"JS((function (request) {
  'use strict';
  var dispatch = Function.prototype.call.bind(EventTarget.prototype.dispatchEvent);
  var PrintEvent = Event;
  var target = window;
  var printing = false;
  function fire(name) {
    try { dispatch(target, new PrintEvent(name)); } catch (e) {}
  }
  function print() {
    if (printing) return;
    printing = true;
    try {
      fire('beforeprint');
      request();
      fire('afterprint');
    } finally {
      printing = false;
    }
  }
  Object.defineProperty(window, 'print',
                        {value: print, writable: true, enumerable: true, configurable: true});
}))JS";

// A frame's print: nothing printed, the request told once per document.
constexpr const char* kFramePrintScript = R"JS((function (tell) {
  'use strict';
  var told = false;
  function print() {
    if (told) return;
    told = true;
    tell();
  }
  Object.defineProperty(window, 'print',
                        {value: print, writable: true, enumerable: true, configurable: true});
}))JS";

}  // namespace

void InstallFramePrint(JSCContext* mainWorld, void (*tell)(gpointer data), gpointer data) {
  JSCValue* native =
      jsc_value_new_function(mainWorld, nullptr, G_CALLBACK(tell), data, nullptr, G_TYPE_NONE, 0);
  CallScriptInstaller(mainWorld, kFramePrintScript, native,
                      "a frame's print could not be replaced");
  g_object_unref(native);
}

void InstallWindowPrint(JSCContext* mainWorld, void (*request)(gpointer data), gpointer data) {
  JSCValue* native = jsc_value_new_function(mainWorld, nullptr, G_CALLBACK(request), data, nullptr,
                                            G_TYPE_NONE, 0);
  CallScriptInstaller(mainWorld, kWindowPrintScript, native, "window.print could not be replaced");
  g_object_unref(native);
}
