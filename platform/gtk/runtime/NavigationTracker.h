#pragma once
// The navigations of one view as WebView2 reports them: one completion per
// navigation, whatever mix of loads, failures and cancellations WebKit gives
// for it. Pure: the engine turns WebKit's signals into these calls (error
// domains already mapped, see NavigationErrors.h) and raises what they answer.
// With an answer limit set, it also keeps the limit's timer (a GLib source).
#include <functional>
#include <optional>
#include <string>

#include "platform/browser/EventArgs.h"

namespace platform::webkit {

class NavigationTracker {
 public:
  using Completion = TCoreWebView2NavigationCompletedEventArgs;

  struct Start {
    // The navigation still open that this one replaced: its completion
    // (aborted, never the offline page), to be raised before this one starts.
    std::optional<Completion> replaced;
    std::string uri;  // where this one goes
    bool byUser = false;
    // Its navigation-starting was raised already, when it was decided.
    bool raised = false;
  };

  NavigationTracker() = default;
  ~NavigationTracker();
  NavigationTracker(const NavigationTracker&) = delete;
  NavigationTracker& operator=(const NavigationTracker&) = delete;

  // From each start or redirect of a navigation, AnswerLimitReached is asked
  // once limitMs have passed, and stop runs when it answers true. Without
  // this (the unit tests) it is only asked by hand.
  void SetAnswerLimit(int limitMs, std::function<void()> stop);

  // WebKit asked for a policy on a navigation action: the target of the next
  // top-level load (the view's own address still shows the old one then).
  // raised: its navigation-starting was raised then (and not cancelled).
  void Decided(const std::string& uri, bool byUser, bool raised = false);
  // The top document started loading; currentUri: the view's address now.
  Start Started(const std::string& currentUri);
  // The load went on to uri.
  void Redirected(const std::string& uri);
  // The main document answered with this HTTP status.
  void Responded(unsigned httpStatus);
  // The answer limit (BrowserOptions::navigationAnswerLimitMs) of the open navigation is
  // over. True when its server has not answered: the engine then stops the
  // load, and the navigation ends as timed out (with WebKit's cancellation
  // that follows). False for an answered one, however long its body takes.
  bool AnswerLimitReached();
  // The navigation-starting handler cancelled the open navigation.
  void CancelledByHandler();
  // The server's certificate was rejected with status. Allowed: the handler
  // accepted it; this load still ends (aborted) and the address loads again.
  void CertificateRejected(COREWEBVIEW2_WEB_ERROR_STATUS status, bool allowed);
  // A load of uri failed with status; cancelled: WebKit cancelled it, as it
  // does to a load that another one replaced.
  void Failed(const std::string& uri, COREWEBVIEW2_WEB_ERROR_STATUS status, bool cancelled);
  // The load finished, failed or not: the open navigation's completion, once.
  std::optional<Completion> Finished();
  // The view's web process ended: its navigation reports nothing more, and
  // the next load starts afresh.
  void ProcessEnded();

 private:
  struct Navigation {
    bool open = false;  // started, completion not yet given
    bool failed = false;
    bool cancelledByHandler = false;
    bool statusKnown = false;  // a certificate failure or the answer limit gave the status
    bool answered = false;     // the main document's response headers came
    std::string uri;           // as it started or was redirected
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    unsigned httpStatus = 0;
  };

  std::optional<Completion> Close();
  void StartAnswerTimer();
  void StopAnswerTimer();

  Navigation navigation_;
  std::string replacedUri_;  // a navigation closed as aborted when a newer one started
  std::string decidedUri_;
  bool decidedByUser_ = false;
  bool decidedRaised_ = false;
  int answerLimitMs_ = 0;  // 0: no timer
  std::function<void()> stopLoad_;
  unsigned answerTimer_ = 0;  // GLib source, 0: none
};

}  // namespace platform::webkit
