#include "shellwindow/DialogStorm.h"

#include <algorithm>
#include <utility>

std::int64_t DialogStorm::DeskClock(std::int64_t nowMs) const {
  return nowMs - boxedMs_ - (open_ > 0 ? nowMs - openSinceMs_ : 0);
}

DialogStorm::Origin* DialogStorm::Find(std::string_view page) {
  for (Origin& origin : origins_) {
    // An address without an origin of its own (about:blank) is only itself.
    if (origin.page == page || (sameOrigin_ && sameOrigin_(origin.page, page))) return &origin;
  }
  return nullptr;
}

const DialogStorm::Origin* DialogStorm::Find(std::string_view page) const {
  return const_cast<DialogStorm*>(this)->Find(page);
}

DialogStorm::Origin& DialogStorm::Entry(std::string_view page, std::int64_t nowMs) {
  if (Origin* origin = Find(page)) return *origin;
  const std::int64_t desk = DeskClock(nowMs);
  // Origins with nothing in their span and no stop are forgotten.
  std::erase_if(origins_, [desk](const Origin& o) {
    return !o.stopped && (o.shownAt.empty() || desk - o.shownAt.back() >= kStormSpanMs);
  });
  if (origins_.size() >= kMostOrigins) {
    // The quietest origin that is not stopped makes room (each left has a box
    // in its span); a stop is never dropped unsaid: when all are stopped, the
    // one quiet longest ends, with its line.
    auto leaving = origins_.end();
    for (auto it = origins_.begin(); it != origins_.end(); ++it) {
      if (!it->stopped &&
          (leaving == origins_.end() || it->shownAt.back() < leaving->shownAt.back())) {
        leaving = it;
      }
    }
    if (leaving == origins_.end()) {
      leaving = std::min_element(
          origins_.begin(), origins_.end(),
          [](const Origin& a, const Origin& b) { return a.lastAskedMs < b.lastAskedMs; });
      lifted_.push_back(Ended{leaving->page, leaving->refused});
    }
    origins_.erase(leaving);
  }
  Origin& added = origins_.emplace_back();
  added.page = std::string(page);
  return added;
}

DialogStorm::Verdict DialogStorm::Opening(std::string_view page, std::int64_t nowMs) {
  Origin& origin = Entry(page, nowMs);
  if (origin.stopped) {
    origin.lastAskedMs = nowMs;
    ++origin.refused;
    if (origin.loopRefused == 0 || nowMs - origin.loopSinceMs > kLoopMs) {
      origin.loopRefused = 0;
      origin.loopSinceMs = nowMs;
    }
    if (++origin.loopRefused < kLoopCount) return Verdict::kRefuse;
    // Counted afresh: ending its process takes the page away; a page that
    // loops again after its reload is ended again.
    origin.loopRefused = 0;
    return Verdict::kEndPage;
  }
  const std::int64_t desk = DeskClock(nowMs);
  while (!origin.shownAt.empty() && desk - origin.shownAt.front() >= kStormSpanMs) {
    origin.shownAt.pop_front();
  }
  if (static_cast<int>(origin.shownAt.size()) + 1 >= kStormBoxes) {
    Stop(page, nowMs);
    origin.refused = 1;
    return Verdict::kStorm;
  }
  origin.shownAt.push_back(desk);
  if (open_++ == 0) openSinceMs_ = nowMs;
  return static_cast<int>(origin.shownAt.size()) >= kOfferFrom ? Verdict::kOfferStop
                                                               : Verdict::kShow;
}

void DialogStorm::Closed(std::string_view page, std::int64_t nowMs, bool shown) {
  if (open_ > 0 && --open_ == 0) boxedMs_ += nowMs - openSinceMs_;
  if (shown) return;
  Origin* origin = Find(page);
  if (origin != nullptr && !origin->shownAt.empty()) origin->shownAt.pop_back();
}

void DialogStorm::Stop(std::string_view page, std::int64_t nowMs) {
  Origin& origin = Entry(page, nowMs);
  origin.stopped = true;
  origin.shownAt.clear();
  origin.lastAskedMs = nowMs;
  origin.refused = 0;
  origin.loopRefused = 0;
}

bool DialogStorm::Stopped(std::string_view page) const {
  const Origin* origin = Find(page);
  return origin != nullptr && origin->stopped;
}

std::vector<DialogStorm::Ended> DialogStorm::EndQuiet(std::int64_t nowMs) {
  std::vector<Ended> ended;
  std::erase_if(origins_, [&ended, nowMs](const Origin& o) {
    if (!o.stopped || nowMs - o.lastAskedMs < kQuietMs) return false;
    ended.push_back(Ended{o.page, o.refused});
    return true;
  });
  return ended;
}

bool DialogStorm::EndStop(std::string_view page, Ended& ended) {
  Origin* origin = Find(page);
  if (origin == nullptr || !origin->stopped) return false;
  ended = Ended{origin->page, origin->refused};
  // Forgotten, as a quiet one: its count starts from nothing.
  origins_.erase(origins_.begin() + (origin - origins_.data()));
  return true;
}

std::vector<DialogStorm::Ended> DialogStorm::TakeLifted() { return std::exchange(lifted_, {}); }

std::int64_t DialogStorm::NextQuietEndMs() const {
  std::int64_t next = -1;
  for (const Origin& o : origins_) {
    if (o.stopped && (next < 0 || o.lastAskedMs + kQuietMs < next)) next = o.lastAskedMs + kQuietMs;
  }
  return next;
}
