#include <gtest/gtest.h>

#include <string>

#include "protect/Encode.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"

namespace {

// Sets the settings' protected text for one test and restores it afterwards.
class AddressCheckTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = Settings().sys.bu; }
  void TearDown() override { Settings().sys.bu = saved_; }
  void UseBu(const std::string& bu) { Settings().sys.bu = bu; }

  // The address of selector 1 or 2 for a protected host part.
  static std::string AddressFor(const std::string& host, std::int32_t selector) {
    return host + SelectorEnding(selector);
  }

 private:
  std::string saved_;
};

TEST_F(AddressCheckTest, AddressLengthBySelector) {
  const struct {
    std::int32_t selector;
    std::int32_t length;
  } cases[] = {{1, 28}, {2, 30}, {0, 100}, {3, 100}, {12, 100}, {-1, 100}, {-2, 100}};
  for (const auto& c : cases) EXPECT_EQ(AddressLength(c.selector), c.length) << c.selector;
}

TEST_F(AddressCheckTest, OtherSelectorsAreFalseWithoutDecoding) {
  UseBu("");  // would raise if decoded
  const std::string url(100, 'a');
  for (std::int32_t selector : {0, 3, 4, 5, 9, 10, 12, -1, -2, -12}) {
    EXPECT_FALSE(AddressMatches(url, selector)) << selector;
    EXPECT_FALSE(AddressMatches(std::string(28, 'a'), selector)) << selector;
  }
}

TEST_F(AddressCheckTest, OtherLengthsAreFalseWithoutDecoding) {
  UseBu("000");
  EXPECT_FALSE(AddressMatches(std::string(27, 'a'), 1));
  EXPECT_FALSE(AddressMatches(std::string(29, 'a'), 1));
  EXPECT_FALSE(AddressMatches(std::string(28, 'a'), 2));
  EXPECT_FALSE(AddressMatches("", 2));
}

TEST_F(AddressCheckTest, ExactAddressMatchesAndNearMissesDoNot) {
  const std::string host = "http://127.0.0.1";
  UseBu(EncodeProtectedText(host));
  for (std::int32_t selector : {1, 2}) {
    const std::string address = AddressFor(host, selector);
    if (address.size() != static_cast<std::size_t>(AddressLength(selector))) {
      GTEST_SKIP() << "this build's ending " << selector << " does not give the checked length";
    }
    EXPECT_TRUE(AddressMatches(address, selector));

    std::string otherCase = address;
    otherCase[0] = 'H';
    EXPECT_FALSE(AddressMatches(otherCase, selector));
    std::string lastChanged = address;
    lastChanged.back() ^= 1;
    EXPECT_FALSE(AddressMatches(lastChanged, selector));
    // A trailing slash changes the length: false before any decoding.
    EXPECT_FALSE(AddressMatches(address + "/", selector));
  }
}

TEST_F(AddressCheckTest, EmptyBuRaisesForAUrlOfTheRightLength) {
  UseBu("");
  try {
    AddressMatches(std::string(28, 'a'), 1);
    FAIL() << "no error raised";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kErrTextTooShort);
  }
  UseBu("0204 0102");
  EXPECT_THROW(AddressMatches(std::string(30, 'a'), 2), Exception);
}

TEST_F(AddressCheckTest, LengthsAreCountedInUtf8Bytes) {
  const std::string host = "http://测试.cn";  // 16 bytes, 12 characters
  const std::string address = AddressFor(host, 1);
  if (address.size() != 28) GTEST_SKIP() << "this build's ending 1 is not 12 bytes";
  UseBu(EncodeProtectedText(host));
  EXPECT_TRUE(AddressMatches(address, 1));
  // 28 characters but 32 bytes: false without decoding.
  UseBu("");
  EXPECT_FALSE(AddressMatches("http://测试测试.cn:17841/tolls", 1));
}

TEST_F(AddressCheckTest, CallersUrlIsUnchanged) {
  UseBu(EncodeProtectedText("http://127.0.0.1"));
  const std::string original = AddressFor("http://127.0.0.1", 1);
  std::string url = original;
  AddressMatches(url, 1);
  EXPECT_EQ(url, original);
}

TEST(CompareHelperTest, ComparesWholeTextsExactly) {
  TCompareHelper helper;
  EXPECT_FALSE(helper.Matched);
  helper.URL = "http://a/b";
  helper.Compare("http://a/b");
  EXPECT_TRUE(helper.Matched);
  helper.Compare("http://a/b/");
  EXPECT_FALSE(helper.Matched);
  helper.Compare("HTTP://a/b");
  EXPECT_FALSE(helper.Matched);
}

}  // namespace
