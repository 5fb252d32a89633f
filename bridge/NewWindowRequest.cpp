#include "bridge/NewWindowRequest.h"

#include <string>
#include <string_view>

#include "bridge/PageParams.h"
#include "platform/toolkit/StringList.h"
#include "protect/Origin.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"
#include "shellwindow/ShellWindow.h"
#include "shellwindow/WindowServices.h"
#include "shellwindow/WindowTable.h"

using namespace platform;

namespace {

// Whether address begins with the server address. The copy of the beginning
// is the server address in clear when it matches, so it is wiped.
bool BeginsWithServerAddress(const std::string& address, std::int32_t length) {
  if (length < 0 || address.size() < static_cast<std::size_t>(length)) return false;
  std::string head = address.substr(0, static_cast<std::size_t>(length));
  const WipeOnExit wipeHead(head);
  return AddressMatches(head, Settings().sys.bul);
}

bool HasControlCharacters(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

bool StaysOnServerOrigin(const std::string& path) {
  bool stays = false;
  WithDecodedAddress(
      [&](const std::string& address) {
        std::string target = address + path;
        const WipeOnExit wipeTarget(target);
        // Browsers drop tabs and line breaks inside an address, which can join
        // pieces into another host; no page path needs them.
        stays = !HasControlCharacters(target) && SameOrigin(target, address);
      },
      Settings().sys.bul, Settings().sys.bu);
  return stays;
}

std::optional<nlohmann::json> ResolveNewWindowAddress(const std::string& address) {
  const std::int32_t length = AddressLength(Settings().sys.bul);
  if (!BeginsWithServerAddress(address, length)) return std::nullopt;

  // No message box shows the address or its items: they hold the server address.
  const std::string_view rest = std::string_view(address).substr(static_cast<std::size_t>(length));
  const auto hash = rest.find('#');
  if (hash == std::string_view::npos || hash == 0) return std::nullopt;
  const std::string path(rest.substr(0, hash));
  const std::string_view itemText = rest.substr(hash + 1);
  if (!StaysOnServerOrigin(path)) return std::nullopt;

  nlohmann::json params = nlohmann::json::object();
  params["u"] = path;
  // Items as they stand in the address (no percent-decoding): m, w, h, bt, t.
  const auto items = SplitDelimited(itemText, ',', TDelimiterMode::Default);
  constexpr const char* kWholeNumberItems[] = {"m", "w", "h"};
  constexpr const char* kTextItems[] = {"bt", "t"};
  for (std::size_t i = 0; i < items.size() && i < 5; ++i) {
    if (i < 3) {
      params[kWholeNumberItems[i]] = ParseWholeNumber(items[i]).value_or(0);
    } else {
      params[kTextItems[i - 3]] = items[i];
    }
  }
  return params;
}

void HandleNewWindowRequest(TCoreWebView2NewWindowRequestedEventArgs& args,
                            ShellWindow& requester) {
  // First, so that the browser opens no window of its own, whatever follows.
  args.Handled = true;
  // A closing window's page opens nothing, as it sends nothing.
  if (requester.Closing()) return;
  if (auto params = ResolveNewWindowAddress(args.Uri)) {
    // The child's opener is the main window, whichever page asked.
    OpenChildWindowFor(*params, kMainWindowNumber, requester);
  } else {
    // Folded: a page opening windows in a loop gives one box per burst.
    DeskBoxes().Note(PageBoxes::Fold::kNewWindowRefused, requester.LogName(),
                     requester.Browser().DocumentSource(), requester.LogName(), "Wrong URL");
  }
}
