// WebErrorStatus of failed WebKit loads: a replaced navigation is "aborted"
// (never the offline page); network failures get WebView2's statuses.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/runtime/NavigationErrors.h"

using namespace platform;
using namespace platform::webkit;

namespace {

// Checks three independent translations into what WebView2 reports: an error domain and code into
// a status, a set of certificate flags into one status, and an HTTP status into success or
// failure. The first is driven by a table of named library errors, the others by single checks.
// Several errors may share a status, and what has no counterpart becomes UNKNOWN.
struct ErrorCase {
  std::string what;
  // GLib error codes are unique just within their domain: G_IO_ERROR_FAILED and
  // G_RESOLVER_ERROR_NOT_FOUND are both 0. The code therefore means nothing without this field.
  ErrorDomain domain;
  int code;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
};

TEST(NavigationErrors, LoadErrorsMapToWebView2Statuses) {
  // A load that was given up on purpose can arrive from three places, as a WebKit cancellation, a
  // policy change or a GIO cancellation, and all three have to end as aborted. A name server that
  // fails for the moment is reported like a name that does not exist. A certificate error from the
  // load itself gives just the general invalid status, while the flags tested below can tell more.
  const ErrorCase cases[] = {
      {"replaced by another navigation", ErrorDomain::WebKitNetwork, WEBKIT_NETWORK_ERROR_CANCELLED,
       COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
      {"turned into a download", ErrorDomain::WebKitPolicy,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
      {"GIO cancellation", ErrorDomain::GioIo, G_IO_ERROR_CANCELLED,
       COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
      {"connection refused", ErrorDomain::GioIo, G_IO_ERROR_CONNECTION_REFUSED,
       COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
      {"host unreachable", ErrorDomain::GioIo, G_IO_ERROR_HOST_UNREACHABLE,
       COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
      {"network unreachable", ErrorDomain::GioIo, G_IO_ERROR_NETWORK_UNREACHABLE,
       COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
      {"timed out", ErrorDomain::GioIo, G_IO_ERROR_TIMED_OUT,
       COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
      {"connection closed", ErrorDomain::GioIo, G_IO_ERROR_CONNECTION_CLOSED,
       COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
      {"proxy wants a password", ErrorDomain::GioIo, G_IO_ERROR_PROXY_NEED_AUTH,
       COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED},
      {"host name not found", ErrorDomain::GioResolver, G_RESOLVER_ERROR_NOT_FOUND,
       COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
      {"name server failing", ErrorDomain::GioResolver, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
       COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
      {"bad certificate", ErrorDomain::GioTls, G_TLS_ERROR_BAD_CERTIFICATE,
       COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
      {"garbled response", ErrorDomain::SoupSession, SOUP_SESSION_ERROR_PARSING,
       COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"redirect loop", ErrorDomain::SoupSession, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS,
       COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
      {"unknown protocol", ErrorDomain::WebKitNetwork, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL,
       COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
      {"an error of another library", ErrorDomain::Other, 1, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StatusOfLoadError(c.domain, c.code), c.status);
  }
}

TEST(NavigationErrors, CertificateFlagsGiveOneStatusMostSeriousFirst) {
  // The argument is a bit set, so several problems can be present at once, while WebView2 has room
  // for one status.
  EXPECT_EQ(StatusOfCertificateErrors(G_TLS_CERTIFICATE_UNKNOWN_CA),
            COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID);
  EXPECT_EQ(StatusOfCertificateErrors(G_TLS_CERTIFICATE_BAD_IDENTITY),
            COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT);
  // Both bits are set and the expiry wins over the unknown issuer, which alone would give the
  // general invalid status.
  EXPECT_EQ(StatusOfCertificateErrors(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_UNKNOWN_CA),
            COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED);
  // A certificate that is not valid yet shares the status of one that has run out, as both are
  // outside their dates.
  EXPECT_EQ(StatusOfCertificateErrors(G_TLS_CERTIFICATE_NOT_ACTIVATED),
            COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED);
  // Revocation outranks the wrong host name.
  EXPECT_EQ(StatusOfCertificateErrors(G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_BAD_IDENTITY),
            COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED);
  // A flag without a status of its own falls back to the general one.
  EXPECT_EQ(StatusOfCertificateErrors(G_TLS_CERTIFICATE_GENERIC_ERROR),
            COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID);
}

TEST(NavigationErrors, HttpErrorsOfTheMainDocumentAreNoSuccess) {
  EXPECT_TRUE(HttpStatusIsSuccess(0));  // a document of the shell or of local files
  EXPECT_TRUE(HttpStatusIsSuccess(200));
  // A redirection status such as 304 is no error, so success is not limited to the 200 range.
  EXPECT_TRUE(HttpStatusIsSuccess(304));
  // 400 itself already counts as a failure.
  EXPECT_FALSE(HttpStatusIsSuccess(400));
  EXPECT_FALSE(HttpStatusIsSuccess(404));
  EXPECT_FALSE(HttpStatusIsSuccess(503));
}

}  // namespace
