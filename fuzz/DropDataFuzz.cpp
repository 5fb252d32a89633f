// What a drop onto a view offers (a text/uri-list, or a text), and whether a
// navigation is the load of that drop.
//
// Input: a byte whose low bit picks the kind (1: uri-list), the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/gtk/runtime/DroppedAddresses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool uriList = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto addresses = platform::webkit::AddressesOfDrop(text, uriList);
  for (const std::string& address : addresses) {
    Check(!address.empty());
    Check(address.find('\n') == std::string::npos);
    Check(address.front() != ' ' && address.back() != ' ');
    Check(!uriList || address.front() != '#');
  }
  // Each offered address is the drop's load once, and only soon after it.
  platform::webkit::DroppedAddresses drops;
  drops.Dropped(addresses, 100);
  if (!addresses.empty()) {
    Check(drops.IsLoadOfDrop(addresses.back(), 100));
    Check(!drops.IsLoadOfDrop(addresses.back(), 101));
  }
  drops.Dropped(addresses, 100);
  Check(addresses.empty() ||
        !drops.IsLoadOfDrop(addresses.front(),
                            100 + platform::webkit::DroppedAddresses::kLoadWithinMs + 1));
  return 0;
}
