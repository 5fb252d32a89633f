#include "platform/gtk/runtime/DownloadRunner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/gtk/runtime/AssetUris.h"
#include "platform/gtk/runtime/WebKitCompat.h"
#include "platform/gtk/runtime/WebSandbox.h"
#include "platform/system/DownloadFiles.h"

namespace platform::webkit {

namespace {

constexpr const char* kRunnerKey = "station-shell-downloads";
// Enough to find the response of a download among the frames loading beside it.
constexpr std::size_t kResponsesKept = 32;
// A page with more frames than this: the rest are taken for another site's.
constexpr std::size_t kFramesKept = 256;
// Stands for the frames not kept: no origin, so never the server's.
constexpr const char* kUnknownFrame = "about:unknown-frame";

std::string ResponseUri(WebKitURIResponse* response) {
  const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
  return uri ? uri : "";
}

COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON ReasonOfFileError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE;
    default:
      return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED;
  }
}

}  // namespace

// One WebKitDownload as WebView2's operation.
class DownloadRunner::Operation : public TCoreWebView2DownloadOperation {
 public:
  Operation(DownloadRunner& runner, WebKitDownload* download)
      : runner_(runner), download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {
    g_signal_connect(download_, "decide-destination", G_CALLBACK(OnDecideDestination), this);
    g_signal_connect(download_, "received-data", G_CALLBACK(OnReceivedData), this);
    g_signal_connect(download_, "failed", G_CALLBACK(OnFailed), this);
    g_signal_connect(download_, "finished", G_CALLBACK(OnFinished), this);
  }

  ~Operation() override {
    g_signal_handlers_disconnect_by_data(download_, this);
    if (!ended_) webkit_download_cancel(download_);
    RemovePart();
    g_object_unref(download_);
  }

  void Cancel() override {
    if (ended_ || cancelling_) return;
    cancelling_ = true;
    webkit_download_cancel(download_);  // "failed" and "finished" follow
  }

 private:
  void RemovePart() {
    if (partPath_.empty()) return;
    // WebKit may have it under its own intermediate name still.
    unlink((partPath_ + ".wkdownload").c_str());
    unlink(partPath_.c_str());
    partPath_.clear();
  }

  void Fail(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    if (!failed_) InterruptReason = reason;
    failed_ = true;
  }

  // WebKit knows the response and the name: the shell decides now.
  static gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer self) {
    auto* op = static_cast<Operation*>(self);
    Guarded("download decide-destination", [&] {
      WebKitURIResponse* response = webkit_download_get_response(download);
      const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
      op->Uri = ModelUriOf(uri ? uri : "");
      if (response) {
        const char* mime = webkit_uri_response_get_mime_type(response);
        op->MimeType = mime ? mime : "";
        if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
          const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
          op->ContentDisposition = disposition ? disposition : "";
        }
        const guint64 length = webkit_uri_response_get_content_length(response);
        op->TotalBytesToReceive = length > 0 ? static_cast<std::int64_t>(length) : -1;
      }
      TCoreWebView2DownloadStartingEventArgs args;
      args.DownloadOperation = op;
      args.SuggestedFileName = suggested ? suggested : "";
      // WebKit's download does not say which frame started it; the request
      // it made says how that frame stands to the file (a frame of another
      // site may start a download of the server's address).
      if (SoupMessageHeaders* headers =
              webkit_uri_request_get_http_headers(webkit_download_get_request(download))) {
        const char* site = soup_message_headers_get_one(headers, "Sec-Fetch-Site");
        args.StartedBy = site ? site : "";
      }
      op->runner_.DescribeOrigin(ResponseUri(response), args);
      op->runner_.events_.EngineDownloadStarting(args);
      if (args.Cancel || args.ResultFilePath.empty()) {
        op->ended_ = true;  // no state change follows a cancel at the start
        webkit_download_cancel(download);
        return;
      }
      const std::string& path = args.ResultFilePath;
      const std::size_t slash = path.rfind('/');
      op->folder_ =
          slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
      op->name_ = slash == std::string::npos ? path : path.substr(slash + 1);
      op->ResultFilePath = path;
      op->partPath_ = CreatePartFile(op->folder_, op->name_);
      if (op->partPath_.empty()) {
        op->Fail(ReasonOfFileError(errno));
        webkit_download_cancel(download);
        return;
      }
      // The part file is ours (made just now, under a fresh name): WebKit
      // writes over it. It never writes to the file's own name.
      webkit_download_set_allow_overwrite(download, TRUE);
      gchar* target = g_filename_to_uri(op->partPath_.c_str(), nullptr, nullptr);
      webkit_download_set_destination(download, target);
      g_free(target);
    });
    return TRUE;  // decided here, whatever happened
  }

  static void OnReceivedData(WebKitDownload* download, guint64, gpointer self) {
    auto* op = static_cast<Operation*>(self);
    if (op->ended_ || op->cancelling_) return;
    op->BytesReceived =
        static_cast<std::int64_t>(webkit_download_get_received_data_length(download));
    Guarded("download received-data", [&] {
      if (op->OnBytesReceivedChanged) op->OnBytesReceivedChanged(*op);
    });
  }

  static void OnFailed(WebKitDownload*, GError* error, gpointer self) {
    auto* op = static_cast<Operation*>(self);
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason =
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED;
    if (op->cancelling_ || (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                     WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))) {
      reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    } else if (error &&
               g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)) {
      reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED;
    }
    op->Fail(reason);
  }

  // Always the last signal, after success, failure or cancellation.
  static void OnFinished(WebKitDownload*, gpointer self) {
    auto* op = static_cast<Operation*>(self);
    if (!op->ended_) {
      op->ended_ = true;
      if (!op->failed_) {
        const std::string placed = PlaceWithoutReplacing(op->partPath_, op->folder_, op->name_);
        if (placed.empty()) {
          op->Fail(ReasonOfFileError(errno));
        } else {
          op->partPath_.clear();
          op->ResultFilePath = op->folder_ + "/" + placed;
          op->State = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
        }
      }
      if (op->failed_) {
        op->RemovePart();
        op->State = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
      }
      Guarded("download finished", [&] {
        if (op->OnStateChanged) op->OnStateChanged(*op);
      });
    }
    op->runner_.Forget(op);  // deletes op
  }

  DownloadRunner& runner_;
  WebKitDownload* download_;
  std::string folder_;
  std::string name_;
  std::string partPath_;  // what WebKit writes; empty once placed or removed
  bool cancelling_ = false;
  bool failed_ = false;
  bool ended_ = false;  // its handler has heard the end, or never will
};

DownloadRunner::DownloadRunner(WebKitWebView* view, BrowserEngineEvents& events)
    : view_(view), events_(events) {
  g_object_set_data(G_OBJECT(view_), kRunnerKey, this);
  AttachHandlers();
}

DownloadRunner::~DownloadRunner() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_set_data(G_OBJECT(view_), kRunnerKey, nullptr);
  operations_.clear();
}

void DownloadRunner::AttachHandlers() {
  // Before the engine's own handlers, which may end the signal.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
}

void DownloadRunner::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* runner =
      view ? static_cast<DownloadRunner*>(g_object_get_data(G_OBJECT(view), kRunnerKey)) : nullptr;
  if (!runner) {
    LogRuntimeEvent(G_LOG_LEVEL_WARNING, "download-refused", "not from a page of a window");
    webkit_download_cancel(download);
    return;
  }
  runner->Started(download);
}

void DownloadRunner::Started(WebKitDownload* download) {
  operations_.push_back(std::make_unique<Operation>(*this, download));
}

void DownloadRunner::Forget(Operation* operation) {
  auto it = std::find_if(operations_.begin(), operations_.end(),
                         [operation](const auto& held) { return held.get() == operation; });
  if (it == operations_.end()) return;
  std::unique_ptr<Operation> gone = std::move(*it);
  operations_.erase(it);
}

void DownloadRunner::DescribeOrigin(const std::string& responseUri,
                                    TCoreWebView2DownloadStartingEventArgs& args) {
  const char* page = webkit_web_view_get_uri(view_);
  args.PageUri = ModelUriOf(page ? page : "");
  if (!responseUri.empty()) {
    for (auto it = responses_.rbegin(); it != responses_.rend(); ++it) {
      if (it->uri != responseUri) continue;
      if (!it->mainFrame) args.FrameUri = ModelUriOf(responseUri);
      break;
    }
  }
  for (const std::string& frame : frameUris_) args.FrameUris.push_back(ModelUriOf(frame));
  if (framesOverflow_) args.FrameUris.emplace_back(kUnknownFrame);
}

gboolean DownloadRunner::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* runner = static_cast<DownloadRunner*>(self);
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  Response seen;
  seen.uri = ResponseUri(webkit_response_policy_decision_get_response(response));
  seen.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(response);
  if (!seen.mainFrame) {
    if (runner->frameUris_.size() < kFramesKept) {
      runner->frameUris_.push_back(seen.uri);
    } else {
      runner->framesOverflow_ = true;
    }
  }
  runner->responses_.push_back(std::move(seen));
  if (runner->responses_.size() > kResponsesKept) runner->responses_.pop_front();
  return FALSE;  // the engine and WebKit decide the load
}

void DownloadRunner::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new page: the frames of the one before are gone with it.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* runner = static_cast<DownloadRunner*>(self);
  runner->frameUris_.clear();
  runner->framesOverflow_ = false;
}

}  // namespace platform::webkit
