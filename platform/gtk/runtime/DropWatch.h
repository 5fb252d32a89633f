#pragma once
// Decides at the drop what is dropped onto a view: WebKit's own handler takes
// it only where the page takes the drag (the web process reports, after each
// dragenter and dragover, whether the page's handlers cancelled it; see
// webprocess/DropZones.h). Anywhere else WebKit would load what was dropped,
// and a javascript: address would run in the page with no navigation
// decision, whatever the drag carries (a uri-list, a Netscape URL, text,
// markup, files): the drop is asked of the shell first (refuse) and, refused,
// never reaches WebKit. GTK's drag signals on the view, connected before
// WebKit's own handlers.
#include <webkit2/webkit2.h>

#include <functional>

namespace platform::webkit {

class DropWatch {
 public:
  // refuse is asked once per drop the page does not take; true keeps it
  // from WebKit.
  DropWatch(WebKitWebView* view, std::function<bool()> refuse);
  ~DropWatch();
  DropWatch(const DropWatch&) = delete;
  DropWatch& operator=(const DropWatch&) = delete;

  // The page's report on the drag's last move.
  void PageTakesDrag(bool taken) { taken_ = taken; }

 private:
  static gboolean OnMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                           gpointer self);
  static gboolean OnDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                         gpointer self);

  WebKitWebView* view_;
  std::function<bool()> refuse_;
  GdkDragContext* dragging_ = nullptr;  // the drag over the view; compared only, never used
  bool taken_ = false;                  // the page takes it where it moved last
};

}  // namespace platform::webkit
