#pragma once
// Whether a page's script dialogs have become a storm that holds the desk: a
// page that raises a dialog again as soon as the last one closes (an endless
// alert loop) would keep the shell's modal dialog up for good. From the third
// dialog in a row of one document the dialog offers to stop that page's
// dialogs; once stopped, the rest are refused at once until another document
// loads. A script that does nothing but raise the refused dialogs never
// returns to its page: once they come that fast, its page is ended and
// recovered like a hung one. Pure: the caller gives the document and the
// clock's time.
#include <cstdint>

class DialogStorm {
 public:
  // The dialog that offers to stop the page's dialogs: the third in a row.
  static constexpr int kOfferFrom = 3;
  // In a row: raised within this long of the last one closing.
  static constexpr std::int64_t kInARowMs = 1000;
  // Refused dialogs this many within kLoopMs: a script that only raises them
  // (a loop raises some 3000 a second, measured on a loaded test machine; a
  // page's timers, every 4 ms at the most, 250).
  static constexpr int kLoopCount = 500;
  static constexpr std::int64_t kLoopMs = 1000;

  enum class Verdict {
    kShow,       // show the dialog as it is
    kOfferStop,  // show it with the offer to stop this page's dialogs
    kRefuse,     // the page's dialogs were stopped: refuse it at once
    kEndPage,    // refuse it, and end the page: its script only raises dialogs
  };

  // A dialog of document (the browser's document number) is raised at nowMs.
  // Another document than the last one's starts afresh.
  Verdict Opening(std::uint64_t document, std::int64_t nowMs);
  // The dialog that Opening let show closed at nowMs; stopped: the operator
  // stopped this page's dialogs with it. Not called for a dialog that was
  // not shown after all.
  void Closed(std::int64_t nowMs, bool stopped);
  // How many dialogs in a row the last shown one made.
  int InARow() const { return inARow_; }

 private:
  std::uint64_t document_ = 0;
  int inARow_ = 0;
  int opening_ = 0;  // what the dialog being shown makes
  bool closedOnce_ = false;
  std::int64_t lastClosed_ = 0;
  bool stopped_ = false;
  bool ended_ = false;
  int refused_ = 0;  // refused since refusedSince_
  std::int64_t refusedSince_ = 0;
};
