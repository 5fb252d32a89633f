#include "platform/gtk/runtime/DroppedAddresses.h"

#include <utility>

namespace platform::webkit {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameAddress(std::string_view dropped, std::string_view uri) {
  if (dropped == uri) return true;
  // "http://host" loads as "http://host/".
  return uri.size() == dropped.size() + 1 && uri.back() == '/' &&
         uri.substr(0, dropped.size()) == dropped;
}

}  // namespace

std::vector<std::string> AddressesOfDrop(std::string_view data, bool uriList) {
  std::vector<std::string> addresses;
  if (!uriList) {
    const std::string_view text = Trimmed(data);
    if (!text.empty() && text.find_first_of("\r\n") == std::string_view::npos) {
      addresses.emplace_back(text);
    }
    return addresses;
  }
  while (!data.empty()) {
    const std::size_t end = data.find('\n');
    const std::string_view line = Trimmed(data.substr(0, end));
    data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
    if (!line.empty() && line.front() != '#') addresses.emplace_back(line);
  }
  return addresses;
}

void DroppedAddresses::Dropped(std::vector<std::string> addresses, std::int64_t nowMs) {
  addresses_ = std::move(addresses);
  droppedMs_ = nowMs;
}

bool DroppedAddresses::IsLoadOfDrop(const std::string& uri, std::int64_t nowMs) {
  if (addresses_.empty()) return false;
  if (nowMs < droppedMs_ || nowMs - droppedMs_ > kLoadWithinMs) {
    addresses_.clear();
    return false;
  }
  for (const std::string& address : addresses_) {
    if (SameAddress(address, uri)) {
      addresses_.clear();
      return true;
    }
  }
  return false;
}

}  // namespace platform::webkit
