#pragma once
// Answers for a page (ref(...), printed(...)) asked for while its web process
// is gone are held by the window's browser and run in the next document that
// loads, so that a crash loses no answer; but only in a document of the
// origin whose process ended: never in the shell's own offline or error page,
// nor after a redirect to another site, as an answer carries what another
// page sent. A page that keeps its process dying cannot make them grow
// without end, in number or in size.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/browser/BrowserRuntime.h"

struct HeldAnswerPolicy {
  std::size_t mostScripts = 256;
  std::size_t mostBytes = 1024 * 1024;

  // sameOrigin: the shell's origin rule (scheme, host and port).
  using SameOriginRule = bool (*)(std::string_view a, std::string_view b);
  // Whether answers held for the document at `ended` may run in `loaded`.
  static bool MayRunIn(const std::string& ended, const std::string& loaded,
                       SameOriginRule sameOrigin);
  // This policy as the browser carries it out.
  void ApplyTo(platform::BrowserOptions& options, SameOriginRule sameOrigin) const;
};
