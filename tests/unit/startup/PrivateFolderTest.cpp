// The folders of a user that another user must not prepare: the browser data
// of a read-only installation and the single-copy locks, under hostile set-ups
// (a shared cache home, folders made first by someone else, links, loose modes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/Startup.h"
#include "platform/headless/HeadlessLog.h"
#include "platform/system/InstanceGuard.h"
#include "platform/system/UserFolders.h"
#include "tests/unit/support/ScopedEnv.h"
#include "tests/unit/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
// Builds hostile folder layouts and checks where the program then keeps its browser data and its
// locks, and how it opens a lock file. Each table row carries a prepare function, which the test
// body runs after the fixture has set the environment and before it calls the code under test. The
// search goes from the shared cache to the home's cache; after that, browser data gets a new
// temporary folder while locks get none. Rows that hand something to another user are skipped
// without root, because chown needs it.
constexpr uid_t kOtherUser = 65534;
constexpr char kInstance[] = "optstation-shell";

// Uses lstat, so a link is reported for itself and not for its target. The mask 07777 keeps the
// sticky bit, and a missing path gives 0, which cannot pass for 0700.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

uid_t OwnerOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// create_directories answers true only when it made the folder, so a path that already exists
// fails here. The mode is set by a separate chmod because the umask would trim it at creation. A
// failed ASSERT leaves only this helper; the calling prepare function goes on.
void MakeFolder(const std::string& path, mode_t mode, uid_t owner = geteuid()) {
  ASSERT_TRUE(fs::create_directories(path)) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  // For the user's own folders the group is the process's own, so the call also succeeds without
  // root.
  ASSERT_EQ(chown(path.c_str(), owner, owner == geteuid() ? getegid() : owner), 0) << path;
}

// A kiosk's shared XDG_CACHE_HOME (sticky and writable by all, as /tmp) and
// the user's own home.
class HostileFolders : public ::testing::Test {
 public:
  void SetUp() override {
    // The sticky bit lets other users add entries here but not rename or delete those they don't
    // own, so a private folder in it cannot be swapped later. This is what makes the shared cache
    // acceptable at all.
    ASSERT_EQ(chmod(shared.Root().c_str(), 01777), 0);
    MakeFolder(home.Path(".cache"), 0700);
  }
  std::string Shared(const std::string& relative) const { return shared.Path(relative); }
  std::string Home(const std::string& relative) const { return home.Path(".cache/" + relative); }

  // Declared before the two overrides, which take the folders' paths as the members are built in
  // order.
  TempFolder shared, home;
  ScopedEnv xdg{"XDG_CACHE_HOME", shared.Root().c_str()};
  ScopedEnv homeVariable{"HOME", home.Root().c_str()};
};

// The place a case should end in. Temporary is the last resort and differs by test: a new folder
// under the temporary directory for browser data, an empty path for locks.
enum class Where { Shared, Home, Temporary };

struct HostileCase {
  const char* setUp;
  bool needsRoot;  // making a folder of another user
  // Gets the running fixture, because the static table is built before any temporary folder exists
  // and can hold no real path.
  std::function<void(HostileFolders&)> prepare;
  Where where;
};

class BrowserDataFolderTest : public HostileFolders,
                              public ::testing::WithParamInterface<HostileCase> {};

TEST_P(BrowserDataFolderTest, IsPrivateToTheUserOrElsewhere) {
  const HostileCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  c.prepare(*this);

  std::string problems;
  // The call makes the folder as well as naming it; the mode and owner checks below rely on that.
  const std::string folder = PrivateUserDataFolder(platform::UserCacheHome(), kInstance, problems);

  const std::string name = std::string("station-shell/") + kInstance;
  switch (c.where) {
    case Where::Shared:
      EXPECT_EQ(folder, Shared(name));
      EXPECT_EQ(problems, "");
      break;
    case Where::Home:
      EXPECT_EQ(folder, Home(name)) << problems;
      EXPECT_NE(problems, "") << "the log says why the shared cache was passed over";
      break;
    case Where::Temporary:
      EXPECT_EQ(fs::path(folder).parent_path(), fs::temp_directory_path()) << folder;
      // rfind with position 0 is a starts-with test. Only the prefix is fixed; the rest of the
      // name is left open.
      EXPECT_EQ(fs::path(folder).filename().string().rfind("station-shell-", 0), 0u) << folder;
      break;
  }
  // This also proves the repair: the case that starts with the user's own folder at 0755 must end
  // at 0700 in the same place.
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(OwnerOf(folder), geteuid());
  // This folder lies outside the fixture's temporary folders, so the test removes it itself.
  // fs::remove takes a folder only when it is empty.
  if (c.where == Where::Temporary) fs::remove(folder);
}

// The rows draw one line: a loose mode on the user's own folder is tightened in place, while a
// foreign owner or a link, at either level, sends the search on to the next cache.
const HostileCase kDataCases[] = {
    {"nothing made yet", false, [](HostileFolders&) {}, Where::Shared},
    {"our own folder with a loose mode", false,
     [](HostileFolders& f) { MakeFolder(f.Shared("station-shell/optstation-shell"), 0755); },
     Where::Shared},
    {"our station-shell folder writable by all", false,
     [](HostileFolders& f) { MakeFolder(f.Shared("station-shell"), 0777); }, Where::Shared},
    {"station-shell made first by another user", true,
     [](HostileFolders& f) { MakeFolder(f.Shared("station-shell"), 0777, kOtherUser); },
     Where::Home},
    {"the instance folder made first by another user", true,
     [](HostileFolders& f) {
       // The parent is the user's own and not writable by others, so only the instance folder
       // inside it can cause the refusal.
       MakeFolder(f.Shared("station-shell"), 0755);
       MakeFolder(f.Shared("station-shell/optstation-shell"), 0700, kOtherUser);
     },
     Where::Home},
    {"a link in place of the instance folder", false,
     [](HostileFolders& f) {
       MakeFolder(f.Shared("elsewhere"), 0755);
       MakeFolder(f.Shared("station-shell"), 0755);
       // The target belongs to the user too, so it is the link itself that must be refused, not
       // the ownership behind it.
       fs::create_directory_symlink(f.Shared("elsewhere"),
                                    f.Shared("station-shell/optstation-shell"));
     },
     Where::Home},
    {"a link in place of station-shell", false,
     [](HostileFolders& f) {
       MakeFolder(f.Shared("elsewhere"), 0755);
       fs::create_directory_symlink(f.Shared("elsewhere"), f.Shared("station-shell"));
     },
     Where::Home},
    {"a cache home others may write, without the sticky bit", true,
     [](HostileFolders& f) {
       // Takes away the sticky bit set by SetUp. Others could then rename a folder after it was
       // checked, so even a fresh private folder inside would not stay the user's.
       ASSERT_EQ(chmod(f.shared.Root().c_str(), 0777), 0);
       ASSERT_EQ(chown(f.shared.Root().c_str(), kOtherUser, kOtherUser), 0);
     },
     Where::Home},
    {"both caches taken", true,
     [](HostileFolders& f) {
       MakeFolder(f.Shared("station-shell"), 0777, kOtherUser);
       MakeFolder(f.Home("station-shell"), 0777, kOtherUser);
     },
     Where::Temporary},
};

INSTANTIATE_TEST_SUITE_P(Table, BrowserDataFolderTest, ::testing::ValuesIn(kDataCases));

// chmod follows links, so tightening the linked path before checking it would turn the target from
// 0755 into 0700. The differing modes make such a slip visible.
TEST_F(HostileFolders, ALinkedFolderKeepsItsMode) {
  MakeFolder(Shared("elsewhere"), 0755);
  MakeFolder(Shared("station-shell"), 0755);
  fs::create_directory_symlink(Shared("elsewhere"), Shared("station-shell/optstation-shell"));
  std::string problems;
  PrivateUserDataFolder(platform::UserCacheHome(), kInstance, problems);
  EXPECT_EQ(ModeOf(Shared("elsewhere")), 0755u) << "the mode is never set through a link";
}

// A new account: no ~/.cache yet.
TEST_F(HostileFolders, TheHomesCacheIsMadeWhenMissing) {
  ScopedEnv noXdg("XDG_CACHE_HOME", nullptr);
  // Removes the empty .cache that SetUp made, so the call must create the cache home too, and as
  // 0700.
  fs::remove(Home(""));
  std::string problems;
  EXPECT_EQ(PrivateUserDataFolder(platform::UserCacheHome(), kInstance, problems),
            Home(std::string("station-shell/") + kInstance))
      << problems;
  EXPECT_EQ(ModeOf(home.Path(".cache")), 0700u);
}

// Without a runtime folder the locks fall back to the same cache search as the browser data, so
// the hostile layouts of the base fixture apply here as well.
class LockFolderTest : public HostileFolders, public ::testing::WithParamInterface<HostileCase> {
 protected:
  ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", nullptr};  // su, xrdp, startx
};

TEST_P(LockFolderTest, WithoutARuntimeFolderIsOneOfTheUsersOwn) {
  const HostileCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  c.prepare(*this);
  // Events of earlier tests would otherwise satisfy the check on the last logged event.
  platform::headless::ClearLoggedEvents();

  const std::string folder = platform::InstanceLockFolder();

  switch (c.where) {
    case Where::Shared:
      EXPECT_EQ(folder, Shared("station-shell-locks"));
      break;
    case Where::Home:
      EXPECT_EQ(folder, Home("station-shell-locks"));
      break;
    case Where::Temporary:  // none: said in the log
      EXPECT_EQ(folder, "");
      ASSERT_FALSE(platform::headless::LoggedEvents().empty());
      EXPECT_EQ(platform::headless::LoggedEvents().back().event, "single-copy-lock");
      return;
  }
  EXPECT_EQ(ModeOf(folder), 0700u);
  platform::TNamedMutex first, second;
  // Shows that the chosen folder really works for locking: the second object is refused, which an
  // unusable folder would not bring about.
  EXPECT_EQ(first.Create("optstation-shell"), platform::TNamedMutex::Outcome::Created);
  EXPECT_EQ(second.Create("optstation-shell"), platform::TNamedMutex::Outcome::AlreadyExists);
}

// The lock folder sits directly in the cache, so there is one level to attack instead of two. When
// both caches are taken the answer is no folder, not a temporary one.
const HostileCase kLockCases[] = {
    {"nothing made yet", false, [](HostileFolders&) {}, Where::Shared},
    {"the lock folder made first by another user", true,
     [](HostileFolders& f) { MakeFolder(f.Shared("station-shell-locks"), 0777, kOtherUser); },
     Where::Home},
    {"a link in place of the lock folder", false,
     [](HostileFolders& f) {
       // The target is already the user's and 0700, which leaves the link as the only reason to
       // pass it over.
       MakeFolder(f.Shared("elsewhere"), 0700);
       fs::create_directory_symlink(f.Shared("elsewhere"), f.Shared("station-shell-locks"));
     },
     Where::Home},
    {"both taken", true,
     [](HostileFolders& f) {
       MakeFolder(f.Shared("station-shell-locks"), 0777, kOtherUser);
       MakeFolder(f.Home("station-shell-locks"), 0777, kOtherUser);
     },
     Where::Temporary},
};

INSTANTIATE_TEST_SUITE_P(Table, LockFolderTest, ::testing::ValuesIn(kLockCases));

// The predictable name in the shared temporary folder, made first by another
// user, must not turn the single-copy rule off.
TEST_F(HostileFolders, AFolderPlantedInTmpDoesNotTurnTheRuleOff) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", nullptr);
  // Planted only where nothing is yet: one that is there is left as it is.
  const std::string planted = "/tmp/station-shell-" + std::to_string(getuid());
  // symlink_status does not follow links, so a dangling link also counts as something already
  // there and is not touched.
  const bool plant = !fs::exists(fs::symlink_status(planted));
  if (plant) MakeFolder(planted, 0777, kOtherUser);

  platform::TNamedMutex first, second;
  // The fixture's shared cache is still usable, so the lock can be taken there whatever stands at
  // the planted path.
  EXPECT_EQ(first.Create("optstation-shell"), platform::TNamedMutex::Outcome::Created);
  EXPECT_EQ(second.Create("optstation-shell"), platform::TNamedMutex::Outcome::AlreadyExists);

  if (plant) fs::remove_all(planted);
}

// A program folder copied to a shared place: its CustomCache keeps the
// browser data (the cashier's session cookie) only when it is the user's
// alone; otherwise the data goes to the user's cache, and the log says why.
struct CustomCacheCase {
  const char* setUp;
  bool needsRoot;
  // Gets a path where nothing exists yet; each row makes the folder or link itself.
  std::function<void(const std::string& customCache)> prepare;
  bool keptInProgramFolder;
};

class CustomCacheTest : public HostileFolders,
                        public ::testing::WithParamInterface<CustomCacheCase> {};

TEST_P(CustomCacheTest, KeepsTheDataOnlyWhenItIsTheUsersAlone) {
  const CustomCacheCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  TempFolder program;
  const std::string customCache = program.Path("CustomCache");
  c.prepare(customCache);

  // The facts are read from the disk first and the paths are chosen from them, so prepare has to
  // be done before this line.
  const DataFolderFacts facts = DataFolderFactsFor(program.Root());
  const ShellPaths paths = PathsFor(program.Root(), facts);

  EXPECT_EQ(paths.DataInProgramFolder(), c.keptInProgramFolder) << paths.userDataFolder;
  // customCacheShared doubles as flag and reason: empty when the folder may be kept, otherwise the
  // text saying why not.
  EXPECT_EQ(facts.customCacheShared.empty(), c.keptInProgramFolder) << facts.customCacheShared;
  if (!c.keptInProgramFolder) {
    EXPECT_EQ(paths.userDataFolder, Shared("station-shell/" + InstanceNameFor(program.Root())));
  }
}

// Write access decides, not read access: 0755 is kept, while 0775 is refused because the group may
// write. The sticky bit does not help here, and another user's 0755 folder fails because its owner
// can still write.
const CustomCacheCase kCustomCacheCases[] = {
    {"the user's own, 0755", false, [](const std::string& f) { MakeFolder(f, 0755); }, true},
    {"the user's own, 0700", false, [](const std::string& f) { MakeFolder(f, 0700); }, true},
    {"writable by its group", false, [](const std::string& f) { MakeFolder(f, 0775); }, false},
    {"writable by everyone", false, [](const std::string& f) { MakeFolder(f, 0777); }, false},
    {"sticky and writable by everyone", false, [](const std::string& f) { MakeFolder(f, 01777); },
     false},
    {"another user's, writable by all", true,
     [](const std::string& f) { MakeFolder(f, 0777, kOtherUser); }, false},
    {"another user's, writable only by them", true,
     [](const std::string& f) { MakeFolder(f, 0755, kOtherUser); }, false},
    {"a link to a folder of the user", false,
     [](const std::string& f) {
       MakeFolder(f + ".real", 0700);
       fs::create_directory_symlink(f + ".real", f);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, CustomCacheTest, ::testing::ValuesIn(kCustomCacheCases));

// The lock that tells whether another copy uses the browser data: a link or
// another user's file could be held for ever, so that the earlier run's data
// is never cleared. Such a lock is replaced by one of the user's own.
struct LockFileCase {
  const char* setUp;
  bool needsRoot;
  std::function<void(const std::string& lock, const std::string& folder)> prepare;
  bool replaced;  // the log says the lock was made anew
};

class LockFileTest : public ::testing::TestWithParam<LockFileCase> {};

TEST_P(LockFileTest, IsAPlainFileOfTheUsersOwn) {
  const LockFileCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
  TempFolder folder;
  const std::string lock = folder.Path("WebKit.lock");
  c.prepare(lock, folder.Root());

  std::string problem;
  const int fd = platform::OpenOwnLockFile(lock, problem);
  ASSERT_GE(fd, 0) << problem;
  // A filled problem does not mean failure: the descriptor is valid in every row, and the text
  // only reports that something was replaced.
  EXPECT_EQ(problem.empty(), !c.replaced) << problem;
  struct stat info {};
  // The descriptor and the path are checked separately. Had a link been followed, fstat would show
  // a proper file of the user, but lstat on the path would show the link, whose mode on Linux is
  // 0777, and 0777 & 077 is not 0.
  ASSERT_EQ(fstat(fd, &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(ModeOf(lock) & 077, 0u);
  EXPECT_EQ(OwnerOf(lock), geteuid()) << "the path itself is the user's file now";
  close(fd);
  // What a link pointed at is left alone.
  if (fs::exists(folder.Path("target"))) {
    EXPECT_EQ(OwnerOf(folder.Path("target")), geteuid());
  }
}

// Only a missing lock or the user's own plain file passes without a report; the other rows must
// end with a new file at the same path.
const LockFileCase kLockFileCases[] = {
    {"none yet", false, [](const std::string&, const std::string&) {}, false},
    {"the user's own from an earlier run", false,
     [](const std::string& lock, const std::string&) {
       std::ofstream(lock) << "";
       ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
     },
     false},
    {"a link to a file of the user", false,
     [](const std::string& lock, const std::string& folder) {
       std::ofstream(folder + "/target") << "";
       fs::create_symlink(folder + "/target", lock);
     },
     true},
    {"a link to nowhere", false,
     [](const std::string& lock, const std::string& folder) {
       // A plain open with O_CREAT would follow this link and create the missing target, so the
       // lock would live at a place chosen by whoever made the link.
       fs::create_symlink(folder + "/missing", lock);
     },
     true},
    {"owned by another user", true,
     [](const std::string& lock, const std::string&) {
       std::ofstream(lock) << "";
       ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
       ASSERT_EQ(chown(lock.c_str(), kOtherUser, kOtherUser), 0);
     },
     true},
    {"a folder in its place", false,
     [](const std::string& lock, const std::string&) { fs::create_directory(lock); }, true},
};

INSTANTIATE_TEST_SUITE_P(Table, LockFileTest, ::testing::ValuesIn(kLockFileCases));

}  // namespace
