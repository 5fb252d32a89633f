/*
 * Counts script dialogs raised in quick succession by one document and, once they are stopped, the
 * refused ones; Opening gives the verdict and Closed records the outcome.
 */
#include "shellwindow/DialogStorm.h"

DialogStorm::Verdict DialogStorm::Opening(std::uint64_t document, std::int64_t nowMs) {
  if (document != document_) {
    *this = DialogStorm();
    document_ = document;
  }
  if (stopped_) {
    if (refused_ == 0 || nowMs - refusedSince_ > kLoopMs) {
      refused_ = 0;
      refusedSince_ = nowMs;
    }
    if (++refused_ < kLoopCount || ended_) return Verdict::kRefuse;
    ended_ = true;  // once: the end of its process takes the document away
    return Verdict::kEndPage;
  }
  const bool inARow = closedOnce_ && nowMs - lastClosed_ <= kInARowMs;
  // Kept apart from inARow_ until Closed, so a dialog that was never shown does not lengthen the
  // row.
  opening_ = inARow ? inARow_ + 1 : 1;
  return opening_ >= kOfferFrom ? Verdict::kOfferStop : Verdict::kShow;
}

void DialogStorm::Closed(std::int64_t nowMs, bool stopped) {
  inARow_ = opening_;
  closedOnce_ = true;
  lastClosed_ = nowMs;
  stopped_ = stopped_ || stopped;
}
