// A print's fonts: the characters it needs, and a fontconfig of its own that
// picks the same fonts as the system's, cut down. Uses the machine's fonts
// (scripts/setup.sh installs a CJK font); skips where a case needs a big font
// that is not there.
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gtk/runtime/PrintFonts.h"
#include "tests/unit/support/TempFolder.h"

namespace platform::webkit {
namespace {

// Checks PrintCharacters alone. The set may hold more than the case lists, since each listed
// character is only looked up. Latin letters must come in both cases, so "<p>fee</p>" must also
// give F, E and P, and the tag's own characters count as text.
TEST(PrintCharactersTest, HoldsTheMarkupsCharactersInBothCases) {
  struct Case {
    std::string html;
    std::u32string expected;
  };
  const Case cases[] = {
      {"<p>fee</p>", U"<p>/feFEP"},
      {"<b>收费台</b> ￥120", U"收费台￥120B"},
      {"\xff\xfe\xe6\x94", U""},          // broken sequences add nothing
      {"a\xe6\x94\xb6\xffz", U"a收zAZ"},  // and do not hide what follows them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    std::set<char32_t> characters = PrintCharacters(c.html);
    for (char32_t expected : c.expected) {
      // The cast to int makes a failure print the code point as a number in hex.
      EXPECT_TRUE(characters.count(expected)) << "U+" << std::hex << int(expected);
    }
    // A decoder that put U+FFFD in place of a broken sequence would fail here: such bytes have to
    // be dropped.
    EXPECT_FALSE(characters.count(0xFFFD));
    EXPECT_FALSE(characters.count(0xFF)) << "a broken byte is not a character";
  }
}

// Checks the generated XML as text, without loading it into fontconfig. The paths hold &, < and >
// on purpose, because written raw they would make the XML malformed.
TEST(PrintFontsConfigTest, EscapesPathsAndRejectsOnlyTheSubsetFaces) {
  // The subset stands for face 2 of a collection file. Its own file lies in the print's folder,
  // and the last list holds the languages that the config must state for it.
  FontSubset subset{{"/usr/share/fonts/a&b.ttc", 2}, "/tmp/x<y>/0.font", {"zh-cn", "en"}};
  std::string xml = PrintFontsConfig("/etc/fonts/fonts.conf", "/tmp/x<y>", {subset});
  EXPECT_NE(std::string::npos, xml.find("<string>/usr/share/fonts/a&amp;b.ttc</string>"));
  // The face number has to go with the path, because a .ttc file holds several faces and only this
  // one was cut.
  EXPECT_NE(std::string::npos, xml.find("<int>2</int>"));
  EXPECT_NE(std::string::npos, xml.find("<dir>/tmp/x&lt;y&gt;</dir>"));
  EXPECT_NE(std::string::npos, xml.find("<string>zh-cn</string><string>en</string>"));
  EXPECT_EQ(std::string::npos, xml.find("<glob>")) << "never a whole file: other faces stay";
  // The cache folder comes before the system's, so the subsets' cache goes with them.
  EXPECT_LT(xml.find("<cachedir>/tmp/x&lt;y&gt;/cache</cachedir>"), xml.find("<include"));
}

// Gives back one reference rather than the config outright. For the system's config, taken with
// FcConfigReference, fontconfig's own reference stays; for one made by FcConfigCreate it is the
// last.
struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// The parts of a match that the tests compare. When no font is found it stays empty with index 0,
// and SizeOf then gives -1 for its file.
struct Match {
  std::string file, family, style;
  int index = 0;
};

// What fontconfig gives `text` in `config` for the family list, as WebKit asks:
// the family, the weight, the characters.
Match MatchFor(FcConfig* config, const char* families, int weight, const std::string& text) {
  // The string is a fontconfig name, so it can carry properties too: "sans-serif:lang=zh-cn" sets
  // both the family and the language.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(families));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcCharSet* characters = FcCharSetCreate();
  for (char32_t c : PrintCharacters(text)) FcCharSetAddChar(characters, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, characters);
  // The pattern holds its own reference to the set, so ours can go at once.
  FcCharSetDestroy(characters);
  // The order matters: the config's rules edit the pattern first, then the defaults fill what is
  // still unset, and only then can FcFontMatch compare fonts properly.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* font = FcFontMatch(config, pattern, &result);
  // FcFontMatch returns a new pattern, so the query can be freed before the result is looked at,
  // and on the early return nothing is left over.
  FcPatternDestroy(pattern);
  Match match;
  if (!font) return match;
  FcChar8* value = nullptr;
  // The value points into the font's pattern. Assigning it to a std::string copies it, which has
  // to happen before the pattern is destroyed below.
  if (FcPatternGetString(font, FC_FILE, 0, &value) == FcResultMatch) match.file = (char*)value;
  if (FcPatternGetString(font, FC_FAMILY, 0, &value) == FcResultMatch) match.family = (char*)value;
  if (FcPatternGetString(font, FC_STYLE, 0, &value) == FcResultMatch) match.style = (char*)value;
  FcPatternGetInteger(font, FC_INDEX, 0, &match.index);
  FcPatternDestroy(font);
  return match;
}

// Gives -1 for a file that cannot be read, so a missing file counts as smaller than any real one.
off_t SizeOf(const std::string& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 ? info.st_size : -1;
}

// Mixes Chinese, Latin letters, digits and a full-width yen sign, so that one page can need more
// than one font.
const char kReceipt[] = "<h1>检测站收费系统</h1><p>苏A·12345 安检+环检 ￥280.00 已收费</p>";
// Written as a page's CSS would give it, with quoted names. The first two need not be installed;
// sans-serif then decides.
const char kPageFamilies[] = "\"Microsoft YaHei\", \"PingFang SC\", sans-serif";

// Runs the whole path: make the subsets, load the written config as a second fontconfig, and ask
// both configs the same questions. Family and style must agree, while the file changes only for a
// face that was cut.
TEST(MakePrintFontsTest, ThePrintGetsTheSameFontsCutDown) {
  FcInit();
  // FcConfigReference(nullptr) takes a reference to the current config, which FcInit has just
  // loaded.
  Config system(FcConfigReference(nullptr));
  const Match chinese = MatchFor(system.get(), "sans-serif:lang=zh-cn", FC_WEIGHT_REGULAR, "收费");
  // The cast keeps the comparison signed, so that the -1 of a missing font counts as small and
  // skips the test.
  if (SizeOf(chinese.file) < static_cast<off_t>(kSubsetFromBytes)) {
    GTEST_SKIP() << "the CJK font here is small (" << chinese.file << "): nothing to cut";
  }

  TempFolder parent;
  SetPrintFontsParent(parent.Root());
  std::optional<PrintFonts> fonts = MakePrintFonts(kReceipt, {kPageFamilies});
  // The parent is shared by the whole process. It is reset before the first ASSERT, because a
  // failing ASSERT returns at once and would leave it pointing at a folder that TempFolder is
  // about to remove.
  SetPrintFontsParent("");
  ASSERT_TRUE(fonts);
  ASSERT_FALSE(fonts->subsets.empty());
  // In the per-user parent the sandboxed web processes may read, private.
  EXPECT_EQ(std::filesystem::path(fonts->folder).parent_path(), parent.Root());
  struct stat folder {};
  // lstat looks at the entry itself, so a link to a private folder would not pass for one.
  ASSERT_EQ(lstat(fonts->folder.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  for (const FontSubset& subset : fonts->subsets) {
    // A subset must be under a twentieth of its font: one cut from 20 MB has to stay below 1 MB.
    EXPECT_LT(SizeOf(subset.file) * 20, SizeOf(subset.original.file)) << subset.original.file;
  }

  // This config is never made the current one, so the system's stays as it was for the comparison.
  Config print(FcConfigCreate());
  ASSERT_TRUE(FcConfigParseAndLoad(print.get(), (const FcChar8*)fonts->configFile.c_str(), FcTrue));
  // Loading only reads the rules and folders; this step scans the folders for the fonts that
  // matching chooses from.
  ASSERT_TRUE(FcConfigBuildFonts(print.get()));
  struct Case {
    const char* families;
    int weight;
    const char* text;
  };
  const Case cases[] = {
      {"sans-serif:lang=zh-cn", FC_WEIGHT_REGULAR, "检测站收费系统"},
      {"sans-serif:lang=zh-cn", FC_WEIGHT_BOLD, "已收费"},
      {"Microsoft YaHei,PingFang SC,sans-serif", FC_WEIGHT_REGULAR, "苏A·12345"},
      {"sans-serif", FC_WEIGHT_REGULAR, "环检 ￥280.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.families) + " " + c.text);
    Match before = MatchFor(system.get(), c.families, c.weight, c.text);
    Match after = MatchFor(print.get(), c.families, c.weight, c.text);
    EXPECT_EQ(before.family, after.family);
    EXPECT_EQ(before.style, after.style);
    bool cut = false;
    for (const FontSubset& subset : fonts->subsets) {
      // File and index are compared together, since another face of the same collection may be
      // left uncut and must then still come from the original file.
      if (subset.original.file == before.file && subset.original.index == before.index) {
        cut = true;
        EXPECT_EQ(subset.file, after.file) << "the subset stands in for its font";
      }
    }
    if (!cut) {
      EXPECT_EQ(before.file, after.file) << "a font that was not cut is used as it is";
    }
  }

  // Every character of the page that the font has, and what CSS adds, is in its subset.
  FcCharSet* needed = FcCharSetCreate();
  for (char32_t c : PrintCharacters(kReceipt)) FcCharSetAddChar(needed, c);
  // None of these is in the receipt's markup, so they are in a subset only if MakePrintFonts adds
  // them by itself.
  for (char32_t c : std::u32string(U"…“”●一二")) FcCharSetAddChar(needed, c);
  for (const FontSubset& subset : fonts->subsets) {
    FcBlanks* blanks = nullptr;
    int count = 0;
    FcPattern* original = FcFreeTypeQuery((const FcChar8*)subset.original.file.c_str(),
                                          subset.original.index, blanks, &count);
    // The original is opened at its own face number, the subset at face 0.
    FcPattern* cut = FcFreeTypeQuery((const FcChar8*)subset.file.c_str(), 0, blanks, &count);
    ASSERT_TRUE(original && cut) << subset.file;
    FcCharSet *has = nullptr, *kept = nullptr;
    FcPatternGetCharSet(original, FC_CHARSET, 0, &has);
    FcPatternGetCharSet(cut, FC_CHARSET, 0, &kept);
    // Characters the font never had are left out first; otherwise a Latin font would fail for
    // lacking the Chinese ones.
    FcCharSet* wanted = FcCharSetIntersect(needed, has);
    EXPECT_TRUE(FcCharSetIsSubset(wanted, kept)) << subset.file;
    // The intersection is a new set and is freed here. The other two belong to their patterns and
    // go with them.
    FcCharSetDestroy(wanted);
    FcPatternDestroy(original);
    FcPatternDestroy(cut);
  }
  FcCharSetDestroy(needed);

  // Only the folder on disk goes; the struct keeps its path, which the next line still reads.
  RemovePrintFonts(*fonts);
  EXPECT_FALSE(g_file_test(fonts->folder.c_str(), G_FILE_TEST_EXISTS));
}

// The parent is set here, so the empty result comes from the page's font being small and not from
// a missing folder.
TEST(MakePrintFontsTest, NothingWhenThePageUsesNoBigFont) {
  FcInit();
  Config system(FcConfigReference(nullptr));
  const Match latin = MatchFor(system.get(), "monospace", FC_WEIGHT_REGULAR, "fee 120");
  if (SizeOf(latin.file) >= static_cast<off_t>(kSubsetFromBytes)) {
    GTEST_SKIP() << "the monospace font here is big (" << latin.file << ")";
  }
  TempFolder parent;
  SetPrintFontsParent(parent.Root());
  EXPECT_FALSE(MakePrintFonts("<pre>fee 120</pre>", {"monospace"}));
  SetPrintFontsParent("");
}

// Uses the receipt and families of the first test, so the missing parent is what differs.
TEST(MakePrintFontsTest, NothingWithoutAParentFolder) {
  SetPrintFontsParent("");
  EXPECT_FALSE(MakePrintFonts(kReceipt, {kPageFamilies}));
}

// A process id that no process has now: a child's, once it has been reaped.
pid_t EndedProcess() {
  // The child leaves by _exit, so it runs none of the test program's exit handlers and does not
  // flush its copied output buffers. Until waitpid reaps it, the ended child would still hold its
  // process id.
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Puts every kind of entry side by side in one folder, sweeps once, then checks each. Only a real
// folder of this user, with the right prefix and the id of an ended process, may go.
TEST(RemoveStalePrintFontsTest, RemovesOnlyFoldersOfEndedShells) {
  TempFolder tmp;
  const std::string ended = std::to_string(EndedProcess());
  const std::string own = std::to_string(getpid());
  // A folder a link points at: never emptied through the link.
  const std::string elsewhere = tmp.Path("elsewhere");
  ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
  // A file behind the link: if the sweep followed the link and emptied its target, this would be
  // gone.
  const std::string kept = tmp.Write("elsewhere/keep", "x");

  // What is put under the case's name before the sweep.
  enum class Kind { Folder, File, Link, OtherUsersFolder };
  struct Case {
    std::string name;
    Kind kind;
    bool removed;
  };
  const Case cases[] = {
      {"station-shell-print-fonts-" + ended + "-a1B2c3", Kind::Folder, true},
      {"station-shell-print-fonts-" + own + "-a1B2c3", Kind::Folder, false},
      {"station-shell-print-fonts-1-a1B2c3", Kind::Folder, false},  // init runs
      {"station-shell-print-fonts-" + ended + "-link", Kind::Link, false},
      {"station-shell-print-fonts-" + ended + "-file", Kind::File, false},
      {"station-shell-print-fonts-a1B2c3", Kind::Folder, false},  // no process id
      {"station-shell-print-fonts--a1B2c3", Kind::Folder, false},
      {"station-shell-print-fonts-99999999999-x", Kind::Folder, false},  // not a process id
      {"other-" + ended + "-a1B2c3", Kind::Folder, false},
      // Checked on the opened folder, not by name: another user's stays.
      {"station-shell-print-fonts-" + ended + "-theirs", Kind::OtherUsersFolder, false},
  };
  for (const Case& c : cases) {
    switch (c.kind) {
      case Kind::Folder:
        // As a print leaves it: a font, the config, fontconfig's cache folder.
        ASSERT_TRUE(std::filesystem::create_directories(tmp.Path(c.name + "/cache"))) << c.name;
        tmp.Write(c.name + "/0.font", "font");
        tmp.Write(c.name + "/cache/x.cache", "c");
        break;
      case Kind::File:
        tmp.Write(c.name, "x");
        break;
      case Kind::Link:
        std::filesystem::create_directory_symlink(elsewhere, tmp.Path(c.name));
        break;
      case Kind::OtherUsersFolder:
        ASSERT_TRUE(std::filesystem::create_directory(tmp.Path(c.name)));
        // Without root it cannot be another user's: then it is this user's, and goes.
        if (geteuid() != 0 || chown(tmp.Path(c.name).c_str(), 65534, 65534) != 0)
          std::filesystem::remove(tmp.Path(c.name));
        break;
    }
  }

  RemoveStalePrintFonts(tmp.Root());

  for (const Case& c : cases) {
    // Without root the folder was taken away again above, so there is nothing to check.
    if (c.kind == Kind::OtherUsersFolder && geteuid() != 0) continue;
    // symlink_status looks at the link itself, where a plain exists would answer for its target.
    EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(tmp.Path(c.name))),
              c.removed)
        << c.name;
  }
  EXPECT_TRUE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace platform::webkit
