#include "platform/gtk/webprocess/ScriptInstaller.h"

void CallScriptInstaller(JSCContext* context, const char* installer, JSCValue* native,
                         const char* failure) {
  JSCValue* install = jsc_context_evaluate(context, installer, -1);
  JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  if (JSCException* error = jsc_context_get_exception(context)) {
    g_warning("%s: %s", failure, jsc_exception_get_message(error));
    jsc_context_clear_exception(context);
  }
  g_clear_object(&done);
  g_object_unref(install);
}
