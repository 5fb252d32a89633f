/*
 * Mirrors a form's control tree in GTK widgets and carries the user's input back to it. Apply
 * walks the model from the form down, creates a node for each control it has not met yet, and
 * sends GTK only what differs from the values remembered in the node; the stacking order and the
 * window's own properties follow. Events come back through static callbacks that carry a node or
 * the whole object as data, and they check FormAlive before they touch the form or a control.
 * State and geometry events are gathered and reported in one idle call. native_ holds the bounds
 * GTK last told, requested_ those last asked for, which keeps the two directions from answering
 * each other endlessly.
 */
#include "platform/gtk/NativeForm.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/gtk/ControlPainting.h"

namespace platform::gtk {

namespace {

// These kinds become a GtkLayout drawn by PaintControl. Other kinds get an event box and no
// layout, so ApplyNode never descends into their children.
bool IsPainted(TControlKind kind) {
  return kind == TControlKind::Form || kind == TControlKind::Panel || kind == TControlKind::Image ||
         kind == TControlKind::Label;
}

// GDK numbers the buttons 1 for left, 2 for middle and 3 for right; 1 takes the default branch.
TMouseButton ButtonOf(guint button) {
  switch (button) {
    case 2:
      return TMouseButton::mbMiddle;
    case 3:
      return TMouseButton::mbRight;
    default:
      return TMouseButton::mbLeft;
  }
}

// Invalidates a painted control's own area, not the windows above it (the
// browser among them).
void Invalidate(GtkWidget* layout) {
  // Without a realized window there is nothing to invalidate; the first draw after it appears
  // shows the current look anyway.
  if (!gtk_widget_get_realized(layout)) return;
  if (GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(layout))) {
    gdk_window_invalidate_rect(bin, nullptr, FALSE);
  }
}

void SetCursor(GtkWidget* widget, TCursor cursor) {
  // Called too early this does nothing. The node keeps the cursor, and OnRealize applies it once
  // the window exists.
  if (!gtk_widget_get_realized(widget)) return;
  // A null shape makes the window take over its parent's cursor.
  GdkCursor* shape = nullptr;
  if (cursor == TCursor::crHandPoint) {
    shape = gdk_cursor_new_from_name(gtk_widget_get_display(widget), "pointer");
  }
  gdk_window_set_cursor(gtk_widget_get_window(widget), shape);
  // A layout has a second window, the bin window, lying over its own; the mouse is over that one,
  // so it needs the cursor too.
  if (GTK_IS_LAYOUT(widget))
    gdk_window_set_cursor(gtk_layout_get_bin_window(GTK_LAYOUT(widget)), shape);
  // The GDK windows hold their own references, so the one from creation is given back.
  if (shape) g_object_unref(shape);
}

// Spells the picture out as text, so that two pictures compare by content. A picture 2 wide and 1
// high, colour 255, with its first pixel opaque, gives "2x1:255:#.".
std::string PictureKey(const TMonoBitmap& picture) {
  std::string key = std::to_string(picture.Width) + 'x' + std::to_string(picture.Height) + ':' +
                    std::to_string(picture.Color) + ':';
  for (bool opaque : picture.Mask) key += opaque ? '#' : '.';
  return key;
}

// What a painted control shows: redrawn only when this changes.
std::string LookOf(const TControl& control) {
  // The parent's colour is included, so a parent that changes colour has its children redrawn too.
  // The form has no parent and counts 0.
  std::string look = std::to_string(control.EffectiveColor()) + '|' +
                     std::to_string(control.Parent() ? control.Parent()->EffectiveColor() : 0) +
                     '|' + std::to_string(control.Font.Color.Get()) + '|' +
                     std::to_string(control.Font.Height.Get()) + '|' +
                     std::to_string(static_cast<int>(control.Alignment.Get())) + '|' +
                     (control.WordWrap ? "w" : "n") + '|' + control.Caption.Get();
  if (control.Kind() == TControlKind::Image) {
    const auto& image = static_cast<const TImage&>(control);
    look += '|' + PictureKey(image.Picture.Get()) + (image.Center ? "c" : "t");
  }
  return look;
}

// The main, keypad and ISO Enter keys all count as Enter. No value means that the key is no dialog
// key and OnKeyPress lets it pass.
std::optional<TDialogKey> DialogKeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return TDialogKey::Enter;
    case GDK_KEY_Escape:
      return TDialogKey::Escape;
    default:
      return std::nullopt;
  }
}

// Only Shift, Ctrl and Alt (Mod1) are carried over. Caps Lock, Num Lock and held mouse buttons
// also set bits in the GDK state and are dropped here.
TShiftState ShiftOf(guint state) {
  TShiftState shift = 0;
  if (state & GDK_SHIFT_MASK) shift |= ssShift;
  if (state & GDK_CONTROL_MASK) shift |= ssCtrl;
  if (state & GDK_MOD1_MASK) shift |= ssAlt;
  return shift;
}

}  // namespace

NativeForm::NativeForm(TForm& form) : form_(form), handle_(form.Handle()) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_decorated(window_, FALSE);  // the shell draws its own frame
  // Widgets listed here have handlers with this object as their data; the destructor disconnects
  // them by it.
  connected_.push_back(GTK_WIDGET(window_));
  // After GTK's own handling: the focused widget, and an entry's input
  // method, take a key first (Escape may close a composition, Enter commit
  // it); the form answers only the keys that none of them took.
  g_signal_connect_after(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);

  // The root node has no parent, so it goes into the window instead of a layout. It must exist
  // before Apply, which looks it up with at() and would throw otherwise.
  Node& root = NodeFor(form_, nullptr);
  gtk_container_add(GTK_CONTAINER(window_), root.outer);
  gtk_widget_show(root.outer);
  Apply();  // the controls, and the window's place and size
}

NativeForm::~NativeForm() {
  // The form's controls are gone already: nothing here may reach them.
  if (reportSource_) g_source_remove(reportSource_);
  // Handlers go before the window is destroyed: destruction emits signals of its own, and these
  // would reach a half-destroyed object.
  for (GtkWidget* widget : connected_) g_signal_handlers_disconnect_by_data(widget, this);
  for (auto& [control, node] : nodes_) {
    // Node handlers were connected with the node as data, not this object, so they need their own
    // disconnect.
    if (node->outer) g_signal_handlers_disconnect_by_data(node->outer, node.get());
    if (node->native) g_signal_handlers_disconnect_by_data(node->native, node.get());
    // Gives back the reference from creation; the style context keeps its own.
    if (node->css) g_object_unref(node->css);
  }
  gtk_widget_destroy(GTK_WIDGET(window_));
}

// Finds the node of a control or builds it. GTK keeps the node's address as signal data, so nodes
// live behind unique_ptr and stay put while the map grows. A parent passed here must be of a
// painted kind, since the child is put into its layout. The new widget stays hidden until
// ApplyNode shows it.
NativeForm::Node& NativeForm::NodeFor(TControl& control, Node* parent) {
  auto it = nodes_.find(&control);
  if (it != nodes_.end()) return *it->second;
  auto node = std::make_unique<Node>();
  node->owner = this;
  node->control = &control;
  node->parent = parent;
  CreateWidgets(*node);
  if (parent) gtk_layout_put(GTK_LAYOUT(parent->layout), node->outer, control.Left, control.Top);
  AttachHandlers(*node);
  // The reference is taken before the pointer moves into the map; the node itself does not move.
  Node& result = *node;
  nodes_[&control] = std::move(node);
  return result;
}

void NativeForm::CreateWidgets(Node& node) {
  TControlKind kind = node.control->Kind();
  if (IsPainted(kind)) {
    // Its own GDK window: stacks, clips and takes the mouse as one control.
    node.outer = gtk_layout_new(nullptr, nullptr);
    // For painted kinds both names mean one widget. A set layout is the mark, tested elsewhere, of
    // a node that can hold children.
    node.layout = node.outer;
    // GTK makes the bin window at least this large. The default of 100 by 100 would make it larger
    // than a small control.
    gtk_layout_set_size(GTK_LAYOUT(node.layout), 1, 1);
    // Keeps GTK from painting a themed background; OnDraw supplies it.
    gtk_widget_set_app_paintable(node.outer, TRUE);
    gtk_widget_add_events(node.outer, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    return;
  }
  // The event box has a GDK window of its own, which lets Restack raise an entry, a button or the
  // browser among its painted siblings.
  node.outer = gtk_event_box_new();
  gtk_widget_set_app_paintable(node.outer, TRUE);
  switch (kind) {
    case TControlKind::Edit:
      node.native = gtk_entry_new();
      gtk_entry_set_width_chars(GTK_ENTRY(node.native), 1);  // the model's width, however narrow
      break;
    case TControlKind::BitBtn:
      node.native = gtk_button_new();
      gtk_button_set_use_underline(GTK_BUTTON(node.native), TRUE);
      break;
    default:
      break;  // the browser host stays empty until the runtime puts its view in
  }
  if (node.native) {
    gtk_container_add(GTK_CONTAINER(node.outer), node.native);
    gtk_widget_show(node.native);
  }
}

void NativeForm::AttachHandlers(Node& node) {
  // Connected before GTK's own draw handling, so the control's background is painted first and its
  // children after it.
  g_signal_connect(node.outer, "draw", G_CALLBACK(OnDraw), &node);
  if (node.layout) {
    // GTK's own realize handler runs first for this signal, so the window exists when OnRealize
    // sets the cursor.
    g_signal_connect(node.outer, "realize", G_CALLBACK(OnRealize), &node);
    g_signal_connect(node.outer, "enter-notify-event", G_CALLBACK(OnEnter), &node);
    g_signal_connect(node.outer, "leave-notify-event", G_CALLBACK(OnLeave), &node);
    g_signal_connect(node.outer, "button-press-event", G_CALLBACK(OnPress), &node);
    g_signal_connect(node.outer, "button-release-event", G_CALLBACK(OnRelease), &node);
  }
  if (node.control->Kind() == TControlKind::Edit) {
    g_signal_connect(node.native, "changed", G_CALLBACK(OnEntryChanged), &node);
    g_signal_connect(node.native, "activate", G_CALLBACK(OnEntryActivate), &node);
  } else if (node.control->Kind() == TControlKind::BitBtn) {
    g_signal_connect(node.native, "clicked", G_CALLBACK(OnButtonClicked), &node);
  }
}

// Gives the outer widget, not the entry or button inside it, and null for a control that Apply has
// not reached yet.
GtkWidget* NativeForm::WidgetOf(const TControl& control) const {
  auto it = nodes_.find(&control);
  return it == nodes_.end() ? nullptr : it->second->outer;
}

// --- applying the model ---

void NativeForm::Apply() {
  // Collected over the whole walk, so that the windows are restacked once at the end however many
  // controls appeared.
  bool restack = false;
  ApplyNode(*nodes_.at(&form_), restack);
  if (restack) Restack(*nodes_.at(&form_));
  ApplyWindow();
}

// Brings one node and everything below it in line with the model. The remembered values make a
// repeated call cheap, and restack is only ever set here, never cleared.
void NativeForm::ApplyNode(Node& node, bool& restack) {
  TControl& control = *node.control;
  if (node.parent) {
    TRect bounds = control.BoundsRect();
    // GTK cannot make a widget smaller than one pixel, so an empty control is hidden instead.
    // Bounds of 0 by 20 give a widget sized 1 by 20 that is not shown.
    bool show = control.Visible && bounds.Width > 0 && bounds.Height > 0;
    if (!(bounds == node.placed)) {
      gtk_layout_move(GTK_LAYOUT(node.parent->layout), node.outer, bounds.Left, bounds.Top);
      int width = std::max(1, bounds.Width);
      int height = std::max(1, bounds.Height);
      gtk_widget_set_size_request(node.outer, width, height);
      if (node.native) gtk_widget_set_size_request(node.native, width, height);
      node.placed = bounds;
    }
    if (show != node.shown) {
      gtk_widget_set_visible(node.outer, show);
      node.shown = show;
      restack = true;  // showing a GDK window raises it
    }
  }

  switch (control.Kind()) {
    case TControlKind::Edit: {
      auto& edit = static_cast<TEdit&>(control);
      // Compared with the entry's real text, not a remembered one, because the user changes it
      // too. Setting equal text again would disturb the cursor.
      if (edit.Text.Get() != gtk_entry_get_text(GTK_ENTRY(node.native))) {
        // Setting the text emits "changed", which OnEntryChanged would pass to the model as the
        // user's typing.
        g_signal_handlers_block_by_func(node.native, reinterpret_cast<gpointer>(OnEntryChanged),
                                        &node);
        gtk_entry_set_text(GTK_ENTRY(node.native), edit.Text.Get().c_str());
        g_signal_handlers_unblock_by_func(node.native, reinterpret_cast<gpointer>(OnEntryChanged),
                                          &node);
      }
      gtk_widget_set_sensitive(node.native, control.Enabled);
      SetFontHeight(node, node.native);
      // Without the focus the selection waits; Focus applies it when the entry gets the keyboard.
      if (gtk_window_get_focus(window_) == node.native) ApplyEntrySelection(node);
      break;
    }
    case TControlKind::BitBtn: {
      std::string label = MnemonicLabel(control.Caption.Get());
      // For a button node.text holds the label last set, for a painted control the result of
      // LookOf.
      if (label != node.text) {
        gtk_button_set_label(GTK_BUTTON(node.native), label.c_str());
        node.text = label;
      }
      gtk_widget_set_sensitive(node.native, control.Enabled);
      SetFontHeight(node, node.native);
      break;
    }
    default:
      break;
  }

  if (node.layout) {
    std::string look = LookOf(control);
    if (look != node.text) {
      node.text = look;
      Invalidate(node.layout);
    }
    if (control.Cursor != node.cursor) {
      // Remembered even if the widget is not realized yet, since OnRealize reads it from here.
      node.cursor = control.Cursor;
      SetCursor(node.outer, node.cursor);
    }
    for (TControl* child : control.Children()) {
      // Must be asked before NodeFor, which adds the child. A new window lands on top of its
      // siblings whatever its place among the children, so the order has to be set again.
      bool created = nodes_.find(child) == nodes_.end();
      Node& childNode = NodeFor(*child, &node);
      restack = restack || created;
      ApplyNode(childNode, restack);
    }
  }
}

// Raises the children in model order, so the last ends on top: A, B, C raised in turn leave C
// uppermost. Children that are hidden or not realized are skipped.
void NativeForm::Restack(Node& node) {
  if (!node.layout) return;
  for (TControl* child : node.control->Children()) {
    auto it = nodes_.find(child);
    if (it == nodes_.end()) continue;
    Node& childNode = *it->second;
    if (childNode.shown && gtk_widget_get_realized(childNode.outer)) {
      gdk_window_raise(gtk_widget_get_window(childNode.outer));
    }
    Restack(childNode);
  }
}

void NativeForm::ApplyWindow() {
  if (form_.Caption.Get() != title_) {
    title_ = form_.Caption.Get();
    gtk_window_set_title(window_, title_.c_str());
  }
  if (form_.ConstraintsMaxHeight != maxHeight_) {
    maxHeight_ = form_.ConstraintsMaxHeight;
    GdkGeometry limits{};
    // The hint covers both directions at once, so the free one gets the largest short, 32767. A
    // maximum height of 600 gives 32767 by 600; zero or less lifts the limit on height as well.
    limits.max_width = G_MAXSHORT;
    limits.max_height = maxHeight_ > 0 ? maxHeight_ : G_MAXSHORT;
    gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MAX_SIZE);
  }
  // The window manager owns the bounds of a maximised or minimised window.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkWindowState state = window ? gdk_window_get_state(window) : GdkWindowState(0);
  // Both sides are asked, because the model may already want a maximised window while the window
  // manager has yet to make it one.
  bool managed = (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED |
                           GDK_WINDOW_STATE_FULLSCREEN)) != 0 ||
                 form_.WindowState() != TWindowState::wsNormal;
  TRect bounds = form_.BoundsRect();
  // Bounds equal to native_ are already in place; bounds equal to requested_ have been asked for
  // and are not asked for again while the answer is on its way.
  if (managed || bounds == native_ || bounds == requested_) return;
  // Only the part that differs is sent: from 0,0 400x300 to 50,0 400x300 the window moves but is
  // not resized.
  if (bounds.Left != native_.Left || bounds.Top != native_.Top) {
    gtk_window_move(window_, bounds.Left, bounds.Top);
  }
  if (bounds.Width != native_.Width || bounds.Height != native_.Height) {
    gtk_window_resize(window_, std::max(1, bounds.Width), std::max(1, bounds.Height));
  }
  requested_ = bounds;
}

void NativeForm::SetFontHeight(Node& node, GtkWidget* widget) {
  int height = node.control->Font.Height;
  // A height of zero or less leaves the widget's font as it is.
  if (height == node.fontHeight || height <= 0) return;
  node.fontHeight = height;
  // Each node has one provider, added to the widget's own style context. Later heights are loaded
  // into the same provider and replace the old rule.
  if (!node.css) {
    node.css = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(node.css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  std::string css = "* { font-size: " + std::to_string(height) + "px; }";
  gtk_css_provider_load_from_data(node.css, css.c_str(), -1, nullptr);
}

void NativeForm::ApplyEntrySelection(Node& node) {
  auto& edit = static_cast<TEdit&>(*node.control);
  // Compared with the model's last values, so a selection the user has made since stays until the
  // model asks for another.
  if (edit.SelStart == node.selStart && edit.SelLength == node.selLength) return;
  node.selStart = edit.SelStart;
  node.selLength = edit.SelLength;
  // The model counts bytes of UTF-8, GTK characters.
  const std::string& text = edit.Text.Get();
  // Turns a byte position into a character position, held between the start and the end of the
  // text. In "né!" the é takes two bytes, so start 1 and length 2 become characters 1 to 2 and
  // select just the é.
  auto offsetOf = [&text](int bytes) {
    std::size_t clamped = std::min<std::size_t>(std::max(bytes, 0), text.size());
    return static_cast<int>(g_utf8_pointer_to_offset(text.c_str(), text.c_str() + clamped));
  };
  gtk_editable_select_region(GTK_EDITABLE(node.native), offsetOf(edit.SelStart),
                             offsetOf(edit.SelStart + edit.SelLength));
}

void NativeForm::Focus(TControl& control) {
  // The control may be new, or just shown or enabled in the model; its widget has to catch up
  // before it can take the focus.
  Apply();
  auto it = nodes_.find(&control);
  if (it == nodes_.end()) return;
  Node& node = *it->second;
  switch (control.Kind()) {
    case TControlKind::Edit:
      // By default GTK selects an entry's whole text when it grabs the focus, so the model's
      // selection is set after this call, not before.
      gtk_widget_grab_focus(node.native);
      node.selStart = node.selLength = -1;  // shown again in full
      ApplyEntrySelection(node);
      break;
    case TControlKind::BitBtn:
      gtk_widget_grab_focus(node.native);
      break;
    case TControlKind::BrowserHost:
      // The view is the event box's child. Until the runtime has put one in, the request has no
      // effect.
      if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(node.outer))) gtk_widget_grab_focus(view);
      break;
    default:
      break;
  }
}

// Only asks the window manager. The state actually reached comes back through OnWindowState and
// ReportNativeChanges.
void NativeForm::RequestState(TWindowState state) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkWindowState current = window ? gdk_window_get_state(window) : GdkWindowState(0);
  switch (state) {
    case TWindowState::wsMaximized:
      // Maximising alone does not bring a minimised window back, so it is restored first.
      if (current & GDK_WINDOW_STATE_ICONIFIED) gtk_window_deiconify(window_);
      gtk_window_maximize(window_);
      break;
    case TWindowState::wsNormal:
      if (current & GDK_WINDOW_STATE_ICONIFIED) gtk_window_deiconify(window_);
      gtk_window_unmaximize(window_);
      break;
    case TWindowState::wsMinimized:
      gtk_window_iconify(window_);
      break;
  }
}

// --- native events ---

gboolean NativeForm::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* node = static_cast<Node*>(data);
  GdkRectangle dirty;
  // An empty clip means that nothing needs drawing; the rectangle itself is not used further.
  if (!node->owner->FormAlive() || !gdk_cairo_get_clip_rectangle(cr, &dirty)) return FALSE;
  int width = gtk_widget_get_allocated_width(widget);
  int height = gtk_widget_get_allocated_height(widget);
  // GTK's clip may reach beyond the widget (seen on a window's first frame):
  // paint the control's own area only.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  PaintControl(cr, *node->control, width, height);
  // Lifts the narrower clip again before GTK draws the children with the same context.
  cairo_restore(cr);
  return FALSE;  // the children are drawn on top
}

void NativeForm::OnRealize(GtkWidget* widget, gpointer data) {
  SetCursor(widget, static_cast<Node*>(data)->cursor);
}

gboolean NativeForm::OnEnter(GtkWidget*, GdkEventCrossing*, gpointer data) {
  auto* node = static_cast<Node*>(data);
  // hovered pairs the events: a second enter without a leave between them is not passed on, nor is
  // a leave without an enter.
  if (node->hovered || !node->owner->FormAlive()) return FALSE;
  node->hovered = true;
  node->control->FireMouseEnter();
  return FALSE;
}

// Leaving for a child control counts as leaving: the events belong to the
// control directly under the mouse.
gboolean NativeForm::OnLeave(GtkWidget*, GdkEventCrossing*, gpointer data) {
  auto* node = static_cast<Node*>(data);
  if (!node->hovered || !node->owner->FormAlive()) return FALSE;
  node->hovered = false;
  node->control->FireMouseLeave();
  return FALSE;
}

gboolean NativeForm::OnPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* node = static_cast<Node*>(data);
  // GDK follows the second press of a double click with an extra double-press event. It is
  // swallowed, so a double click gives two mouse-downs, not three.
  if (event->type != GDK_BUTTON_PRESS || !node->owner->FormAlive()) return TRUE;
  // Only a left press can become a click. It is noted before the handler runs, since the node is
  // not touched after that call.
  node->pressed = event->button == 1;
  // The handler may start moving the window; the release may then never come.
  node->control->FireMouseDown(ButtonOf(event->button), static_cast<int>(event->x),
                               static_cast<int>(event->y));
  return TRUE;  // the control under the mouse only, not its parents
}

gboolean NativeForm::OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* node = static_cast<Node*>(data);
  if (event->button != 1 || !node->pressed || !node->owner->FormAlive()) return TRUE;
  // Cleared before FireClick, so that one press gives at most one click even if the handler runs a
  // loop of its own.
  node->pressed = false;
  // GDK sends the release to the pressed control even when the mouse has left it, and letting go
  // outside cancels the click. In a control 80 wide, x = 79 is inside and x = 80 is not.
  bool inside = event->x >= 0 && event->y >= 0 &&
                event->x < gtk_widget_get_allocated_width(widget) &&
                event->y < gtk_widget_get_allocated_height(widget);
  if (inside) node->control->FireClick();
  return TRUE;
}

void NativeForm::OnEntryChanged(GtkEditable* editable, gpointer data) {
  auto* node = static_cast<Node*>(data);
  if (!node->owner->FormAlive()) return;
  // Text set by ApplyNode does not come this way, as it blocks this handler meanwhile.
  static_cast<TEdit*>(node->control)->UserEdited(gtk_entry_get_text(GTK_ENTRY(editable)));
}

// An entry takes a plain Enter for itself ("activate"), after its input
// method has let it pass: it is the form's Enter then.
void NativeForm::OnEntryActivate(GtkEntry*, gpointer data) {
  auto* node = static_cast<Node*>(data);
  if (!node->owner->FormAlive()) return;
  // Stays zero, meaning no modifiers, if no event is being handled. The last argument below is
  // false because the focus is in an entry, not on a button.
  GdkModifierType state = GdkModifierType(0);
  gtk_get_current_event_state(&state);
  node->owner->form_.DialogKey(TDialogKey::Enter, ShiftOf(state), false);
}

// GTK emits "clicked" for the mouse and the keyboard alike, so both end in the same FireClick.
void NativeForm::OnButtonClicked(GtkButton*, gpointer data) {
  auto* node = static_cast<Node*>(data);
  if (!node->owner->FormAlive()) return;
  node->control->FireClick();
}

gboolean NativeForm::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<NativeForm*>(data);
  std::optional<TDialogKey> key = DialogKeyOf(event->keyval);
  // FALSE leaves the key to whatever handlers remain.
  if (!key || !self->FormAlive()) return FALSE;
  // A focused button presses itself on a plain Enter before this is reached.
  bool buttonFocused = GTK_IS_BUTTON(gtk_window_get_focus(self->window_));
  return self->form_.DialogKey(*key, ShiftOf(event->state), buttonFocused) ? TRUE : FALSE;
}

gboolean NativeForm::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<NativeForm*>(data);
  // The form decides (its close query); GTK never destroys the window itself.
  if (self->FormAlive()) self->form_.NativeCloseRequested();
  return TRUE;
}

// Gathers a burst of events into one report: while a source waits, further calls only set the
// flag. The event is not read, so OnConfigure may pass null.
gboolean NativeForm::OnWindowState(GtkWidget*, GdkEventWindowState*, gpointer data) {
  auto* self = static_cast<NativeForm*>(data);
  self->nativeReportPending_ = true;
  if (!self->reportSource_) {
    // This priority lets pending window events in first, as they rank higher, yet comes before GTK
    // redraws.
    self->reportSource_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        +[](gpointer form) -> gboolean {
          auto* native = static_cast<NativeForm*>(form);
          // The source ends with this call. The id is cleared first, so that the destructor never
          // removes a source that is already gone and an event during the report can schedule
          // another.
          native->reportSource_ = 0;
          native->ReportNativeChanges();
          return G_SOURCE_REMOVE;
        },
        self, nullptr);
  }
  return FALSE;
}

gboolean NativeForm::OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<NativeForm*>(data);
  // The bounds are noted at once, but the form hears of them only in the idle report, when the
  // state is known too.
  self->native_ = TRect{event->x, event->y, event->width, event->height};
  OnWindowState(widget, nullptr, data);
  return FALSE;
}

// Reported from the loop after the window manager's events of one change
// have arrived: the state first, so that a maximised size never counts as
// the bounds to restore.
void NativeForm::ReportNativeChanges() {
  if (!FormAlive() || !nativeReportPending_) return;
  nativeReportPending_ = false;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!window) return;
  GdkWindowState state = gdk_window_get_state(window);
  TWindowState reported = TWindowState::wsNormal;
  // Tested first because a window minimised while maximised carries both bits, and it counts as
  // minimised.
  if (state & GDK_WINDOW_STATE_ICONIFIED) {
    reported = TWindowState::wsMinimized;
  } else if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
    reported = TWindowState::wsMaximized;
  }
  if (reported != form_.WindowState()) {
    form_.NativeStateChanged(reported);
    // The call above runs the form's code, which may end the form, so this is asked again before
    // its bounds are read.
    if (!FormAlive()) return;
  }
  // A minimised window keeps the model's last bounds, and without a positive width there is no
  // usable size to report.
  if (native_.Width <= 0 || reported == TWindowState::wsMinimized) return;
  // Takes the window manager's answer as the new starting point. If the form asked for 0,0 and the
  // user then moved it to 50,50, a later request for 0,0 differs from both values and is sent
  // again.
  requested_ = native_;
  // Equal bounds are the echo of the form's own request and are not reported back.
  if (!(native_ == form_.BoundsRect())) {
    form_.NativeBoundsChanged(native_.Left, native_.Top, native_.Width, native_.Height);
  }
}

}  // namespace platform::gtk
