#include "platform/gtk/runtime/DropWatch.h"

#include <utility>

namespace platform::webkit {

DropWatch::DropWatch(WebKitWebView* view, std::function<bool()> refuse)
    : view_(view), refuse_(std::move(refuse)) {
  // Before WebKit's own handlers: a drop refused here stops the signal.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(OnMotion), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(OnDrop), this);
}

DropWatch::~DropWatch() { g_signal_handlers_disconnect_by_data(view_, this); }

gboolean DropWatch::OnMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint,
                             gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  // No zone of the page here until the page says so, after this move: a frame
  // that reports nothing never takes the drop.
  watch->dragging_ = context;
  watch->taken_ = false;
  return FALSE;  // WebKit's handler answers the drag
}

gboolean DropWatch::OnDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                           gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  const bool taken = context == watch->dragging_ && watch->taken_;
  watch->dragging_ = nullptr;
  watch->taken_ = false;
  if (taken || !watch->refuse_()) return FALSE;  // WebKit's handler takes the drop
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace platform::webkit
