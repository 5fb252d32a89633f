// The folders of a user that another user must not prepare: the browser data
// of a read-only installation and the single-copy locks, under hostile set-ups
// (a shared cache home, folders made first by someone else, links, loose modes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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
constexpr uid_t kOtherUser = 65534;
constexpr char kInstance[] = "optstation-shell";

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

uid_t OwnerOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

void MakeFolder(const std::string& path, mode_t mode, uid_t owner = geteuid()) {
  ASSERT_TRUE(fs::create_directories(path)) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chown(path.c_str(), owner, owner == geteuid() ? getegid() : owner), 0) << path;
}

// A kiosk's shared XDG_CACHE_HOME (sticky and writable by all, as /tmp) and
// the user's own home.
class HostileFolders : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(chmod(shared.Root().c_str(), 01777), 0);
    MakeFolder(home.Path(".cache"), 0700);
  }
  std::string Shared(const std::string& relative) const { return shared.Path(relative); }
  std::string Home(const std::string& relative) const { return home.Path(".cache/" + relative); }

  TempFolder shared, home;
  ScopedEnv xdg{"XDG_CACHE_HOME", shared.Root().c_str()};
  ScopedEnv homeVariable{"HOME", home.Root().c_str()};
};

enum class Where { Shared, Home, Temporary };

struct HostileCase {
  const char* setUp;
  bool needsRoot;  // making a folder of another user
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
  const std::string folder = PrivateUserDataFolder(kInstance, problems);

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
      EXPECT_EQ(fs::path(folder).filename().string().rfind("station-shell-", 0), 0u) << folder;
      break;
  }
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(OwnerOf(folder), geteuid());
  if (c.where == Where::Temporary) fs::remove(folder);
}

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
       MakeFolder(f.Shared("station-shell"), 0755);
       MakeFolder(f.Shared("station-shell/optstation-shell"), 0700, kOtherUser);
     },
     Where::Home},
    {"a link in place of the instance folder", false,
     [](HostileFolders& f) {
       MakeFolder(f.Shared("elsewhere"), 0755);
       MakeFolder(f.Shared("station-shell"), 0755);
       fs::create_directory_symlink(f.Shared("elsewhere"), f.Shared("station-shell/optstation-shell"));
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

TEST_F(HostileFolders, ALinkedFolderKeepsItsMode) {
  MakeFolder(Shared("elsewhere"), 0755);
  MakeFolder(Shared("station-shell"), 0755);
  fs::create_directory_symlink(Shared("elsewhere"), Shared("station-shell/optstation-shell"));
  std::string problems;
  PrivateUserDataFolder(kInstance, problems);
  EXPECT_EQ(ModeOf(Shared("elsewhere")), 0755u) << "the mode is never set through a link";
}

// A new account: no ~/.cache yet.
TEST_F(HostileFolders, TheHomesCacheIsMadeWhenMissing) {
  ScopedEnv noXdg("XDG_CACHE_HOME", nullptr);
  fs::remove(Home(""));
  std::string problems;
  EXPECT_EQ(PrivateUserDataFolder(kInstance, problems),
            Home(std::string("station-shell/") + kInstance)) << problems;
  EXPECT_EQ(ModeOf(home.Path(".cache")), 0700u);
}

class LockFolderTest : public HostileFolders, public ::testing::WithParamInterface<HostileCase> {
 protected:
  ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", nullptr};  // su, xrdp, startx
};

TEST_P(LockFolderTest, WithoutARuntimeFolderIsOneOfTheUsersOwn) {
  const HostileCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  c.prepare(*this);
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
  EXPECT_EQ(first.Create("optstation-shell"), platform::TNamedMutex::Outcome::Created);
  EXPECT_EQ(second.Create("optstation-shell"), platform::TNamedMutex::Outcome::AlreadyExists);
}

const HostileCase kLockCases[] = {
    {"nothing made yet", false, [](HostileFolders&) {}, Where::Shared},
    {"the lock folder made first by another user", true,
     [](HostileFolders& f) { MakeFolder(f.Shared("station-shell-locks"), 0777, kOtherUser); },
     Where::Home},
    {"a link in place of the lock folder", false,
     [](HostileFolders& f) {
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
  const bool plant = !fs::exists(fs::symlink_status(planted));
  if (plant) MakeFolder(planted, 0777, kOtherUser);

  platform::TNamedMutex first, second;
  EXPECT_EQ(first.Create("optstation-shell"), platform::TNamedMutex::Outcome::Created);
  EXPECT_EQ(second.Create("optstation-shell"), platform::TNamedMutex::Outcome::AlreadyExists);

  if (plant) fs::remove_all(planted);
}

}  // namespace
