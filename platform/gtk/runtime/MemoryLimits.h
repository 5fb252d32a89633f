#pragma once
// How much memory the web processes may take before WebKit frees caches and,
// at the limit, ends the process (the shell then loads the page again). A
// page that leaks over a shift of many hours is reloaded long before the desk
// starts swapping; a page of the fee application never comes near it.
#include <cstdint>

namespace platform::webkit {

struct WebProcessMemoryLimit {
  unsigned limitMb;          // WebKit's memory limit of each web process
  double conservativeShare;  // of the limit: WebKit starts freeing caches
  double strictShare;        // of the limit: WebKit frees all it can
  double killShare;          // of the limit: the web process is ended
};

// The limit for a machine with physicalMb of memory (0: unknown): a quarter
// of it, at least kMinimumMb (a small desk still loads the application's
// biggest pages) and at most kMaximumMb (no page of the application needs
// more; a larger machine is no reason to let a leak grow further).
inline constexpr unsigned kMinimumWebProcessLimitMb = 512;
inline constexpr unsigned kMaximumWebProcessLimitMb = 1024;
WebProcessMemoryLimit WebProcessMemoryLimitFor(std::uint64_t physicalMb);

// This machine's memory in megabytes, 0 when unknown.
std::uint64_t PhysicalMemoryMb();

}  // namespace platform::webkit
