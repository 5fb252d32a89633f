// Values written into an INI text in place: everything else stays byte for
// byte, and the reader then sees the new values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "settings/IniEdit.h"
#include "settings/IniFile.h"
#include "tests/unit/support/TempFolder.h"

namespace {

// Keys missing from a section are added in this order, so the expected texts below put bu before
// bul where both are new. Where one is already there it keeps its place.
const std::vector<IniAssignment> kAddress = {{"bu", "0A1B"}, {"bul", "1"}};

struct EditCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  std::string before;
  std::string after;
};

// Without this, a failing case would be printed as the raw bytes of the struct instead of its
// name.
std::ostream& operator<<(std::ostream& out, const EditCase& c) { return out << c.name; }

class SetIniValuesTest : public testing::TestWithParam<EditCase> {};

// Three checks on one edit: the exact bytes, the values as IniFile reads them back, and a second
// write that must return the same text. The last one catches an edit that adds lines or blank
// lines again on a repeat.
TEST_P(SetIniValuesTest, WritesTheKeysAndKeepsEverythingElse) {
  const EditCase& c = GetParam();
  const std::string edited = SetIniValues(c.before, "sys", kAddress);
  EXPECT_EQ(edited, c.after);
  const IniFile read = IniFile::Parse(edited);
  EXPECT_EQ(read.Value("sys", "bu"), "0A1B");
  EXPECT_EQ(read.Value("sys", "bul"), "1");
  // Writing the same values again changes nothing.
  EXPECT_EQ(SetIniValues(edited, "sys", kAddress), edited);
}

// Several cases fix where new lines go. With bul=3, minWidth=800 and a blank line, bul changes in
// place and bu follows minWidth, before the blank line. A section without keys gets them straight
// after its header, even ahead of a comment. A missing section is set off by one blank line, but a
// file that already ends in a blank line gets no second one. New lines end in CR LF when the
// file's lines do.
INSTANTIATE_TEST_SUITE_P(
    Files, SetIniValuesTest,
    testing::Values(
        EditCase{"CommentsAndOtherSectionsStay",
                 "; deployer's note\n[sys]\n; the address\nbu=FFFF\nbul=2\nonlyOne=yes\n\n"
                 "[form]\nbgColor=#457569 ; kept\n",
                 "; deployer's note\n[sys]\n; the address\nbu=0A1B\nbul=1\nonlyOne=yes\n\n"
                 "[form]\nbgColor=#457569 ; kept\n"},
        EditCase{"CrLfLinesAndNewKeysEndInCrLf",
                 "[sys]\r\nonlyOne=yes\r\n\r\n[form]\r\nbgBorder=5\r\n",
                 "[sys]\r\nonlyOne=yes\r\nbu=0A1B\r\nbul=1\r\n\r\n[form]\r\nbgBorder=5\r\n"},
        EditCase{"ByteOrderMarkStays", "\xEF\xBB\xBF[sys]\nbu=FF\nbul=4\n",
                 "\xEF\xBB\xBF[sys]\nbu=0A1B\nbul=1\n"},
        EditCase{"MissingSectionIsAddedAtTheEnd", "[form]\nbgBorder=5",
                 "[form]\nbgBorder=5\n\n[sys]\nbu=0A1B\nbul=1\n"},
        EditCase{"MissingSectionInACrLfFileAfterItsBlankLine",
                 "\xEF\xBB\xBF[form]\r\nbgBorder=5\r\n\r\n",
                 "\xEF\xBB\xBF[form]\r\nbgBorder=5\r\n\r\n[sys]\r\nbu=0A1B\r\nbul=1\r\n"},
        EditCase{"EmptyFile", "", "[sys]\nbu=0A1B\nbul=1\n"},
        EditCase{"OneMissingKeyGoesAfterTheSectionsLastKey",
                 "[sys]\nbul=3\nminWidth=800\n\n; flash\n[flash]\nwait=1\n",
                 "[sys]\nbul=1\nminWidth=800\nbu=0A1B\n\n; flash\n[flash]\nwait=1\n"},
        EditCase{"SectionWithoutKeysAtTheEndWithoutLineEnd", "[form]\nbgBorder=5\n[SYS]",
                 "[form]\nbgBorder=5\n[SYS]\nbu=0A1B\nbul=1\n"},
        EditCase{"NamesMatchWithoutCaseAndKeepTheirSpelling", "[ Sys ]\n  BU = \"old\"  \nBul=7\n",
                 "[ Sys ]\n  BU = \"0A1B\"  \nBul=1\n"},
        EditCase{"DuplicateKeysAllGetTheValueSoNoStaleOneStays",
                 "[sys]\nbu=AAAA\nbu=BBBB\nbul=2\n[form]\nbu=other\n[sys]\nbul=9\n",
                 "[sys]\nbu=0A1B\nbu=0A1B\nbul=1\n[form]\nbu=other\n[sys]\nbul=1\n"},
        EditCase{"KeysBeforeAnySectionAndCommentedKeysAreNotTheSections",
                 "bu=top\n[sys]\n;bu=commented\n",
                 "bu=top\n[sys]\nbu=0A1B\nbul=1\n;bu=commented\n"}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(SetIniValuesTest, RefusesAValueThatWouldBreakTheLine) {
  // Written as it stands, this value would start a second line and so set bul as well.
  EXPECT_THROW(SetIniValues("[sys]\n", "sys", {{"bu", "AB\nbul=9"}}), std::invalid_argument);
  EXPECT_THROW(SetIniValues("[sys]\n", "sys", {{"bu", "AB\r"}}), std::invalid_argument);
  // The reader trims and unquotes: such values would come back changed.
  EXPECT_THROW(SetIniValues("[sys]\nbu=1\n", "sys", {{"bu", " AB"}}), std::invalid_argument);
  // The matching quotes would be taken off on reading, giving AB instead of 'AB'.
  EXPECT_THROW(SetIniValues("[sys]\n", "sys", {{"bu", "'AB'"}}), std::invalid_argument);
  // Quotes on the line read first keep such a value, but a repeat without
  // them would hold another one (and grow with every write).
  EXPECT_THROW(SetIniValues("[sys]\nbu=\"o\"\nbu=\n", "sys", {{"bu", "\fAB"}}),
               std::invalid_argument);
  // The repeat sits in a second [sys] section here, so the check has to look at the matching lines
  // of both sections before it accepts the blank at the end.
  EXPECT_THROW(SetIniValues("[sys]\nbu='o'\n[sys]\nbu=x\n", "sys", {{"bu", "AB "}}),
               std::invalid_argument);
  // Both lines already have quotes, the second around nothing, so the new value goes between them
  // and its leading form feed survives reading.
  EXPECT_EQ(SetIniValues("[sys]\nbu=\"o\"\nbu=\"\"\n", "sys", {{"bu", "\fAB"}}),
            "[sys]\nbu=\"\fAB\"\nbu=\"\fAB\"\n");
}

// A file that can't be opened gives an empty text, the same as an empty file. The callers compare
// with texts that aren't empty, so a vanished file still fails the test.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. If
// stat fails, the zeroed struct makes the answer 0 and the test goes on with a failure noted.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// The mode is set with chmod because the umask doesn't touch it there. 0640 is neither the 0644 a
// new file gets under umask 022 nor the 0600 of mkstemp, so a replacement that forgot to copy the
// mode shows up. One entry in the folder means the file alone is left.
TEST(SetIniFileValuesTest, ReplacesTheFileKeepingItsModeAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const std::string path = folder.Write("WebView2Setting", "; note\r\n[sys]\r\nbu=FF\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  SetIniFileValues(path, "sys", kAddress);
  EXPECT_EQ(ReadAll(path), "; note\r\n[sys]\r\nbu=0A1B\r\nbul=1\r\n");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

// Renaming a new file over the link itself would turn the link into a regular file and leave the
// real one with its old values. Both ends are checked for that reason.
TEST(SetIniFileValuesTest, ALinkKeepsPointingAtTheRealFile) {
  TempFolder folder;
  std::filesystem::create_directories(folder.Path("etc"));
  const std::string real = folder.Write("etc/WebView2Setting", "[sys]\nbul=2\n");
  const std::string link = folder.Path("WebView2Setting");
  std::filesystem::create_symlink(real, link);
  SetIniFileValues(link, "sys", kAddress);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadAll(real), "[sys]\nbul=1\nbu=0A1B\n");
}

// A missing file is edited like an empty text: the section is added without a blank line before
// it.
TEST(SetIniFileValuesTest, AMissingFileIsCreated) {
  TempFolder folder;
  SetIniFileValues(folder.Path("new"), "sys", kAddress);
  EXPECT_EQ(ReadAll(folder.Path("new")), "[sys]\nbu=0A1B\nbul=1\n");
}

// Runs body in a child process as an unprivileged user (root passes every
// permission check); answers the child's error text, empty when body succeeded.
std::string InChildWithoutPrivileges(const std::function<void()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  // Privileges are dropped in a child because a process that gives up root this way can't take it
  // back, and the parent still needs its rights to restore modes and clean up.
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::string message;
    // The group goes first: once the user is changed, the process may no longer change its group.
    // A run that isn't root skips both calls and keeps its own user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) message = "setuid failed";
    if (message.empty()) {
      try {
        body();
      } catch (const std::exception& e) {
        message = e.what();
        // An empty text stands for success, so an exception without a message needs some text.
        if (message.empty()) message = "error";
      }
    }
    if (!message.empty() && write(pipeFds[1], message.data(), message.size()) < 0) _exit(2);
    // _exit stops the child here. Returning would run the rest of the test a second time, folder
    // clean-up included, and exit() would flush stdio buffers copied from the parent.
    _exit(0);
  }
  // While the parent holds its own write end open, read() below would not see the end of the pipe
  // and the loop would hang.
  close(pipeFds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child with more text than the pipe holds would
  // block in write() and not exit.
  waitpid(child, &status, 0);
  return message;
}

struct UnwritableCase {
  const char* name;
  mode_t fileMode;
  mode_t folderMode;
  const char* reason;  // part of the error text
};

class UnwritableFileTest : public testing::TestWithParam<UnwritableCase> {};

// The edit runs as the weaker user, the checks as the parent. If the edit succeeds, the error is
// empty, and the search for the path in it fails the test.
TEST_P(UnwritableFileTest, FailsWithAClearErrorAndLeavesTheFileUntouched) {
  TempFolder folder;
  const std::string content = "[sys]\nbu=FF\nbul=4\n";
  const std::string path = folder.Write("WebView2Setting", content);
  ASSERT_EQ(chmod(path.c_str(), GetParam().fileMode), 0);
  ASSERT_EQ(chmod(folder.Root().c_str(), GetParam().folderMode), 0);

  const std::string error =
      InChildWithoutPrivileges([&] { SetIniFileValues(path, "sys", kAddress); });
  // Restored before the checks, so that a failing one still leaves a folder whose entries can be
  // removed.
  ASSERT_EQ(chmod(folder.Root().c_str(), 0700), 0);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  EXPECT_EQ(ReadAll(path), content);
  EXPECT_EQ(ModeOf(path), GetParam().fileMode);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

// In the first case the folder would let a new file be renamed over the read-only one, yet the
// edit must respect the file's own mode. In the second the file is writable, but no temporary file
// can be made next to it.
INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableFileTest,
    testing::Values(UnwritableCase{"ReadOnlyFile", 0444, 0777, "Permission denied"},
                    UnwritableCase{"ReadOnlyFolder", 0666, 0555, "cannot write beside it"}),
    [](const testing::TestParamInfo<UnwritableCase>& info) {
      return std::string(info.param.name);
    });

// What the shell itself would refuse to read is refused, and left as it was.
TEST(SetIniFileValuesTest, OnlyASettingsFileTheShellWouldReadIsEdited) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* error;
  };
  // Twelve bytes over the limit. The start is a valid section, so size is the sole ground for
  // refusing it.
  const std::string oversize = "[sys]\nbul=1\n" + std::string(IniFile::kMaxFileBytes, ';');
  const Case cases[] = {
      {"folder", [](const std::string& p) { std::filesystem::create_directories(p); },
       "not a regular file"},
      {"larger than any settings file",
       [&](const std::string& p) { std::ofstream(p, std::ios::binary) << oversize; },
       "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Path("WebView2Setting");
    c.make(path);
    // A plain try block instead of EXPECT_THROW, because the message is checked too.
    try {
      SetIniFileValues(path, "sys", kAddress);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // The folder case has no content to compare. Had the edit put a file in the folder's place,
    // this comparison would run and fail.
    if (std::filesystem::is_regular_file(path)) {
      EXPECT_EQ(ReadAll(path), oversize);
    }
  }
}

}  // namespace
