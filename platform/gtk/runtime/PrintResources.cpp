/*
 * Turns a snapshot's markup into one that carries its resources inline, in two passes: the first
 * finds the tokens and counts how often each resource is used, the second builds the output from
 * left to right. Between them a byte budget decides which resources are encoded, so one that does
 * not fit is never turned into base64.
 */
#include "platform/gtk/runtime/PrintResources.h"

#include <glib.h>

#include "platform/gtk/runtime/PrintSnapshot.h"

namespace platform::webkit {

namespace {

constexpr char kEmptyAddress[] = "data:,";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DataAddressBytes(const PrintResource& resource) {
  // 13 is "data:" plus ";base64,"; base64 gives 4 characters per started 3 bytes. Four bytes of
  // image/png make 9 + 13 + 8 = 30. Keep in step with DataAddress, or the budget is wrong.
  return DataAddressType(resource.mimeType).size() + 13 + (resource.data.size() + 2) / 3 * 4;
}

std::string DataAddress(const PrintResource& resource) {
  gchar* encoded =
      g_base64_encode(reinterpret_cast<const guchar*>(resource.data.data()), resource.data.size());
  std::string address = "data:" + DataAddressType(resource.mimeType) + ";base64," + encoded;
  g_free(encoded);
  return address;
}

}  // namespace

std::string DataAddressType(const std::string& mimeType) {
  // A type with parameters, such as "text/css; charset=utf-8", falls back too: the type enters the
  // markup unescaped.
  const bool plain = !mimeType.empty() && mimeType.size() <= 100 &&
                     mimeType.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-./") ==
                         std::string::npos;
  return plain ? mimeType : "application/octet-stream";
}

std::string FillPrintResources(const std::string& html,
                               const std::vector<std::optional<PrintResource>>& resources,
                               std::size_t maxBytes) {
  const std::string token = kPrintResourceToken;
  // Where each token stands and which resource it names, in order.
  struct Use {
    std::size_t at, length, number;
  };
  std::vector<Use> uses;
  for (std::size_t at = html.find(token); at != std::string::npos; at = html.find(token, at + 1)) {
    std::size_t end = at + token.size();
    std::size_t number = 0;
    bool fits = true;
    while (end < html.size() && IsDigit(html[end])) {
      // Checked before multiplying, so a long run of digits cannot overflow; the digits are still
      // consumed as part of the token.
      if (number > resources.size()) fits = false;  // no resource: the number stops growing
      if (fits) number = number * 10 + static_cast<std::size_t>(html[end] - '0');
      ++end;
    }
    if (end == at + token.size()) continue;  // not a token: no number
    uses.push_back({at, end - at, fits ? number : resources.size()});
  }
  // Resources go in by number while they fit: every use of one costs its size.
  std::vector<std::string> addresses(resources.size(), kEmptyAddress);
  std::vector<std::size_t> count(resources.size(), 0);
  for (const Use& use : uses) {
    if (use.number < resources.size()) ++count[use.number];
  }
  std::size_t bytes = html.size();
  for (std::size_t n = 0; n < resources.size(); ++n) {
    if (!resources[n] || count[n] == 0) continue;
    const std::size_t each = DataAddressBytes(*resources[n]);
    // The first test keeps the subtraction from wrapping, and dividing avoids an overflowing
    // product. With 100 bytes left, two uses of 60 fail (2 > 1), yet a later, smaller resource may
    // still go in.
    if (bytes > maxBytes || count[n] > (maxBytes - bytes) / each) continue;  // beyond the budget
    bytes += count[n] * each;
    addresses[n] = DataAddress(*resources[n]);
  }
  std::string filled;
  filled.reserve(bytes);
  std::size_t from = 0;
  for (const Use& use : uses) {
    filled.append(html, from, use.at - from);
    filled += use.number < resources.size() ? addresses[use.number] : kEmptyAddress;
    from = use.at + use.length;
  }
  filled.append(html, from, std::string::npos);
  return filled;
}

}  // namespace platform::webkit
