#pragma once
// Whether a view's web process still answers, and the reports of one that
// does not. Two checks may find it silent: WebKit's own
// (is-web-process-responsive, which it only asks when it sends the process a
// key, the wheel, a load or a show: never for a click), and ours, a ping to
// the web-process extension every few seconds while the view has a document.
// While either says silent, report() is called at once and then every second
// (WebView2's RENDER_PROCESS_UNRESPONSIVE, "every few seconds"); the shell
// decides what to do (see HangWatch). A page in one of our script dialogs
// waits for its answer: no pings meanwhile.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace platform::webkit {

class LivenessWatch {
 public:
  // report: raises the view's "not responding" event; it may end the web
  // process (ProcessEnded follows) or the engine that owns this watch.
  LivenessWatch(WebKitWebView* view, std::function<void()> report);
  ~LivenessWatch();
  LivenessWatch(const LivenessWatch&) = delete;
  LivenessWatch& operator=(const LivenessWatch&) = delete;

  // WebKit's own script dialogs end where the engine does not see it: with
  // them, WebKit's verdict is the only one.
  void SetDefaultScriptDialogs(bool on) { defaultScriptDialogs_ = on; }
  // A document was committed: the process that committed it answers, and a
  // ping still out may have gone to a process the navigation left.
  void DocumentCommitted();
  // The web process ended: its pings are answered by no one, and the next
  // document starts them again.
  void ProcessEnded();
  // WebKit's is-web-process-responsive changed.
  void ResponsivenessChanged() { UpdateReports(); }

  // Held while the page waits in one of our script dialogs.
  class ScriptDialogOpen {
   public:
    explicit ScriptDialogOpen(LivenessWatch& watch);
    ~ScriptDialogOpen();
    ScriptDialogOpen(const ScriptDialogOpen&) = delete;
    ScriptDialogOpen& operator=(const ScriptDialogOpen&) = delete;

   private:
    std::weak_ptr<LivenessWatch*> watch_;  // the dialog may outlive the window
  };

 private:
  bool Unresponsive() const;
  void UpdateReports();
  void StopReports();
  void StopPings();
  void SendPing();
  static gboolean OnReportTick(gpointer self);
  static gboolean OnPingTick(gpointer self);
  static void OnPingAnswered(GObject* view, GAsyncResult* result, gpointer data);

  WebKitWebView* view_;
  std::function<void()> report_;
  bool defaultScriptDialogs_ = true;
  guint reportTimer_ = 0;      // GLib source, 0: none
  guint pingTimer_ = 0;        // GLib source, 0: none
  GCancellable* pingCancel_;   // cancelled when the watch goes
  bool pingOut_ = false;       // a ping awaits its answer (never more than one)
  gint64 pingSentUs_ = 0;      // when it went, or when the page could answer it again
  bool pingOverdue_ = false;   // it was not answered within the limit
  unsigned pingSerial_ = 0;    // of the latest ping; an answer to an older one is stale
  int scriptDialogsOpen_ = 0;  // the page waits in one of our script dialogs
  // Cleared when the watch goes, so that late callbacks and a report that
  // ended the engine find no watch.
  std::shared_ptr<LivenessWatch*> self_;
};

}  // namespace platform::webkit
