#pragma once
// The native window of one form: an undecorated GtkWindow with one widget
// per control, at the rectangles the model computed. Painted controls
// (form, panels, images, labels) are GtkLayouts, each with its own GDK window
// so that they stack and clip as the model's controls do; edits, buttons and
// the browser host sit in GtkEventBoxes for the same reason. Every signal is
// connected in AttachHandlers() with this object (or a node of it) as data,
// and disconnected in the destructor.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/toolkit/Forms.h"

namespace platform::gtk {

class NativeForm {
 public:
  explicit NativeForm(TForm& form);
  ~NativeForm();
  NativeForm(const NativeForm&) = delete;
  NativeForm& operator=(const NativeForm&) = delete;

  TForm& Form() const { return form_; }
  GtkWindow* Window() const { return window_; }
  // Brings every widget in line with the model.
  void Apply();
  // The widget standing for control (the host container of a browser host);
  // null for a control this form does not show.
  GtkWidget* WidgetOf(const TControl& control) const;
  void Focus(TControl& control);
  bool Shown() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  void RequestState(TWindowState state);

 private:
  struct Node {
    NativeForm* owner = nullptr;
    TControl* control = nullptr;
    GtkWidget* outer = nullptr;   // placed in the parent's layout
    GtkWidget* layout = nullptr;  // holds the children (painted controls)
    GtkWidget* native = nullptr;  // GtkEntry or GtkButton
    Node* parent = nullptr;
    bool hovered = false;
    bool pressed = false;
    bool shown = false;
    TRect placed{-1, -1, -1, -1};
    std::string text;  // last caption/text handed to the native widget
    int fontHeight = 0;
    TCursor cursor = TCursor::crDefault;
    int selStart = -1;
    int selLength = -1;
    GtkCssProvider* css = nullptr;
  };

  Node& NodeFor(TControl& control, Node* parent);
  void CreateWidgets(Node& node);
  void AttachHandlers(Node& node);
  void ApplyNode(Node& node, bool& restack);
  void ApplyWindow();
  void Restack(Node& node);
  void ApplyEntrySelection(Node& node);
  void SetFontHeight(Node& node, GtkWidget* widget);
  bool FormAlive() const { return FindForm(handle_) != nullptr; }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer node);
  static gboolean OnEnter(GtkWidget* widget, GdkEventCrossing* event, gpointer node);
  static gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer node);
  static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer node);
  static gboolean OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer node);
  static void OnRealize(GtkWidget* widget, gpointer node);
  static void OnEntryChanged(GtkEditable* editable, gpointer node);
  static void OnEntryActivate(GtkEntry* entry, gpointer node);
  static void OnButtonClicked(GtkButton* button, gpointer node);
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  void ReportNativeChanges();

  TForm& form_;
  THandle handle_;
  GtkWindow* window_ = nullptr;
  std::map<const TControl*, std::unique_ptr<Node>> nodes_;
  std::vector<GtkWidget*> connected_;  // every widget a handler of ours is connected to
  TRect requested_{-1, -1, -1, -1};    // bounds last asked of the window manager
  TRect native_{-1, -1, -1, -1};       // bounds the window manager last reported
  bool nativeReportPending_ = false;
  guint reportSource_ = 0;
  int maxHeight_ = -1;
  std::string title_;
};

}  // namespace platform::gtk
