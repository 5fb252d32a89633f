// The single-copy lock: held per name by one process at a time, freed by
// Release and by the holder's death.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/system/InstanceGuard.h"
#include "tests/unit/startup/ScopedLockFolder.h"
#include "tests/unit/support/TempFolder.h"

namespace platform {
namespace {

using Outcome = TNamedMutex::Outcome;

// Takes the named lock through several TNamedMutex objects, first within one process and then
// against a forked child that is killed while holding it. The fixture gives each test its own
// temporary runtime folder, so locks from other tests cannot interfere. The folder is declared
// before the override because the override takes its path while the members are being built.
class InstanceGuardTest : public ::testing::Test {
 protected:
  TempFolder runtimeDir;
  ScopedLockFolder lockFolder{runtimeDir.Root()};
};

TEST_F(InstanceGuardTest, OneHolderPerNameUntilReleased) {
  TNamedMutex first, second, other;
  EXPECT_EQ(first.Create("optshell"), Outcome::Created);
  // The refusal comes within one process, so the lock must belong to the object or its open file.
  // A POSIX fcntl record lock belongs to the process and would be granted here a second time.
  EXPECT_EQ(second.Create("optshell"), Outcome::AlreadyExists);
  EXPECT_EQ(other.Create("optshell2"), Outcome::Created);
  first.Release();
  EXPECT_EQ(second.Create("optshell"), Outcome::Created);
}

TEST_F(InstanceGuardTest, LocksLiveInTheUsersRuntimeFolder) {
  EXPECT_EQ(InstanceLockFolder(), runtimeDir.Root() + "/station-shell");
  TNamedMutex guard;
  ASSERT_EQ(guard.Create("name"), Outcome::Created);
  struct stat info {};
  ASSERT_EQ(stat((runtimeDir.Root() + "/station-shell").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(InstanceGuardTest, AnotherUsersFolderIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  std::string foreign = runtimeDir.Root() + "/station-shell";
  ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_NE(InstanceLockFolder(), foreign);
}

TEST_F(InstanceGuardTest, AFileInPlaceOfTheFolderIsNotUsed) {
  std::string notAFolder = runtimeDir.Root() + "/station-shell";
  std::ofstream(notAFolder).close();
  EXPECT_NE(InstanceLockFolder(), notAFolder);
}

TEST_F(InstanceGuardTest, NamesThatAreNotOneFileNameFail) {
  TNamedMutex guard;
  EXPECT_EQ(guard.Create("../escape"), Outcome::Failed);
}

TEST_F(InstanceGuardTest, VeryLongNamesStillLockPerName) {
  // 600 characters exceed the 255-byte limit that common Linux file systems put on a file name.
  // The other name differs only in its last character, so cutting names to length would make the
  // two collide.
  std::string longName(600, 'a');
  std::string otherLong = longName + "b";
  TNamedMutex first, second, other;
  EXPECT_EQ(first.Create(longName), Outcome::Created);
  EXPECT_EQ(second.Create(longName), Outcome::AlreadyExists);
  EXPECT_EQ(other.Create(otherLong), Outcome::Created);
}

// Starts a child process that takes the lock and then waits to be killed;
// answers its pid once it holds the lock.
pid_t ChildHoldingLock(const std::string& name) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    TNamedMutex guard;
    char outcome = guard.Create(name) == Outcome::Created ? 'C' : 'X';
    if (write(ready[1], &outcome, 1) != 1) _exit(1);
    while (true) pause();
  }
  // With the parent's write end closed, a child that dies before writing makes the read return 0;
  // left open, the read would wait for ever.
  close(ready[1]);
  char outcome = 0;
  if (read(ready[0], &outcome, 1) != 1 || outcome != 'C') {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  close(ready[0]);
  return pid;
}

TEST_F(InstanceGuardTest, AnotherProcessHoldingTheNameBlocksUntilKilled) {
  pid_t holder = ChildHoldingLock("shared");
  ASSERT_GT(holder, 0);
  TNamedMutex guard;
  EXPECT_EQ(guard.Create("shared"), Outcome::AlreadyExists);

  ASSERT_EQ(kill(holder, SIGKILL), 0);
  // Reaping the child first makes sure it has ended and its descriptors are closed before the lock
  // is tried again.
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  EXPECT_EQ(guard.Create("shared"), Outcome::Created);  // no stale lock after a crash
}

}  // namespace
}  // namespace platform
