/*
 * Keeps one host list for the process and rewrites the address of a matching request just before
 * it is sent. Installing fills the list first and then connects the signals; a later host message
 * replaces the list, and the next request already uses it. Pages get their hook only through
 * "page-created", so the install has to come before the first page.
 */
#include "platform/gtk/webprocess/AssetRedirect.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/runtime/AssetUris.h"
#include "platform/gtk/runtime/WebProcessMessages.h"

namespace {

std::vector<std::string>& AssetHosts() {
  static std::vector<std::string> hosts;
  return hosts;
}

void TakeHosts(GVariant* hosts) {
  // Null or a wrong type leaves the known hosts as they are, while a valid empty array clears
  // them.
  if (!hosts || !g_variant_is_of_type(hosts, G_VARIANT_TYPE("as"))) return;
  AssetHosts().clear();
  GVariantIter iter;
  // The "&s" format lends a pointer into the variant, so each host is copied into the list.
  const char* host = nullptr;
  g_variant_iter_init(&iter, hosts);
  while (g_variant_iter_next(&iter, "&s", &host)) AssetHosts().emplace_back(host);
}

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  if (AssetHosts().empty()) return FALSE;
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return FALSE;
  std::optional<std::string> served = platform::webkit::AssetSchemeUriFor(uri, AssetHosts());
  if (served) webkit_uri_request_set_uri(request, served->c_str());
  return FALSE;  // never cancels a load
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

gboolean OnMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), platform::webkit::kAssetHostsMessage) != 0) {
    return FALSE;
  }
  TakeHosts(webkit_user_message_get_parameters(message));
  return TRUE;
}

}  // namespace

const std::vector<std::string>& CurrentAssetHosts() { return AssetHosts(); }

void InstallAssetRedirect(WebKitWebExtension* extension, GVariant* hosts) {
  TakeHosts(hosts);
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(OnMessage), nullptr);
}
