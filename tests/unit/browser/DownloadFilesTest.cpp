// Where downloads go and how one is put in place without replacing a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system/DownloadFiles.h"
#include "tests/unit/support/TempFolder.h"

namespace {

using namespace platform;

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so comparing
// with non-empty text also proves that the file is there.
std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(NumberedFileNameTest, NumbersGoBeforeTheExtension) {
  // The number goes before the last dot, so "a.tar.gz" becomes "a.tar (2).gz". A dot at the very
  // start begins no extension, which is why ".profile" is numbered at its end, while the bare
  // final dot of "end." still counts as one.
  const struct {
    const char* name;
    int n;
    const char* numbered;
  } cases[] = {{"report.xlsx", 2, "report (2).xlsx"},   {"README", 3, "README (3)"},
               {".profile", 2, ".profile (2)"},         {"a.tar.gz", 2, "a.tar (2).gz"},
               {"月报表.xlsx", 10, "月报表 (10).xlsx"}, {"end.", 2, "end (2)."}};
  for (const auto& c : cases) EXPECT_EQ(NumberedFileName(c.name, c.n), c.numbered) << c.name;
}

TEST(DownloadFolderTest, TheSessionsFolderElseDownloadsInTheHome) {
  const std::string home = "/home/desk";
  // A null env means the variable is not set, and userDirs is the file's text, not its path. An
  // absolute env wins and loses its trailing slash; a value that is relative, broken or the home
  // itself falls back to Downloads in the home. With an empty home there is nothing to put for
  // $HOME, and the result is empty.
  const struct {
    const char* what;
    const char* env;
    const char* userDirs;
    std::string home;
    std::string folder;
  } cases[] = {
      {"the environment", "/data/dl/", "", home, "/data/dl"},
      {"user-dirs.dirs", nullptr, "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", home,
       "/home/desk/下载"},
      {"an absolute path there", nullptr, "XDG_DOWNLOAD_DIR=\"/srv/dl\"", home, "/srv/dl"},
      {"the last line wins", nullptr, "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"", home,
       "/b"},
      {"a relative environment value", "dl", "", home, "/home/desk/Downloads"},
      {"the home itself is none", nullptr, "XDG_DOWNLOAD_DIR=\"$HOME/\"", home,
       "/home/desk/Downloads"},
      {"an environment naming the home", "/home/desk", "", home, "/home/desk/Downloads"},
      {"a broken line", nullptr, "XDG_DOWNLOAD_DIR=\"$HOME/x", home, "/home/desk/Downloads"},
      {"$HOMEX is not $HOME", nullptr, "XDG_DOWNLOAD_DIR=\"$HOMEX/y\"", home,
       "/home/desk/Downloads"},
      {"another key", nullptr, "XDG_DOCUMENTS_DIR=\"/docs\"", home, "/home/desk/Downloads"},
      {"no home", nullptr, "XDG_DOWNLOAD_DIR=\"$HOME/x\"", "", ""},
      {"no home but the environment", "/dl", "", "", "/dl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DownloadFolderFrom(c.env, c.userDirs, c.home), c.folder);
  }
}

TEST(DownloadFolderTest, AMissingFolderIsMadePrivateAndAnExistingOneIsLeftAlone) {
  TempFolder temp;
  std::string problem;
  // Neither a nor a/b exists yet, so one call has to make three levels, and the loop checks the
  // mode of each.
  const std::string folder = temp.Path("a/b/Downloads");
  ASSERT_TRUE(PrepareDownloadFolder(folder, problem)) << problem;
  for (const std::string& made : {temp.Path("a"), temp.Path("a/b"), folder}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  // A mode other than 0700 shows whether the second call resets the permissions of a folder it
  // finds.
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(PrepareDownloadFolder(folder, problem));
  struct stat info {};
  stat(folder.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_FALSE(PrepareDownloadFolder(temp.Write("file", "x"), problem));
  EXPECT_FALSE(PrepareDownloadFolder("relative", problem));
}

TEST(PlaceWithoutReplacingTest, AnExistingFileStaysAndTheNewOneTakesTheNextName) {
  TempFolder temp;
  temp.Write("report.xlsx", "the operator's");
  temp.Write("report (2).xlsx", "an earlier download");
  const std::string part = CreatePartFile(temp.Root(), "report.xlsx");
  ASSERT_FALSE(part.empty());
  // rfind from position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(std::filesystem::path(part).filename().string().rfind(".report.xlsx.part-", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(part.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The temporary stream dies at the end of this statement, which flushes and closes the file
  // before it is placed.
  std::ofstream(part, std::ios::binary) << "new";

  // The plain name and number 2 are both taken, so 3 is the first free one. The result is a bare
  // name, not a path.
  EXPECT_EQ(PlaceWithoutReplacing(part, temp.Root(), "report.xlsx"), "report (3).xlsx");
  EXPECT_EQ(Read(temp.Path("report.xlsx")), "the operator's");
  EXPECT_EQ(Read(temp.Path("report (2).xlsx")), "an earlier download");
  EXPECT_EQ(Read(temp.Path("report (3).xlsx")), "new");
  EXPECT_NE(stat(part.c_str(), &info), 0) << "the part file is gone";

  const std::string second = CreatePartFile(temp.Root(), "fresh.csv");
  EXPECT_EQ(PlaceWithoutReplacing(second, temp.Root(), "fresh.csv"), "fresh.csv");
}

TEST(PlaceWithoutReplacingTest, APartFileForALongNameStillFits) {
  TempFolder temp;
  // The leading dot and ".part-" add 7 bytes to these 250, and 257 is over the 255 that Linux file
  // systems commonly allow, so the part file needs a shortened name.
  const std::string name(250, 'x');
  const std::string part = CreatePartFile(temp.Root(), name);
  EXPECT_FALSE(part.empty());
  EXPECT_TRUE(CreatePartFile(temp.Path("missing"), "a.csv").empty());
}

}  // namespace
