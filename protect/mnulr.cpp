#include "protect/mnulr.h"

#include <atomic>
#include <random>

#include "protect/ScrambledData.h"
#include "settings/Settings.h"

namespace {

std::uint8_t HexValue(char upperDigit) {
  return static_cast<std::uint8_t>(upperDigit <= '9' ? upperDigit - '0' : upperDigit - 'A' + 10);
}

std::uint8_t ByteAt(const std::string& digits, std::size_t pos) {
  return static_cast<std::uint8_t>(HexValue(digits[pos]) * 16 + HexValue(digits[pos + 1]));
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBelow33(char c) { return static_cast<unsigned char>(c) < 33; }

// The wipe needs no secrecy from its random bytes, only that they are not the
// content; a generator seeded once per thread from the system is plenty.
std::mt19937& WipeRandom() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

bool IsHexDigit(std::uint8_t c) {
  const char upper = UpperAscii(static_cast<char>(c));
  return (upper >= '0' && upper <= '9') || (upper >= 'A' && upper <= 'F');
}

std::uint8_t XorChecksum(const Z4xY9& bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum ^= b;
  return sum;
}

Z4xY9 DecodeHexText(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (IsHexDigit(static_cast<std::uint8_t>(c))) digits.push_back(UpperAscii(c));
  }
  if (digits.size() < 4) throw Exception(kErrTextTooShort);

  const std::size_t count = ByteAt(digits, 0);
  const std::uint8_t checksum = ByteAt(digits, 2);
  if (digits.size() - 4 < 2 * count) throw Exception(kErrDataTooShort);

  Z4xY9 bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = ByteAt(digits, 4 + 2 * i);
  if (XorChecksum(bytes) != checksum) throw Exception(kErrChecksum);
  return bytes;
}

std::string DecodeAddress(std::string_view text, std::int32_t selector) {
  Z4xY9 bytes;
  if (selector >= 1 && selector <= 9) {
    bytes = DecodeHexText(text);
    const Z4xY9& ending = protect_data::SuffixTable(static_cast<std::size_t>(selector));
    bytes.insert(bytes.end(), ending.begin(), ending.end());
  } else {
    bytes = protect_data::DefaultAddress();  // a fresh copy
  }

  // Unscramble straight into the result, so no second plain copy exists.
  std::string address(bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    address[i] = static_cast<char>(bytes[i] ^ protect_data::KeyByte());
  }
  std::size_t begin = 0;
  while (begin < address.size() && IsBelow33(address[begin])) ++begin;
  std::size_t end = address.size();
  while (end > begin && IsBelow33(address[end - 1])) --end;
  address.erase(end);
  address.erase(0, begin);
  return address;
}

void WipeMemory(char* data, std::size_t size) {
  // Volatile writes are never dropped, even though the memory is freed right after.
  volatile char* target = data;
  // Each 32-bit draw gives four uniform bytes: the sender check wipes on every
  // page message, so a draw per byte would be most of its cost.
  std::mt19937& random = WipeRandom();
  for (int pass = 0; pass < 3; ++pass) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (i % 4 == 0) bits = static_cast<std::uint32_t>(random());
      target[i] = static_cast<char>(bits & 0xFF);
      bits >>= 8;
    }
  }
  for (std::size_t i = 0; i < size; ++i) target[i] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void WipeText(std::string& text) {
  if (text.empty()) return;
  // Take in the spare capacity too: it may still hold an earlier, longer content.
  text.resize(text.capacity());
  WipeMemory(text.data(), text.size());
  text.clear();
  text.shrink_to_fit();
}

void UseThenWipe(std::string& text, const TAddressCallback& callback) {
  WipeOnExit wipe(text);
  callback(text);
}

void WithDecodedAddress(const TAddressCallback& callback, std::int32_t selector,
                        std::string_view text) {
  if (!callback) return;
  std::string address = DecodeAddress(text, selector);
  UseThenWipe(address, callback);
}

void TCompareHelper::Compare(const std::string& address) { Matched = address == URL; }

std::int32_t AddressLength(std::int32_t selector) {
  switch (selector) {
    case 1:
      return 28;
    case 2:
      return 30;
    default:
      return 100;
  }
}

bool AddressMatches(const std::string& url, std::int32_t selector) {
  TCompareHelper helper;
  helper.URL = url;
  helper.Matched = false;
  WipeOnExit wipe(helper.URL);

  if (selector != 1 && selector != 2) return false;
  if (helper.URL.size() != static_cast<std::size_t>(AddressLength(selector))) return false;
  WithDecodedAddress([&helper](const std::string& address) { helper.Compare(address); }, selector,
                     Settings().sys.bu);
  return helper.Matched;
}
