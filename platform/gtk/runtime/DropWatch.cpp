#include "platform/gtk/runtime/DropWatch.h"

#include <algorithm>

namespace platform::webkit {

namespace {

std::int64_t NowMs() { return g_get_monotonic_time() / 1000; }

}  // namespace

DropWatch::DropWatch(WebKitWebView* view) : view_(view) {
  // Connected before WebKit's class handlers, which run last; neither
  // handler stops the signal.
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(OnDataReceived), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(OnDrop), this);
}

DropWatch::~DropWatch() { g_signal_handlers_disconnect_by_data(view_, this); }

bool DropWatch::IsLoadOfDrop(const std::string& uri) { return dropped_.IsLoadOfDrop(uri, NowMs()); }

void DropWatch::OnDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
                               GtkSelectionData* data, guint, guint, gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  if (context != watch->offering_) {  // a new drag
    watch->offering_ = context;
    watch->offered_.clear();
    watch->dropping_ = false;
  }
  if (!data || gtk_selection_data_get_length(data) < 0) return;
  std::vector<std::string> addresses;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) addresses.emplace_back(*uri);
    g_strfreev(uris);
  } else if (guchar* text = gtk_selection_data_get_text(data)) {
    addresses = AddressesOfDrop(reinterpret_cast<const char*>(text), false);
    g_free(text);
  }
  for (std::string& address : addresses) {
    if (std::find(watch->offered_.begin(), watch->offered_.end(), address) ==
        watch->offered_.end()) {
      watch->offered_.push_back(std::move(address));
    }
  }
  // Data that comes after the drop is the drop's.
  if (watch->dropping_) watch->dropped_.Dropped(watch->offered_, NowMs());
}

gboolean DropWatch::OnDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self) {
  auto* watch = static_cast<DropWatch*>(self);
  if (context != watch->offering_) {
    watch->offering_ = context;
    watch->offered_.clear();
  }
  watch->dropping_ = true;
  watch->dropped_.Dropped(watch->offered_, NowMs());
  return FALSE;  // WebKit's own handler takes the drop
}

}  // namespace platform::webkit
