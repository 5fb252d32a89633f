#pragma once
// Whether the modal boxes a page causes have become a storm that holds the
// desk. Judged as the operator meets them: every box a page can raise (its
// script dialogs, the message of a refused new window, a download's notice)
// counts, in every window of the shell and across reloads, by the page's
// origin. The clock is the desk's own time out of boxes: the time a box is up
// is the operator's, not the page's, so a page cannot dodge the count by
// waiting a moment after each close, nor by the operator being slow.
//
// kStormBoxes boxes of one origin within kStormSpanMs of that clock are a
// storm: the last is refused, and so is every later box of that origin, in
// every window, until it has asked for none for kQuietMs. A page that asks a
// handful of questions in a row stays far below it. From kOfferFrom boxes in
// the span a dialog also offers the operator to stop the page's boxes at
// once (a button of its own, never a key that answers the dialog). The
// operator's Home ends a stop at once (EndStop): the choice to start over.
//
// While stopped, a script that only raises boxes never returns to its page:
// once they come as fast as a loop raises them it is ended like a hung one.
// Pure: the caller gives the page's address and the clock's time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class DialogStorm {
 public:
  // Boxes within the span that make a storm. An operator pressing Enter on an
  // alert loop is back in the page after 9 of them, in some 15 s at the most
  // even if the page waits a second after each close; a page asking its
  // questions one after the other (a handful, answered as they come) never
  // comes near.
  static constexpr int kStormBoxes = 10;
  static constexpr std::int64_t kStormSpanMs = 20000;
  // From this many boxes in the span, a dialog offers to stop the page's
  // boxes: halfway to a storm, never among the few questions of a fee.
  static constexpr int kOfferFrom = kStormBoxes / 2;
  // A stopped origin that raised no box for this long gets its boxes back.
  static constexpr std::int64_t kQuietMs = 30000;
  // Refused boxes this many within kLoopMs: a script that only raises them
  // (a loop raises some 3000 a second, measured on a loaded test machine; a
  // page's timers, every 4 ms at the most, 250).
  static constexpr int kLoopCount = 500;
  static constexpr std::int64_t kLoopMs = 1000;
  // Origins kept at once: a desk's pages come from one server, a few others
  // at the most; a page cannot grow the table by naming many.
  static constexpr std::size_t kMostOrigins = 16;

  enum class Verdict {
    kShow,       // show the box as it is
    kOfferStop,  // show it; a dialog also offers to stop this page's boxes
    kStorm,      // refuse it: a storm, the origin's boxes are stopped from now
    kRefuse,     // the origin's boxes are stopped: refuse it at once
    kEndPage,    // refuse it, and end the page: its script only raises boxes
  };

  // Whether two page addresses have one origin.
  using SameOrigin = bool (*)(std::string_view a, std::string_view b);
  explicit DialogStorm(SameOrigin sameOrigin) : sameOrigin_(sameOrigin) {}

  // A box of the page at page is to show at nowMs. A shown one (kShow,
  // kOfferStop) is up until Closed.
  Verdict Opening(std::string_view page, std::int64_t nowMs);
  // The box that Opening let show for page has closed at nowMs; shown false:
  // it did not show after all, and counts for nothing.
  void Closed(std::string_view page, std::int64_t nowMs, bool shown);
  // The operator stopped page's boxes (the dialog's offer) at nowMs.
  void Stop(std::string_view page, std::int64_t nowMs);
  bool Stopped(std::string_view page) const;

  // A stop that ended: its page's address and how many boxes it refused.
  struct Ended {
    std::string page;
    int refused = 0;
  };
  // Ends the stops that have been quiet for kQuietMs at nowMs.
  std::vector<Ended> EndQuiet(std::int64_t nowMs);
  // Ends the stop of page's origin now; false: it was not stopped.
  bool EndStop(std::string_view page, Ended& ended);
  // The stops ended to make room for another origin when every origin kept
  // was stopped (never one while another is not), since the last call.
  std::vector<Ended> TakeLifted();
  // When the next stop would end if its page stays quiet; -1: none is stopped.
  std::int64_t NextQuietEndMs() const;

 private:
  struct Origin {
    std::string page;
    std::deque<std::int64_t> shownAt;  // on the desk's clock, within the span
    bool stopped = false;
    std::int64_t lastAskedMs = 0;  // when it last asked while stopped
    int refused = 0;               // since it was stopped
    int loopRefused = 0;           // refused since loopSinceMs
    std::int64_t loopSinceMs = 0;
  };
  // The desk's time out of boxes at nowMs.
  std::int64_t DeskClock(std::int64_t nowMs) const;
  Origin* Find(std::string_view page);
  const Origin* Find(std::string_view page) const;
  Origin& Entry(std::string_view page, std::int64_t nowMs);

  SameOrigin sameOrigin_;
  std::vector<Origin> origins_;  // the few origins that raised boxes lately
  std::vector<Ended> lifted_;    // for TakeLifted
  int open_ = 0;                 // boxes up now
  std::int64_t openSinceMs_ = 0;
  std::int64_t boxedMs_ = 0;  // time with a box up, before openSinceMs_
};
