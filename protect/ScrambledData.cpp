#include "protect/ScrambledData.h"

#include <array>

namespace protect_data {
namespace {

struct Data {
#include "protect/ScrambledData.inc"
};

// Built on first use, so that no order of static initialisation can matter.
const Data& Get() {
  static const Data data;
  return data;
}

}  // namespace

std::uint8_t KeyByte() { return Data::kKeyByte; }
const Z4xY9& DefaultAddress() { return Get().kDefaultAddress; }
const Z4xY9& SuffixTable(std::size_t index) { return Get().kSuffixTable.at(index); }

}  // namespace protect_data
