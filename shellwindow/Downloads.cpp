#include "shellwindow/Downloads.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/system/DownloadFiles.h"
#include "platform/system/Log.h"
#include "platform/system/Utf8Text.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/WindowSystem.h"
#include "shellwindow/LogEpisodes.h"
#include "shellwindow/PageBoxes.h"
#include "shellwindow/WindowServices.h"

using namespace platform;

namespace {

// Counted in bytes, not characters: a Chinese character takes three bytes in UTF-8, so about 60 of
// them fill the name.
constexpr std::size_t kMostNameBytes = 180;
constexpr std::size_t kMostExtensionBytes = 16;
constexpr char kNoName[] = "下载文件";
constexpr std::int64_t kDownloadLimitBytes = 256LL * 1024 * 1024;

// The next code point of text at i (advancing i), or -1 for a byte that does
// not begin a well-formed UTF-8 sequence (i then passes that byte only).
long NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char first = byte(i);
  // The high bits of the first byte give the sequence length. A continuation byte (10xxxxxx)
  // cannot begin one and gets 0.
  std::size_t length = first < 0x80           ? 1
                       : (first >> 5) == 0x6  ? 2
                       : (first >> 4) == 0xE  ? 3
                       : (first >> 3) == 0x1E ? 4
                                              : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return -1;
  }
  // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. Each further byte adds six bits.
  long point = length == 1 ? first : first & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses longer encodings than needed, surrogates and values past the end of Unicode. The bytes
  // C0 AF, for example, would decode to 0x2F, a "/", but a two-byte form must be at least 0x80.
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += length;
  return point;
}

bool IsControl(long point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

// Marks that make a name read otherwise than it is ("fdp.exe" shown as "exe.pdf").
bool ChangesDirection(long point) {
  return point == 0x200E || point == 0x200F || point == 0x061C ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

std::string SchemeOf(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scheme;
}

// The address whose origin a document or file has: a blob: carries the
// origin of the page that made it; data: and the like have none.
std::string_view OriginAddress(std::string_view uri) {
  // 5 is the length of "blob:"; what follows is the address with the origin of the page that made
  // it.
  if (SchemeOf(uri) == "blob") return uri.substr(5);
  return uri;
}

// "host:port" of an address, for the support log (never its path or query).
std::string HostOf(std::string_view uri) {
  const std::string scheme = SchemeOf(uri);
  // Answered before the search for "://", which the content of a data: address may itself contain.
  if (scheme == "data") return "data";
  uri = OriginAddress(uri);
  const std::size_t start = uri.find("://");
  if (start == std::string_view::npos) return SchemeOf(uri).empty() ? "?" : SchemeOf(uri);
  uri.remove_prefix(start + 3);
  std::string host(uri.substr(0, uri.find_first_of("/?#")));
  // Drops a user name and password before the host, so they never reach the log: "u:p@host:8443"
  // becomes "host:8443".
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  return host;
}

// After the browser's signal has returned (the message box runs a loop of
// its own), folded with the other notices of a burst: thirty downloads are
// one box.
void TellOperatorLater(const std::string& windowName, const std::string& page,
                       const std::string& text) {
  DeskBoxes().Note(PageBoxes::Fold::kDownloadNotice, windowName, page, {}, text);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A slash at position 0 is kept, so the folder of "/a" is "/" and not an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SafeFileName(std::string_view suggested) {
  std::string name;
  for (std::size_t i = 0; i < suggested.size();) {
    const std::size_t start = i;
    const long point = NextCodePoint(suggested, i);
    // Separators, control characters and malformed bytes become "_", so the name cannot point into
    // another folder. "../a/b.pdf" turns into ".._a_b.pdf" here and into "_a_b.pdf" once the
    // leading dots are removed below.
    if (point < 0 || point == '/' || point == '\\' || IsControl(point)) {
      name += '_';
    } else if (!ChangesDirection(point)) {
      name.append(suggested.substr(start, i - start));
    }
  }
  // Leading dots and blanks go, so the result is not a hidden file and can be neither "." nor
  // "..". A name made of nothing else becomes empty and gets the fallback name at the end.
  const std::size_t first = name.find_first_not_of(". ");
  name.erase(0, first == std::string::npos ? name.size() : first);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMostNameBytes) {
    std::string extension;
    // Only a short ending counts as an extension, at most 16 bytes with its dot; a longer one is
    // cut like the rest of the name.
    if (const std::size_t dot = name.rfind('.');
        dot != std::string::npos && name.size() - dot <= kMostExtensionBytes) {
      extension = name.substr(dot);
    }
    // The stem gives way to the extension: with ".pdf", 4 bytes, it is cut at 176 so that both fit
    // into 180.
    std::string stem = name.substr(0, platform::Utf8CutAt(name, kMostNameBytes - extension.size()));
    // The cut may fall among blanks; the stem's first character is none.
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    name = stem + extension;
  }
  return name.empty() ? kNoName : name;
}

const char* WordsFor(DownloadVerdict verdict) {
  switch (verdict) {
    case DownloadVerdict::kAllowed:
      return "allowed";
    case DownloadVerdict::kPageNotServers:
      return "the page is not the server's";
    case DownloadVerdict::kFrameOfAnotherSite:
      return "a frame of another site";
    case DownloadVerdict::kFileNotServers:
      return "the file is not the server's";
    case DownloadVerdict::kDataBesideForeignFrame:
      return "a data: file beside a frame of another site";
    case DownloadVerdict::kStartedByAnotherSite:
      return "started by a document of another site";
  }
  return "?";
}

DownloadVerdict JudgeDownload(const TCoreWebView2DownloadStartingEventArgs& args,
                              const std::function<bool(std::string_view)>& isServerDocument) {
  const auto servers = [&isServerDocument](std::string_view uri) {
    return isServerDocument && isServerDocument(OriginAddress(uri));
  };
  if (!servers(args.PageUri)) return DownloadVerdict::kPageNotServers;
  const std::string uri = args.DownloadOperation ? args.DownloadOperation->Uri : std::string();
  const auto anyForeignFrame = [&args, &servers] {
    for (const std::string& frame : args.FrameUris) {
      if (!servers(frame)) return true;
    }
    return false;
  };
  // The server's file, but the document that asked for it is of another origin.
  // A file fetched from the server whose request the engine did not label is
  // taken only while no frame of another site is in the page (a blob: address
  // carries its maker's origin, which no other site can take).
  const bool fetched = SchemeOf(uri) == "http" || SchemeOf(uri) == "https";
  const auto unlessStartedElsewhere = [&](DownloadVerdict verdict) {
    const bool foreign = args.StartedBy.empty()
                             ? fetched && anyForeignFrame()
                             : args.StartedBy != "same-origin" && args.StartedBy != "none";
    return verdict == DownloadVerdict::kAllowed && foreign ? DownloadVerdict::kStartedByAnotherSite
                                                           : verdict;
  };
  if (!args.FrameUri.empty()) {
    return unlessStartedElsewhere(servers(args.FrameUri) && servers(uri)
                                      ? DownloadVerdict::kAllowed
                                      : DownloadVerdict::kFrameOfAnotherSite);
  }
  if (SchemeOf(uri) == "data") {
    if (anyForeignFrame()) return DownloadVerdict::kDataBesideForeignFrame;
    return unlessStartedElsewhere(DownloadVerdict::kAllowed);
  }
  return unlessStartedElsewhere(servers(uri) ? DownloadVerdict::kAllowed
                                             : DownloadVerdict::kFileNotServers);
}

std::int64_t DownloadSizeLimitBytes() {
  const char* text = std::getenv("STATION_SHELL_TEST_DOWNLOAD_LIMIT_BYTES");
  if (!text) return kDownloadLimitBytes;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  // The variable can only lower the limit. Empty text, trailing characters, zero, negative numbers
  // and anything above the built-in limit, including a number too large for strtoll, fall back to
  // that limit.
  return end != text && *end == '\0' && value > 0 && value <= kDownloadLimitBytes
             ? value
             : kDownloadLimitBytes;
}

std::string SizeText(std::int64_t bytes) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  // Megabytes are rounded down and kilobytes up: 1.5 MiB reads "1 MB", and a single byte reads "1
  // KB" rather than "0 KB".
  if (bytes >= kMiB) return std::to_string(bytes / kMiB) + " MB";
  return std::to_string((bytes + 1023) / 1024) + " KB";
}

std::string DownloadDoneText(const std::string& name, const std::string& folder) {
  return "文件已下载：" + name + "\n保存在：" + folder;
}

// A download's line, as an episode of its window and reason (LogEpisodes.h):
// a page that downloads in a loop writes a few lines a minute, whatever the
// files' names; an operator's few downloads are each written.
void LogDownloadLine(LogLevel level, const char* event, const std::string& windowName,
                     const std::string& reason, const std::string& detail) {
  LogEpisodeLine(level, event, windowName, reason.empty() ? windowName : windowName + ", " + reason,
                 windowName + ", " + detail);
}

std::string DownloadFailedText(const std::string& name, const std::string& folder,
                               const std::string& reason) {
  return "文件下载失败：" + name + "\n" + reason + "\n下载文件夹：" + folder;
}

void HandleDownloadStarting(TCoreWebView2DownloadStartingEventArgs& args,
                            const std::string& windowName) {
  TCoreWebView2DownloadOperation* operation = args.DownloadOperation;
  if (operation == nullptr) {
    args.Cancel = true;
    return;
  }
  const DownloadVerdict verdict = JudgeDownload(args, Services().isServerDocument);
  if (verdict != DownloadVerdict::kAllowed) {
    args.Cancel = true;
    // Never the server's address: a refused file's host is another site's
    // (or the page is); the file's name is what the other site chose.
    // One line at a burst's start, one with its count at its end.
    DeskBoxes().Note(
        PageBoxes::Fold::kDownloadRefused, windowName, args.PageUri,
        windowName + ", " + WordsFor(verdict) + ", from " +
            (verdict == DownloadVerdict::kPageNotServers ? "a page of " + HostOf(args.PageUri)
             : verdict == DownloadVerdict::kStartedByAnotherSite
                 ? std::string("a frame")  // the file is the server's, its host unsaid
                 : HostOf(args.FrameUri.empty() ? operation->Uri : args.FrameUri)),
        {});
    return;
  }

  const std::string name = SafeFileName(args.SuggestedFileName);
  const std::string folder = UserDownloadFolder();
  const std::int64_t limit = DownloadSizeLimitBytes();
  std::string problem;
  std::string failure;
  if (!PrepareDownloadFolder(folder, problem)) {
    failure = "无法写入下载文件夹";
  } else if (operation->TotalBytesToReceive > limit) {
    problem = "larger than the limit of " + SizeText(limit);
    failure = "文件超过 " + SizeText(limit) + " 的大小上限，未保存";
  }
  if (!failure.empty()) {
    args.Cancel = true;
    LogDownloadLine(LogLevel::Warning, "download-failed", windowName, problem,
                    name + ", " + problem);
    TellOperatorLater(windowName, args.PageUri, DownloadFailedText(name, folder, failure));
    return;
  }

  args.ResultFilePath = folder + "/" + name;
  LogDownloadLine(LogLevel::Info, "download-started", windowName, "", name + ", from the server");
  auto tooLarge = std::make_shared<bool>(false);
  operation->OnBytesReceivedChanged = [tooLarge, limit](TCoreWebView2DownloadOperation& op) {
    if (op.BytesReceived <= limit || *tooLarge) return;
    *tooLarge = true;
    op.Cancel();
  };
  operation->OnStateChanged = [tooLarge, limit, name, folder, windowName,
                               page = args.PageUri](TCoreWebView2DownloadOperation& op) {
    if (op.State == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
      const std::string placed = NameOf(op.ResultFilePath);
      const std::string where = FolderOf(op.ResultFilePath);
      LogDownloadLine(LogLevel::Info, "download-finished", windowName, "",
                      placed + ", " + std::to_string(op.BytesReceived) + " bytes");
      TellOperatorLater(windowName, page, DownloadDoneText(placed, where.empty() ? folder : where));
      return;
    }
    if (op.State != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) return;
    std::string reason = "下载中断，文件未保存";
    std::string words = "interrupted, reason " + std::to_string(op.InterruptReason);
    if (*tooLarge) {
      reason = "文件超过 " + SizeText(limit) + " 的大小上限，未保存";
      words = "larger than the limit of " + SizeText(limit);
    } else if (op.InterruptReason >= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED &&
               op.InterruptReason <= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE) {
      reason = "无法写入下载文件夹";
    }
    LogDownloadLine(LogLevel::Warning, "download-failed", windowName, words, name + ", " + words);
    TellOperatorLater(windowName, page, DownloadFailedText(name, folder, reason));
  };
}
