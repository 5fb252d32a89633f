// What a print view may load, and the snapshot it is given: the filter's
// rules read as WebKit reads them (the last matching rule decides), and the
// snapshot message as the user-interface process takes it.
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/gtk/runtime/AssetUris.h"
#include "platform/gtk/runtime/PrintResources.h"
#include "platform/gtk/runtime/PrintSnapshotMessage.h"
#include "platform/gtk/runtime/PrintViewFilter.h"

using namespace platform::webkit;

namespace {

// Whether WebKit's content blocker, given rules, blocks a load of url:
// url-filter is a regular expression, case-insensitive unless said otherwise;
// "ignore-previous-rules" undoes the blocks of the rules before it.
bool Blocked(const std::string& rules, const std::string& url) {
  // An address that no rule matches loads, so the rules under test must themselves block
  // everything first. For a block followed by a matching ignore-previous-rules this goes true,
  // then false; a later matching block would make it true again.
  bool blocked = false;
  for (const nlohmann::json& rule : nlohmann::json::parse(rules)) {
    auto flags = std::regex::ECMAScript;
    // A rule that leaves the key out counts as case-insensitive, which is what lets DATA: and
    // LOCAL.ASSETS match filters written in lower case.
    if (!rule["trigger"].value("url-filter-is-case-sensitive", false)) flags |= std::regex::icase;
    // The search may match anywhere in the address, so a filter is held to the start only by its
    // own anchor.
    if (!std::regex_search(url,
                           std::regex(rule["trigger"]["url-filter"].get<std::string>(), flags)))
      continue;
    const std::string action = rule["action"]["type"];
    if (action == "block") blocked = true;
    if (action == "ignore-previous-rules") blocked = false;
  }
  return blocked;
}

// Feeds each address through the generated rules and checks the outcome. The blocked rows are near
// misses of the allowed ones: another port, a longer host name, or an allowed address placed in
// the path or query of a foreign one.
TEST(PrintViewRules, NothingButTheMachinesOwnAddressesLoads) {
  // The dot is special in a regular expression and must be matched literally, which the
  // localXassets row checks.
  const std::vector<std::string> hosts = {"local.assets", "seal.example-1"};
  struct Case {
    const char* url;
    bool loads;
  };
  const Case cases[] = {
      {"data:image/png;base64,iVBORw0KGgo=", true},
      {"DATA:text/css,a{}", true},
      {"blob:http://127.0.0.1:8080/6c3f", true},
      {"about:srcdoc", true},
      {"about:blank", true},
      {"station-assets://local.assets/logo.png", true},
      {"https://local.assets/logo.png", true},
      {"http://local.assets/a/b.css?x=1", true},
      {"https://LOCAL.ASSETS/fonts/a.woff2", true},
      {"https://seal.example-1/seal.png", true},
      // The network, however it is spelt.
      {"http://127.0.0.1:8080/tolls/receipt.css", false},
      {"https://server.example/logo.png", false},
      {"https://local.assets:8443/logo.png", false},
      {"https://local.assets.example.com/logo.png", false},
      {"https://localXassets/logo.png", false},
      {"https://evil.example/https://local.assets/", false},
      {"https://evil.example/?u=data:x", false},
      {"http://seal.example-1.evil/x.png", false},
      {"ws://127.0.0.1:8080/socket", false},
      {"ftp://127.0.0.1/x.png", false},
      {"file:///etc/passwd", false},
  };
  const std::string rules = PrintViewRules(hosts);
  for (const Case& c : cases) {
    EXPECT_EQ(!Blocked(rules, c.url), c.loads) << c.url;
    // Every http(s) address let through is one the asset scheme serves.
    const std::string url = c.url;
    // rfind with position 0 is a starts-with test; it takes in both http and https and skips
    // data:, blob:, about: and the asset scheme itself.
    if (c.loads && url.rfind("http", 0) == 0) {
      // The filter and the address mapping are separate functions that must agree on hosts: an
      // address let through but not mapped would be a real network load. The upper-case
      // LOCAL.ASSETS row holds both to ignoring case.
      EXPECT_TRUE(AssetSchemeUriFor(url, hosts).has_value()) << c.url;
    }
  }
}

// Each name is given as the only host, so no other host's rule can hide its effect. Read as a
// pattern, ".*" would open every host, and a quote or backslash copied as it is would spoil the
// JSON.
TEST(PrintViewRules, AHostThatIsNotAPlainNameStaysBlocked) {
  const char* odd[] = {"", ".*", "a.b/", "host\\", "x\"y", "UPPER.case"};
  for (const char* host : odd) {
    const std::string rules = PrintViewRules({host});
    EXPECT_NO_THROW(nlohmann::json::parse(rules)) << host;
    // An unrelated host shows whether the odd name widened the filter; the next check shows that
    // the name itself opens nothing either.
    EXPECT_TRUE(Blocked(rules, "https://attacker.example/x.png")) << host;
    EXPECT_TRUE(Blocked(rules, std::string("https://") + host + "/x.png")) << host;
  }
}

// Owns one reference to a message for the length of a scope. g_variant_new returns a floating
// reference, which ref_sink turns into an owned one, so the destructor's unref balances it.
struct Message {
  GVariant* variant;
  explicit Message(GVariant* v) : variant(g_variant_ref_sink(v)) {}
  ~Message() { g_variant_unref(variant); }
};

// Builds an array of strings. The definite type "as" lets an empty list end as a valid empty
// array. The result is floating, and the g_variant_new call it is passed to takes it over.
GVariant* Strings(const std::vector<const char*>& strings) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const char* text : strings) g_variant_builder_add(&builder, "s", text);
  return g_variant_builder_end(&builder);
}

// Builds a message in the shape ReadPrintSnapshot accepts: markup, font families, resource
// addresses, oversized byte count and serial. Each "t" reads a 64-bit variadic argument, so both
// numbers must stay guint64. The default serial of 1 keeps a message from reading as a refused
// print.
GVariant* SnapshotMessage(const std::string& html, std::vector<const char*> families,
                          guint64 oversized, guint64 serial = 1) {
  return g_variant_new("(s@as@astt)", html.c_str(), Strings(families),
                       Strings({"http://127.0.0.1:8080/tolls/seal.png"}), oversized, serial);
}

TEST(ReadPrintSnapshot, ADocumentOverTheLimitIsNeverTaken) {
  const std::string receipt = "<html><body>粤A12345</body></html>";
  // This size and the next pin the boundary: exactly the limit is taken, one byte more is not.
  const std::string atLimit(kMaxPrintSnapshotBytes, 'x');
  const std::string overLimit(kMaxPrintSnapshotBytes + 1, 'x');
  struct Case {
    const char* what;
    // A reference, so the limit-sized strings are not copied. The temporary from substr lives as
    // long as the array, because the braces bind it directly to this member of an aggregate.
    const std::string& html;
    guint64 oversized;  // as the web process says
    bool taken;
    // The web process's own count when it gives one, otherwise the size measured here; 0 when the
    // document is taken.
    std::size_t expectedOversized;
  };
  const Case cases[] = {
      {"a receipt", receipt, 0, true, 0},
      {"a document of the limit's size", atLimit, 0, true, 0},
      {"left out by the web process", receipt.substr(0, 0), 40u << 20, false, 40u << 20},
      {"over the limit, though the web process says not", overLimit, 0, false,
       kMaxPrintSnapshotBytes + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Message message(SnapshotMessage(c.html, {"Noto Sans CJK SC", "serif"}, c.oversized));
    std::optional<PrintSnapshot> snapshot = ReadPrintSnapshot(message.variant);
    // An oversized document still yields a snapshot, one that carries its size; no value at all is
    // for messages of the wrong shape.
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->oversizedBytes, c.expectedOversized);
    if (c.taken) {
      EXPECT_EQ(snapshot->html, c.html);
      EXPECT_EQ(snapshot->families, (std::vector<std::string>{"Noto Sans CJK SC", "serif"}));
      EXPECT_EQ(snapshot->resources,
                (std::vector<std::string>{"http://127.0.0.1:8080/tolls/seal.png"}));
    } else {
      // The message did carry families and resources, so these checks show that they are dropped
      // along with the markup.
      EXPECT_TRUE(snapshot->html.empty());
      EXPECT_TRUE(snapshot->families.empty());
      EXPECT_TRUE(snapshot->resources.empty());
    }
    EXPECT_FALSE(snapshot->pageHasWaiting);
  }
}

// Serial 0: the page had as many prints waiting as it may, and sent no snapshot.
TEST(ReadPrintSnapshot, APrintWithoutSerialIsOneThePageMayNotHave) {
  Message refused(SnapshotMessage("", {}, 0, 0));
  std::optional<PrintSnapshot> snapshot = ReadPrintSnapshot(refused.variant);
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_TRUE(snapshot->pageHasWaiting);
  EXPECT_TRUE(snapshot->html.empty());
}

// Each message lacks part of the expected type, down to one that misses only the serial, and must
// be refused whole rather than read with defaults.
TEST(ReadPrintSnapshot, AMessageOfAnotherShapeIsNoSnapshot) {
  EXPECT_FALSE(ReadPrintSnapshot(nullptr).has_value());
  Message older(g_variant_new("(s@as)", "<html></html>", g_variant_new_strv(nullptr, 0)));
  EXPECT_FALSE(ReadPrintSnapshot(older.variant).has_value());
  Message noResources(g_variant_new("(s@ast)", "<html></html>", Strings({}), guint64{0}));
  EXPECT_FALSE(ReadPrintSnapshot(noResources.variant).has_value());
  Message noSerial(
      g_variant_new("(s@as@ast)", "<html></html>", Strings({}), Strings({}), guint64{0}));
  EXPECT_FALSE(ReadPrintSnapshot(noSerial.variant).has_value());
  Message text(g_variant_new_string("<html></html>"));
  EXPECT_FALSE(ReadPrintSnapshot(text.variant).has_value());
}

// A snapshot's tokens filled with what the page's document held.
TEST(FillPrintResources, EachTokenBecomesItsResourceOrNothing) {
  const PrintResource seal{"image/png", "PNG"};  // base64 "UE5H"
  const PrintResource font{"font/ttf", "ab"};    // base64 "YWI="
  // A token's number is the index here: 0 is the seal, 1 a resource without content, 2 the font.
  const std::vector<std::optional<PrintResource>> held = {seal, std::nullopt, font};
  const std::size_t roomy = 1 << 20;
  struct Case {
    const char* what;
    std::string html;
    std::size_t maxBytes;
    std::string filled;
  };
  // A token ends after its digits, so "#box" survives. A number past the end of the list, even one
  // too long for 64 bits, becomes the empty address "data:,", as does a resource that does not
  // fit. In the budget row 85 bytes less 49 and 26 leave 10, too few for the font's 25.
  const Case cases[] = {
      {"a picture", "a{background:url(\"station-shell-resource:0\")}", roomy,
       "a{background:url(\"data:image/png;base64,UE5H\")}"},
      {"used twice, and a font",
       "station-shell-resource:0 station-shell-resource:2 station-shell-resource:0", roomy,
       "data:image/png;base64,UE5H data:font/ttf;base64,YWI= data:image/png;base64,UE5H"},
      {"never finished loading", "url(station-shell-resource:1)", roomy, "url(data:,)"},
      {"an SVG reference keeps its fragment", "station-shell-resource:0#box", roomy,
       "data:image/png;base64,UE5H#box"},
      {"a number the snapshot never gave",
       "station-shell-resource:3 station-shell-resource:99999999999999999999999", roomy,
       "data:, data:,"},
      {"no number: the page's own text", "station-shell-resource:x", roomy,
       "station-shell-resource:x"},
      {"nothing to fill", "<p>粤A12345</p>", roomy, "<p>粤A12345</p>"},
      // 49 bytes of markup and 26 of the seal's address: the font's 25 do not fit.
      {"beyond the budget", "station-shell-resource:0 station-shell-resource:2", 49 + 26 + 10,
       "data:image/png;base64,UE5H data:,"},
      {"markup alone over the budget", "station-shell-resource:0", 4, "data:,"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillPrintResources(c.html, held, c.maxBytes), c.filled) << c.what;
  }
}

// The type is written into markup inside a data address, where a quote or angle bracket could end
// the surrounding text and a comma would end the address's header. Anything but a plain type, the
// empty one included, falls back to application/octet-stream.
TEST(FillPrintResources, AServersMediaTypeStandsInTheAddressOnlyWhenPlain) {
  const std::pair<const char*, const char*> cases[] = {
      {"image/svg+xml", "image/svg+xml"},
      {"font/woff2", "font/woff2"},
      {"", "application/octet-stream"},
      {"image/png;x=\"<\"", "application/octet-stream"},
      {"text/html,<script>", "application/octet-stream"},
  };
  for (const auto& [given, used] : cases) EXPECT_EQ(DataAddressType(given), used) << given;
}

}  // namespace
