#pragma once
// Protected server address: the settings hold the address only as a protected
// text (bu) plus a selector (bul). This unit turns them into the plain address for
// the duration of one callback and wipes it afterwards, and checks whether a URL
// is the server address without handing the address out.
//
// Protected text: only hexadecimal digits count (everything else is dropped, lower
// case counts as upper case). Digits 1-2 are N, the number of data bytes; digits
// 3-4 are C, the XOR of the data bytes; then N data bytes of two digits each;
// anything after them is ignored. Every address byte is stored XOR the key byte.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Byte sequences of the decoder.
using Z4xY9 = std::vector<std::uint8_t>;

// The general error class; decoding errors are raised as this with one of the
// texts below.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kErrTextTooShort[] = "字符串过短，无效格式";
inline constexpr char kErrDataTooShort[] = "数据长度不足，可能被篡改";
inline constexpr char kErrChecksum[] = "校验和不匹配，数据错误";

// Receives the plain address for the duration of the call; may be empty. A
// callback that needs the address afterwards takes its own copy.
using TAddressCallback = std::function<void(const std::string& address)>;

// True for 0-9, A-F and a-f.
bool IsHexDigit(std::uint8_t c);

// XOR of all bytes; 0 for an empty sequence.
std::uint8_t XorChecksum(const Z4xY9& bytes);

// The N data bytes of a protected text. Raises Exception with kErrTextTooShort
// (fewer than 4 digits), kErrDataTooShort (fewer than 2N data digits) or
// kErrChecksum (XOR of the data differs from C).
Z4xY9 DecodeHexText(std::string_view text);

// The plain address for a selector. Selectors 1..9 decode the text and append that
// selector's built-in ending; every other selector gives the built-in default
// address and does not look at the text. The result is trimmed of characters below
// 33 at both ends. Bytes that are not valid UTF-8 are kept unchanged, so an address
// compares byte for byte with what was protected. Raises what DecodeHexText raises.
std::string DecodeAddress(std::string_view text, std::int32_t selector);

// Overwrites the text's whole storage (three passes of random bytes, then zeros,
// by writes the compiler cannot drop), then empties it and releases its storage.
// Copies made earlier by others are not touched.
void WipeText(std::string& text);

// The overwrite of WipeText on raw memory: three random passes, then zeros.
void WipeMemory(char* data, std::size_t size);

// Wipes the text (WipeText) when the guard goes out of scope, also when an
// exception leaves it: what the text holds then, whatever was assigned to it
// meanwhile. Every holder of the plain address, or a piece of it, declares one
// right after the text, so that no way out of the scope keeps it.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  ~WipeOnExit() { WipeText(text_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& text_;
};

// Calls callback with text, then wipes text, also when the callback throws (the
// exception then continues).
void UseThenWipe(std::string& text, const TAddressCallback& callback);

// Decodes the address for selector and text, hands it to callback and wipes it.
// An empty callback returns at once: nothing is decoded and nothing can fail. A
// decoding error leaves before the callback is called.
void WithDecodedAddress(const TAddressCallback& callback, std::int32_t selector,
                        std::string_view text);

// One address check: holds its own copy of the URL under test.
class TCompareHelper {
 public:
  std::string URL;
  bool Matched = false;

  // Sets Matched to whether address equals URL byte for byte.
  void Compare(const std::string& address);
};

// The expected address length in bytes for a selector: 28 for 1, 30 for 2, 100 otherwise.
std::int32_t AddressLength(std::int32_t selector);

// Whether url is exactly the server address for selector (1 or 2 only; every other
// selector, and a url of another length than AddressLength, is false without
// decoding). Decodes Settings().sys.bu inside WithDecodedAddress; decoding errors
// pass through. The caller's url is never changed; the check's copy is wiped.
bool AddressMatches(const std::string& url, std::int32_t selector);
