#pragma once
// The deployer's side of the protected address: making the protected text that the
// settings key bu holds. The shell itself never encodes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The most data bytes a protected text can hold (N is two hex digits).
inline constexpr std::size_t kMaxProtectedBytes = 255;

// The protected text for plainPart with this build's key byte: N, the checksum and
// the scrambled bytes, each as two upper-case hex digits. Raises std::length_error
// when plainPart is longer than kMaxProtectedBytes.
std::string EncodeProtectedText(std::string_view plainPart);

// The plain address ending that this build appends for selector 1..9 (possibly
// empty); empty for every other selector.
std::string SelectorEnding(std::int32_t selector);
