#include <gtest/gtest.h>

#include <string>

#include "ProtectTestSupport.h"
#include "protect/Encode.h"
#include "protect/Origin.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"

namespace {

TEST(SameOriginTest, ComparesSchemeHostAndPort) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:17841/tolls", "http://127.0.0.1:17841/charge/list.html?x=1", true},
      {"http://127.0.0.1:17841", "http://127.0.0.1:17841/", true},
      {"HTTP://Example.COM/a", "http://example.com/b", true},
      {"http://example.com/", "http://example.com:80/", true},
      {"https://example.com/", "https://example.com:443/x", true},
      {"http://example.com:/", "http://example.com/", true},  // empty port is the default
      {"ws://h/", "ws://h:80/", true},
      {"http://user:pw@h:81/", "http://h:81/", true},
      {"http://[::1]:17841/", "http://[::1]:17841/x", true},
      {"http://h#frag", "http://h?q", true},
      // Different origins.
      {"http://127.0.0.1:17841/", "http://127.0.0.1:17842/", false},
      {"http://127.0.0.1:17841/", "https://127.0.0.1:17841/", false},
      {"http://127.0.0.1:17841/", "http://localhost:17841/", false},
      {"http://example.com/", "http://example.com:443/", false},
      {"https://example.com/", "https://example.com:80/", false},
      {"http://example.com/", "http://example.com.evil.org/", false},
      {"http://[::1]:17841/", "http://[::2]:17841/", false},
      // Tricks with user info and separators.
      {"http://127.0.0.1:17841/", "http://127.0.0.1:17841@evil.org/", false},
      {"http://evil.org/", "http://evil.org\\@127.0.0.1:17841/", true},
      {"http://127.0.0.1:17841/", "http://evil.org\\@127.0.0.1:17841/", false},
      {"http://127.0.0.1/", "http://evil.org?@127.0.0.1/", false},
      // No host, or not a URL: never the same origin, not even with itself.
      {"about:blank", "about:blank", false},
      {"data:text/html,x", "data:text/html,x", false},
      {"file:///tmp/a", "file:///tmp/a", false},
      {"http:/h/", "http:/h/", false},
      {"", "", false},
      {"127.0.0.1:17841", "127.0.0.1:17841", false},
      {"http://h:port/", "http://h:port/", false},
      {"http://h:65536/", "http://h:65536/", false},
      {"http://[::1/", "http://[::1/", false},
      {"1http://h/", "1http://h/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameOrigin(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(SameOrigin(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

TEST(IsServerOriginTest, ComparesWithTheDecodedAddress) {
  const std::string bu = EncodeProtectedText("http://127.0.0.1");
  const std::string ending = SelectorEnding(1);
  if (!ending.starts_with(":17841")) GTEST_SKIP() << "built with endings of its own";
  EXPECT_TRUE(IsServerOrigin("http://127.0.0.1:17841/charge/list.html", 1, bu));
  EXPECT_TRUE(IsServerOrigin("HTTP://127.0.0.1:17841", 1, bu));
  EXPECT_FALSE(IsServerOrigin("http://127.0.0.1:17842/tolls", 1, bu));
  EXPECT_FALSE(IsServerOrigin("https://127.0.0.1:17841/tolls", 1, bu));
  EXPECT_FALSE(IsServerOrigin("about:blank", 1, bu));
}

TEST(IsServerOriginTest, DefaultAddressForOtherSelectors) {
  const std::string address = DecodeAddress("", 0);
  EXPECT_TRUE(IsServerOrigin(address, 0, ""));
  EXPECT_TRUE(IsServerOrigin(address, -7, "malformed"));
  EXPECT_FALSE(IsServerOrigin("http://other.example/", 0, ""));
}

TEST(IsServerOriginTest, DecodingErrorsPassThrough) {
  try {
    IsServerOrigin("http://127.0.0.1:17841/", 1, "");
    FAIL() << "no error raised";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kErrTextTooShort);
  }
  EXPECT_THROW(IsServerOrigin("http://127.0.0.1:17841/", 2, "0204 0102"), Exception);
}

TEST(IsServerOriginTest, ReadsTheSettingsWhenNoTextIsGiven) {
  const std::string saved = Settings().sys.bu;
  Settings().sys.bu = EncodeProtectedText("http://127.0.0.1");
  const std::string address = DecodeAddress(Settings().sys.bu, 2);
  EXPECT_TRUE(IsServerOrigin(address + "/more", 2));
  Settings().sys.bu = "";
  EXPECT_THROW(IsServerOrigin(address, 2), Exception);
  Settings().sys.bu = saved;
}

}  // namespace
