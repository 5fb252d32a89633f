#pragma once
// Watches what is dropped onto a view (GTK's drag-and-drop signals on the
// view, seen before WebKit's own handlers, which still get them: a page's
// drop area receives the files as before). See DroppedAddresses.h.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/gtk/runtime/DroppedAddresses.h"

namespace platform::webkit {

class DropWatch {
 public:
  explicit DropWatch(WebKitWebView* view);
  ~DropWatch();
  DropWatch(const DropWatch&) = delete;
  DropWatch& operator=(const DropWatch&) = delete;

  // Whether WebKit's navigation to uri (no user gesture, type "other") is
  // its load of what was just dropped.
  bool IsLoadOfDrop(const std::string& uri);

 private:
  static void OnDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                             GtkSelectionData* data, guint info, guint time, gpointer self);
  static gboolean OnDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                         gpointer self);

  WebKitWebView* view_;
  // What the drag over the view offers (WebKit asks for the data while it
  // moves, and again on the drop): the drop takes it.
  GdkDragContext* offering_ = nullptr;  // compared only, never used
  std::vector<std::string> offered_;
  bool dropping_ = false;  // this drag was dropped; its data may still come
  DroppedAddresses dropped_;
};

}  // namespace platform::webkit
