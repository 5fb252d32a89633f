#include "platform/gtk/runtime/PrintSnapshotMessage.h"

#include <cstring>

namespace platform::webkit {

std::optional<PrintSnapshot> ReadPrintSnapshot(GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sasastt)"))) {
    return std::nullopt;
  }
  const char* html = nullptr;
  GVariantIter* families = nullptr;
  GVariantIter* resources = nullptr;
  guint64 oversized = 0;
  guint64 serial = 0;
  g_variant_get(parameters, "(&sasastt)", &html, &families, &resources, &oversized, &serial);
  PrintSnapshot snapshot;
  snapshot.pageHasWaiting = serial == 0;
  snapshot.serial = serial;
  const std::size_t bytes = std::strlen(html);
  if (oversized > 0 || bytes > kMaxPrintSnapshotBytes) {
    snapshot.oversizedBytes = oversized > bytes ? static_cast<std::size_t>(oversized) : bytes;
  } else {
    snapshot.html.assign(html, bytes);
    const char* family = nullptr;
    while (g_variant_iter_next(families, "&s", &family)) snapshot.families.emplace_back(family);
    const char* address = nullptr;
    while (g_variant_iter_next(resources, "&s", &address)) snapshot.resources.emplace_back(address);
  }
  g_variant_iter_free(families);
  g_variant_iter_free(resources);
  return snapshot;
}

}  // namespace platform::webkit
