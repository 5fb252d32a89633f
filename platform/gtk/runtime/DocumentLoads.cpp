#include "platform/gtk/runtime/DocumentLoads.h"

#include <glib.h>

namespace platform::webkit {

std::string HttpOrigin(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "";
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool https = g_ascii_strcasecmp(scheme, "https") == 0;
  if ((https || g_ascii_strcasecmp(scheme, "http") == 0) && host && *host) {
    const int port = g_uri_get_port(parsed);
    gchar* lower = g_ascii_strdown(host, -1);
    origin = std::string(https ? "https" : "http") + "://" + lower + ":" +
             std::to_string(port > 0 ? port : (https ? 443 : 80));
    g_free(lower);
  }
  g_uri_unref(parsed);
  return origin;
}

bool LoadOfTheDocument(const std::string& origin, const std::string& uri,
                       const std::string& referer, const std::string& fetchSite) {
  const std::string scheme = uri.substr(0, uri.find(':'));
  if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0 &&
      g_ascii_strcasecmp(scheme.c_str(), "https") != 0) {
    // blob: carries the origin of the document that made it.
    if (g_ascii_strcasecmp(scheme.c_str(), "blob") == 0) {
      return !origin.empty() && HttpOrigin(uri.substr(5)) == origin;
    }
    return true;
  }
  if (origin.empty()) return false;
  if (fetchSite == "same-origin" && HttpOrigin(uri) == origin) return true;
  return !referer.empty() && HttpOrigin(referer) == origin;
}

}  // namespace platform::webkit
