// New-window addresses a page asks for (window.open, links into a new
// window): ResolveNewWindowAddress against the server address
// "http://127.0.0.1:17841/tolls" (selector 1). Each input is tried as it is
// and behind the server address, so that every input reaches the path and
// item rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "bridge/NewWindowRequest.h"
#include "fuzz/FuzzCheck.h"
#include "platform/toolkit/StringList.h"
#include "protect/Encode.h"
#include "protect/Origin.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace {

constexpr std::string_view kServer = "http://127.0.0.1:17841/tolls";

void Resolve(const std::string& address) {
  const auto params = ResolveNewWindowAddress(address);
  if (!params) return;

  // Only the server address with a path and "#" resolves, and the path stays
  // on the server's origin.
  Check(address.starts_with(kServer));
  Check(params->is_object() && params->contains("u") && (*params)["u"].is_string());
  const std::string path = (*params)["u"].get<std::string>();
  Check(!path.empty() && path.find('#') == std::string::npos);
  Check(address.compare(kServer.size(), path.size() + 1, path + "#") == 0);
  Check(SameOrigin(std::string(kServer) + path, kServer));

  // Up to five items after the hash: m, w, h as numbers, bt and t as texts.
  const std::string_view itemText =
      std::string_view(address).substr(kServer.size() + path.size() + 1);
  const std::size_t items =
      platform::SplitDelimited(itemText, ',', platform::TDelimiterMode::Default).size();
  Check(params->size() == 1 + std::min<std::size_t>(items, 5));
  const std::set<std::string> numbers = {"m", "w", "h"};
  const std::set<std::string> texts = {"bt", "t"};
  for (const auto& [key, value] : params->items()) {
    if (key == "u") continue;
    if (numbers.contains(key)) {
      Check(value.is_number_integer());
    } else {
      Check(texts.contains(key) && value.is_string());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool configured = [] {
    const std::string ini = "[sys]\nbul=1\nbu=" + EncodeProtectedText("http://127.0.0.1");
    ReadSettingsFrom(IniFile::Parse(ini), Settings());
    return true;
  }();
  Check(configured);

  const std::string input(reinterpret_cast<const char*>(data), size);
  Resolve(input);
  Resolve(std::string(kServer) + input);
  return 0;
}
