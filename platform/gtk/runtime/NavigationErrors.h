#pragma once
// WebView2's WebErrorStatus of a failed WebKit load. Pure: the engine turns
// the GError's domain into an ErrorDomain and passes its code.
#include "platform/browser/WebView2Types.h"

namespace platform::webkit {

enum class ErrorDomain {
  WebKitNetwork,  // WEBKIT_NETWORK_ERROR
  WebKitPolicy,   // WEBKIT_POLICY_ERROR
  GioIo,          // G_IO_ERROR
  GioResolver,    // G_RESOLVER_ERROR
  GioTls,         // G_TLS_ERROR
  SoupSession,    // SOUP_SESSION_ERROR
  Other,
};

COREWEBVIEW2_WEB_ERROR_STATUS StatusOfLoadError(ErrorDomain domain, int code);

// The certificate status of a TLS failure, from its GTlsCertificateFlags.
COREWEBVIEW2_WEB_ERROR_STATUS StatusOfCertificateErrors(unsigned tlsFlags);

// Whether a main document answered with this HTTP status counts as a success
// (0: not an HTTP load, such as a local page).
inline bool HttpStatusIsSuccess(unsigned status) { return status < 400; }

}  // namespace platform::webkit
