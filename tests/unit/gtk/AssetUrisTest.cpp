// Virtual hosts served from a folder: which requests go to the folder, how
// their documents are reported, and that no request reaches outside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gtk/runtime/AssetUris.h"
#include "tests/unit/support/TempFolder.h"

using namespace platform::webkit;

namespace {

// Checks the conversions behind a virtual host: an http or https address becomes a station-assets
// address, the path of a request becomes a relative name, and that name becomes a real file below
// a folder. The way back, from station-assets to https, is checked as well. Except on the way
// back, which returns other addresses unchanged, a refusal is an empty optional. The string
// conversions are driven by tables, while the file lookup runs against a temporary folder with
// links in it.
const std::vector<std::string> kHosts = {"local.assets"};

TEST(AssetUris, RequestsOfAMappedHostGoToTheAssetScheme) {
  struct Case {
    const char* uri;
    const char* served;  // null: left to the network
  };
  const Case cases[] = {
      {"https://local.assets/logo.png", "station-assets://local.assets/logo.png"},
      {"http://local.assets/a/b.html?x=1#top", "station-assets://local.assets/a/b.html?x=1#top"},
      {"HTTPS://Local.Assets/x", "station-assets://local.assets/x"},
      {"https://local.assets", "station-assets://local.assets/"},
      {"https://local.assets?q", "station-assets://local.assets/?q"},
      {"https://local.assets.example.com/x", nullptr},
      {"https://other.host/local.assets/x", nullptr},
      {"https://local.assets:8443/x", nullptr},
      {"ftp://local.assets/x", nullptr},
      {"station-assets://local.assets/x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    std::optional<std::string> served = AssetSchemeUriFor(c.uri, kHosts);
    // The ASSERT keeps an empty optional from being dereferenced on the next line. It also ends
    // the test, so later rows are not run after it fails.
    if (c.served) {
      ASSERT_TRUE(served.has_value());
      EXPECT_EQ(*served, c.served);
    } else {
      EXPECT_FALSE(served.has_value());
    }
  }
  EXPECT_FALSE(AssetSchemeUriFor("https://local.assets/x", {}).has_value());
}

TEST(AssetUris, DocumentsOfTheAssetSchemeAreReportedUnderHttps) {
  // Both http and https addresses map to the asset scheme, so the original scheme is lost and an
  // http request is reported as https too.
  EXPECT_EQ(ModelUriOf("station-assets://local.assets/p/index.html?a#b"),
            "https://local.assets/p/index.html?a#b");
  EXPECT_EQ(ModelUriOf("http://127.0.0.1:8080/tolls"), "http://127.0.0.1:8080/tolls");
  EXPECT_EQ(ModelUriOf("station-shell:offline"), "station-shell:offline");
  EXPECT_EQ(ModelUriOf(""), "");
}

TEST(AssetUris, PathsNeverClimbOutOfTheFolder) {
  struct Case {
    const char* path;
    const char* relative;  // null: refused
  };
  // Empty and "." segments are dropped and the query is cut off. Percent codes are decoded before
  // the check for "..", so "%2e%2e" is refused like "..". Even "/a/..", which would end at the
  // folder itself, is refused, as are a backslash, a zero byte and a path that names nothing.
  const Case cases[] = {
      {"/logo.png", "logo.png"},
      {"/css/app.css", "css/app.css"},
      {"//css///app.css", "css/app.css"},
      {"/./a/./b.txt", "a/b.txt"},
      {"/%E4%B8%AD.png", "\xE4\xB8\xAD.png"},
      {"/a%20b.png", "a b.png"},
      {"/a.png?v=2", "a.png"},
      {"/../secret", nullptr},
      {"/a/../../secret", nullptr},
      {"/a/..", nullptr},
      {"/%2e%2e/secret", nullptr},
      {"/a%2F..%2F..%2Fsecret", nullptr},
      {"/a%5C..%5Csecret", nullptr},
      {"/a%00.png", nullptr},
      {"/", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<std::string> relative = AssetRelativePath(c.path);
    if (c.relative) {
      ASSERT_TRUE(relative.has_value());
      EXPECT_EQ(*relative, c.relative);
    } else {
      EXPECT_FALSE(relative.has_value());
    }
  }
}

TEST(AssetUris, OnlyRegularFilesInsideTheFolderAreServed) {
  TempFolder root;
  std::filesystem::create_directories(root.Path("assets/sub"));
  root.Write("assets/logo.png", "png");
  root.Write("assets/sub/page.html", "<p>");
  root.Write("secret.txt", "do not serve");
  std::string folder = root.Path("assets");
  ASSERT_EQ(symlink(root.Path("secret.txt").c_str(), root.Path("assets/leak.txt").c_str()), 0);
  // A relative link target is resolved from the link's own folder, here to assets/sub/page.html.
  ASSERT_EQ(symlink("sub/page.html", root.Path("assets/alias.html").c_str()), 0);
  // The expected paths start from the canonical folder because the temporary folder may itself be
  // reached through a link.
  std::string realFolder = std::filesystem::canonical(folder).string();

  EXPECT_EQ(ResolveAssetFile(folder, "/logo.png"), realFolder + "/logo.png");
  EXPECT_EQ(ResolveAssetFile(folder, "/sub/page.html"), realFolder + "/sub/page.html");
  // The result names the file the link points to, not the link.
  EXPECT_EQ(ResolveAssetFile(folder, "/alias.html"), realFolder + "/sub/page.html");
  EXPECT_FALSE(ResolveAssetFile(folder, "/leak.txt").has_value());  // a link out of the folder
  EXPECT_FALSE(ResolveAssetFile(folder, "/../secret.txt").has_value());
  EXPECT_FALSE(ResolveAssetFile(folder, "/sub").has_value());  // a folder is no file
  EXPECT_FALSE(ResolveAssetFile(folder, "/missing.png").has_value());
  EXPECT_FALSE(ResolveAssetFile(root.Path("no-such-folder"), "/logo.png").has_value());
}

}  // namespace
