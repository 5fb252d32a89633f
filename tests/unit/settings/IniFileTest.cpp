/*
 * Checks how INI text becomes values, first in memory and then from disk. A table of small texts
 * goes through IniFile::Parse and Value, where a missing key (nullopt) stays distinct from an
 * empty one. ReadString and ReadInteger build on that distinction to decide when a default
 * applies. The Load tests then separate a file that doesn't exist, which reads as empty, from one
 * that exists but can't be used, which raises std::runtime_error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "settings/IniFile.h"
#include "tests/unit/support/TempFolder.h"

namespace {

struct ValueCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  // nullopt means the key isn't found, while "" means it's there with nothing after the equals
  // sign.
  std::optional<std::string> expected;
};

class IniValueTest : public testing::TestWithParam<ValueCase> {};

// Parses afresh for each case, so no case depends on another. Comparing optionals also catches an
// empty value returned for a missing key.
TEST_P(IniValueTest, ReadsValue) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(IniFile::Parse(c.text).Value(c.section, c.key), c.expected);
}

// The texts are as small as the rule allows. In "\t key = v w \t" the outer blanks and those
// around the equals sign go, but the one inside "v w" stays. A lone quote is kept because one
// character can't be both the opening and the closing quote. The CR LF case asks for the second
// key, so a CR left on the header or on the value would show.
INSTANTIATE_TEST_SUITE_P(
    ReadingRules, IniValueTest,
    testing::Values(ValueCase{"Plain", "[sys]\nkey=value\n", "sys", "key", "value"},
                    ValueCase{"SectionNameIgnoresCase", "[SyS]\nkey=v", "sys", "key", "v"},
                    ValueCase{"KeyNameIgnoresCase", "[sys]\nMinWidth=7", "SYS", "minwidth", "7"},
                    ValueCase{"LineTrimmedOfBlanksAndTabs", "  \t[sys] \t\n\t key = v w \t\n",
                              "sys", "key", "v w"},
                    ValueCase{"SplitAtFirstEquals", "[s]\nk=a=b", "s", "k", "a=b"},
                    ValueCase{"EmptyValue", "[s]\nk=", "s", "k", ""},
                    ValueCase{"DoubleQuotesRemoved", "[s]\nk=\" a \"", "s", "k", " a "},
                    ValueCase{"SingleQuotesRemoved", "[s]\nk='#fff'", "s", "k", "#fff"},
                    ValueCase{"QuotedEmpty", "[s]\nk=\"\"", "s", "k", ""},
                    ValueCase{"MismatchedQuotesKept", "[s]\nk=\"a'", "s", "k", "\"a'"},
                    ValueCase{"LoneQuoteKept", "[s]\nk=\"", "s", "k", "\""},
                    ValueCase{"InnerQuotesKept", "[s]\nk=a\"b\"", "s", "k", "a\"b\""},
                    ValueCase{"CommentLineIgnored", "[s]\n;k=1\n  ; k=2\n", "s", "k", std::nullopt},
                    ValueCase{"SemicolonInsideValueKept", "[s]\nk=a;b", "s", "k", "a;b"},
                    ValueCase{"CrLfLineEnds", "[s]\r\nk=v\r\nm=w\r\n", "s", "m", "w"},
                    ValueCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[s]\nk=v", "s", "k", "v"},
                    ValueCase{"Utf8Value", "[flash]\ntext=正在加载", "flash", "text", "正在加载"},
                    ValueCase{"FirstOfRepeatedKeyWins", "[s]\nk=1\nK=2", "s", "k", "1"},
                    ValueCase{"RepeatedSectionMerged", "[s]\na=1\n[t]\n[s]\nb=2", "s", "b", "2"},
                    ValueCase{"KeyInOtherSection", "[s]\nk=1\n[t]", "t", "k", std::nullopt},
                    ValueCase{"KeyBeforeAnySectionIgnored", "k=1\n[s]", "s", "k", std::nullopt},
                    ValueCase{"LineWithoutEqualsIgnored", "[s]\nk\nm=2", "s", "k", std::nullopt},
                    ValueCase{"NoFinalLineEnd", "[s]\nk=last", "s", "k", "last"},
                    ValueCase{"MissingSection", "[s]\nk=1", "x", "k", std::nullopt}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// An empty value counts as given, so "def" appears for the missing key alone.
TEST(IniReaderTest, ReadStringGivesDefaultOnlyForMissingKey) {
  const IniFile ini = IniFile::Parse("[s]\nempty=\nset=x");
  EXPECT_EQ(ini.ReadString("s", "empty", "def"), "");
  EXPECT_EQ(ini.ReadString("s", "set", "def"), "x");
  EXPECT_EQ(ini.ReadString("s", "missing", "def"), "def");
}

// The default of -1 marks a refused text, since no accepted text in the table reads as -1. The
// whole value has to be a number: 12abc gives -1, not 12. One step past either end of the 32-bit
// range is refused instead of wrapping or being clamped. Quotes and outer blanks are gone before
// the conversion, which is why '12' counts.
TEST(IniReaderTest, ReadIntegerTakesPlainDecimalOnly) {
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"42", 42},
      {"-42", -42},
      {"+42", 42},
      {"0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", -1},
      {"-2147483649", -1},
      {"", -1},
      {"+", -1},
      {"-", -1},
      {"+-1", -1},
      {"--1", -1},
      {"0x10", -1},
      {"12abc", -1},
      {"1.5", -1},
      {"1e3", -1},
      {"1 2", -1},
      {"'12'", 12},
      {"  13  ", 13},
  };
  for (const auto& c : cases) {
    const IniFile ini = IniFile::Parse(std::string("[s]\nk=") + c.text);
    EXPECT_EQ(ini.ReadInteger("s", "k", -1), c.expected) << "value '" << c.text << "'";
  }
  // Another default, to show that the caller's own value comes back when even the section is
  // missing.
  EXPECT_EQ(IniFile::Parse("").ReadInteger("s", "k", 99), 99);
}

TEST(IniFileLoadTest, MissingFileReadsAsEmpty) {
  TempFolder folder;
  const IniFile ini = IniFile::Load(folder.Path("no-such-file"));
  EXPECT_EQ(ini.Value("sys", "bu"), std::nullopt);
  // A missing parent folder counts as a missing file, not as an error.
  EXPECT_EQ(IniFile::Load(folder.Path("no-such-folder/file")).Value("s", "k"), std::nullopt);
}

// The value must be exactly "3": a CR left on the line would make it differ.
TEST(IniFileLoadTest, ReadsFileWithBomAndCrLf) {
  TempFolder folder;
  const std::string path = folder.Write("WebView2Setting", "\xEF\xBB\xBF[sys]\r\nbul=3\r\n");
  EXPECT_EQ(IniFile::Load(path).Value("sys", "bul"), "3");
}

// On Linux, opening a folder for reading can succeed and only the read fails, so a loader that
// ignored this could take the folder for an empty file.
TEST(IniFileLoadTest, FolderInPlaceOfFileRaises) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path("WebView2Setting"));
  EXPECT_THROW(IniFile::Load(folder.Path("WebView2Setting")), std::runtime_error);
}

// Only regular files are read, up to the size limit: a FIFO would block the
// start, and a link to an endless device would fill the memory.
TEST(IniFileLoadTest, ReadsRegularFilesUpToTheLimitOnly) {
  TempFolder folder;
  const std::string line = "[sys]\nbul=2\n";
  const std::string regular = folder.Write("regular", line);
  // Exactly kMaxFileBytes long: the 12 bytes of line plus filler for the rest. The filler is one
  // long comment line, so the value of bul stays readable.
  const std::string atLimit =
      folder.Write("at-limit", line + std::string(IniFile::kMaxFileBytes - line.size(), ';'));
  const std::string oversize =
      folder.Write("oversize", line + std::string(IniFile::kMaxFileBytes, ';'));
  ASSERT_EQ(mkfifo(folder.Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(folder.Path("folder"));
  const struct {
    const char* name;
    // When empty, name must match an entry made above. Otherwise a link of that name is created in
    // the loop.
    std::string linkTo;  // empty: the file itself
    bool read;
  } cases[] = {
      {"regular", "", true},
      {"at-limit", "", true},
      {"link-to-regular", regular, true},
      {"oversize", "", false},
      {"fifo", "", false},
      {"folder", "", false},
      {"link-to-zero", "/dev/zero", false},
      {"link-to-null", "/dev/null", false},
      {"link-to-fifo", folder.Path("fifo"), false},
  };
  for (const auto& c : cases) {
    const std::string path = folder.Path(c.name);
    if (!c.linkTo.empty()) std::filesystem::create_symlink(c.linkTo, path);
    if (c.read) {
      EXPECT_EQ(IniFile::Load(path).Value("sys", "bul"), "2") << c.name;
    } else {
      // For links, the kind of the target decides. A loader that opened the FIFO in the usual
      // blocking way would hang here instead of failing.
      EXPECT_THROW(IniFile::Load(path), std::runtime_error) << c.name;
    }
  }
}

// A file that exists but can't be read must not pass for a missing one, or the defaults would
// silently replace its settings.
TEST(IniFileLoadTest, FileWithoutReadPermissionRaises) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder folder;
  const std::string path = folder.Write("WebView2Setting", "[sys]\nbul=1\n");
  // Takes the read right from the owner as well. The file can still be deleted later, since that
  // depends on the folder's mode.
  chmod(path.c_str(), 0);
  EXPECT_THROW(IniFile::Load(path), std::runtime_error);
}

}  // namespace
