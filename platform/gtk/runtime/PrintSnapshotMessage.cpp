#include "platform/gtk/runtime/PrintSnapshotMessage.h"

#include <cstring>

namespace platform::webkit {

std::optional<PrintSnapshot> ReadPrintSnapshot(GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sast)"))) {
    return std::nullopt;
  }
  const char* html = nullptr;
  GVariantIter* families = nullptr;
  guint64 oversized = 0;
  g_variant_get(parameters, "(&sast)", &html, &families, &oversized);
  PrintSnapshot snapshot;
  const std::size_t bytes = std::strlen(html);
  if (oversized > 0 || bytes > kMaxPrintSnapshotBytes) {
    snapshot.oversizedBytes = oversized > bytes ? static_cast<std::size_t>(oversized) : bytes;
  } else {
    snapshot.html.assign(html, bytes);
    const char* family = nullptr;
    while (g_variant_iter_next(families, "&s", &family)) snapshot.families.emplace_back(family);
  }
  g_variant_iter_free(families);
  return snapshot;
}

}  // namespace platform::webkit
