#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProtectTestSupport.h"
#include "protect/Encode.h"
#include "protect/mnulr.h"

namespace {

TEST(IsHexDigitTest, AcceptsExactlyTheHexDigitsOfEitherCase) {
  for (int c = 0; c < 256; ++c) {
    const bool expected =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    EXPECT_EQ(IsHexDigit(static_cast<std::uint8_t>(c)), expected) << "byte " << c;
  }
}

TEST(XorChecksumTest, XorsAllBytes) {
  EXPECT_EQ(XorChecksum({}), 0);
  EXPECT_EQ(XorChecksum({0x5A}), 0x5A);
  EXPECT_EQ(XorChecksum({0x01, 0x02}), 0x03);
  EXPECT_EQ(XorChecksum({0xFF, 0x0F, 0xF0}), 0x00);
}

struct HexCase {
  const char* name;
  std::string text;
  Z4xY9 bytes;        // when it decodes
  const char* error;  // otherwise
};

class DecodeHexTextTest : public testing::TestWithParam<HexCase> {};

TEST_P(DecodeHexTextTest, DecodesOrRaises) {
  const HexCase& c = GetParam();
  if (c.error == nullptr) {
    EXPECT_EQ(DecodeHexText(c.text), c.bytes);
    return;
  }
  try {
    DecodeHexText(c.text);
    FAIL() << "no error raised";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ProtectedTexts, DecodeHexTextTest,
    testing::Values(HexCase{"NoData", "0000", {}, nullptr},
                    HexCase{"BlanksDropped", "00 00", {}, nullptr},
                    HexCase{"DashesDropped", "0-0-0-0", {}, nullptr},
                    HexCase{"FifthDigitIgnored", "0x0000", {}, nullptr},
                    HexCase{"TwoBytes", "0203 0102", {0x01, 0x02}, nullptr},
                    HexCase{"TrailingDigitsIgnored", "010101FF", {0x01}, nullptr},
                    HexCase{"LowerCase", "02030a09", {0x0A, 0x09}, nullptr},
                    HexCase{"UpperCase", "02030A09", {0x0A, 0x09}, nullptr},
                    HexCase{"LineBreaksAndMultiByteCharactersDropped",
                            "02\r\n03 中0a文09\n",
                            {0x0A, 0x09},
                            nullptr},
                    HexCase{"LettersBeyondFDropped", "0G2H0I3J0102", {0x01, 0x02}, nullptr},
                    HexCase{"ThreeDigits", "000", {}, kErrTextTooShort},
                    HexCase{"Empty", "", {}, kErrTextTooShort},
                    HexCase{"NoHexDigit", "xyz-ghij", {}, kErrTextTooShort},
                    HexCase{"DataShort", "0201AB", {}, kErrDataTooShort},
                    HexCase{"DataOneDigitShort", "0203010", {}, kErrDataTooShort},
                    HexCase{"CountFF", "FF00", {}, kErrDataTooShort},
                    HexCase{"ChecksumWrong", "0204 0102", {}, kErrChecksum},
                    HexCase{"ChecksumOfEmptyNotZero", "0001", {}, kErrChecksum}),
    [](const testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

TEST(DecodeHexTextTest, ReadsAllCountsUpTo255) {
  const std::string text = EncodeProtectedText(std::string(255, 'a'));
  EXPECT_EQ(DecodeHexText(text).size(), 255u);
}

TEST(DecodeAddressTest, SelectorsOutsideOneToNineGiveTheDefaultAndIgnoreTheText) {
  const std::string expected = DecodeAddress("", 0);
  EXPECT_FALSE(expected.empty());
  for (std::int32_t selector : {0, 10, 11, 12, 13, -1, -5, -9, -12, INT32_MIN, INT32_MAX}) {
    for (const char* text : {"", "000", "0201AB", "0204 0102", "0000"}) {
      EXPECT_EQ(DecodeAddress(text, selector), expected) << selector << " '" << text << "'";
    }
  }
}

TEST(DecodeAddressTest, SelectorsOneToNineRaiseOnEveryMalformedText) {
  for (std::int32_t selector = 1; selector <= 9; ++selector) {
    for (const std::string text : {"", "000", "no digits here"}) {
      try {
        DecodeAddress(text, selector);
        ADD_FAILURE() << "selector " << selector << " raised nothing for '" << text << "'";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kErrTextTooShort);
      }
    }
    EXPECT_THROW(DecodeAddress("0201AB", selector), Exception);
    EXPECT_THROW(DecodeAddress("0204 0102", selector), Exception);
  }
}

TEST(DecodeAddressTest, AppendsTheSelectorsEnding) {
  const std::string host = "http://127.0.0.1";
  for (std::int32_t selector = 1; selector <= 9; ++selector) {
    EXPECT_EQ(DecodeAddress(EncodeProtectedText(host), selector), host + SelectorEnding(selector))
        << "selector " << selector;
  }
}

TEST(DecodeAddressTest, EmptyDataWithEmptyEndingGivesEmptyAddress) {
  const auto selector = SelectorWithEmptyEnding();
  if (!selector) GTEST_SKIP() << "this build has no selector with an empty ending";
  EXPECT_EQ(DecodeAddress("0000", *selector), "");
}

TEST(DecodeAddressTest, TrimsBlanksAndControlCharactersAtBothEndsOnly) {
  const auto selector = SelectorWithEmptyEnding();
  if (!selector) GTEST_SKIP() << "this build has no selector with an empty ending";
  const struct {
    std::string plain;
    std::string expected;
  } cases[] = {
      {" \t\r\nhttp://a b/c\n\t ", "http://a b/c"},
      {std::string("\0\x1Fhttp://x\x7F", 11), "http://x\x7F"},  // 127 is not below 33
      {"http://a\tb", "http://a\tb"},
      {" \n\t ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeAddress(EncodeProtectedText(c.plain), *selector), c.expected);
  }
}

TEST(DecodeAddressTest, KeepsBytesThatAreNotValidUtf8) {
  const auto selector = SelectorWithEmptyEnding();
  if (!selector) GTEST_SKIP() << "this build has no selector with an empty ending";
  const std::string plain = "http://a/\xFF\xC3(\xE4\xB8";
  EXPECT_EQ(DecodeAddress(EncodeProtectedText(plain), *selector), plain);
  EXPECT_EQ(DecodeAddress(EncodeProtectedText("http://测试.cn"), *selector), "http://测试.cn");
}

}  // namespace
