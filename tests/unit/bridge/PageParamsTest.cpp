// Reading page-message parameters as text and as whole numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "bridge/PageParams.h"

using nlohmann::json;

namespace {

struct TextCase {
  const char* params;  // JSON text of the parameters object
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.params; }

class ReadParamTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ReadParamTextTest, ReadsMemberV) {
  const json params = json::parse(GetParam().params);
  EXPECT_EQ(ReadParamText(params, "v"), GetParam().expected) << GetParam().params;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadParamTextTest,
    testing::Values(
        TextCase{R"({"v":"abc"})", "abc"}, TextCase{R"({"v":"'ok'"})", "'ok'"},  // quotes stay
        TextCase{R"({"v":"你好"})", "你好"}, TextCase{R"({"v":""})", ""},
        TextCase{R"({"v":12})", "12"},  // numbers as their text
        TextCase{R"({"v":-3})", "-3"}, TextCase{R"({"v":2.5})", "2.5"},
        TextCase{R"({"v":true})", "true"}, TextCase{R"({"v":false})", "false"},
        TextCase{R"({"v":null})", ""}, TextCase{R"({})", ""}, TextCase{R"({"v":[]})", "[]"},
        TextCase{R"({"v":[1, "a"]})", R"([1,"a"])"},  // compact
        TextCase{R"({"v":{"a" : 1}})", R"({"a":1})"},
        TextCase{R"({"v":{"名":"值"}})", R"({"名":"值"})"},                   // non-ASCII as is
        TextCase{R"({"v":"a\"b"})", "a\"b"}, TextCase{R"({"V":"x"})", ""}));  // names are exact

// Cut to a number of bytes at the start of a character, a value's JSON text too.
TEST(ReadParamTextCutTest, CutsAtACharacterWithinTheLimit) {
  struct Case {
    const char* params;
    std::size_t mostBytes;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"v":"你好"})", 6, "你好"},
      {R"({"v":"你好"})", 5, "你"},
      {R"({"v":"你好"})", 3, "你"},
      {R"({"v":"你好"})", 2, ""},
      {R"({"v":"abc"})", 0, ""},
      {R"({"v":{"名":"值"}})", 5, R"({"名)"},
      {R"({"v":{"名":"值"}})", 4, R"({")"},
      {R"({"v":12345})", 3, "123"},
      {R"({})", 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadParamText(json::parse(c.params), "v", c.mostBytes), c.expected)
        << c.params << " to " << c.mostBytes;
  }
}

struct IntegerCase {
  const char* params;
  std::int32_t expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.params; }

class ReadParamIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadParamIntegerTest, ReadsMemberV) {
  const json params = json::parse(GetParam().params);
  EXPECT_EQ(ReadParamInteger(params, "v"), GetParam().expected) << GetParam().params;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadParamIntegerTest,
    testing::Values(IntegerCase{R"({"v":12})", 12}, IntegerCase{R"({"v":-7})", -7},
                    IntegerCase{R"({"v":0})", 0},
                    // Fractions: nearest, halves to the even neighbour.
                    IntegerCase{R"({"v":2.5})", 2}, IntegerCase{R"({"v":3.5})", 4},
                    IntegerCase{R"({"v":-2.5})", -2}, IntegerCase{R"({"v":0.5})", 0},
                    IntegerCase{R"({"v":1.5})", 2}, IntegerCase{R"({"v":2.4})", 2},
                    IntegerCase{R"({"v":2.6})", 3}, IntegerCase{R"({"v":12.0})", 12},
                    IntegerCase{R"({"v":true})", 1}, IntegerCase{R"({"v":false})", 0},
                    // Strings holding a decimal whole number, and nothing else.
                    IntegerCase{R"({"v":"12"})", 12}, IntegerCase{R"({"v":"-12"})", -12},
                    IntegerCase{R"({"v":"+5"})", 5}, IntegerCase{R"({"v":"0"})", 0},
                    IntegerCase{R"({"v":"1.5"})", 0}, IntegerCase{R"({"v":"x"})", 0},
                    IntegerCase{R"({"v":" 1"})", 0}, IntegerCase{R"({"v":"1 "})", 0},
                    IntegerCase{R"({"v":""})", 0}, IntegerCase{R"({"v":"-"})", 0},
                    IntegerCase{R"({"v":"0x10"})", 0},
                    // Everything else.
                    IntegerCase{R"({"v":null})", 0}, IntegerCase{R"({})", 0},
                    IntegerCase{R"({"v":[1]})", 0}, IntegerCase{R"({"v":{"a":1}})", 0},
                    // Beyond 32 bits: clamped, never wrapped.
                    IntegerCase{R"({"v":2147483647})", 2147483647},
                    IntegerCase{R"({"v":-2147483648})", INT32_MIN},
                    IntegerCase{R"({"v":4294967297})", INT32_MAX},
                    IntegerCase{R"({"v":-4294967297})", INT32_MIN},
                    IntegerCase{R"({"v":18446744073709551615})", INT32_MAX},
                    IntegerCase{R"({"v":1e300})", INT32_MAX},
                    IntegerCase{R"({"v":-1e300})", INT32_MIN},
                    IntegerCase{R"({"v":"99999999999999999999999"})", INT32_MAX},
                    IntegerCase{R"({"v":"-2147483648"})", INT32_MIN}));

TEST(ReadParamOnNonObject, EveryParameterIsAbsent) {
  for (const char* params : {R"("v")", "12", R"(["v"])", "true", "null"}) {
    const json value = json::parse(params);
    EXPECT_EQ(ReadParamText(value, "v"), "") << params;
    EXPECT_EQ(ReadParamInteger(value, "v"), 0) << params;
  }
}

}  // namespace
