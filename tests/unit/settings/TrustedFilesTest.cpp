// The rule for what the shell takes from its program folder, on real folders:
// another user's entries, loose modes on the way, sticky folders, links out.
// Another user's entries need root (chown); those cases skip without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "settings/Settings.h"
#include "settings/TrustedFiles.h"
#include "tests/unit/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
// The row FileOfAnotherUser spells this number out in the reason it expects, so the two must
// change together. Owner() uses it as the group id too.
constexpr uid_t kOtherUser = 65534;

// An installation's browser data folder below a temporary folder of the
// user's own: tree/CustomCache/EBWebView with its settings and assets.
class Tree {
 public:
  // Builds the tree that passes, which a case then spoils in one respect. Modes are set outright
  // because those of new folders depend on the umask: under 002 they would come out as 0775, and a
  // row meant to pass could be refused for its group bit.
  Tree() {
    // Naming the deepest folder makes the ones above it as well.
    fs::create_directories(Path("CustomCache/EBWebView/Crashpresd/img"));
    Write("CustomCache/EBWebView/WebView2Setting", "[sys]\nbul=4\n");
    Write("CustomCache/EBWebView/Crashpresd/img/logo.png", "png");
    for (const char* folder :
         {"CustomCache", "CustomCache/EBWebView", "CustomCache/EBWebView/Crashpresd",
          "CustomCache/EBWebView/Crashpresd/img"})
      Mode(folder, 0755);
  }
  std::string Path(const std::string& relative) const { return temp_.Path(relative); }
  // The stream is a temporary, so the text is flushed and the file closed by the end of that
  // statement, before the mode is set. An existing file is overwritten and goes back to 0644, so a
  // looser mode has to be set after this call.
  std::string Write(const std::string& relative, const std::string& text) const {
    std::ofstream(Path(relative)) << text;
    Mode(relative, 0644);
    return Path(relative);
  }
  // Follows links, as chmod does. ASSERT_EQ needs a function returning void, and a failure leaves
  // just this helper: the test is marked failed but its next lines still run.
  void Mode(const std::string& relative, mode_t mode) const {
    ASSERT_EQ(chmod(Path(relative).c_str(), mode), 0) << relative;
  }
  // lchown changes a link itself, not what it leads to. LinkOfAnotherUser depends on this: run as
  // root with chown, it would give away /etc/passwd.
  void Owner(const std::string& relative, uid_t owner) const {
    ASSERT_EQ(lchown(Path(relative).c_str(), owner, owner), 0) << relative;
  }
  // The old name goes first because create_symlink throws when it exists; removing a name that is
  // not there does no harm. The target is stored as written, so a relative one counts from the
  // link's own folder, not from the tree's root.
  void Link(const std::string& relative, const std::string& target) const {
    fs::remove(Path(relative));
    fs::create_symlink(target, Path(relative));
  }
  // Whether the temporary folder itself passes: a TMPDIR that others may write
  // would make every case fail for a reason of its own.
  std::string WhyRootNotTrusted() const { return WhyNotTrusted(temp_.Root()); }

 private:
  TempFolder temp_;
};

// Shares the parents CustomCache and CustomCache/EBWebView with kAssets, so a mode or owner
// changed on either folder bears on both paths.
constexpr char kSettings[] = "CustomCache/EBWebView/WebView2Setting";
constexpr char kAssets[] = "CustomCache/EBWebView/Crashpresd";

// One row of the table: how to spoil a fresh tree, what to check in it and what the answer must
// say. The name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct TrustCase {
  const char* name;
  bool needsRoot;  // another user's entry is made with chown
  std::function<void(const Tree&)> prepare;
  const char* checked;      // relative to the tree
  bool folder;              // checked with everything below it
  // Looked for anywhere in the reason, as the full text may hold the temporary folder's path,
  // which differs between runs.
  const char* whyContains;  // "" when it passes
};

class TrustedFilesTest : public ::testing::TestWithParam<TrustCase> {};

// Each row gets its own tree, so no row sees another's changes. The two skips come before prepare:
// the root check spares a tree that could not be prepared, and the check of the temporary folder
// makes sure that a later refusal comes from the row itself.
TEST_P(TrustedFilesTest, TakesOnlyWhatNoOtherUserCouldHaveWritten) {
  const TrustCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to make another user's entry";
  Tree tree;
  if (const std::string why = tree.WhyRootNotTrusted(); !why.empty())
    GTEST_SKIP() << "the temporary folder fails the rule itself: " << why;
  c.prepare(tree);
  const std::string path = tree.Path(c.checked);
  const std::string why = c.folder ? WhyFolderNotTrusted(path) : WhyNotTrusted(path);
  // Passing needs its own branch: find("") succeeds at 0 in any string, so a row that should pass
  // would also accept a refusal.
  if (std::string(c.whyContains).empty()) {
    EXPECT_EQ(why, "");
  } else {
    EXPECT_NE(why.find(c.whyContains), std::string::npos) << why;
  }
}

const auto kNothing = [](const Tree&) {};

// The lambda at the end names each test after its row. Several rows work in pairs that differ in
// one fact: a sticky CustomCache passes on the way to the settings, while a sticky assets folder
// is refused because it is served from.
INSTANTIATE_TEST_SUITE_P(
    Table, TrustedFilesTest,
    ::testing::Values(
        TrustCase{"TheUsersOwnTree", false, kNothing, kSettings, false, ""},
        TrustCase{"TheUsersOwnAssets", false, kNothing, kAssets, true, ""},
        TrustCase{"FileOfAnotherUser", true, [](const Tree& t) { t.Owner(kSettings, kOtherUser); },
                  kSettings, false, "WebView2Setting belongs to another user (uid 65534)"},
        TrustCase{"FolderOnTheWayOfAnotherUser", true,
                  [](const Tree& t) { t.Owner("CustomCache", kOtherUser); }, kSettings, false,
                  "CustomCache belongs to another user"},
        TrustCase{"GroupWritableFolderOnTheWay", false,
                  [](const Tree& t) { t.Mode("CustomCache/EBWebView", 0775); }, kSettings, false,
                  "EBWebView may be written by its group"},
        TrustCase{"OtherWritableFolderOnTheWay", false,
                  [](const Tree& t) { t.Mode("CustomCache", 0777); }, kSettings, false,
                  "CustomCache may be written by everyone"},
        TrustCase{"OtherWritableFile", false, [](const Tree& t) { t.Mode(kSettings, 0646); },
                  kSettings, false, "WebView2Setting may be written by everyone"},
        // As /tmp on the way: others may add names, not replace what is ours.
        TrustCase{"StickyFolderOnTheWay", false,
                  [](const Tree& t) { t.Mode("CustomCache", 01777); }, kSettings, false, ""},
        TrustCase{"AnotherUsersFileInAStickyFolder", true,
                  [](const Tree& t) {
                    // A sticky folder on the way passes in the row before, so the refusal here
                    // must come from the file's owner.
                    t.Mode("CustomCache/EBWebView", 01777);
                    t.Owner(kSettings, kOtherUser);
                  },
                  kSettings, false, "belongs to another user"},
        // Served from: others could add a file to it, sticky or not.
        TrustCase{"StickyFolderThatIsServed", false, [](const Tree& t) { t.Mode(kAssets, 01777); },
                  kAssets, true, "Crashpresd may be written by everyone"},
        TrustCase{"GroupWritableFileDeepInTheServedFolder", false,
                  [](const Tree& t) { t.Mode(std::string(kAssets) + "/img/logo.png", 0664); },
                  kAssets, true, "logo.png may be written by its group"},
        TrustCase{"FolderDeepInTheServedFolderOfAnotherUser", true,
                  [](const Tree& t) { t.Owner(std::string(kAssets) + "/img", kOtherUser); },
                  kAssets, true, "img belongs to another user"},
        TrustCase{"MissingFolderInATrustedOne", false,
                  [](const Tree& t) { fs::remove_all(t.Path(kAssets)); }, kAssets, true, ""},
        // Another user could make it there later.
        TrustCase{"MissingFolderInAStickyOne", false,
                  [](const Tree& t) {
                    // MissingFolderInATrustedOne removes the same folder and passes; the mode of
                    // the parent that remains makes the difference.
                    fs::remove_all(t.Path(kAssets));
                    t.Mode("CustomCache/EBWebView", 01777);
                  },
                  kAssets, true, "EBWebView may be written by everyone"},
        TrustCase{"LinkOutToAnotherUsersFile", true,
                  [](const Tree& t) {
                    // This folder stays the test user's own, so the target file's owner is what
                    // fails. The expected reason names the target, not the link.
                    fs::create_directory(t.Path("theirs"));
                    t.Write("theirs/WebView2Setting", "[sys]\n");
                    t.Owner("theirs/WebView2Setting", kOtherUser);
                    t.Link(kSettings, t.Path("theirs/WebView2Setting"));
                  },
                  kSettings, false, "theirs/WebView2Setting belongs to another user"},
        TrustCase{"LinkOutIntoAGroupWritableFolder", false,
                  [](const Tree& t) {
                    // The file inside has mode 0644 and just its folder is loose, so the folders
                    // on the way to a link's target must be checked too. From EBWebView,
                    // "../../shared" climbs past CustomCache to the tree's root.
                    fs::create_directory(t.Path("shared"));
                    t.Mode("shared", 0775);
                    t.Write("shared/WebView2Setting", "[sys]\n");
                    t.Link(kSettings, "../../shared/WebView2Setting");
                  },
                  kSettings, false, "shared may be written by its group"},
        TrustCase{"LinkOfAnotherUser", true,
                  [](const Tree& t) {
                    // LinkToARootOwnedTarget passes with this same target, so the refusal comes
                    // from who owns the link.
                    t.Link(kSettings, "/etc/passwd");
                    t.Owner(kSettings, kOtherUser);
                  },
                  kSettings, false, "WebView2Setting belongs to another user"},
        // The installed package's settings: a link into /etc, which root owns.
        TrustCase{"LinkToARootOwnedTarget", false,
                  [](const Tree& t) { t.Link(kSettings, "/etc/passwd"); }, kSettings, false, ""},
        TrustCase{"RelativeLinkWithinTheTree", false,
                  [](const Tree& t) {
                    // The link lies in EBWebView, so "../settings.ini" leads to this file in
                    // CustomCache.
                    t.Write("CustomCache/settings.ini", "[sys]\n");
                    t.Link(kSettings, "../settings.ini");
                  },
                  kSettings, false, ""},
        TrustCase{"LinkInTheServedFolderToAGroupWritableFile", false,
                  [](const Tree& t) {
                    // The target lies outside the served folder, whose own entries keep their
                    // modes. Mode 0666 lets both the group and everyone write; the reason expected
                    // is the one for everyone.
                    t.Write("loose.png", "png");
                    t.Mode("loose.png", 0666);
                    t.Link(std::string(kAssets) + "/loose.png", t.Path("loose.png"));
                  },
                  kAssets, true, "loose.png may be written by everyone"},
        TrustCase{"LinkLoop", false, [](const Tree& t) { t.Link(kSettings, "WebView2Setting"); },
                  kSettings, false, "too many links"},
        TrustCase{"PathThroughAFile", false, kNothing, "CustomCache/EBWebView/WebView2Setting/x",
                  false, "is not a folder"},
        TrustCase{"Missing", false, [](const Tree& t) { fs::remove(t.Path(kSettings)); }, kSettings,
                  false, "cannot be looked at"}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

// With a descriptor, the path must also lead to the file that is open. The second file passes
// under its own path, so the first refusal is due to the mismatch alone. The descriptor serves
// both calls and is closed here.
TEST(TrustedFilesOpenTest, ThePathMustLeadToTheFileThatWasOpened) {
  Tree tree;
  const std::string settings = tree.Path(kSettings);
  const std::string other = tree.Write("CustomCache/other", "[sys]\n");
  const int fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(WhyNotTrusted(settings, fd).find("changed while it was looked at"), std::string::npos);
  EXPECT_EQ(WhyNotTrusted(other, fd), "");
  close(fd);
}

// A user-private group scheme (umask 002): the user's entries that only the
// user's own private group may write pass; any other group's write does not.
TEST(TrustedEntryTest, OnlyTheUsersPrivateGroupMayWriteBesideTheUser) {
  // Works on facts alone: no file is made, and "/x" is just a name for the reason.
  constexpr uid_t kUser = 1000;
  constexpr gid_t kPrivate = 1000, kShared = 100;
  const struct {
    const char* what;
    // In the rows, the second flag is true for folders and false for the file; owner, group and
    // mode follow. Mode 0775 has the group's write bit, 0777 everyone's as well.
    EntryFacts entry;
    uid_t user;
    // Must match the entry's group for group write to pass, and the entry must be the user's:
    // root's folder with the same group is refused. Group 0 is refused even when user, owner and
    // private group are all 0.
    gid_t privateGroup;
    bool trusted;
  } cases[] = {
      {"the user's folder, its private group writes", {false, true, kUser, kPrivate, 0775}, kUser,
       kPrivate, true},
      {"the user's file, its private group writes", {false, false, kUser, kPrivate, 0664}, kUser,
       kPrivate, true},
      {"a shared group writes", {false, true, kUser, kShared, 0775}, kUser, kPrivate, false},
      {"no private group", {false, true, kUser, kPrivate, 0775}, kUser, kNoPrivateGroup, false},
      {"everyone writes too", {false, true, kUser, kPrivate, 0777}, kUser, kPrivate, false},
      {"root's folder, the user's group writes", {false, true, 0, kPrivate, 0775}, kUser, kPrivate,
       false},
      {"root's own group", {false, true, 0, 0, 0775}, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WhyEntryNotTrusted("/x", c.entry, c.user, EntryPlace::kLast, c.privateGroup).empty(),
              c.trusted);
  }
}

// Both checks must give some reason; its wording is left open.
TEST(TrustedFilesOpenTest, RelativePathsAreRefused) {
  EXPECT_NE(WhyNotTrusted("CustomCache/EBWebView"), "");
  EXPECT_NE(WhyFolderNotTrusted("CustomCache/EBWebView"), "");
}

// Settings that fail the rule read as a missing file, and the answer says why.
TEST(TrustedSettingsTest, UntrustedSettingsGiveEveryDefault) {
  Tree tree;
  const std::string path = tree.Write(kSettings, "[sys]\nminWidth=1234\n");
  ShellSettings read, defaults;
  // Shows that the file is readable and its value differs from the default; otherwise the fallback
  // below would prove nothing.
  EXPECT_EQ(ReadTrustedSettings(path, read), "");
  EXPECT_EQ(read.sys.minWidth, 1234);

  // The file still says 1234 and just a folder above it is loosened. The same object is read into
  // again, so the refused read must overwrite the 1234 left from the first one, not merely leave
  // the object alone.
  tree.Mode("CustomCache/EBWebView", 0777);
  const std::string why = ReadTrustedSettings(path, read);
  EXPECT_NE(why.find("EBWebView may be written by everyone"), std::string::npos) << why;
  // An absent file supplies the defaults to compare with.
  ReadSettings(tree.Path("absent"), defaults);
  EXPECT_EQ(read.sys.minWidth, defaults.sys.minWidth);
  EXPECT_EQ(read.flash.text, defaults.flash.text);
  // Pins the default itself, as the comparison above would hold for any value both reads agree on.
  EXPECT_EQ(read.sys.minWidth, 800);
}

}  // namespace
