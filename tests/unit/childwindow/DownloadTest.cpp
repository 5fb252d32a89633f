// Downloads are the shell's to decide, in every window alike: which pages
// may save a file, which name and folder it gets, the size limit, and what
// the operator and the support log are told.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessLog.h"
#include "shellwindow/Downloads.h"
#include "shellwindow/LogEpisodes.h"
#include "shellwindow/PageBoxes.h"
#include "tests/unit/support/BridgeFixture.h"
#include "tests/unit/support/ScopedEnv.h"
#include "tests/unit/support/TempFolder.h"

namespace {

using namespace platform;
using platform::headless::HeadlessDownload;

struct NameCase {
  std::string suggested;
  std::string safe;
};

TEST(SafeFileNameTest, KeepsNamesAndTakesOutWhatCouldMisleadOrEscape) {
  // Bad bytes are replaced one by one while bad characters are handled whole: the three bytes of
  // the encoded surrogate give "___", but the two-byte C1 control gives a single "_". Direction
  // marks are valid UTF-8 and vanish without a replacement. Dots and blanks go from the front, yet
  // at the end just the blank goes, so "name. " keeps its dot. Whatever ends up empty takes the
  // default name.
  const NameCase cases[] = {
      {"月报表.xlsx", "月报表.xlsx"},
      {"report (1).pdf", "report (1).pdf"},
      {"../../etc/passwd", "_.._etc_passwd"},  // the leading dots go, separators turn to _
      {"..\\windows\\x.exe", "_windows_x.exe"},
      {".bashrc", "bashrc"},
      {" . .hidden", "hidden"},
      {"a\nb\tc\x7f.txt", "a_b_c_.txt"},
      {"bad\xff\xfe.csv", "bad__.csv"},  // not UTF-8
      {"\xc2\x85x.csv", "_x.csv"},       // a C1 control
      {"\xed\xa0\x80.csv", "___.csv"},   // an encoded surrogate is not UTF-8
      {"invoice\xe2\x80\xae"
       "fdp.exe",
       "invoicefdp.exe"},  // right-to-left override
      {"name. ", "name."},
      {"", "下载文件"},
      {"...", "下载文件"},
      {"\xe2\x80\x8f", "下载文件"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(SafeFileName(c.suggested), c.safe);
  }
}

TEST(SafeFileNameTest, ALongNameIsCutAtACharacterAndKeepsItsExtension) {
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "报";  // 300 bytes
  // The input is 305 bytes. With 5 bytes kept for ".xlsx", a limit of 180 leaves 175 for the stem,
  // which holds at most 58 three-byte characters, or 174 bytes.
  const std::string safe = SafeFileName(long_name + ".xlsx");
  EXPECT_LE(safe.size(), 180u);
  EXPECT_EQ(safe.substr(safe.size() - 5), ".xlsx");
  // Without the extension the length must be a multiple of three, because every character of the
  // stem takes three bytes in UTF-8. A remainder would mean that half a character was left before
  // the dot.
  EXPECT_EQ((safe.size() - 5) % 3, 0u) << "cut inside a character";
}

// Found by the fuzzer: a cut that falls among blanks left one at the end.
TEST(SafeFileNameTest, ACutNameEndsWithNoBlank) {
  // The blanks fill bytes 170 to 189, so a cut at 180 lands among them, and so does the cut at 176
  // that leaves room for ".csv". Trimming must therefore follow the cut, and must happen before
  // the extension is put back.
  const std::string with_blanks = std::string(170, 'a') + std::string(20, ' ') + "bbbbb";
  EXPECT_EQ(SafeFileName(with_blanks), std::string(170, 'a'));
  EXPECT_EQ(SafeFileName(with_blanks + ".csv"), std::string(170, 'a') + ".csv");
}

// The page and the file as the backend reports them.
struct Origin {
  const char* what;
  std::string page;
  std::string file;
  std::string frame;  // a frame's own load
  std::vector<std::string> frames;
  DownloadVerdict verdict;
  std::string startedBy = "";  // as the engine tells the file's server
};

constexpr char kServerPage[] = "http://127.0.0.1:17841/tolls/list.html";
constexpr char kServerFile[] = "http://127.0.0.1:17841/tolls/export?month=3";
// Same host as the server but another port, so a check that compared hosts alone would let this
// file through.
constexpr char kOtherFile[] = "http://127.0.0.1:9000/x.xlsx";

// The 23 characters run through the slash after the port, so a longer port number that starts with
// 17841 does not match. A shorter address gives a shorter piece and compares unequal without
// throwing.
bool IsTestServer(std::string_view uri) { return uri.substr(0, 23) == "http://127.0.0.1:17841/"; }

TEST(JudgeDownloadTest, OnlyTheServersDocumentsSaveFiles) {
  const Origin cases[] = {
      {"the page's own file", kServerPage, kServerFile, "", {}, DownloadVerdict::kAllowed},
      {"a report the page made",
       kServerPage,
       "blob:http://127.0.0.1:17841/5e1d",
       "",
       {},
       DownloadVerdict::kAllowed},
      {"a data: report, frames all the server's",
       kServerPage,
       "data:text/csv,a",
       "",
       {"http://127.0.0.1:17841/tolls/frame.html"},
       DownloadVerdict::kAllowed},
      {"the server's own frame",
       kServerPage,
       kServerFile,
       kServerFile,
       {},
       DownloadVerdict::kAllowed},
      {"a frame of another site",
       kServerPage,
       kOtherFile,
       kOtherFile,
       {kOtherFile},
       DownloadVerdict::kFrameOfAnotherSite},
      {"a blob: frame of another site",
       kServerPage,
       "blob:http://127.0.0.1:9000/u",
       "blob:http://127.0.0.1:9000/u",
       {},
       DownloadVerdict::kFrameOfAnotherSite},
      {"a data: frame",
       kServerPage,
       "data:text/csv,a",
       "data:text/csv,a",
       {},
       DownloadVerdict::kFrameOfAnotherSite},
      {"a data: file beside another site's frame",
       kServerPage,
       "data:text/csv,a",
       "",
       {"http://127.0.0.1:17841/tolls/f.html", "http://127.0.0.1:9000/ad.html"},
       DownloadVerdict::kDataBesideForeignFrame},
      {"another site's blob",
       kServerPage,
       "blob:http://127.0.0.1:9000/u",
       "",
       {},
       DownloadVerdict::kFileNotServers},
      {"a link to another site's file",
       kServerPage,
       kOtherFile,
       "",
       {},
       DownloadVerdict::kFileNotServers},
      {"a file: address",
       kServerPage,
       "file:///etc/passwd",
       "",
       {},
       DownloadVerdict::kFileNotServers},
      {"another site's page",
       "http://127.0.0.1:9000/",
       kServerFile,
       "",
       {},
       DownloadVerdict::kPageNotServers},
      {"the offline page",
       kStringDocumentSource,
       "data:text/csv,a",
       "",
       {},
       DownloadVerdict::kPageNotServers},
      // Who started it, as the engine says: a frame of another site that
      // links to, navigates to, posts a form to or sends the top page to the
      // server's file.
      {"the page's own link",
       kServerPage,
       kServerFile,
       "",
       {},
       DownloadVerdict::kAllowed,
       "same-origin"},
      {"the shell's own navigation",
       kServerPage,
       kServerFile,
       "",
       {},
       DownloadVerdict::kAllowed,
       "none"},
      {"the server's own frame, the page started it",
       kServerPage,
       kServerFile,
       kServerFile,
       {},
       DownloadVerdict::kAllowed,
       "same-origin"},
      {"a frame of another site, the top page sent",
       kServerPage,
       kServerFile,
       "",
       {kOtherFile},
       DownloadVerdict::kStartedByAnotherSite,
       "same-site"},
      {"a frame of another site, its own load",
       kServerPage,
       kServerFile,
       kServerFile,
       {kOtherFile},
       DownloadVerdict::kStartedByAnotherSite,
       "cross-site"},
      {"a frame of another site, its own file",
       kServerPage,
       kOtherFile,
       kOtherFile,
       {kOtherFile},
       DownloadVerdict::kFrameOfAnotherSite,
       "same-origin"},
      {"another site's file, the page's link",
       kServerPage,
       kOtherFile,
       "",
       {},
       DownloadVerdict::kFileNotServers,
       "cross-site"},
      {"an engine that does not say, beside a frame of another site",
       kServerPage,
       kServerFile,
       "",
       {kOtherFile},
       DownloadVerdict::kStartedByAnotherSite,
       ""},
      {"an engine that does not say, a blob: report beside a frame of another site",
       kServerPage,
       "blob:http://127.0.0.1:17841/4f1c",
       "",
       {kOtherFile},
       DownloadVerdict::kAllowed,
       ""},
      {"an engine that does not say, the server's frames only",
       kServerPage,
       kServerFile,
       "",
       {kServerFile},
       DownloadVerdict::kAllowed,
       ""},
      {"a word the rule does not know",
       kServerPage,
       kServerFile,
       "",
       {},
       DownloadVerdict::kStartedByAnotherSite,
       "same-origin, cross-site"},
  };
  for (const Origin& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessDownload download;
    download.Uri = c.file;
    TCoreWebView2DownloadStartingEventArgs args;
    args.DownloadOperation = &download;
    args.PageUri = c.page;
    args.FrameUri = c.frame;
    args.FrameUris = c.frames;
    args.StartedBy = c.startedBy;
    EXPECT_EQ(JudgeDownload(args, IsTestServer), c.verdict);
  }
}

TEST(DownloadSizeLimitTest, TheTestKnobOnlyShortensIt) {
  const std::int64_t limit = 256LL * 1024 * 1024;
  // A value counts when it is a whole positive number no larger than the built-in limit. Zero, a
  // negative number, trailing letters as in "12kB" and anything above the limit leave the
  // 268,435,456 bytes in force.
  const struct {
    const char* knob;
    std::int64_t limit;
  } cases[] = {{nullptr, limit}, {"65536", 65536}, {"999999999999", limit},
               {"0", limit},     {"-5", limit},    {"12kB", limit}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knob ? c.knob : "unset");
    // The variable changes with each case inside one process, so the limit has to be read from the
    // environment at every call. A value cached at the first call would fail the second case.
    ScopedEnv knob("STATION_SHELL_TEST_DOWNLOAD_LIMIT_BYTES", c.knob);
    EXPECT_EQ(DownloadSizeLimitBytes(), c.limit);
  }
  EXPECT_EQ(SizeText(limit), "256 MB");
  EXPECT_EQ(SizeText(65536), "64 KB");
}

// A window's page downloads; the user's download folder is a temporary one.
class DownloadTest : public BridgeTest {
 protected:
  // The base class goes first because it provides the main engine used below. The log is cleared
  // last, so that Logged sees nothing from the start of the shell or from this navigation.
  void SetUp() override {
    BridgeTest::SetUp();
    folder_ = downloads_.Path("Downloads/desk");
    env_ = std::make_unique<ScopedEnv>("XDG_DOWNLOAD_DIR", folder_.c_str());
    MainEngine().SimulateNavigationStarting(kServer + std::string("/list.html"));
    platform::headless::ClearLoggedEvents();
  }

  // Plays a download begun by a server page itself, since the frame fields stay empty. The
  // returned arguments carry the shell's answer in Cancel and ResultFilePath. The caller owns the
  // download and keeps it alive, because later progress and the end are simulated on that same
  // object.
  TCoreWebView2DownloadStartingEventArgs Start(headless::HeadlessBrowserEngine& engine,
                                               HeadlessDownload& download,
                                               const std::string& name = "月报表.xlsx",
                                               const std::string& uri = kServerFile) {
    download.Uri = uri;
    TCoreWebView2DownloadStartingEventArgs args;
    args.SuggestedFileName = name;
    args.PageUri = kServerPage;
    return engine.SimulateDownloadStarting(download, args);
  }

  std::vector<std::string> Logged(const std::string& event) {
    std::vector<std::string> lines;
    for (const auto& line : platform::headless::LoggedEvents()) {
      if (line.event == event) lines.push_back(line.detail);
    }
    return lines;
  }

  // Members are destroyed in reverse order, so the environment setting goes first, while the
  // folder it names still exists.
  TempFolder downloads_;
  std::string folder_;
  std::unique_ptr<ScopedEnv> env_;
};

TEST_F(DownloadTest, TheServersFileGoesToTheDownloadFolderAndTheOperatorHearsWhere) {
  HeadlessDownload download;
  const auto args = Start(MainEngine(), download, "../月报表.xlsx");
  ASSERT_FALSE(args.Cancel);
  EXPECT_EQ(args.ResultFilePath, folder_ + "/_月报表.xlsx");
  struct stat info {};
  ASSERT_EQ(stat(folder_.c_str(), &info), 0) << "the missing folder is made";
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(Logged("download-started"),
            std::vector<std::string>{"main window, _月报表.xlsx, from the server"});

  // The backend placed it beside a file of that name.
  download.BytesReceived = 5000;
  download.SimulateEnd(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                       COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE, folder_ + "/_月报表 (2).xlsx");
  EXPECT_TRUE(Headless().messageBoxes.empty()) << "never inside the browser's event";
  Headless().AdvanceTime(PageBoxes::kMostGatherMs);  // a burst's box, once it is over
  EXPECT_EQ(Headless().messageBoxes,
            std::vector<std::string>{"文件已下载：_月报表 (2).xlsx\n保存在：" + folder_});
  EXPECT_EQ(Logged("download-finished"),
            std::vector<std::string>{"main window, _月报表 (2).xlsx, 5000 bytes"});
  EXPECT_EQ(MainEngine().htmlDocuments.size(), 0u) << "the page stays";
}

TEST_F(DownloadTest, AnotherSitesFileIsCancelledAndLoggedWithoutAWord) {
  HeadlessDownload download;
  const auto args = Start(MainEngine(), download, "x.xlsx", kOtherFile);
  EXPECT_TRUE(args.Cancel);
  // A message would be posted and not shown at once, so the loop has to run before an empty list
  // proves anything.
  Headless().RunPending();
  EXPECT_TRUE(Headless().messageBoxes.empty());
  EXPECT_EQ(
      Logged("download-refused"),
      std::vector<std::string>{"main window, the file is not the server's, from 127.0.0.1:9000"});
  struct stat info {};
  // The verdict must come before the folder is created, since a refusal may leave no trace on the
  // disk.
  EXPECT_NE(stat(folder_.c_str(), &info), 0) << "nothing is made for a refused file";
}

// A page that downloads in a burst gives the operator one box with the
// count, never a stack to clear; a page refused over and over moves the log
// by a few lines (the episode's first and its count at its end).
TEST_F(DownloadTest, ABurstOfDownloadsIsOneBoxAndABurstOfRefusalsAFewLines) {
  std::vector<HeadlessDownload> downloads(30);
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    ASSERT_FALSE(Start(MainEngine(), downloads[i], "r" + std::to_string(i) + ".pdf").Cancel);
  }
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    Headless().AdvanceTime(40);  // they end one after the other
    downloads[i].SimulateEnd(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                             COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE,
                             folder_ + "/r" + std::to_string(i) + ".pdf");
  }
  Headless().AdvanceTime(PageBoxes::kMostGatherMs);
  EXPECT_EQ(Headless().messageBoxes,
            std::vector<std::string>{"文件已下载：r0.pdf\n保存在：" + folder_ + "\n（共 30 条）"});

  for (int i = 0; i < 1000; ++i) {
    HeadlessDownload refused;
    ASSERT_TRUE(Start(MainEngine(), refused, "x.xlsx", kOtherFile).Cancel);
  }
  const std::string refusal = "main window, the file is not the server's, from 127.0.0.1:9000";
  EXPECT_EQ(Logged("download-refused"),
            std::vector<std::string>(LogEpisodes::kWrittenAtOnce, refusal))
      << "the episode's first";
  Headless().AdvanceTime(LogEpisodes::kQuietMs);
  auto lines = std::vector<std::string>(LogEpisodes::kWrittenAtOnce, refusal);
  lines.push_back("997 more in 0 s: " + refusal);
  EXPECT_EQ(Logged("download-refused"), lines);
  EXPECT_EQ(Headless().messageBoxes.size(), 1u) << "a refusal tells the operator nothing";
}

// A page that downloads the server's file in a loop, for minutes, moves the
// log by a few lines a minute of each kind, with their counts.
TEST_F(DownloadTest, ADownloadLoopIsAFewLinesAMinute) {
  const int minutes = 3, files = minutes * 60 * 2;  // two a second
  for (int i = 0; i < files; ++i) {
    HeadlessDownload download;
    ASSERT_FALSE(Start(MainEngine(), download, "回单.pdf").Cancel);
    download.BytesReceived = 100;
    download.SimulateEnd(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                         COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE,
                         folder_ + "/回单 (" + std::to_string(i) + ").pdf");
    Headless().AdvanceTime(500);
  }
  Headless().AdvanceTime(LogEpisodes::kQuietMs);
  for (const char* event : {"download-started", "download-finished"}) {
    const auto lines = Logged(event);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(minutes * (LogEpisodes::kWrittenAtOnce + 1)))
        << event;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "117 more in 60 s: main window") << event;
  }
  EXPECT_EQ(Logged("download-finished")[1], "main window, 回单 (1).pdf, 100 bytes");
}

TEST_F(DownloadTest, AChildWindowFollowsTheSameRules) {
  TFWIN* child = OpenChild({{"u", "/detail.html"}});
  ASSERT_NE(child, nullptr);
  HeadlessDownload allowed, refused;
  EXPECT_FALSE(Start(EngineOf(*child), allowed, "明细.csv").Cancel);
  EXPECT_TRUE(Start(EngineOf(*child), refused, "x.csv", kOtherFile).Cancel);
  const auto started = Logged("download-started");
  ASSERT_EQ(started.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // number tells support which child window it was.
  EXPECT_EQ(started[0].rfind("child window " + std::to_string(child->Tag) + ", ", 0), 0u);
}

TEST_F(DownloadTest, AFileLargerThanTheLimitIsStoppedAndTheOperatorTold) {
  ScopedEnv knob("STATION_SHELL_TEST_DOWNLOAD_LIMIT_BYTES", "65536");
  // Announced by its length: never begun.
  HeadlessDownload announced;
  announced.TotalBytesToReceive = 65537;
  EXPECT_TRUE(Start(MainEngine(), announced, "big.xlsx").Cancel);
  Headless().AdvanceTime(PageBoxes::kMostGatherMs);  // a box of its own
  // Streamed without one: stopped once past the limit.
  HeadlessDownload streamed;
  ASSERT_FALSE(Start(MainEngine(), streamed, "streamed.xlsx").Cancel);
  streamed.SimulateBytesReceived(65536);
  EXPECT_EQ(streamed.cancels, 0);
  streamed.SimulateBytesReceived(70000);
  streamed.SimulateBytesReceived(80000);
  EXPECT_EQ(streamed.cancels, 1);
  Headless().RunPending();                           // the cancel's INTERRUPTED, then the message
  Headless().AdvanceTime(PageBoxes::kMostGatherMs);  // a burst's box, once it is over
  const std::string reason = "\n文件超过 64 KB 的大小上限，未保存\n下载文件夹：" + folder_;
  EXPECT_EQ(Headless().messageBoxes,
            (std::vector<std::string>{"文件下载失败：big.xlsx" + reason,
                                      "文件下载失败：streamed.xlsx" + reason}));
  EXPECT_EQ(Logged("download-failed").size(), 2u);
}

TEST_F(DownloadTest, AFailedDownloadTellsTheOperatorWhich) {
  const struct {
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason;
    std::string words;
  } cases[] = {
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, "下载中断，文件未保存"},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE, "无法写入下载文件夹"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Headless().messageBoxes.clear();
    HeadlessDownload download;
    ASSERT_FALSE(Start(MainEngine(), download, "r.pdf").Cancel);
    download.SimulateEnd(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, c.reason);
    Headless().AdvanceTime(PageBoxes::kMostGatherMs);  // a burst's box, once it is over
    EXPECT_EQ(Headless().messageBoxes, std::vector<std::string>{"文件下载失败：r.pdf\n" + c.words +
                                                                "\n下载文件夹：" + folder_});
  }
}

TEST_F(DownloadTest, AFolderThatCannotBeMadeFailsAtOnce) {
  const std::string file = downloads_.Write("taken", "a file, not a folder");
  ScopedEnv env("XDG_DOWNLOAD_DIR", file.c_str());
  HeadlessDownload download;
  EXPECT_TRUE(Start(MainEngine(), download, "r.pdf").Cancel);
  Headless().AdvanceTime(PageBoxes::kMostGatherMs);  // a burst's box, once it is over
  EXPECT_EQ(
      Headless().messageBoxes,
      std::vector<std::string>{"文件下载失败：r.pdf\n无法写入下载文件夹\n下载文件夹：" + file});
}

}  // namespace
