#pragma once
// A limit that the end-to-end tests and the benchmarks may shorten, never
// lengthen: the milliseconds in the environment variable when they are a
// whole number from 1 to limitMs, else limitMs. A desk never sets them.
#include <cstdint>
#include <cstdlib>

namespace platform {

inline std::int64_t ShortenedForTests(const char* variable, std::int64_t limitMs) {
  const char* text = std::getenv(variable);
  if (!text) return limitMs;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= limitMs ? value : limitMs;
}

}  // namespace platform
