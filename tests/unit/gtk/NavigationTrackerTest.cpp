// What the engine reports for the event sequences WebKit gives: one
// completion per navigation with WebView2's arguments, and where each
// navigation starts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/gtk/runtime/NavigationTracker.h"

namespace platform::webkit {
namespace {

// Replays scripted sequences of WebKit events through a NavigationTracker and compares what it
// hands back. Small functions build the events, and Reported feeds them in order to one tracker
// and sorts the results into completions, starts and stop decisions. A completion comes out at two
// points: from Started, for the navigation being replaced, and from Finished, for the one that is
// open. Failures, cancels, certificates and responses are just noted by the tracker and show up in
// the completion that follows, so the order of events in a row matters.
constexpr auto kUnknown = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
constexpr auto kAborted = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
constexpr auto kCanceled = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
constexpr auto kCannotConnect = COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
constexpr auto kReset = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET;
constexpr auto kCertificateInvalid = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
constexpr auto kCertificateExpired = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED;

// Two addresses on the same host, so that telling a replaced load from the newer one depends on
// the full address and not on the host.
const std::string kA = "https://fees.example/a";
const std::string kB = "https://fees.example/b";

// One event as the engine passes it on from WebKit.
struct Event {
  enum Kind {
    Decide,
    Start,
    Redirect,
    Respond,
    Cancel,
    Certificate,
    Fail,
    Finish,
    ProcessEnd,
    AnswerLimit
  } kind;
  // What it holds depends on the kind: the decided address, the address the view shows at the
  // start, the redirect's target, or the address of the load that failed. It is empty for the
  // other kinds.
  std::string uri;
  // Read for Certificate and Fail events; elsewhere kUnknown just fills the place.
  COREWEBVIEW2_WEB_ERROR_STATUS status = kUnknown;
  bool flag = false;  // by user, allowed, cancelled (by kind)
  unsigned httpStatus = 0;
};

Event Decided(std::string uri, bool byUser) {
  return {Event::Decide, std::move(uri), kUnknown, byUser};
}
// The address is the view's, which at the start of a navigation can still be the old page's.
Event Started(std::string viewUri = kA) { return {Event::Start, std::move(viewUri), kUnknown}; }
Event Redirected(std::string uri) { return {Event::Redirect, std::move(uri), kUnknown}; }
Event Responded(unsigned httpStatus) { return {Event::Respond, {}, kUnknown, false, httpStatus}; }
Event CancelledByHandler() { return {Event::Cancel, {}, kUnknown}; }
Event CertificateRejected(COREWEBVIEW2_WEB_ERROR_STATUS status, bool allowed) {
  return {Event::Certificate, {}, status, allowed};
}
// The flag is false because this is a real failure. Cancelled below sets it, and a failure has to
// carry it to be passed over as the end of a replaced load.
Event Failed(COREWEBVIEW2_WEB_ERROR_STATUS status, std::string uri = kA) {
  return {Event::Fail, std::move(uri), status, false};
}
// WebKit's cancellation of the load of uri.
Event Cancelled(std::string uri) { return {Event::Fail, std::move(uri), kAborted, true}; }
Event Finished() { return {Event::Finish, {}, kUnknown}; }
Event ProcessEnded() { return {Event::ProcessEnd, {}, kUnknown}; }
// The navigation's answer limit is over (the engine's timer).
Event AnswerLimit() { return {Event::AnswerLimit, {}, kUnknown}; }

// Holds the three completion arguments in a type that can be compared and printed, which the
// vector comparisons in the tests rely on.
struct Completed {
  bool success;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
  int httpStatus;
  bool operator==(const Completed&) const = default;
};

// Lets GoogleTest print a readable completion when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Completed& c) {
  return out << (c.success ? "success" : "failure") << " status " << c.status << " http "
             << c.httpStatus;
}

struct StartedAt {
  std::string uri;
  bool byUser;
  bool operator==(const StartedAt&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StartedAt& s) {
  return out << s.uri << (s.byUser ? " by the user" : "");
}

// Feeds the events and collects what the engine would raise, in order.
struct Reported {
  // Holds completions from replacement and from finishing in one list, so their order is checked
  // too.
  std::vector<Completed> completed;
  std::vector<StartedAt> started;
  std::vector<bool> stops;  // AnswerLimitReached: whether the engine stops the load

  explicit Reported(const std::vector<Event>& events) {
    // One tracker lives through the whole sequence, so whatever a navigation leaves behind can
    // affect the next. The rows about later navigations depend on this.
    NavigationTracker tracker;
    auto complete = [&](const NavigationTracker::Completion& args) {
      completed.push_back({args.IsSuccess, args.WebErrorStatus, args.HttpStatusCode});
    };
    for (const Event& e : events) {
      switch (e.kind) {
        case Event::Decide:
          tracker.Decided(e.uri, e.flag);
          break;
        case Event::Start: {
          NavigationTracker::Start start = tracker.Started(e.uri);
          // The replaced navigation is completed before the new start is recorded, so the older
          // one is closed before the newer one opens.
          if (start.replaced) complete(*start.replaced);
          started.push_back({start.uri, start.byUser});
          break;
        }
        case Event::Redirect:
          tracker.Redirected(e.uri);
          break;
        case Event::Respond:
          tracker.Responded(e.httpStatus);
          break;
        case Event::Cancel:
          tracker.CancelledByHandler();
          break;
        case Event::Certificate:
          tracker.CertificateRejected(e.status, e.flag);
          break;
        case Event::Fail:
          tracker.Failed(e.uri, e.status, e.flag);
          break;
        case Event::Finish:
          // Finished gives nothing when no navigation is open, which covers both a stray finish
          // and a second one.
          if (auto args = tracker.Finished()) complete(*args);
          break;
        case Event::ProcessEnd:
          // Returns no completion to record: the open navigation simply disappears.
          tracker.ProcessEnded();
          break;
        case Event::AnswerLimit:
          stops.push_back(tracker.AnswerLimitReached());
          break;
      }
    }
  }
};

struct CompletionCase {
  std::string what;
  std::vector<Event> events;
  std::vector<Completed> completed;
};

// The first reason noted for a failure is the one that is reported. A cancel by the handler or a
// rejected certificate is followed by WebKit's own failure, which must not overwrite it. The HTTP
// status is kept beside the error status, so a reset after a 200 gives both.
TEST(NavigationTracker, EachNavigationCompletesOnceWithWebView2sArguments) {
  // kUnknown is also the error status of a success, and 0 means that no HTTP response was seen.
  const Completed ok{true, kUnknown, 0};
  const Completed ok200{true, kUnknown, 200};
  const Completed aborted{false, kAborted, 0};
  // In the redirect row the first navigation moves from kA to kB. The second Started(kA) completes
  // it as aborted and keeps kB as the address whose cancellation is still due. Cancelled(kB)
  // matches that and is passed over, so Finished reports success. Without following the redirect,
  // that cancellation would fail the newer load. In the last row the process end clears the
  // address that is due, so Cancelled(kA) counts against the open navigation and gives the second
  // aborted.
  const CompletionCase cases[] = {
      {"a page of the server", {Started(), Responded(200), Finished()}, {ok200}},
      {"a document of the shell (no HTTP)", {Started(), Finished()}, {ok}},
      {"an HTTP error of the main document is no success, with no error status",
       {Started(), Responded(404), Finished()},
       {{false, kUnknown, 404}}},
      {"a network failure gives its status",
       {Started(), Failed(kCannotConnect), Finished()},
       {{false, kCannotConnect, 0}}},
      {"a failure after the response keeps its HTTP status",
       {Started(), Responded(200), Failed(kReset), Finished()},
       {{false, kReset, 200}}},
      {"finished twice, completed once", {Started(), Finished(), Finished()}, {ok}},
      {"nothing open, nothing completes", {Finished()}, {}},
      {"a failure while nothing is open belongs to no later navigation",
       {Failed(kCannotConnect), Started(), Finished()},
       {ok}},

      // Replaced loads: aborted at once (never the offline page), and WebKit's
      // later cancellation of them is no failure of the one that replaced them.
      {"replaced: aborted, then the newer one succeeds",
       {Started(kA), Started(kB), Cancelled(kA), Responded(200), Finished()},
       {aborted, ok200}},
      {"replaced after its response: aborted with that HTTP status",
       {Started(kA), Responded(200), Started(kB), Cancelled(kA), Finished()},
       {{false, kAborted, 200}, ok}},
      {"replaced after a redirect: its cancellation names the redirected address",
       {Started(kA), Redirected(kB), Started(kA), Cancelled(kB), Finished()},
       {aborted, ok}},
      {"the newer load's own cancellation still fails it",
       {Started(kA), Started(kB), Cancelled(kB), Finished()},
       {aborted, aborted}},
      {"only a cancellation is the replaced load's: another failure of it counts",
       {Started(kA), Started(kB), Failed(kCannotConnect, kA), Finished()},
       {aborted, {false, kCannotConnect, 0}}},
      {"the replaced load's cancellation is passed over once only",
       {Started(kA), Started(kB), Cancelled(kA), Finished(), Started(kA), Cancelled(kA),
        Finished()},
       {aborted, ok, aborted}},

      // The navigation-starting handler's cancel.
      {"cancelled by the handler: operation cancelled, whatever WebKit reports",
       {Started(), CancelledByHandler(), Cancelled(kA), Finished()},
       {{false, kCanceled, 0}}},
      {"a redirect cancelled by the handler",
       {Started(kA), Redirected(kB), CancelledByHandler(), Cancelled(kB), Finished()},
       {{false, kCanceled, 0}}},
      {"cancelled by the handler, then replaced: still operation cancelled",
       {Started(kA), CancelledByHandler(), Started(kB), Finished()},
       {{false, kCanceled, 0}, ok}},

      // Certificates: the certificate's status, not the load error's.
      {"a rejected certificate gives its own status",
       {Started(), CertificateRejected(kCertificateExpired, false), Failed(kCertificateInvalid),
        Finished()},
       {{false, kCertificateExpired, 0}}},
      {"an allowed certificate: this load ends aborted, the next one stands alone",
       {Started(), CertificateRejected(kCertificateExpired, true), Failed(kCertificateInvalid),
        Finished(), Started(), Failed(kCannotConnect), Finished()},
       {aborted, {false, kCannotConnect, 0}}},

      // The web process ended: what was open reports nothing.
      {"a process end drops the open navigation",
       {Started(), Responded(500), ProcessEnded(), Finished(), Started(), Finished()},
       {ok}},
      {"a process end forgets the replaced load",
       {Started(kA), Started(kB), ProcessEnded(), Started(kB), Cancelled(kA), Finished()},
       {aborted, aborted}},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the whole list, so a completion too many fails the row just as a missing or wrong
    // one does.
    EXPECT_EQ(Reported(c.events).completed, c.completed);
  }
}

// The tracker does not measure time. It is told that the limit is over and answers whether the
// load should be stopped. After a yes it keeps the timeout as the reason, so the completion is the
// same whether or not WebKit reports a cancellation for the stop.
TEST(NavigationTracker, ANavigationTheServerNeverAnswersEndsAsTimedOutAtItsLimit) {
  constexpr auto kTimeout = COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
  const Completed timedOut{false, kTimeout, 0};
  struct Case {
    std::string what;
    std::vector<Event> events;
    // One entry for each AnswerLimit event of the row, in order.
    std::vector<bool> stops;
    std::vector<Completed> completed;
  };
  // The answer is true while a navigation is open that has no response, no rejected certificate
  // and no earlier stop. A redirect does not count as a response, but a 503 does. In the last row
  // the stop was asked for, yet the replacement comes before WebKit ends the load, so it completes
  // as aborted and not as timed out. A cancel by the handler behaves differently and keeps its
  // status through a replacement.
  const Case cases[] = {
      {"no answer: stopped, and WebKit's cancellation ends it as timed out",
       {Started(), AnswerLimit(), Cancelled(kA), Finished()},
       {true},
       {timedOut}},
      {"timed out even when WebKit reports no failure for the stop",
       {Started(), AnswerLimit(), Finished()},
       {true},
       {timedOut}},
      {"an answered one is never cut, however long its body takes",
       {Started(), Responded(200), AnswerLimit(), Finished()},
       {false},
       {{true, kUnknown, 200}}},
      {"an answer with an error status is the server's answer too",
       {Started(), Responded(503), AnswerLimit(), Finished()},
       {false},
       {{false, kUnknown, 503}}},
      {"redirected and then silent: stopped",
       {Started(kA), Redirected(kB), AnswerLimit(), Cancelled(kB), Finished()},
       {true},
       {timedOut}},
      {"nothing open: nothing to stop",
       {AnswerLimit(), Started(), Finished()},
       {false},
       {{true, kUnknown, 0}}},
      {"a limit after the completion belongs to no later navigation",
       {Started(), Finished(), AnswerLimit(), Started(kB), Responded(200), Finished()},
       {false},
       {{true, kUnknown, 0}, {true, kUnknown, 200}}},
      {"a second limit of the same navigation stops it once",
       {Started(), AnswerLimit(), AnswerLimit(), Finished()},
       {true, false},
       {timedOut}},
      {"a rejected certificate keeps its own status",
       {Started(), CertificateRejected(kCertificateExpired, false), AnswerLimit(),
        Failed(kCertificateInvalid), Finished()},
       {false},
       {{false, kCertificateExpired, 0}}},
      {"stopped, then replaced before WebKit ended it: aborted, the newer one stands alone",
       {Started(kA), AnswerLimit(), Started(kB), Cancelled(kA), Finished()},
       {true},
       {{false, kAborted, 0}, {true, kUnknown, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A single replay supplies both lists, so the decision and the completion compared below
    // belong to the same run.
    const Reported reported(c.events);
    EXPECT_EQ(reported.stops, c.stops);
    EXPECT_EQ(reported.completed, c.completed);
  }
}

// Lists just the starts; completions in these sequences are collected but not compared.
struct StartCase {
  std::string what;
  std::vector<Event> events;
  std::vector<StartedAt> started;
};

TEST(NavigationTracker, ANavigationStartsWhereThePolicyDecisionSent) {
  // In the first row the view still shows kA while the decision named kB, so the start reports kB
  // and the user's part in it. The decision is used up by that start: the next one, without a
  // decision, falls back to the view's address and to not being by the user. A newer decision
  // replaces an unused one with both its address and its flag. A process end discards it, so a
  // decision made before the end cannot mark a later start.
  const StartCase cases[] = {
      {"the decided address, not the view's old one",
       {Decided(kB, true), Started(kA)},
       {{kB, true}}},
      {"without a decision, the view's address", {Started(kA)}, {{kA, false}}},
      {"a decision is used once",
       {Decided(kB, true), Started(kA), Finished(), Started(kA)},
       {{kB, true}, {kA, false}}},
      {"the latest decision counts",
       {Decided(kA, true), Decided(kB, false), Started("")},
       {{kB, false}}},
      {"a process end forgets the decision",
       {Decided(kB, true), ProcessEnded(), Started(kA)},
       {{kA, false}}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Reported(c.events).started, c.started);
  }
}

}  // namespace
}  // namespace platform::webkit
