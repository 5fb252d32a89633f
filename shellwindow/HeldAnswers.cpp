/*
 * Limits what a browser holds for a page whose process ended, and lets it run only in a loaded
 * document of the same origin.
 */
#include "shellwindow/HeldAnswers.h"

bool HeldAnswerPolicy::MayRunIn(const std::string& ended, const std::string& loaded,
                                SameOriginRule sameOrigin) {
  // The offline page is the shell's own string document, whatever it shows.
  if (ended.empty() || loaded == platform::kStringDocumentSource) return false;
  return sameOrigin != nullptr && sameOrigin(ended, loaded);
}

void HeldAnswerPolicy::ApplyTo(platform::BrowserOptions& options, SameOriginRule sameOrigin) const {
  options.mostHeldScripts = mostScripts;
  options.mostHeldBytes = mostBytes;
  // Captures the function pointer and not this, so the policy may be a temporary.
  options.heldMayRunIn = [sameOrigin](const std::string& ended, const std::string& loaded) {
    return MayRunIn(ended, loaded, sameOrigin);
  };
}
