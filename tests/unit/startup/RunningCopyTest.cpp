// A second launch's word to the running copy: what a request reads as, and
// the socket between the two copies, run through the headless loop.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/headless/Headless.h"
#include "platform/system/RunningCopy.h"
#include "tests/unit/support/TempFolder.h"

namespace platform {
namespace {

using headless::HeadlessBackend;

// Checks how received bytes are read as a request, how the socket path is formed, and then a live
// listener with real clients. In the socket tests the listener works on the test's own thread,
// inside RunReadyWatches, while the client mostly blocks on a second thread, so the test has to
// keep running the watches for an answer to come. The watches live in one shared backend, which
// the fixture resets before and after each test.
TEST(RunningCopyRequestTest, ReadsOneLine) {
  // Without a line end, text stays incomplete until it reaches kRunningCopyRequestMax bytes; one
  // byte less still waits. With a line end, only the exact word counts, with an optional carriage
  // return. The row with an embedded NUL passes its length, 5, because the string would otherwise
  // end at the NUL.
  const struct {
    std::string received;
    RunningCopyRequest expected;
  } cases[] = {
      {"", RunningCopyRequest::kIncomplete},
      {"sho", RunningCopyRequest::kIncomplete},
      {"show", RunningCopyRequest::kIncomplete},  // the line end may still come
      {"show\n", RunningCopyRequest::kShow},
      {"show\r\n", RunningCopyRequest::kShow},
      {"show\nmore", RunningCopyRequest::kShow},  // one line, one request
      {"Show\n", RunningCopyRequest::kUnknown},
      {"show \n", RunningCopyRequest::kUnknown},
      {"\n", RunningCopyRequest::kUnknown},
      {std::string("sh\0w\n", 5), RunningCopyRequest::kUnknown},
      {std::string(kRunningCopyRequestMax - 1, 's'), RunningCopyRequest::kIncomplete},
      {std::string(kRunningCopyRequestMax, 's'), RunningCopyRequest::kUnknown},  // never ends
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadRunningCopyRequest(c.received), c.expected) << "received: " << c.received;
  }
}

TEST(RunningCopyRequestTest, SocketPathIsShortAndPerName) {
  std::string deep(400, 'a');
  std::string path = RunningCopySocketPath("/run/user/1000/station-shell", deep);
  // A Unix socket address holds only 108 bytes on Linux, so the 400-character name cannot appear
  // in full. The folder and its slash take 29 characters, which leaves at most 50 for the file
  // name.
  EXPECT_LT(path.size(), 80u);
  EXPECT_EQ(path.rfind("/run/user/1000/station-shell/", 0), 0u);
  EXPECT_EQ(path, RunningCopySocketPath("/run/user/1000/station-shell", deep));
  EXPECT_NE(path, RunningCopySocketPath("/run/user/1000/station-shell", deep + "b"));
}

class RunningCopySocketTest : public ::testing::Test {
 protected:
  void SetUp() override { HeadlessBackend::Instance().Reset(); }
  void TearDown() override { HeadlessBackend::Instance().Reset(); }

  // Runs the loop's watches until done is ready (or a few seconds have passed).
  template <class T>
  T PumpUntil(std::future<T>& done) {
    // 500 turns of up to 10 ms each give about five seconds. The short wait also paces the loop,
    // so the watches are run again while the other thread works.
    for (int turn = 0; turn < 500; ++turn) {
      HeadlessBackend::Instance().RunReadyWatches();
      if (done.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) break;
    }
    return done.get();
  }

  // A raw client: connects, sends text, answers what came back before the close.
  static std::string Exchange(const std::string& path, const std::string& text) {
    int fd = Connect(path);
    if (fd < 0) return "(no connection)";
    // If the listener has already closed, MSG_NOSIGNAL turns the SIGPIPE that would end the test
    // program into an error return.
    if (!text.empty()) send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[64];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 3000) == 1) {
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return answer;
  }

  static int Connect(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the address was zeroed, so the path
    // always stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  TempFolder folder;
  std::string path = RunningCopySocketPath(folder.Root(), "optstation-shell");
  int shown = 0;
};

TEST_F(RunningCopySocketTest, ASecondCopyIsAnsweredAfterTheWindowIsUp) {
  // These two are declared before the listener because its callback refers to them. The callback
  // runs on this thread, inside PumpUntil, so it can look at the future without a lock.
  bool shownBeforeAnswer = false;
  std::future<bool> asked;
  RunningCopyListener listener(path, [&] {
    ++shown;
    // The asking copy is still waiting for the answer.
    shownBeforeAnswer = asked.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  });
  ASSERT_TRUE(listener.Listening());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The second round shows that the listener keeps serving after its first answer.
  for (int round = 1; round <= 2; ++round) {
    asked = std::async(std::launch::async, [this] { return AskRunningCopyToShow(path); });
    EXPECT_TRUE(PumpUntil(asked));
    EXPECT_EQ(shown, round);
    EXPECT_TRUE(shownBeforeAnswer);
  }
}

TEST_F(RunningCopySocketTest, OtherRequestsAndSilentPeersAreDropped) {
  RunningCopyListener listener(path, [&] { ++shown; });
  for (std::string text : {std::string("open\n"), std::string(64, 'x'), std::string("show")}) {
    auto answer = std::async(std::launch::async, [&] {
      if (text == "show") {  // the line end never comes: dropped at the limit
        int fd = Connect(path);
        send(fd, "show", 4, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string got;
        char buffer[16];
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 3000) == 1 && recv(fd, buffer, sizeof buffer, 0) > 0) got = "answered";
        close(fd);
        return got;
      }
      return Exchange(path, text);
    });
    // About 250 ms of real time, well over the peer's 100 ms pause, so the connection is accepted
    // and its bytes are read before the clock is moved. Only then can the time limit for the
    // unfinished request run out.
    for (int turn = 0; turn < 50; ++turn) {
      HeadlessBackend::Instance().RunReadyWatches();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    HeadlessBackend::Instance().AdvanceTime(1000);
    EXPECT_EQ(PumpUntil(answer), "") << text;
  }
  EXPECT_EQ(shown, 0);
}

TEST_F(RunningCopySocketTest, ASocketLeftByADeadCopyIsReplaced) {
  {
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);  // the file stays, with nobody behind it
  }
  RunningCopyListener listener(path, [&] { ++shown; });
  ASSERT_TRUE(listener.Listening());
  auto asked = std::async(std::launch::async, [this] { return AskRunningCopyToShow(path); });
  EXPECT_TRUE(PumpUntil(asked));
  EXPECT_EQ(shown, 1);
}

TEST_F(RunningCopySocketTest, NothingElseInTheSocketsPlaceIsRemoved) {
  // Cuts off the folder and the slash after it, leaving the socket's bare file name.
  folder.Write(path.substr(folder.Root().size() + 1), "a file");
  RunningCopyListener listener(path, [&] { ++shown; });
  EXPECT_FALSE(listener.Listening());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST_F(RunningCopySocketTest, WithNobodyListeningTheAskIsOverAtOnce) {
  EXPECT_FALSE(AskRunningCopyToShow(path));
  {
    RunningCopyListener listener(path, [&] { ++shown; });
  }
  EXPECT_FALSE(AskRunningCopyToShow(path)) << "the listener took its socket with it";
  // Destroying the listener must also take its watches out of the backend, or the loop would go on
  // watching a closed descriptor.
  EXPECT_EQ(HeadlessBackend::Instance().WatchCount(), 0u);
}

TEST_F(RunningCopySocketTest, APeerOfAnotherUserIsNotHeard) {
  if (geteuid() != 0) GTEST_SKIP() << "a peer of another user needs root";
  RunningCopyListener listener(path, [&] { ++shown; });
  // Opened up, as the private folder never is: the peer check must hold alone.
  ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
  // Connecting needs write permission on the socket file and search permission on its folder;
  // without both the child would fail before reaching the peer check.
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after giving up root the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // Exit code 0 means connected and dropped, 1 an answer or no connection, 2 that the user could
    // not be changed. _exit skips the destructors and exit handlers copied from the parent.
    _exit(Exchange(path, "show\n").empty() ? 0 : 1);
  }
  // waitpid blocks, so it runs on another thread; this one must keep running the watches, or the
  // child would wait for a listener that never acts.
  auto waited = std::async(std::launch::async, [child] {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  });
  int status = PumpUntil(waited);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user got an answer";
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace platform
