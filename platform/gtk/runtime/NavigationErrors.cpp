/*
 * Translates the errors of a failed WebKit load into the single status WebView2 would report, in
 * two independent functions that keep no state. One takes an error domain with its code, the other
 * a set of TLS certificate flags. Both always return a status: what has no closer match becomes
 * UNKNOWN for a load error and CERTIFICATE_IS_INVALID for a certificate. NavigationTracker takes
 * such statuses in Failed and CertificateRejected, where one set by a certificate failure is not
 * overwritten by a later load error.
 */
#include "platform/gtk/runtime/NavigationErrors.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace platform::webkit {

// The domain is chosen first because codes are only unique within it: code 1 is a temporary lookup
// failure in GioResolver, giving HOST_NAME_NOT_RESOLVED, but "not found" in GioIo, which ends as
// UNKNOWN.
COREWEBVIEW2_WEB_ERROR_STATUS StatusOfLoadError(ErrorDomain domain, int code) {
  switch (domain) {
    case ErrorDomain::WebKitNetwork:
      switch (code) {
        // Another navigation replaced this one (or it was stopped): aborted,
        // never a reason for the offline page.
        case WEBKIT_NETWORK_ERROR_CANCELLED:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
          return COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
        default:
          return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
      }
    case ErrorDomain::WebKitPolicy:
      switch (code) {
        // The load turned into a download or was taken over by another policy.
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
        case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
          return COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR;
        default:
          return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
      }
    case ErrorDomain::GioIo:
      switch (code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
          return COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE;
        case G_IO_ERROR_TIMED_OUT:
          return COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
        case G_IO_ERROR_CANCELLED:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
        // GLib gives this the same value as G_IO_ERROR_BROKEN_PIPE, so a broken pipe lands here
        // too, and a separate case for it would not compile.
        case G_IO_ERROR_CONNECTION_CLOSED:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET;
        case G_IO_ERROR_NOT_CONNECTED:
          return COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NEED_AUTH:
          return COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED;
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
        default:
          return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
      }
    case ErrorDomain::GioResolver:
      switch (code) {
        case G_RESOLVER_ERROR_NOT_FOUND:
        case G_RESOLVER_ERROR_TEMPORARY_FAILURE:
          return COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
        default:
          return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
      }
    case ErrorDomain::GioTls:
      switch (code) {
        case G_TLS_ERROR_CERTIFICATE_REQUIRED:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS;
        case G_TLS_ERROR_BAD_CERTIFICATE:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
        // The peer closed the TLS connection unexpectedly, so it counts as a reset connection, not
        // as a certificate problem.
        case G_TLS_ERROR_EOF:
          return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET;
        default:
          return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
      }
    case ErrorDomain::SoupSession:
      switch (code) {
        case SOUP_SESSION_ERROR_PARSING:
        case SOUP_SESSION_ERROR_ENCODING:
          return COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
        case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
        case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
          return COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED;
        default:
          return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
      }
    // Listed instead of a default label, so that compilers can warn when a new ErrorDomain has no
    // case.
    case ErrorDomain::Other:
      break;
  }
  return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
}

// Several flags may be set at once, so the order of the tests decides: expired (8) with bad
// identity (2) gives 10, which fails the revoked test (16) and returns CERTIFICATE_EXPIRED.
COREWEBVIEW2_WEB_ERROR_STATUS StatusOfCertificateErrors(unsigned tlsFlags) {
  // The most telling flag first, as WebView2 reports one status per failure.
  if (tlsFlags & G_TLS_CERTIFICATE_REVOKED)
    return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED;
  if (tlsFlags & (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED)) {
    return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED;
  }
  if (tlsFlags & G_TLS_CERTIFICATE_BAD_IDENTITY) {
    return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT;
  }
  // Reached by an unknown issuer, an insecure algorithm or a generic error alone, and also by 0.
  return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
}

}  // namespace platform::webkit
