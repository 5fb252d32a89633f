#include "platform/gtk/runtime/NavigationTracker.h"

#include "platform/gtk/runtime/NavigationErrors.h"

namespace platform::webkit {

void NavigationTracker::Decided(const std::string& uri, bool byUser) {
  decidedUri_ = uri;
  decidedByUser_ = byUser;
}

NavigationTracker::Start NavigationTracker::Started(const std::string& currentUri) {
  Start start;
  if (navigation_.open) {
    // Replaced by this one: it ends as aborted, and WebKit's cancellation of
    // it, which comes later, is no failure of this one.
    navigation_.failed = true;
    navigation_.status = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
    replacedUri_ = navigation_.uri;
    start.replaced = Close();
  }
  navigation_.open = true;
  navigation_.uri = !decidedUri_.empty() ? decidedUri_ : currentUri;
  start.uri = navigation_.uri;
  start.byUser = decidedByUser_;
  decidedUri_.clear();
  decidedByUser_ = false;
  return start;
}

void NavigationTracker::Redirected(const std::string& uri) { navigation_.uri = uri; }

void NavigationTracker::Responded(unsigned httpStatus) {
  navigation_.httpStatus = httpStatus;
  navigation_.answered = true;
}

bool NavigationTracker::AnswerLimitReached() {
  if (!navigation_.open || navigation_.answered || navigation_.statusKnown) return false;
  navigation_.failed = true;
  navigation_.statusKnown = true;
  navigation_.status = COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
  return true;
}

void NavigationTracker::CancelledByHandler() { navigation_.cancelledByHandler = true; }

void NavigationTracker::CertificateRejected(COREWEBVIEW2_WEB_ERROR_STATUS status, bool allowed) {
  navigation_.statusKnown = true;
  navigation_.status = allowed ? COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED : status;
}

void NavigationTracker::Failed(const std::string& uri, COREWEBVIEW2_WEB_ERROR_STATUS status,
                               bool cancelled) {
  if (cancelled && !replacedUri_.empty() && replacedUri_ == uri) {
    replacedUri_.clear();
    return;
  }
  if (!navigation_.open) return;
  navigation_.failed = true;
  if (!navigation_.statusKnown) navigation_.status = status;
}

std::optional<NavigationTracker::Completion> NavigationTracker::Finished() { return Close(); }

void NavigationTracker::ProcessEnded() {
  navigation_ = Navigation{};
  replacedUri_.clear();
  decidedUri_.clear();
  decidedByUser_ = false;
}

std::optional<NavigationTracker::Completion> NavigationTracker::Close() {
  if (!navigation_.open) return std::nullopt;
  Navigation done = navigation_;
  navigation_ = Navigation{};
  Completion args;
  args.HttpStatusCode = static_cast<int>(done.httpStatus);
  args.IsSuccess = !done.failed && !done.cancelledByHandler && HttpStatusIsSuccess(done.httpStatus);
  if (done.cancelledByHandler) {
    args.WebErrorStatus = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  } else if (done.failed) {
    args.WebErrorStatus = done.status;
  }
  return args;
}

}  // namespace platform::webkit
