#pragma once
// The WebKitGTK version differences the runtime meets, in one place, and the
// small GLib helpers it shares. Built against webkit2gtk-4.1 (2.40 or later).
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>
#include <utility>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "The runtime needs WebKitGTK 2.40 or later (webkit_web_view_evaluate_javascript)."
#endif

namespace platform::webkit {

// Runs task once from the main loop, at the given priority. Answers the
// source id (to cancel it with g_source_remove).
inline guint RunLater(std::function<void()> task, int priority = G_PRIORITY_DEFAULT) {
  auto* stored = new std::function<void()>(std::move(task));
  return g_idle_add_full(
      priority,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      stored, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs task once from the main loop when milliseconds have passed.
inline guint RunAfter(int milliseconds, std::function<void()> task) {
  auto* stored = new std::function<void()>(std::move(task));
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds),
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      stored, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Destroys a view's children, its internal ones too; called just before the
// view itself goes. WebKitGTK built for GTK 3 gives every view an internal
// text view of its own (it reads key bindings through it) and forgets it
// without destroying it when the view goes, and GTK 3 destroys a container's
// ordinary children only: some 18 kB of this process stayed behind for every
// view (a child window's, a print's). Destroyed here, each internal child is
// taken out of the view and freed with it.
// The children are listed first and destroyed after: destroying one takes it
// out of the list the view is walking.
inline void DestroyViewChildren(WebKitWebView* view) {
  std::vector<GtkWidget*> children;
  gtk_container_forall(
      GTK_CONTAINER(view),
      +[](GtkWidget* child, gpointer list) {
        static_cast<std::vector<GtkWidget*>*>(list)->push_back(GTK_WIDGET(g_object_ref(child)));
      },
      &children);
  for (GtkWidget* child : children) {
    gtk_widget_destroy(child);
    g_object_unref(child);
  }
}

// Runs body, keeping any C++ error out of the C code that called us.
template <class Body>
void Guarded(const char* where, Body&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    g_warning("%s: %s", where, error.what());
  } catch (...) {
    g_warning("%s: unknown error", where);
  }
}

}  // namespace platform::webkit
