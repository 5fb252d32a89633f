// Which document may have the answers held while a page's process was gone.
#include <gtest/gtest.h>

#include "shellwindow/HeldAnswers.h"

namespace {

// Origins as the shell compares them, cut down to what the cases need.
bool SameHostAndPort(std::string_view a, std::string_view b) {
  const auto origin = [](std::string_view uri) {
    const auto start = uri.find("://");
    if (start == std::string_view::npos) return std::string_view();
    const auto end = uri.find('/', start + 3);
    return uri.substr(0, end);
  };
  return !origin(a).empty() && origin(a) == origin(b);
}

TEST(HeldAnswerPolicyTest, AnswersRunOnlyInADocumentOfTheOriginThatEnded) {
  const struct {
    const char* ended;
    const char* loaded;
    bool mayRun;
  } cases[] = {
      {"http://fees:8080/main.html", "http://fees:8080/index.html", true},
      {"http://fees:8080/main.html", "http://fees:8081/main.html", false},
      {"http://fees:8080/main.html", "http://elsewhere/login", false},
      {"http://fees:8080/main.html", platform::kStringDocumentSource, false},
      // the offline page's own answers never survive either
      {platform::kStringDocumentSource, platform::kStringDocumentSource, false},
      {"", "http://fees:8080/main.html", false},  // no document had loaded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ended) + " -> " + c.loaded);
    EXPECT_EQ(HeldAnswerPolicy::MayRunIn(c.ended, c.loaded, &SameHostAndPort), c.mayRun);
  }
  EXPECT_FALSE(HeldAnswerPolicy::MayRunIn("http://fees/", "http://fees/", nullptr))
      << "without an origin rule nothing runs";
}

TEST(HeldAnswerPolicyTest, TheBrowserIsHandedItsLimitsAndItsRule) {
  platform::BrowserOptions options;
  HeldAnswerPolicy{.mostScripts = 3, .mostBytes = 10}.ApplyTo(options, &SameHostAndPort);
  EXPECT_EQ(options.mostHeldScripts, 3u);
  EXPECT_EQ(options.mostHeldBytes, 10u);
  ASSERT_TRUE(options.heldMayRunIn);
  EXPECT_TRUE(options.heldMayRunIn("http://fees/a", "http://fees/b"));
  EXPECT_FALSE(options.heldMayRunIn("http://fees/a", platform::kStringDocumentSource));
}

}  // namespace
