// The protected server address: the decoder of the settings' bu text for any
// selector, the encoder's round trip, and the address check.
//
// Input: one byte choosing the selector (-13..13), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "protect/Encode.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"

namespace {

bool IsDecoderError(const Exception& error) {
  const std::string_view what = error.what();
  return what == kErrTextTooShort || what == kErrDataTooShort || what == kErrChecksum;
}

bool IsBelow33(char c) { return static_cast<unsigned char>(c) < 33; }

std::string Trimmed(std::string text) {
  while (!text.empty() && IsBelow33(text.back())) text.pop_back();
  std::size_t begin = 0;
  while (begin < text.size() && IsBelow33(text[begin])) ++begin;
  return text.substr(begin);
}

// The same protected text as a deployer may write it: lower case, groups of
// two digits apart, a line break at the end.
std::string Decorated(const std::string& protectedText) {
  std::string out;
  for (std::size_t i = 0; i < protectedText.size(); ++i) {
    if (i > 0 && i % 2 == 0) out += i % 4 == 0 ? " " : "-";
    const char c = protectedText[i];
    out += c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out + "\r\n";
}

void DecodeAnyText(std::string_view text, std::int32_t selector) {
  try {
    const Z4xY9 bytes = DecodeHexText(text);
    Check(bytes.size() <= kMaxProtectedBytes);
  } catch (const Exception& error) {
    Check(IsDecoderError(error));
  }
  const bool usesText = selector >= 1 && selector <= 9;
  try {
    const std::string address = DecodeAddress(text, selector);
    Check(address == Trimmed(address));
    // Outside 1..9 the text is never looked at.
    if (!usesText) Check(address == DecodeAddress("", selector));
  } catch (const Exception& error) {
    Check(usesText && IsDecoderError(error));
  }
}

void RoundTrip(std::string_view plain, std::int32_t selector) {
  const std::string encoded = EncodeProtectedText(plain);
  const std::string expected = Trimmed(std::string(plain) + SelectorEnding(selector));
  if (selector >= 1 && selector <= 9) {
    Check(DecodeAddress(encoded, selector) == expected);
    Check(DecodeAddress(Decorated(encoded), selector) == expected);
  }

  // The address check against the settings' bu: true exactly for the whole
  // address of selector 1 or 2, at its expected length.
  Settings().sys.bu = encoded;
  const std::string url = std::string(plain) + SelectorEnding(selector);
  const bool matches = AddressMatches(url, selector);
  const bool expectedMatch = (selector == 1 || selector == 2) &&
                             url.size() == static_cast<std::size_t>(AddressLength(selector)) &&
                             url == expected;
  Check(matches == expectedMatch);
  std::string seen;
  WithDecodedAddress([&seen](const std::string& address) { seen = address; }, selector, encoded);
  Check(seen == DecodeAddress(encoded, selector));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t selector = static_cast<std::int8_t>(data[0]) % 14;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  DecodeAnyText(text, selector);
  RoundTrip(text.substr(0, kMaxProtectedBytes), selector);

  // The raw text as the settings' bu: the check answers or passes a decoder error on.
  Settings().sys.bu = std::string(text);
  try {
    AddressMatches(std::string(text.substr(0, static_cast<std::size_t>(AddressLength(selector)))),
                   selector);
  } catch (const Exception& error) {
    Check(IsDecoderError(error));
  }
  return 0;
}
