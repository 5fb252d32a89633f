/*
 * Checks SplitDelimited with a comma as the delimiter against a table of texts, modes and expected
 * items. Every row runs as a test of its own and compares the whole vector, so a missing, extra or
 * untrimmed item fails it. In these rows Strict splits at commas alone and keeps blanks, while
 * Default also splits at runs of blanks and drops those around a comma. Both keep the empty item
 * after a trailing comma, yet give no items for an empty text.
 */
#include <gtest/gtest.h>

#include "platform/toolkit/StringList.h"

namespace platform {
namespace {

using Items = std::vector<std::string>;

struct SplitCase {
  const char* text;
  TDelimiterMode mode;
  Items expected;
};

class SplitDelimitedTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDelimitedTest, SplitsAsTheStringListDoes) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitDelimited(c.text, ',', c.mode), c.expected) << "text: [" << c.text << "]";
}

constexpr auto kStrict = TDelimiterMode::Strict;
constexpr auto kDefault = TDelimiterMode::Default;

// Inside quotes a comma does not split and a doubled quote stands for one. A quote that is not
// closed runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitDelimitedTest,
    ::testing::Values(
        SplitCase{"1,0,1", kStrict, {"1", "0", "1"}}, SplitCase{"1,0,1", kDefault, {"1", "0", "1"}},
        SplitCase{"1, 1, 1", kStrict, {"1", " 1", " 1"}},
        SplitCase{"1, 1, 1", kDefault, {"1", "1", "1"}}, SplitCase{"1 1 1", kStrict, {"1 1 1"}},
        SplitCase{"1 1 1", kDefault, {"1", "1", "1"}}, SplitCase{"1  \t 1", kDefault, {"1", "1"}},
        SplitCase{"\"a,b\",c", kStrict, {"a,b", "c"}},
        SplitCase{"\"a,b\",c", kDefault, {"a,b", "c"}},
        SplitCase{"\"a b\" c", kDefault, {"a b", "c"}},
        SplitCase{"\"say \"\"hi\"\"\",x", kStrict, {"say \"hi\"", "x"}},
        SplitCase{"a,", kStrict, {"a", ""}}, SplitCase{"a,", kDefault, {"a", ""}},
        SplitCase{"a, ", kDefault, {"a", ""}}, SplitCase{",a", kStrict, {"", "a"}},
        SplitCase{"a,,b", kStrict, {"a", "", "b"}}, SplitCase{"a,,b", kDefault, {"a", "", "b"}},
        SplitCase{"a, ,b", kDefault, {"a", "", "b"}}, SplitCase{"", kStrict, {}},
        SplitCase{"", kDefault, {}}, SplitCase{"  ", kDefault, {}},
        SplitCase{"  ", kStrict, {"  "}}, SplitCase{",", kStrict, {"", ""}},
        SplitCase{"\"unclosed,a", kStrict, {"unclosed,a"}},
        SplitCase{"正在加载中,敬请稍候....", kStrict, {"正在加载中", "敬请稍候...."}},
        SplitCase{"no commas here", kStrict, {"no commas here"}}));

}  // namespace
}  // namespace platform
