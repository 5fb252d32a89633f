#include "shellwindow/PageBoxes.h"

#include <algorithm>

#include "platform/system/Log.h"
#include "platform/toolkit/Forms.h"
#include "shellwindow/LogEpisodes.h"
#include "shellwindow/ShellWindow.h"
#include "shellwindow/WindowServices.h"
#include "shellwindow/WindowTable.h"

using namespace platform;

namespace {

bool SameOriginOfServices(std::string_view a, std::string_view b) {
  return Services().sameOrigin != nullptr && Services().sameOrigin(a, b);
}

// The support log's event of each fold; none for download notices, whose
// downloads have lines of their own.
const char* EventOf(PageBoxes::Fold fold) {
  switch (fold) {
    case PageBoxes::Fold::kNewWindowRefused:
      return "new-window-refused";
    case PageBoxes::Fold::kDownloadRefused:
      return "download-refused";
    case PageBoxes::Fold::kDownloadNotice:
    case PageBoxes::Fold::kCount:
      break;
  }
  return "";
}

// Every open window of the shell, the main window first.
template <class Visit>
void ForEachWindow(Visit visit) {
  if (ShellWindow* main = MainWindow()) visit(*main);
  for (std::int64_t number = kFirstChildWindowNumber; number <= WindowCounter; ++number) {
    if (ShellWindow* child = ChildWindows[number]) visit(*child);
  }
}

std::string Seconds(std::int64_t ms) { return std::to_string((ms + 500) / 1000) + " s"; }

}  // namespace

PageBoxes& DeskBoxes() {
  static PageBoxes boxes;
  return boxes;
}

PageBoxes::PageBoxes() : storm_(&SameOriginOfServices) {}

void PageBoxes::Reset() {
  // A timer left running would act on the new account (a gather timer would
  // show a box beside one that is up). The loop never hands out an id twice,
  // so a timer that has fired is no other's.
  const auto stop = [](TimerId& timer) {
    if (timer != 0) Backend().StopTimer(timer);
    timer = 0;
  };
  stop(quietTimer_);
  for (Burst& burst : bursts_) {
    stop(burst.gatherTimer);
    burst = Burst{};
  }
  storm_ = DialogStorm(&SameOriginOfServices);
}

DialogStorm::Verdict PageBoxes::Opening(const std::string& windowName, std::string_view page) {
  const DialogStorm::Verdict verdict = storm_.Opening(page, Backend().TickCount());
  ResumeLifted();
  if (verdict == DialogStorm::Verdict::kStorm) StormStarted(windowName, page, false);
  return verdict;
}

void PageBoxes::Closed(std::string_view page, bool shown) {
  storm_.Closed(page, Backend().TickCount(), shown);
}

void PageBoxes::StopByOperator(const std::string& windowName, std::string_view page) {
  storm_.Stop(page, Backend().TickCount());
  ResumeLifted();
  StormStarted(windowName, page, true);
}

void PageBoxes::HomeRequested(std::string_view page) {
  DialogStorm::Ended ended;
  if (!storm_.EndStop(page, ended)) return;
  Resumed(ended, "Home");
  WatchQuiet();
}

void PageBoxes::Resumed(const DialogStorm::Ended& ended, const std::string& why) {
  // Once per stop, with its count: a page that went on raising boxes moved
  // the log by these two lines.
  LogEvent(LogLevel::Info, "page-boxes-resumed",
           why + ", " + std::to_string(ended.refused) + " refused");
  ShowNotices(ended.page, "");
}

void PageBoxes::ResumeLifted() {
  for (const DialogStorm::Ended& ended : storm_.TakeLifted()) {
    Resumed(ended, "room for another page");
  }
}

void PageBoxes::StormStarted(const std::string& windowName, std::string_view page,
                             bool byOperator) {
  LogEvent(LogLevel::Warning, "page-boxes-stopped",
           windowName + (byOperator ? ", by the operator"
                                    : ", " + std::to_string(DialogStorm::kStormBoxes) +
                                          " boxes within " + Seconds(DialogStorm::kStormSpanMs)));
  ShowNotices(page, byOperator ? kStoppedByOperatorNotice : kStoppedNotice);
  WatchQuiet();
}

void PageBoxes::ShowNotices(std::string_view page, const char* text) {
  ForEachWindow([page, text](ShellWindow& window) {
    const std::string& shown = window.Browser().DocumentSource();
    if (shown == page || SameOriginOfServices(shown, page)) window.ShowPageNotice(text);
  });
}

void PageBoxes::WatchQuiet() {
  if (quietTimer_ != 0) Backend().StopTimer(quietTimer_);
  quietTimer_ = 0;
  const std::int64_t next = storm_.NextQuietEndMs();
  if (next < 0) return;
  const std::int64_t wait = std::max<std::int64_t>(0, next - Backend().TickCount());
  quietTimer_ =
      Backend().StartTimer(static_cast<int>(std::min<std::int64_t>(wait, 3600000)), [this] {
        quietTimer_ = 0;
        EndQuietStops();
      });
}

void PageBoxes::EndQuietStops() {
  for (const DialogStorm::Ended& ended : storm_.EndQuiet(Backend().TickCount())) {
    Resumed(ended, "quiet for " + Seconds(DialogStorm::kQuietMs));
  }
  WatchQuiet();
}

void PageBoxes::Note(Fold fold, const std::string& windowName, const std::string& page,
                     const std::string& logDetail, const std::string& box) {
  Burst& burst = bursts_[static_cast<int>(fold)];
  const std::int64_t now = Backend().TickCount();
  // Each refusal's reason, as an episode of its window (LogEpisodes.h).
  if (const char* event = EventOf(fold); *event != '\0' && !logDetail.empty()) {
    LogEpisodeLine(LogLevel::Warning, event, windowName, logDetail, logDetail);
  }
  if (box.empty()) return;
  burst.lastBoxNoteMs = now;
  if (burst.boxNotes++ == 0) {
    burst.boxWindowName = windowName;
    burst.page = page;
    burst.box = box;
    burst.gatherSinceMs = now;
  }
  // One that is up takes the next in turn when it closes.
  if (!burst.boxUp && burst.gatherTimer == 0) GatherBox(fold);
}

void PageBoxes::GatherBox(Fold fold) {
  Burst& burst = bursts_[static_cast<int>(fold)];
  // The one up takes the next in turn when it closes.
  if (burst.boxUp) return;
  const std::int64_t due =
      std::min(burst.lastBoxNoteMs + kGatherMs, burst.gatherSinceMs + std::int64_t{kMostGatherMs});
  const std::int64_t wait = due - Backend().TickCount();
  if (wait <= 0) {
    ShowBox(fold);
    return;
  }
  // Checked again when it fires: more notes may have come meanwhile.
  burst.gatherTimer = Backend().StartTimer(static_cast<int>(wait), [this, fold] {
    bursts_[static_cast<int>(fold)].gatherTimer = 0;
    GatherBox(fold);
  });
}

void PageBoxes::ShowBox(Fold fold) {
  Burst& burst = bursts_[static_cast<int>(fold)];
  if (burst.boxNotes == 0) return;
  std::string text = burst.box;
  if (burst.boxNotes > 1) text += "\n（共 " + std::to_string(burst.boxNotes) + " 条）";
  const std::string page = burst.page;
  const std::string windowName = burst.boxWindowName;
  burst.boxNotes = 0;
  const std::int64_t now = Backend().TickCount();
  const DialogStorm::Verdict verdict = storm_.Opening(page, now);
  ResumeLifted();
  switch (verdict) {
    case DialogStorm::Verdict::kShow:
    case DialogStorm::Verdict::kOfferStop:
      break;
    case DialogStorm::Verdict::kStorm:
      StormStarted(windowName, page, false);
      return;
    case DialogStorm::Verdict::kRefuse:
    case DialogStorm::Verdict::kEndPage:
      return;
  }
  burst.boxUp = true;
  SafeCall([&text] { ShowMessage(text); });
  storm_.Closed(page, Backend().TickCount(), true);
  Burst& after = bursts_[static_cast<int>(fold)];
  after.boxUp = false;
  if (after.boxNotes > 0 && after.gatherTimer == 0) GatherBox(fold);
}
