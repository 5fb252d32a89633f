/*
 * Builds the text that DecodeHexText reads back, XORing each byte with the key and writing it in
 * hex, and turns a built-in ending into plain text by the same XOR.
 */
#include "protect/Encode.h"

#include <stdexcept>

#include "protect/ScrambledData.h"
#include "protect/mnulr.h"

namespace {

void AppendHexByte(std::string& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

}  // namespace

std::string EncodeProtectedText(std::string_view plainPart) {
  if (plainPart.size() > kMaxProtectedBytes) {
    throw std::length_error("a protected text holds at most 255 bytes");
  }
  Z4xY9 scrambled;
  for (char c : plainPart)
    scrambled.push_back(static_cast<std::uint8_t>(c) ^ protect_data::KeyByte());

  std::string text;
  AppendHexByte(text, static_cast<std::uint8_t>(scrambled.size()));
  // Taken over the scrambled bytes, because DecodeHexText checks it before anything is
  // unscrambled.
  AppendHexByte(text, XorChecksum(scrambled));
  for (std::uint8_t b : scrambled) AppendHexByte(text, b);
  return text;
}

std::string SelectorEnding(std::int32_t selector) {
  // Also keeps a negative selector from becoming a huge index in the cast below.
  if (selector < 1 || selector > 9) return {};
  std::string ending;
  for (std::uint8_t b : protect_data::SuffixTable(static_cast<std::size_t>(selector))) {
    ending.push_back(static_cast<char>(b ^ protect_data::KeyByte()));
  }
  return ending;
}
