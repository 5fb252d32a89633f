// Requests for "local.assets": which addresses go to the folder, the request
// path's mapping to a file, and that a mapped path never leaves the folder,
// whatever the encoding, dot segments or links on the way.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/gtk/runtime/AssetUris.h"
#include "tests/unit/support/TempFolder.h"

namespace {

using namespace platform::webkit;

// A folder of assets beside files that must never be served: a secret next
// to it, a folder whose name begins with the folder's, and links from inside
// to all of them. Made once per process and removed at its exit.
struct AssetTree {
  TempFolder folder;
  std::string root = folder.Root();
  std::string assets;  // as the runtime is given it
  std::string realAssets;

  AssetTree() {
    assets = root + "/assets";
    std::filesystem::create_directories(assets + "/sub/deeper");
    std::filesystem::create_directories(root + "/assets-other");
    Write(assets + "/index.html");
    Write(assets + "/sub/page.html");
    Write(assets + "/sub/deeper/a b.png");
    Write(root + "/secret.txt");
    Write(root + "/assets-other/secret.txt");
    Link(root + "/secret.txt", assets + "/leak.txt");
    Link("../assets-other", assets + "/other");
    Link("..", assets + "/up");
    Link("/", assets + "/sub/top");
    Link("page.html", assets + "/sub/alias.html");
    realAssets = std::filesystem::canonical(assets).string();
  }
  static void Write(const std::string& path) { std::ofstream(path) << "asset"; }
  static void Link(const std::string& target, const std::string& path) {
    if (symlink(target.c_str(), path.c_str()) != 0) std::abort();
  }
};

void CheckRelativePath(const std::string& relative) {
  Check(!relative.empty() && relative.front() != '/' && relative.back() != '/');
  Check(relative.find('\0') == std::string::npos && relative.find('\\') == std::string::npos);
  std::string_view rest = relative;
  while (true) {
    const auto end = rest.find('/');
    const std::string_view segment = rest.substr(0, end);
    Check(!segment.empty() && segment != "." && segment != "..");
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

void CheckServedFile(const AssetTree& tree, std::string_view uriPath) {
  const auto file = ResolveAssetFile(tree.assets, uriPath);
  if (!file) return;
  Check(file->starts_with(tree.realAssets + "/"));
  Check(std::filesystem::is_regular_file(*file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const AssetTree tree;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as a request path.
  if (const auto relative = AssetRelativePath(input)) CheckRelativePath(*relative);
  CheckServedFile(tree, input);

  // The input as a whole address: what goes to the folder, and the path the
  // folder then serves.
  static const std::vector<std::string> kHosts = {"local.assets"};
  if (const auto served = AssetSchemeUriFor(input, kHosts)) {
    constexpr std::string_view kPrefix = "station-assets://local.assets/";
    Check(served->starts_with(kPrefix));
    Check(ModelUriOf(*served).starts_with("https://local.assets/"));
    CheckServedFile(tree, std::string_view(*served).substr(kPrefix.size() - 1));
  }
  return 0;
}
