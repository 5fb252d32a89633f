#include "platform/gtk/webprocess/LivenessAnswer.h"

#include "platform/gtk/runtime/WebProcessMessages.h"

namespace {

// Answered at once, on the main thread: a script that never returns holds
// that thread, and the answer with it. Nothing of the page is touched.
gboolean OnPageMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), platform::webkit::kPingMessage) != 0) {
    return FALSE;
  }
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(platform::webkit::kPingMessage, nullptr));
  return TRUE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
}

}  // namespace

void InstallLivenessAnswer(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
