// A print snapshot's markup (the page's to write, tokens and numbers in it
// included) filled with the resources it names: the document stays within its
// budget, and a markup without a token comes back as it was.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/gtk/runtime/PrintResources.h"
#include "platform/gtk/runtime/PrintSnapshot.h"

using namespace platform::webkit;

// Input: its first byte picks the budget; the rest is the markup.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t maxBytes = std::size_t{data[0]} * 64;
  const std::string html(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::optional<PrintResource>> held = {
      PrintResource{"image/png", std::string(40, 'p')}, std::nullopt,
      PrintResource{"font/ttf;<odd>", std::string(300, 'f')}};
  const std::string filled = FillPrintResources(html, held, maxBytes);
  if (html.find(kPrintResourceToken) == std::string::npos) Check(filled == html);
  if (html.size() <= maxBytes) Check(filled.size() <= maxBytes);
  Check(filled.find("<odd>") == std::string::npos || html.find("<odd>") != std::string::npos);
  return 0;
}
