#include "bridge/SenderCheck.h"

#include "platform/browser/BrowserRuntime.h"
#include "protect/Origin.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"

bool IsTrustedSender(const std::string& sourceUri) {
  // The offline page is loaded from a string; engines report this source for it.
  if (sourceUri == platform::kStringDocumentSource) return true;
  if (SameOrigin(sourceUri, "http://local.assets/") ||
      SameOrigin(sourceUri, "https://local.assets/")) {
    return true;
  }
  try {
    return IsServerOrigin(sourceUri, Settings().sys.bul, Settings().sys.bu);
  } catch (const Exception&) {
    // An address that cannot be decoded trusts nobody.
    return false;
  }
}

bool IsServerDocument(std::string_view uri) {
  try {
    return IsServerOrigin(std::string(uri), Settings().sys.bul, Settings().sys.bu);
  } catch (const Exception&) {
    return false;
  }
}
