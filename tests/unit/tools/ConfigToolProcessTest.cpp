// The built station-shell-config executable, run as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/unit/support/TempFolder.h"
#include "ToolRun.h"
#include "protect/Encode.h"
#include "protect/mnulr.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConfigToolProcessTest : public testing::Test {
 protected:
  // Runs exe with the arguments (each single-quoted for the shell; none holds a quote).
  ToolRun Run(const std::string& exe, const std::string& args) {
    const std::string out = folder_.Path("stdout");
    const std::string err = folder_.Path("stderr");
    const std::string command =
        "'" + exe + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  TempFolder folder_;
};

TEST_F(ConfigToolProcessTest, SitsInTheProgramFolder) {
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
  std::ofstream(install / "CustomCache/EBWebView/WebView2Setting")
      << "[sys]\nbul=2\nbu=" << EncodeProtectedText("http://127.0.0.1") << "\n[flash]\nwait=250\n";
  const std::string exe = (install / "station-shell-config").string();

  const ToolRun settings = Run(exe, "settings");
  ASSERT_EQ(settings.code, 0) << settings.err;
  EXPECT_EQ(nlohmann::json::parse(settings.out)["flash"]["wait"], 250);

  const ToolRun check = Run(exe, "check --show");
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.out, "ok\nhttp://127.0.0.1" + SelectorEnding(2) + "\n");
}

TEST_F(ConfigToolProcessTest, FailuresGiveTheirExitCodes) {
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

}  // namespace
