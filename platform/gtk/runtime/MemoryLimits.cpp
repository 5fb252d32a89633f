#include "platform/gtk/runtime/MemoryLimits.h"

#include <unistd.h>

#include <algorithm>

namespace platform::webkit {

WebProcessMemoryLimit WebProcessMemoryLimitFor(std::uint64_t physicalMb) {
  std::uint64_t limit = physicalMb == 0 ? kMaximumWebProcessLimitMb : physicalMb / 4;
  limit = std::clamp<std::uint64_t>(limit, kMinimumWebProcessLimitMb, kMaximumWebProcessLimitMb);
  // WebKit's own shares (a third and a half) would have it purge caches every
  // half minute on a small desk while a long list is shown (the demo's list of
  // 3000 fee records takes its web process to about 300 MB); from half of the
  // limit on, freeing memory is worth the page's speed. WebKit checks every 30 s.
  return {static_cast<unsigned>(limit), 0.5, 0.75, 1.0};
}

std::uint64_t PhysicalMemoryMb() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / (1024 * 1024);
}

}  // namespace platform::webkit
