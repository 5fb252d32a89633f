#include "platform/gtk/runtime/LivenessWatch.h"

#include <utility>

#include "platform/gtk/runtime/WebProcessMessages.h"

namespace platform::webkit {

namespace {

// While the web process does not answer, the report of it is raised again
// this often.
constexpr guint kReportEveryMs = 1000;

// While the view has a document a ping goes this often (the only wake-up it
// adds to an idle desk), and one not answered by the next tick, at least
// kPingAnswerLimitUs after it went, means the process does not answer.
// WebKit's own verdict takes 3 s.
constexpr guint kPingEverySeconds = 3;
constexpr gint64 kPingAnswerLimitUs = 2500 * G_TIME_SPAN_MILLISECOND;

struct PendingPing {
  std::shared_ptr<LivenessWatch*> watch;
  unsigned serial;
};

}  // namespace

LivenessWatch::LivenessWatch(WebKitWebView* view, std::function<void()> report)
    : view_(view),
      report_(std::move(report)),
      pingCancel_(g_cancellable_new()),
      self_(std::make_shared<LivenessWatch*>(this)) {}

LivenessWatch::~LivenessWatch() {
  *self_ = nullptr;
  StopReports();
  StopPings();
  g_cancellable_cancel(pingCancel_);
  g_object_unref(pingCancel_);
}

void LivenessWatch::DocumentCommitted() {
  const bool wasOverdue = pingOverdue_;
  pingOut_ = false;
  pingOverdue_ = false;
  ++pingSerial_;
  if (!pingTimer_) pingTimer_ = g_timeout_add_seconds(kPingEverySeconds, OnPingTick, this);
  if (wasOverdue) UpdateReports();
}

void LivenessWatch::ProcessEnded() {
  StopPings();
  StopReports();
}

// Either check may find the process silent: WebKit's, or the ping.
bool LivenessWatch::Unresponsive() const {
  return pingOverdue_ || !webkit_web_view_get_is_web_process_responsive(view_);
}

void LivenessWatch::UpdateReports() {
  if (!Unresponsive()) {
    StopReports();
    return;
  }
  if (reportTimer_) return;
  reportTimer_ = g_timeout_add(kReportEveryMs, OnReportTick, this);
  report_();
}

gboolean LivenessWatch::OnReportTick(gpointer self) {
  auto* watch = static_cast<LivenessWatch*>(self);
  if (!watch->Unresponsive()) {
    watch->reportTimer_ = 0;  // this source ends by returning
    return G_SOURCE_REMOVE;
  }
  // The shell may end the process (which stops this source) or close the
  // window (which ends the watch).
  auto alive = watch->self_;
  watch->report_();
  return *alive && watch->reportTimer_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void LivenessWatch::StopReports() {
  if (reportTimer_) g_source_remove(reportTimer_);
  reportTimer_ = 0;
}

void LivenessWatch::StopPings() {
  if (pingTimer_) g_source_remove(pingTimer_);
  pingTimer_ = 0;
  pingOut_ = false;
  pingOverdue_ = false;
  ++pingSerial_;
}

gboolean LivenessWatch::OnPingTick(gpointer self) {
  auto* watch = static_cast<LivenessWatch*>(self);
  // A page in a script dialog waits for its answer, not hung.
  if (watch->scriptDialogsOpen_ > 0 || watch->defaultScriptDialogs_) return G_SOURCE_CONTINUE;
  if (!watch->pingOut_) {
    watch->SendPing();
    return G_SOURCE_CONTINUE;
  }
  if (watch->pingOverdue_ || g_get_monotonic_time() - watch->pingSentUs_ < kPingAnswerLimitUs) {
    return G_SOURCE_CONTINUE;
  }
  watch->pingOverdue_ = true;
  // The shell may end the process (which stops this source) or close the
  // window (which ends the watch).
  auto alive = watch->self_;
  watch->UpdateReports();
  return *alive && watch->pingTimer_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void LivenessWatch::SendPing() {
  pingOut_ = true;
  pingSentUs_ = g_get_monotonic_time();
  // Only a message to the extension: no script runs and the page sees nothing.
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kPingMessage, nullptr),
                                       pingCancel_, OnPingAnswered,
                                       new PendingPing{self_, ++pingSerial_});
}

void LivenessWatch::OnPingAnswered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingPing> ping(static_cast<PendingPing*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (reply) g_object_unref(reply);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  LivenessWatch* watch = *ping->watch;
  if (cancelled || !watch || ping->serial != watch->pingSerial_) return;
  // Any other end, an error included, came from the process (or its end,
  // which web-process-terminated reports).
  watch->pingOut_ = false;
  if (!watch->pingOverdue_) return;
  watch->pingOverdue_ = false;
  watch->UpdateReports();
}

LivenessWatch::ScriptDialogOpen::ScriptDialogOpen(LivenessWatch& watch) : watch_(watch.self_) {
  ++watch.scriptDialogsOpen_;
}

LivenessWatch::ScriptDialogOpen::~ScriptDialogOpen() {
  auto alive = watch_.lock();
  if (!alive || !*alive) return;
  LivenessWatch& watch = **alive;
  --watch.scriptDialogsOpen_;
  // A ping that went before the dialog could not be answered during it: its
  // time starts now.
  if (watch.pingOut_) watch.pingSentUs_ = g_get_monotonic_time();
}

}  // namespace platform::webkit
