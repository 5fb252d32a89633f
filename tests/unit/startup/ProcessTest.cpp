// The single-copy rule between real processes of the headless program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/unit/startup/ScopedLockFolder.h"
#include "tests/unit/support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Never reached by a working program; only keeps a broken one from hanging
// the test run.
constexpr int kGiveUpMs = 60000;

// One running copy of the program: its standard input stays open until
// CloseInput (the headless program ends when it closes), its standard
// output is collected.
class ShellProcess {
 public:
  explicit ShellProcess(const std::string& executable) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
      execve(executable.c_str(), argv, environ);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~ShellProcess() {
    CloseInput();
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // Reads the output until a line containing text has come (true) or the
  // output ended (false).
  bool WaitForLine(const std::string& text) {
    while (true) {
      std::size_t searched = 0;
      while (true) {
        std::size_t end = output.find('\n', searched);
        if (end == std::string::npos) break;
        if (output.substr(searched, end - searched).find(text) != std::string::npos) {
          return true;
        }
        searched = end + 1;
      }
      if (!ReadSome()) return false;
    }
  }

  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Closes the input, reads the rest of the output and answers the exit code
  // (-1 when the process did not exit normally).
  int Finish() {
    CloseInput();
    while (ReadSome()) {
    }
    return Wait();
  }

  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }

  std::string output;

 private:
  bool ReadSome() {
    if (output_ < 0) return false;
    pollfd fd{output_, POLLIN, 0};
    if (poll(&fd, 1, kGiveUpMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, n);
    return true;
  }
  int Wait() {
    if (status_ < 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = status;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int status_ = -1;
};

class ProcessTest : public ::testing::Test {
 protected:
  // A program folder with a copy of the program (a copy, not a link: the
  // program's folder is where its file really is) and, unless told
  // otherwise, the runtime module.
  std::string Install(const std::string& name, bool withLoader = true,
                      const std::string& settings = {}) {
    fs::path folder = fs::path(root.Root()) / name;
    fs::path data = folder / "CustomCache" / "EBWebView";
    fs::create_directories(data);
    fs::path executable = folder / "station-shell-headless";
    fs::copy_file(STATION_SHELL_HEADLESS, executable);
    fs::permissions(executable, fs::perms::owner_all);
    if (withLoader) std::ofstream(data / "WebView2Loader64.so").close();
    if (!settings.empty()) std::ofstream(data / "WebView2Setting") << settings;
    return executable.string();
  }

  TempFolder runtimeDir;
  ScopedLockFolder lockFolder{runtimeDir.Root()};
  TempFolder root;
};

constexpr char kUp[] = "Idle";  // the loop has nothing left to do: the copy is running
constexpr char kOnlyOne[] = "MessageBox: 只能运行一个程序";

TEST_F(ProcessTest, SecondCopyFromTheSameFolderStopsWhileTheFirstRuns) {
  std::string program = Install("Fee Station");
  ShellProcess first(program);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForLine(kUp)) << first.output;

  ShellProcess second(program);
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_NE(second.output.find(kOnlyOne), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("ShowForm"), std::string::npos) << second.output;

  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(first.output.find(kOnlyOne), std::string::npos) << first.output;
}

TEST_F(ProcessTest, CopiesFromTwoFoldersRunAlongside) {
  ShellProcess first(Install("one"));
  ShellProcess second(Install("two"));
  ASSERT_TRUE(first.WaitForLine(kUp)) << first.output;
  ASSERT_TRUE(second.WaitForLine(kUp)) << second.output;
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(second.Finish(), 0);
}

TEST_F(ProcessTest, WithoutTheSingleCopySwitchTwoCopiesRun) {
  std::string program = Install("shared", true, "[sys]\nonlyOne=no\n");
  ShellProcess first(program);
  ASSERT_TRUE(first.WaitForLine(kUp)) << first.output;
  ShellProcess second(program);
  ASSERT_TRUE(second.WaitForLine(kUp)) << second.output;
  EXPECT_EQ(second.output.find(kOnlyOne), std::string::npos);
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(second.Finish(), 0);
}

TEST_F(ProcessTest, KilledCopyDoesNotBlockTheNext) {
  std::string program = Install("crashy");
  {
    ShellProcess first(program);
    ASSERT_TRUE(first.WaitForLine(kUp)) << first.output;
    first.Kill();
  }
  ShellProcess next(program);
  ASSERT_TRUE(next.WaitForLine(kUp)) << next.output;
  EXPECT_EQ(next.Finish(), 0);
}

TEST_F(ProcessTest, MissingRuntimeModuleStopsTheProgramWithItsMessage) {
  ShellProcess copy(Install("broken", false));
  EXPECT_EQ(copy.Finish(), 0);
  EXPECT_NE(copy.output.find("MessageBox: 文件已被破坏，请重新安装"), std::string::npos)
      << copy.output;
  EXPECT_EQ(copy.output.find("ShowForm"), std::string::npos);
}

}  // namespace
