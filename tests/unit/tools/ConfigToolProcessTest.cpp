// The built station-shell-config executable, run as a process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ToolRun.h"
#include "protect/Encode.h"
#include "protect/mnulr.h"
#include "tests/unit/support/TempFolder.h"

namespace {

// Reads the bytes unchanged, so line ends can be compared exactly. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConfigToolProcessTest : public testing::Test {
 protected:
  // Runs exe with the arguments (each single-quoted for the shell; none holds a quote).
  // input, when given, comes through a pipe; wrap goes before the tool in its
  // subshell (a umask, or setpriv).
  ToolRun Run(const std::string& exe, const std::string& args,
              const std::optional<std::string>& input = {}, const std::string& wrap = "") {
    // Both files are overwritten by the next Run, which is why their contents are copied into the
    // returned ToolRun.
    const std::string out = folder_.Path("stdout");
    const std::string err = folder_.Path("stderr");
    // An input of "" still makes a pipe, one that ends at once. With no input at all the tool gets
    // /dev/null, so it cannot wait for someone at the terminal the tests were started from.
    const std::string feed = input ? "cat '" + folder_.Write("stdin", *input) + "' | " : "";
    // With input and the wrap "umask 077;" this gives: cat 'stdin' | (umask 077; 'exe' args)
    // >'stdout' 2>'stderr', with full paths. The parentheses keep the umask to the tool. The
    // redirections stand outside them, so the shell opens the output files as the test's own user,
    // even when setpriv then runs the tool as somebody else.
    const std::string command = feed + "(" + wrap + " '" + exe + "' " + args + ") >'" + out +
                                "' 2>'" + err + "'" + (input ? "" : " </dev/null");
    const int status = std::system(command.c_str());
    ToolRun run;
    // The status is that of the last part of the pipeline, the tool, and not of cat. A shell that
    // did not exit normally gives -1, which matches no code the tests expect.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  TempFolder folder_;
};

TEST_F(ConfigToolProcessTest, SitsInTheProgramFolder) {
  // The folder matters because the default settings path is derived from the program's folder.
  EXPECT_EQ(std::filesystem::path(CONFIG_TOOL_EXE).parent_path().filename(), "station-shell");
  const ToolRun run = Run(CONFIG_TOOL_EXE, "--help");
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("usage: station-shell-config"), std::string::npos);
}

TEST_F(ConfigToolProcessTest, ReadsTheSettingsFileBesideItsOwnExecutable) {
  // A copy of the tool in an installation of its own.
  const std::filesystem::path install = folder_.Path("install");
  std::filesystem::create_directories(install / "CustomCache/EBWebView");
  std::filesystem::copy_file(CONFIG_TOOL_EXE, install / "station-shell-config");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the tool starts. bu holds just the host part: decoding with bul=2 appends that selector's
  // ending, which the check below expects.
  std::ofstream(install / "CustomCache/EBWebView/WebView2Setting")
      << "[sys]\nbul=2\nbu=" << EncodeProtectedText("http://127.0.0.1") << "\n[flash]\nwait=250\n";
  const std::string exe = (install / "station-shell-config").string();

  const ToolRun settings = Run(exe, "settings");
  ASSERT_EQ(settings.code, 0) << settings.err;
  // 250 is not the default of 1000, so it can only come from the file written above.
  EXPECT_EQ(nlohmann::json::parse(settings.out)["flash"]["wait"], 250);

  const ToolRun check = Run(exe, "check --show");
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.out, "ok\nhttp://127.0.0.1" + SelectorEnding(2) + "\n");
}

TEST_F(ConfigToolProcessTest, FailuresGiveTheirExitCodes) {
  // bul=1 makes the decoder use bu, whose checksum is wrong. check prints the decoder's message
  // without the tool's name, so stderr can be compared as a whole. Failures in the data exit with
  // 1, mistakes on the command line with 2.
  const std::string file = folder_.Write("bad.ini", "[sys]\nbul=1\nbu=0204 0102\n");
  const ToolRun decode = Run(CONFIG_TOOL_EXE, "check '" + file + "'");
  EXPECT_EQ(decode.code, 1);
  EXPECT_EQ(decode.err, std::string(kErrChecksum) + "\n");

  const ToolRun missing = Run(CONFIG_TOOL_EXE, "settings '" + folder_.Path("absent") + "'");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("not found"), std::string::npos);

  const ToolRun unknown = Run(CONFIG_TOOL_EXE, "frobnicate");
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("usage:"), std::string::npos);

  const ToolRun none = Run(CONFIG_TOOL_EXE, "");
  EXPECT_EQ(none.code, 2);
}

const std::string kAddress = "http://127.0.0.1" + SelectorEnding(1);

TEST_F(ConfigToolProcessTest, TheAddressIsReadFromStandardInput) {
  // Each row is run with both commands. The 5000-byte row is refused while it is being read, as
  // the tool gives up once a line passes 1024 bytes. In the "left out" row encode has no ADDRESS
  // and refuses a pipe without -. For set-address the file's path then takes the ADDRESS place; it
  // lacks the selector's ending, and "give -" is found in the warning about command-line
  // addresses.
  const struct {
    const char* name;
    std::string args;  // FILE, for set-address, is added by the case
    std::string input;
    int code;
    const char* mentions;  // in stderr; "" for an empty stderr
  } cases[] = {
      {"line", "-", kAddress + "\n", 0, ""},
      {"without a line end", "-", kAddress, 0, ""},
      {"CR LF", "-", kAddress + "\r\n", 0, ""},
      {"lone CR", "-", kAddress + "\r", 0, ""},
      {"first line only", "-", kAddress + "\nhttp://other.example\n", 0, ""},
      {"empty", "-", "", 2, "empty"},
      {"empty line", "-", "\n", 2, "empty"},
      {"blank at the end", "-", kAddress + " \n", 2, "blanks"},
      {"longer than any address", "-", std::string(5000, 'h') + kAddress + "\n", 2, "longer"},
      {"left out, from a pipe", "", kAddress + "\n", 2, "give -"},
      {"on the command line", "'" + kAddress + "'", "", 0, "visible to other users"},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"encode", "set-address"}) {
      SCOPED_TRACE(command + ": " + c.name);
      // Written anew for each run, since a successful set-address changes it. There is no bu yet,
      // and bul differs from the selector given, so both keys have to be written.
      const std::string content = "[sys]\nbul=2\n";
      const std::string file = folder_.Write("WebView2Setting", content);
      std::string args = command + " --selector 1 " + c.args;
      if (command == "set-address") args += " '" + file + "'";
      const ToolRun run = Run(CONFIG_TOOL_EXE, args, c.input);
      EXPECT_EQ(run.code, c.code) << run.err;
      // Silence also depends on the length of kAddress: an address that cannot pass the new-window
      // check for selector 1 would bring a warning here.
      if (*c.mentions == '\0') {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
      }
      // A refused address must leave nothing on stdout that a script could take for a result, and
      // must not touch the file.
      if (c.code != 0) {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFile(file), content);
      } else if (command == "encode") {
        EXPECT_EQ(run.out, EncodeProtectedText("http://127.0.0.1") + "\n");
      } else {
        EXPECT_EQ(Run(CONFIG_TOOL_EXE, "check --show '" + file + "'").out,
                  "ok\n" + kAddress + "\n");
      }
    }
  }
}

// A terminal is asked for the address and never shows it.
TEST_F(ConfigToolProcessTest, ATerminalIsPromptedWithoutEcho) {
  int terminal = -1;
  int tool = -1;
  // terminal is the end the test reads and types at; tool is the end the child gets as its stdin,
  // stdout and stderr.
  ASSERT_EQ(openpty(&terminal, &tool, nullptr, nullptr, nullptr), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(tool, 0);
    dup2(tool, 1);
    dup2(tool, 2);
    // ADDRESS is left out on purpose: with a terminal as standard input the tool then prompts
    // instead of refusing.
    execl(CONFIG_TOOL_EXE, CONFIG_TOOL_EXE, "encode", "--selector", "1", nullptr);
    // Reached only if execl fails. _exit ends the child without running the test program's own
    // cleanup a second time.
    _exit(127);
  }
  // As long as the parent holds this end open too, reading from the other end would not report
  // that the tool has ended.
  close(tool);
  // Everything the terminal shows until the tool ends; input is typed once
  // the prompt shows.
  std::string shown;
  bool typed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{terminal, POLLIN, 0};
    // Waits in steps of 200 ms, so that the deadline is still checked when the tool shows nothing.
    if (poll(&ready, 1, 200) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the tool has ended
    shown.append(buffer, static_cast<std::size_t>(n));
    // The prompt may arrive in several pieces, so the search covers everything shown so far. The
    // tool turns echo off before it prompts; typing earlier could put the address on the screen.
    if (!typed && shown.find("address (not shown): ") != std::string::npos) {
      const std::string line = kAddress + "\n";
      ASSERT_EQ(write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      typed = true;
    }
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(typed) << shown;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find(EncodeProtectedText("http://127.0.0.1")), std::string::npos) << shown;
  // An echoed line would have come back through the terminal and ended up in shown. The protected
  // text is expected there, because stdout is the same terminal.
  EXPECT_EQ(shown.find("127.0.0.1"), std::string::npos) << shown;
}

// Permission bits together with setuid, setgid and sticky. lstat does not follow links, so callers
// pass the real file and not the link to it.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Counts the direct entries, without "." and "..". A file left over beside the settings would
// raise the count.
std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The package ships the settings file as a link to its conffile; the link
// must stay, or the next upgrade puts it back and the address is lost.
TEST_F(ConfigToolProcessTest, ALinkIsWrittenThroughAndADanglingOneRefused) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    // A relative target is resolved from the folder of the link, so ../etc leads from opt to the
    // etc folder next to it.
    std::string target;  // where the link points
    bool targetExists;
  } cases[] = {
      {"absolute", folder_.Path("etc/WebView2Setting"), true},
      {"relative", "../etc/WebView2Setting", true},
      {"dangling", folder_.Path("etc/absent"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders start empty in each case; create_symlink would fail on the link left by the
    // case before.
    fs::remove_all(folder_.Path("etc"));
    fs::remove_all(folder_.Path("opt"));
    fs::create_directories(folder_.Path("etc"));
    fs::create_directories(folder_.Path("opt"));
    const std::string content = "; conffile\n[sys]\nbul=2\n";
    // The real file exists in the dangling case as well, where the link names etc/absent beside
    // it. The count of one entry in etc then shows that no file was created at the missing target.
    const std::string real = folder_.Write("etc/WebView2Setting", content);
    // Differs from the 0644 a new file gets, so the later check proves that the mode was kept.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const std::string link = folder_.Path("opt/WebView2Setting");
    fs::create_symlink(c.target, link);

    const ToolRun run =
        Run(CONFIG_TOOL_EXE, "set-address --selector 1 - '" + link + "'", kAddress + "\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.target);
    EXPECT_EQ(EntriesIn(folder_.Path("opt")), 1u);
    EXPECT_EQ(EntriesIn(folder_.Path("etc")), 1u);
    EXPECT_EQ(ModeOf(real), 0640u);
    if (c.targetExists) {
      EXPECT_EQ(run.code, 0) << run.err;
      // bul is changed from 2 to 1 where it stands, and the missing bu is added after it. The
      // comment line above the section is untouched.
      EXPECT_TRUE(ReadFile(real).starts_with("; conffile\n[sys]\nbul=1\nbu=")) << ReadFile(real);
      EXPECT_EQ(Run(CONFIG_TOOL_EXE, "check --show '" + link + "'").out, "ok\n" + kAddress + "\n");
    } else {
      // The link is checked before the address is read, and its refusal exits with the code for
      // wrong usage, not the one for a failed write.
      EXPECT_EQ(run.code, 2);
      EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
      EXPECT_EQ(ReadFile(real), content);
    }
  }
}

TEST_F(ConfigToolProcessTest, ANewFileIsReadableByEveryUserWhateverTheUmask) {
  const std::string file = folder_.Path("WebView2Setting");
  // Under umask 077 a plainly created file would come out as 0600, unreadable to users other than
  // the one who ran the tool.
  const ToolRun run = Run(CONFIG_TOOL_EXE, "set-address --selector 1 - '" + file + "'",
                          kAddress + "\n", "umask 077;");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ModeOf(file), 0644u);
}

// A deployer who may write the file through its group, but not own it: the
// group stays (the shell's users may read it through it), or nothing is written.
TEST_F(ConfigToolProcessTest, AFileOfAnotherOwnerKeepsItsGroupOrIsLeftAlone) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root and setpriv to act as another user";
  // chown and setpriv take plain numbers, so no accounts or groups with these ids need to exist.
  constexpr uid_t kOwner = 4101;
  constexpr gid_t kGroup = 4102;
  constexpr uid_t kDeployer = 65534;
  // A copy of the tool and a folder the deployer can reach and write.
  ASSERT_EQ(chmod(folder_.Root().c_str(), 0777), 0);
  const std::string exe = folder_.Path("station-shell-config");
  std::filesystem::copy_file(CONFIG_TOOL_EXE, exe);
  ASSERT_EQ(chmod(exe.c_str(), 0755), 0);

  // An ordinary user can give a file only a group he belongs to. In the first row the deployer is
  // in group 4102, so the result can keep it. In the second he may write the file, as everyone
  // may, but cannot hand it to 4102, and the tool has to stop with code 1.
  const struct {
    const char* groups;  // the deployer's, for setpriv
    mode_t mode;         // of the file: writable by the group, or by everyone
    int code;
  } cases[] = {
      {"--groups=4102", 0664, 0},
      {"--clear-groups", 0666, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    const std::string content = "[sys]\nbul=2\n";
    const std::string file = folder_.Write("WebView2Setting", content);
    ASSERT_EQ(chown(file.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    const std::string as = "setpriv --reuid=" + std::to_string(kDeployer) +
                           " --regid=" + std::to_string(kDeployer) + " " + c.groups;
    const ToolRun run = Run(exe, "set-address --selector 1 - '" + file + "'", kAddress + "\n", as);
    EXPECT_EQ(run.code, c.code) << run.err;

    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, kGroup);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    if (c.code == 0) {
      // The owner changes because the file is replaced by a new one that belongs to the deployer;
      // writing into the old file would have left kOwner.
      EXPECT_EQ(info.st_uid, kDeployer);
      EXPECT_NE(ReadFile(file), content);
    } else {
      EXPECT_NE(run.err.find("cannot keep the group"), std::string::npos) << run.err;
      EXPECT_EQ(info.st_uid, kOwner);
      EXPECT_EQ(ReadFile(file), content);
    }
    // Looks for hidden leftovers of the write, after a success as well as after a refusal.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Root()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

}  // namespace
