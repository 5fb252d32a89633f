// The tool run in-process, through RunConfigTool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "protect/Encode.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"
#include "tests/unit/support/TempFolder.h"
#include "tools/ConfigTool.h"

namespace {

// Reads the file whole and in binary, so CR LF stays visible to the comparisons. A missing file
// gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Runs the tool's entry point with string streams in place of stdout and stderr. The temporary
// folder doubles as the program folder, so an installation's settings file can be written, or left
// out, for each test.
class ConfigToolTest : public testing::Test {
 protected:
  // input, when given, is the tool's standard input.
  ToolRun Run(std::vector<std::string> args, const std::optional<std::string>& input = {}) {
    std::ostringstream out;
    std::ostringstream err;
    // Stays -1 when no input is given. The tool then has no standard input, and a command without
    // an ADDRESS is refused instead of reading from the test's own terminal.
    int fd = -1;
    // The input is a regular file and not a terminal, so the tool neither prompts nor reads it
    // unless - is given.
    if (input) fd = open(folder_.Write("stdin", *input).c_str(), O_RDONLY | O_CLOEXEC);
    ToolRun run;
    run.code = RunConfigTool(std::move(args), out, err, programFolder_, fd);
    // The tool reads from the descriptor without closing it, so that is done here.
    if (fd >= 0) close(fd);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  std::string WriteSettings(const std::string& content, const std::string& name = "settings.ini") {
    return folder_.Write(name, content);
  }

  // The installation's own settings file, read when no FILE is given.
  void WriteInstalledSettings(const std::string& content) {
    const std::string path = SettingsFilePath(programFolder_);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // This literal path has to name the same file as SettingsFilePath, through which the tool and
    // the tests find it.
    folder_.Write("CustomCache/EBWebView/WebView2Setting", content);
  }

  // encode, then check --show of a settings file holding the result.
  ToolRun EncodeThenCheck(std::int32_t selector, const std::string& address) {
    const ToolRun encoded =
        Run({"encode", "--selector", std::to_string(selector), "-"}, address + "\n");
    EXPECT_EQ(encoded.code, 0) << encoded.err;
    std::string bu = encoded.out;
    // Takes off just the line end that encode prints. Whatever else it might print would reach
    // check and spoil the decoding.
    if (!bu.empty() && bu.back() == '\n') bu.pop_back();
    const std::string file =
        WriteSettings("[sys]\nbul=" + std::to_string(selector) + "\nbu=" + bu + "\n");
    return Run({"check", "--show", file});
  }

  TempFolder folder_;
  // Has to be declared after folder_, since members are initialized in the order of their
  // declaration and this one reads folder_.
  std::string programFolder_ = folder_.Root();
};

TEST_F(ConfigToolTest, SettingsPrintsEveryKeyWithItsKind) {
  // Mixes values that are taken, values that are not understood and keys left out, to show the
  // effective settings and not an echo of the file. compositing=on gives true, for example, while
  // onlyOne=Yes and btMax=ON both give false.
  const std::string file = WriteSettings(
      "[sys]\nrMenu=10119\nbul=15\nonlyOne=Yes\nbu=0000\ncompositing=on\n"
      "[form]\nbgColor=#12345\n"
      "[titlebar]\nBgColor=#58f\nbtMax=ON\n"
      "[flash]\ntext=\n");
  const ToolRun run = Run({"settings", file});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto json = nlohmann::json::parse(run.out);

  // The sizes are compared along with the names, so a key added to the output fails the test just
  // as a missing one does. A new setting needs an entry here.
  const std::map<std::string, std::vector<std::string>> keys = {
      {"sys",
       {"rMenu", "rMenuEnabled", "bul", "minWidth", "minHeight", "onlyOne", "bu", "compositing"}},
      {"form", {"bgBorder", "bgColor"}},
      {"titlebar",
       {"barHeight", "btWidth", "barTop", "BgColor", "BgColorText", "btMin", "btMax", "btClose",
        "btMinHoverColor", "btMaxHoverColor", "btCloseHoverColor"}},
      {"flash", {"bgColor", "textColor", "text", "textSize", "wait"}}};
  ASSERT_EQ(json.size(), keys.size());
  for (const auto& [section, names] : keys) {
    ASSERT_TRUE(json.contains(section)) << section;
    EXPECT_EQ(json[section].size(), names.size()) << section;
    for (const auto& name : names)
      EXPECT_TRUE(json[section].contains(name)) << section << "." << name;
  }

  EXPECT_EQ(json["sys"]["rMenu"], kRMenuEnabledMarker);
  EXPECT_EQ(json["sys"]["rMenuEnabled"], true);
  // bul is printed as reduced: 15 modulo 13 is 2.
  EXPECT_EQ(json["sys"]["bul"], 2);
  EXPECT_EQ(json["sys"]["minWidth"], 800);
  EXPECT_EQ(json["sys"]["onlyOne"], false);
  EXPECT_EQ(json["sys"]["bu"], "0000");
  EXPECT_EQ(json["sys"]["compositing"], true);
  EXPECT_EQ(json["form"]["bgBorder"], 5);
  // The five digits of #12345 do not make a colour. The number is 0x8000000F, beyond the range of
  // a signed 32-bit integer, hence the unsigned literal.
  EXPECT_EQ(json["form"]["bgColor"], 2147483663u);  // clBtnFace
  // #58f is short for #5588FF. The number holds red in its lowest byte, so it reads as blue FF,
  // green 88, red 55. BgColorText keeps the text as it was written.
  EXPECT_EQ(json["titlebar"]["BgColor"], 0xFF8855);
  EXPECT_EQ(json["titlebar"]["BgColorText"], "#58f");
  EXPECT_EQ(json["titlebar"]["btMin"], true);
  EXPECT_EQ(json["titlebar"]["btMax"], false);
  EXPECT_EQ(json["titlebar"]["btCloseHoverColor"], 0x0301D2);
  // The same byte order: 0x69 * 65536 + 0x75 * 256 + 0x45 = 6911301.
  EXPECT_EQ(json["flash"]["bgColor"], 6911301);  // #457569
  EXPECT_EQ(json["flash"]["textColor"], 0xFFFFFF);
  // The key is present with nothing after it, and that counts as an empty text. The built-in text
  // stands in only when the key is missing.
  EXPECT_EQ(json["flash"]["text"], "");
  EXPECT_EQ(json["flash"]["wait"], 1000);
}

TEST_F(ConfigToolTest, SettingsWithoutFileReadsTheInstallation) {
  // 1366 differs from the default of 800, so a run that missed the file would fail.
  WriteInstalledSettings("[sys]\nminWidth=1366\n");
  const ToolRun run = Run({"settings"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["sys"]["minWidth"], 1366);
}

// The deployer learns that the shell would pass over settings others may write.
TEST_F(ConfigToolTest, InstalledSettingsOthersMayWriteAreWarnedAbout) {
  WriteInstalledSettings("[sys]\nminWidth=1366\n");
  ToolRun run = Run({"settings"});
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(chmod(SettingsFilePath(programFolder_).c_str(), 0666), 0);
  run = Run({"settings"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("WebView2Setting may be written by everyone: the shell does not read"),
            std::string::npos)
      << run.err;
}

// Unlike a missing file named on the command line, this is no error: the shell would start with
// its defaults too. The note goes to stderr, so that stdout remains JSON that can be parsed.
TEST_F(ConfigToolTest, MissingInstalledFileGivesDefaultsWithANote) {
  const ToolRun run = Run({"settings"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["flash"]["text"], "正在加载中,敬请稍候....");
  EXPECT_EQ(json["titlebar"]["BgColorText"], "#58f");
  EXPECT_NE(run.err.find("built-in defaults"), std::string::npos) << run.err;
}

TEST_F(ConfigToolTest, TextsThatAreNotUtf8DoNotBreakTheOutput) {
  const ToolRun run = Run({"settings", WriteSettings("[flash]\ntext=ab\xFF\xFE\n")});
  ASSERT_EQ(run.code, 0) << run.err;
  // Each of the two invalid bytes becomes one U+FFFD, which is EF BF BD in UTF-8. Without the
  // replacement the JSON library would throw when writing the text.
  EXPECT_EQ(nlohmann::json::parse(run.out)["flash"]["text"], "ab\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(ConfigToolTest, NamedFileThatIsMissingOrUnreadableFails) {
  for (const char* command : {"settings", "check"}) {
    const ToolRun missing = Run({command, folder_.Path("absent.ini")});
    EXPECT_EQ(missing.code, 1) << command;
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("not found"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("absent.ini"), std::string::npos) << missing.err;

    // A folder exists, so it gets past the "not found" check and fails when the settings are read.
    // The message must still name the path.
    std::filesystem::create_directories(folder_.Path("a-folder"));
    const ToolRun folder = Run({command, folder_.Path("a-folder")});
    EXPECT_EQ(folder.code, 1) << command;
    EXPECT_EQ(folder.out, "");
    EXPECT_NE(folder.err.find("a-folder"), std::string::npos) << folder.err;
  }
}

TEST_F(ConfigToolTest, EncodeThenCheckRoundTrips) {
  const std::string host = "http://10.20.30.40";
  // stderr is not compared, because selector 5 brings the new-window warning even though the
  // address decodes.
  for (std::int32_t selector : {1, 2, 5}) {
    const std::string address = host + SelectorEnding(selector);
    const ToolRun run = EncodeThenCheck(selector, address);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "ok\n" + address + "\n") << "selector " << selector;
  }
}

TEST_F(ConfigToolTest, CheckOfSelectorZeroSaysTheDefaultAddressIsUsed) {
  const std::string file =
      WriteSettings("[sys]\nbul=0\nbu=" + EncodeProtectedText("http://10.20.30.40/fees") + "\n");
  const ToolRun run = Run({"check", "--show", file});
  EXPECT_EQ(run.code, 0) << run.err;
  // With bul 0 the bu in the file plays no part, so the expected address is the decoder's own for
  // selector 0 and not the one encoded above.
  EXPECT_EQ(run.out, "ok\n" + DecodeAddress("", 0) + "\n");
  EXPECT_NE(run.err.find("default address"), std::string::npos) << run.err;
}

// The shell reads bul modulo 13 and uses bu only for 1-9; only 1 and 2 let
// pages open windows.
TEST_F(ConfigToolTest, SelectorsAreTakenAsTheShellReadsThem) {
  // kQuiet means success with an empty stderr, kWarnsWindows success with the new-window warning,
  // and kRefused a usage error with nothing written.
  enum Outcome { kQuiet, kWarnsWindows, kRefused };
  const struct {
    // The remainder takes the sign of the selector: 14 gives 1, 22 gives 9 and 26 gives 0, but -14
    // gives -1 and not 12. "-1" works as a separate argument because whatever follows --selector
    // is taken as its value, even if it looks like an option.
    std::vector<std::string> selector;  // the option, none for the default
    std::int32_t bul;                   // as written and read by the shell
    Outcome outcome;
  } cases[] = {
      {{"--selector", "1"}, 1, kQuiet},
      {{"--selector=2"}, 2, kQuiet},
      {{"--selector", "14"}, 1, kQuiet},
      {{"--selector", "3"}, 3, kWarnsWindows},
      {{}, 4, kWarnsWindows},
      {{"--selector", "9"}, 9, kWarnsWindows},
      {{"--selector", "22"}, 9, kWarnsWindows},
      {{"--selector", "0"}, 0, kRefused},
      {{"--selector", "10"}, 10, kRefused},
      {{"--selector", "12"}, 12, kRefused},
      {{"--selector", "13"}, 0, kRefused},
      {{"--selector", "26"}, 0, kRefused},
      {{"--selector", "-1"}, -1, kRefused},
      {{"--selector=-14"}, -1, kRefused},
  };
  const std::string content = "[sys]\nbul=2\nbu=00\n";
  for (const auto& c : cases) {
    for (const std::string command : {"encode", "set-address"}) {
      SCOPED_TRACE(command + " " + (c.selector.empty() ? "(default)" : c.selector.back()));
      // Built with the ending of the reduced selector, which is the one the tool compares with.
      // For refused selectors the address does not matter, as they are turned down before it is
      // read.
      const std::string address = "http://127.0.0.1" + SelectorEnding(c.bul);
      const std::string file = WriteSettings(content);
      std::vector<std::string> args = {command};
      args.insert(args.end(), c.selector.begin(), c.selector.end());
      // The first plain argument is the ADDRESS and the second the FILE, so - has to come before
      // the file.
      args.push_back("-");
      if (command == "set-address") args.push_back(file);
      const ToolRun run = Run(args, address + "\n");

      if (c.outcome == kRefused) {
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("default address"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("1-9"), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(file), content);
        continue;
      }
      EXPECT_EQ(run.code, 0) << run.err;
      if (c.outcome == kQuiet) {
        // Holds for selectors 1 and 2 only because this address has exactly the length their
        // new-window check expects.
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_NE(run.err.find("window.open children will not open"), std::string::npos) << run.err;
      }
      if (command == "encode") {
        // The expected text is the same for every accepted selector, since the ending is not part
        // of what is protected.
        EXPECT_EQ(run.out, EncodeProtectedText("http://127.0.0.1") + "\n");
      } else {
        // The reduced number is stored, not the one typed: --selector 14 writes bul=1.
        EXPECT_NE(ReadFile(file).find("bul=" + std::to_string(c.bul) + "\n"), std::string::npos);
        EXPECT_EQ(Run({"check", "--show", file}).out, "ok\n" + address + "\n");
      }
    }
  }
}

TEST_F(ConfigToolTest, EncodeOutputIsTheProtectedText) {
  const std::string address = "http://127.0.0.1" + SelectorEnding(1);
  EXPECT_EQ(Run({"encode", "--selector", "1", address}).out,
            EncodeProtectedText("http://127.0.0.1") + "\n");
  // The selector is taken like bul: 14 is 1.
  EXPECT_EQ(Run({"encode", "--selector=14", address}).out,
            EncodeProtectedText("http://127.0.0.1") + "\n");
  // Without a selector the whole address is protected.
  EXPECT_EQ(Run({"encode", "http://a.example"}).out,
            EncodeProtectedText("http://a.example") + "\n");
}

TEST_F(ConfigToolTest, LengthsTheCheckCannotMatchAreWarnedAbout) {
  const std::string longer = "https://fees.example.org" + SelectorEnding(1);
  const ToolRun encoded = Run({"encode", "--selector", "1", "-"}, longer);
  EXPECT_EQ(encoded.code, 0);
  EXPECT_NE(encoded.err.find("bytes long"), std::string::npos) << encoded.err;

  // encode and check both measure the full address, ending included. The length is worth a warning
  // and not an error, as the address itself still decodes and can be opened.
  const ToolRun checked = EncodeThenCheck(1, longer);
  EXPECT_EQ(checked.code, 0);
  EXPECT_EQ(checked.out, "ok\n" + longer + "\n");
  EXPECT_NE(checked.err.find("warning"), std::string::npos) << checked.err;

  const std::string exact = "http://127.0.0.1" + SelectorEnding(1);
  // The host part is 16 bytes, so this holds when the ending for selector 1 has 12. With an ending
  // of another length the silent case is not tested.
  if (exact.size() == 28) {
    EXPECT_EQ(EncodeThenCheck(1, exact).err, "");
  }
}

TEST_F(ConfigToolTest, EncodeRefusesAddressesItCannotProtect) {
  const struct {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{"encode", "--selector", "1", "http://127.0.0.1:1/other"}, "must end with"},
      {{"encode", "--selector", "2", "http://127.0.0.1" + SelectorEnding(1)}, "must end with"},
      {{"encode", std::string(256, 'h')}, "255"},
      {{"encode", " http://a"}, "blanks"},
      {{"encode", "http://a\n"}, "blanks"},
      {{"encode", ""}, "empty"},
      {{"encode"}, "ADDRESS"},
      {{"encode", "--selector", "x", "http://a"}, "whole number"},
      {{"encode", "--selector", "99999999999", "http://a"}, "whole number"},
      {{"encode", "http://a", "--selector"}, "needs a number"},
      {{"encode", "http://a", "http://b"}, "more than one"},
      {{"encode", "--key", "1", "http://a"}, "unknown option"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.code, 2) << c.mentions;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
  }
  // 255 protected bytes are fine.
  EXPECT_EQ(Run({"encode", std::string(255, 'h')}).code, 0);
}

TEST_F(ConfigToolTest, CheckReportsDecodingErrorsExactly) {
  // bul=1 is needed for bu to be looked at. Decoding fails before "ok" is printed, so stdout stays
  // empty, and check returns before the new-window warning could add to stderr.
  const struct {
    const char* bu;
    const char* error;
  } cases[] = {{"", kErrTextTooShort},
               {"000", kErrTextTooShort},
               {"0201AB", kErrDataTooShort},
               {"0204 0102", kErrChecksum}};
  for (const auto& c : cases) {
    const std::string file = WriteSettings(std::string("[sys]\nbul=1\nbu=") + c.bu + "\n");
    const ToolRun run = Run({"check", "--show", file});
    EXPECT_EQ(run.code, 1) << c.bu;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.error) + "\n");
  }
}

TEST_F(ConfigToolTest, CheckWithoutShowKeepsTheAddressToItself) {
  const std::string address = "http://127.0.0.1" + SelectorEnding(2);
  const std::string file =
      WriteSettings("[sys]\nbul=2\nbu=" + EncodeProtectedText("http://127.0.0.1") + "\n");
  const ToolRun run = Run({"check", file});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "ok\n");
  EXPECT_EQ(run.err.find("127.0.0.1"), std::string::npos);
  // --show may come after the file too.
  EXPECT_EQ(Run({"check", file, "--show"}).out, "ok\n" + address + "\n");
}

TEST_F(ConfigToolTest, BadUsageGivesUsageOnStderr) {
  // Commands are matched by exact case, and --show belongs to check alone. None of the named files
  // exists, yet the code is 2 and not 1, because the arguments are checked before a file is
  // opened.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"Settings"},
      {"settings", "a.ini", "b.ini"},
      {"settings", "--show"},
      {"check", "--verbose"},
      {"check", "a.ini", "b.ini"},
  };
  for (const auto& args : cases) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.code, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  }
  EXPECT_NE(Run({"frobnicate"}).err.find("unknown command 'frobnicate'"), std::string::npos);
}

TEST_F(ConfigToolTest, SetAddressWritesTheSettingsInPlaceAndTheShellDecodesThem) {
  // A file as a deployer might leave it: CR LF line ends, a comment, another section first, and a
  // [sys] without bu and bul.
  const std::string kept = "; desk 3\r\n[form]\r\nbgBorder=7\r\n\r\n[sys]\r\nonlyOne=no\r\n";
  const struct {
    std::vector<std::string> args;  // FILE, when named, is added by the case
    bool namedFile;
    std::int32_t bul;
    std::string address;
  } cases[] = {
      {{"set-address", "--selector", "1", "http://127.0.0.1" + SelectorEnding(1)},
       false,
       1,
       "http://127.0.0.1" + SelectorEnding(1)},
      {{"set-address", "--selector=2", "http://10.0.0.5" + SelectorEnding(2)},
       true,
       2,
       "http://10.0.0.5" + SelectorEnding(2)},
      // without a selector the address is protected as given
      {{"set-address", "https://fees.example:8443/desk"},
       true,
       4,
       "https://fees.example:8443/desk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::vector<std::string> args = c.args;
    // Without a FILE the tool has to find the installation's settings itself, so the result is
    // looked for there.
    std::string path = SettingsFilePath(programFolder_);
    if (c.namedFile) {
      path = WriteSettings(kept, "named.ini");
      args.push_back(path);
    } else {
      WriteInstalledSettings(kept);
    }
    const ToolRun run = Run(args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.find(c.address), std::string::npos) << "the plain address is never shown";

    const std::string written = ReadFile(path);
    // Everything up to the last line end must be unchanged. That line end is left out here and
    // covered by the next check.
    EXPECT_TRUE(written.starts_with(kept.substr(0, kept.size() - 2))) << written;
    // The new keys go to the end of [sys], bul after bu, and take over the file's CR LF.
    EXPECT_TRUE(written.ends_with("\r\nbul=" + std::to_string(c.bul) + "\r\n")) << written;
    EXPECT_EQ(written.find(c.address), std::string::npos);
    // The protected text is not compared with a fixed value; what counts is that it decodes to the
    // address given.
    const ToolRun check = Run({"check", "--show", path});
    EXPECT_EQ(check.out, "ok\n" + c.address + "\n") << check.err;
  }
}

TEST_F(ConfigToolTest, SetAddressRefusesWhatEncodeRefusesAndLeavesTheFileAlone) {
  const std::string content = "[sys]\nbul=1\nbu=00\n";
  const struct {
    std::vector<std::string> args;
    int code;
    const char* mentions;
  } cases[] = {
      {{"set-address", "--selector", "1", "http://127.0.0.1:1/other"}, 2, "must end with"},
      {{"set-address", std::string(256, 'h')}, 2, "255"},
      {{"set-address", ""}, 2, "empty"},
      {{"set-address"}, 2, "ADDRESS"},
      {{"set-address", "http://a", "x.ini", "y.ini"}, 2, "more than one FILE"},
      {{"set-address", "--force", "http://a"}, 2, "unknown option"},
  };
  for (const auto& c : cases) {
    // Restored before every row, so a row that did write would not affect the rows after it.
    WriteInstalledSettings(content);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.code, c.code) << c.mentions;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    // The arguments and the address are checked in full before the file is written, so a refusal
    // leaves every byte as it was.
    EXPECT_EQ(ReadFile(SettingsFilePath(programFolder_)), content);
  }
}

TEST_F(ConfigToolTest, SetAddressIntoAFileThatCannotBeWrittenFailsClearly) {
  const std::string folder = folder_.Path("a-folder");
  std::filesystem::create_directories(folder);
  // The address is acceptable, so the failure comes from the write itself and gives 1, not 2. The
  // folder exists and is no link, so the check for dangling links lets it through.
  const ToolRun run = Run({"set-address", "http://a", folder});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("cannot write the address: " + folder + ": not a regular file"),
            std::string::npos)
      << run.err;
}

TEST_F(ConfigToolTest, VersionGoesToStdout) {
  const ToolRun run = Run({"--version"});
  EXPECT_EQ(run.code, 0);
  // The literals are joined at compile time, which needs STATION_SHELL_VERSION to be a macro for a
  // string literal.
  EXPECT_EQ(run.out, "station-shell-config " STATION_SHELL_VERSION "\n");
}

TEST_F(ConfigToolTest, HelpGoesToStdout) {
  // Help is looked for among all the arguments before the command is considered, so "check --help"
  // prints the usage of the whole tool and reads no settings.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"check", "--help"}, {"-h"}}) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, ConfigToolUsage());
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
