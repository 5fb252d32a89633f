#include "platform/gtk/runtime/NavigationTracker.h"

#include <glib.h>

#include <utility>

#include "platform/gtk/runtime/NavigationErrors.h"

namespace platform::webkit {

NavigationTracker::~NavigationTracker() { StopAnswerTimer(); }

void NavigationTracker::SetAnswerLimit(int limitMs, std::function<void()> stop) {
  answerLimitMs_ = limitMs;
  stopLoad_ = std::move(stop);
}

void NavigationTracker::StartAnswerTimer() {
  StopAnswerTimer();
  if (answerLimitMs_ <= 0) return;
  answerTimer_ = g_timeout_add(
      static_cast<guint>(answerLimitMs_),
      +[](gpointer self) -> gboolean {
        auto* tracker = static_cast<NavigationTracker*>(self);
        tracker->answerTimer_ = 0;  // this source ends by returning
        // A server that took the connection and never answers would keep the
        // navigation (and the window's splash or its last page) for ever.
        if (tracker->AnswerLimitReached()) {
          g_warning("navigation: no answer within %d s; stopped", tracker->answerLimitMs_ / 1000);
          // A copy: stopping completes the navigation, whose handler may end
          // the view and this tracker with it.
          if (auto stop = tracker->stopLoad_) stop();
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void NavigationTracker::StopAnswerTimer() {
  if (answerTimer_) g_source_remove(answerTimer_);
  answerTimer_ = 0;
}

void NavigationTracker::Decided(const std::string& uri, bool byUser, bool raised) {
  decidedUri_ = uri;
  decidedByUser_ = byUser;
  decidedRaised_ = raised;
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
  start.raised = decidedRaised_ && !decidedUri_.empty();
  decidedUri_.clear();
  decidedByUser_ = false;
  decidedRaised_ = false;
  StartAnswerTimer();
  return start;
}

void NavigationTracker::Redirected(const std::string& uri) {
  navigation_.uri = uri;
  StartAnswerTimer();  // a redirect is an answer: the next server gets its own time
}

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

std::optional<NavigationTracker::Completion> NavigationTracker::Finished() {
  StopAnswerTimer();
  return Close();
}

void NavigationTracker::ProcessEnded() {
  StopAnswerTimer();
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
