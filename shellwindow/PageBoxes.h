#pragma once
// The desk's one account of the modal boxes that pages cause, shared by every
// window of the shell (the rule is DialogStorm.h): asked before each box
// shows, it stops a storm by itself, says so once in the support log and with
// a line in each window of that page, and ends the stop once the page has
// been quiet or on the operator's Home. And it folds what comes in bursts:
// the messages of refused new windows and the notices of downloads are one
// box per burst with its count, never a stack for the operator to clear; the
// support-log lines a page can cause over and over (refused new windows,
// refused downloads) are episodes of their window and reason (LogEpisodes.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/WindowSystem.h"
#include "shellwindow/DialogStorm.h"

class PageBoxes {
 public:
  // What comes in bursts, each folded on its own.
  enum class Fold { kNewWindowRefused, kDownloadRefused, kDownloadNotice, kCount };
  // A box waits this long after the last note for more (a page's thirty
  // downloads end within moments of each other), but never longer than
  // kMostGatherMs after its first note. Notes that come while it is up wait
  // for it to close: at most one box of a fold is up, and the next holds
  // every note since, with their count.
  // A page that never stops (a window.open loop) gets a box every 1.5 s of
  // the desk's time out of boxes: a storm within the span, stopped.
  static constexpr int kGatherMs = 500;
  static constexpr int kMostGatherMs = 1500;

  // The notice line of a window whose page's boxes are stopped.
  static constexpr char kStoppedNotice[] = "此页弹出的对话框过于频繁，已停止显示";
  static constexpr char kStoppedByOperatorNotice[] = "已按操作员的选择停止显示此页的对话框";

  PageBoxes();

  // A script dialog of the page at page is to show, in the window the log
  // names windowName. kStorm: refused, and the stop has been logged and
  // shown. A shown one is followed by Closed.
  DialogStorm::Verdict Opening(const std::string& windowName, std::string_view page);
  void Closed(std::string_view page, bool shown);
  // The operator stopped the boxes of the page with a dialog's offer.
  void StopByOperator(const std::string& windowName, std::string_view page);
  bool Stopped(std::string_view page) const { return storm_.Stopped(page); }
  // The operator's Home on the page at page: a stop of its origin ends now.
  void HomeRequested(std::string_view page);

  // A note for fold from the window the log names windowName, whose page is
  // at page: logDetail the support log's line (under the fold's event; empty:
  // no line), box the operator's message (empty: none).
  void Note(Fold fold, const std::string& windowName, const std::string& page,
            const std::string& logDetail, const std::string& box);

  // Starts afresh, dropping what is pending: the main window's creation.
  void Reset();

 private:
  struct Burst {
    // The next box: the notes since the last one showed.
    std::string boxWindowName;
    std::string page;
    std::string box;  // the first of them
    int boxNotes = 0;
    std::int64_t gatherSinceMs = 0;
    std::int64_t lastBoxNoteMs = 0;
    bool boxUp = false;
    platform::TimerId gatherTimer = 0;
  };
  void StormStarted(const std::string& windowName, std::string_view page, bool byOperator);
  void Resumed(const DialogStorm::Ended& ended, const std::string& why);
  void ResumeLifted();
  void ShowNotices(std::string_view page, const char* text);
  void WatchQuiet();
  void EndQuietStops();
  void GatherBox(Fold fold);
  void ShowBox(Fold fold);

  DialogStorm storm_;
  platform::TimerId quietTimer_ = 0;
  Burst bursts_[static_cast<int>(Fold::kCount)];
};

// The desk's account, one for the run; every window is handed it.
PageBoxes& DeskBoxes();
