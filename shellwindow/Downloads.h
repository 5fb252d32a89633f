#pragma once
// Downloads are the shell's, not the browser's: only the server's own
// documents may save a file, it goes to the user's download folder under a
// name made safe, never over another file and never beyond a size limit, and
// the operator is told where it went or that it failed. The same for every
// window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/browser/EventArgs.h"

// The name a download is saved under, from the name the server or the page
// suggested: no folder separators, control or direction-changing characters
// (each becomes "_" or goes), no leading dots or blanks, valid UTF-8, at most
// 180 bytes (the extension kept), "下载文件" when nothing is left.
std::string SafeFileName(std::string_view suggested);

// Whether a download may go ahead, and if not why (the support log's words).
enum class DownloadVerdict {
  kAllowed,
  kPageNotServers,          // the view shows a page of another site (or the shell's own)
  kFrameOfAnotherSite,      // a frame's own load, the frame not the server's
  kFileNotServers,          // the file's address is another site's (or has no origin)
  kDataBesideForeignFrame,  // a data: file while a frame of another site is in the page
  kStartedByAnotherSite,    // a document of another origin than the file's started it
};
const char* WordsFor(DownloadVerdict verdict);

// The rule. isServerDocument says whether an address has the server's origin.
// The page must be the server's. The document that started the download, as
// far as the engine says (StartedBy), must be of the file's own origin (or
// the shell itself): a frame of another site never saves the server's file,
// whether by a link, its own navigation, a form or the top page's navigation.
// A frame's own load must be the server's
// file. Otherwise the file is the server's (http, https), a blob: the
// server's page made (its address carries its origin), or a data: file, which
// has no origin: then every frame the page has loaded must be the server's,
// since any of them may have started it.
DownloadVerdict JudgeDownload(const platform::TCoreWebView2DownloadStartingEventArgs& args,
                              const std::function<bool(std::string_view)>& isServerDocument);

// The largest file saved: 256 MiB. A quarter's fee report, spreadsheet or
// PDF, is a few MB; the limit leaves room for any report many times over and
// keeps a page or a server gone wrong from filling the desk's disk.
// STATION_SHELL_TEST_DOWNLOAD_LIMIT_BYTES, set only by the end-to-end tests,
// can make it smaller, never larger.
std::int64_t DownloadSizeLimitBytes();
// The limit as the operator reads it: "256 MB", "64 KB".
std::string SizeText(std::int64_t bytes);

// The messages the operator sees when a download has ended.
std::string DownloadDoneText(const std::string& name, const std::string& folder);
std::string DownloadFailedText(const std::string& name, const std::string& folder,
                               const std::string& reason);

// A window's page is about to download (windowName as the support log names
// the window): decides, logs, and tells the operator once it has ended.
void HandleDownloadStarting(platform::TCoreWebView2DownloadStartingEventArgs& args,
                            const std::string& windowName);
