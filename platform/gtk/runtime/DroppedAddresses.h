#pragma once
// What was just dropped onto a view, to tell WebKit's own load of a dropped
// file or link (it loads one the page did not take into the top document: a
// navigation of no user gesture, of type "other") from the page's own
// navigations, which look the same. Pure: the engine hands in the drop's data
// and the time; see DropWatch.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::webkit {

// The addresses a drop offers: the entries of a text/uri-list (one per line,
// "#" lines and blanks skipped), or a dropped text that is one address.
std::vector<std::string> AddressesOfDrop(std::string_view data, bool uriList);

class DroppedAddresses {
 public:
  // How long after a drop its load may come: WebKit starts it at once, but
  // a loaded desk may take a moment.
  static constexpr std::int64_t kLoadWithinMs = 5000;

  // A drop onto the view at nowMs offered these addresses (replacing an
  // earlier drop's).
  void Dropped(std::vector<std::string> addresses, std::int64_t nowMs);
  // Whether a navigation to uri that the page did not start by a gesture,
  // at nowMs, is the load of the last drop: one of its addresses (as WebKit
  // writes it: a host alone gets its "/"), within kLoadWithinMs. Answers
  // true once per drop.
  bool IsLoadOfDrop(const std::string& uri, std::int64_t nowMs);

 private:
  std::vector<std::string> addresses_;
  std::int64_t droppedMs_ = 0;
};

}  // namespace platform::webkit
