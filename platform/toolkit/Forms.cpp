// Forms of the toolkit model: showing, closing, window states and window
// messages. Forms are found by handle so that posted work never reaches a
// destroyed one.
#include "platform/toolkit/Forms.h"

#include <algorithm>
#include <map>

#include "platform/system/StartSteps.h"
#include "platform/toolkit/Layout.h"
#include "platform/toolkit/WindowSystem.h"

namespace platform {

namespace {

std::map<THandle, TForm*>& LiveForms() {
  static std::map<THandle, TForm*> forms;
  return forms;
}

THandle NextHandle() {
  static THandle next = 0;
  return ++next;
}

// The first button below control that Default (or Cancel) names and that the
// user could press.
TBitBtn* FindDialogButton(TControl& control, bool TBitBtn::*role) {
  for (TControl* child : control.Children()) {
    if (child->Kind() == TControlKind::BitBtn) {
      auto& button = static_cast<TBitBtn&>(*child);
      if (button.*role && button.Showing() && button.Enabled) return &button;
    } else if (TBitBtn* found = FindDialogButton(*child, role)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

TForm* FindForm(THandle handle) {
  auto it = LiveForms().find(handle);
  return it == LiveForms().end() ? nullptr : it->second;
}

std::vector<TForm*> ScreenForms() {
  std::vector<TForm*> forms;
  for (const auto& [handle, form] : LiveForms()) forms.push_back(form);  // handles grow with age
  return forms;
}

TForm::TForm(TForm* owner, std::string name)
    : TControl(nullptr, std::move(name), TControlKind::Form), owner_(owner), handle_(NextHandle()) {
  Visible.SetQuietly(false);  // a form shows only when asked to
  LiveForms()[handle_] = this;
  if (owner_ != nullptr) owner_->owned_.push_back(handle_);
}

TForm::~TForm() {
  // The forms this one owns go first, each after the forms it owns in turn
  // (they may refer to their owners). Worked out without recursion: pages
  // decide how long a chain of windows opened from one another grows.
  if (!owned_.empty()) {
    std::vector<THandle> below;  // every owner before the forms it owns
    std::vector<THandle> pending = owned_;
    while (!pending.empty()) {
      const THandle handle = pending.back();
      pending.pop_back();
      if (TForm* form = FindForm(handle)) {
        below.push_back(handle);
        pending.insert(pending.end(), form->owned_.begin(), form->owned_.end());
      }
    }
    // Deepest first: each form then finds the forms it owned already gone.
    for (auto it = below.rbegin(); it != below.rend(); ++it) delete FindForm(*it);
  }
  if (owner_ != nullptr) std::erase(owner_->owned_, handle_);
  LiveForms().erase(handle_);
  if (Application) Application->Forget(this);
  Backend().DestroyForm(*this);
}

void TForm::PropertyChanged() {
  if (ConstraintsMaxHeight > 0 && Height > ConstraintsMaxHeight) {
    Height.SetQuietly(ConstraintsMaxHeight);
  }
  if (state_ == TWindowState::wsNormal) restored_ = BoundsRect();
  TControl::PropertyChanged();
  // Visible assigned directly shows or hides the window, as Show and Hide do.
  if (Visible != shown_) {
    if (Visible) {
      Visible.SetQuietly(false);
      Show();
    } else {
      Visible.SetQuietly(true);
      Hide();
    }
  }
}

void TForm::SetWindowState(TWindowState state) { Backend().SetWindowState(*this, state); }

void TForm::CenterOnPlacement() {
  TRect area;
  if (Position == TPosition::poScreenCenter) {
    area = Backend().WorkArea();
  } else if (Position == TPosition::poOwnerFormCenter) {
    TForm* around = PopupParent() ? PopupParent() : owner_;
    if (!around && Application && Application->MainForm() != this) around = Application->MainForm();
    area = around ? around->BoundsRect() : Backend().WorkArea();
  } else {
    return;
  }
  Left.SetQuietly(area.Left + (area.Width - Width) / 2);
  Top.SetQuietly(area.Top + (area.Height - Height) / 2);
  if (state_ == TWindowState::wsNormal) restored_ = BoundsRect();
}

void TForm::Realize() {
  if (!DesignLoaded()) LoadedDesign();
  CenterOnPlacement();
  Realign();
  Backend().RealizeForm(*this);
  realized_ = true;
}

void TForm::Show() {
  if (!realized_) {
    platform::StartStep step("realize");
    Realize();
  } else if (!shown_ && PopupParent()) {
    CenterOnPlacement();  // on the window it now opens for; the backend places it when shown
  }
  bool wasShown = shown_;
  Visible.SetQuietly(true);
  shown_ = true;
  shownOnce_ = true;
  Backend().ShowForm(*this);
  if (!wasShown) {
    SafeCall([this] {
      if (OnShow) OnShow(*this);
    });
  }
}

void TForm::Hide() {
  if (!shown_ && !Visible) return;
  Visible.SetQuietly(false);
  shown_ = false;
  if (realized_) Backend().HideForm(*this);
}

int TForm::ShowModal() {
  THandle handle = handle_;
  ModalResult = mrNone;
  modal_ = true;
  Show();
  if (FindForm(handle) && shown_ && ModalResult == mrNone) Backend().RunModalLoop(*this);
  if (!FindForm(handle)) return mrCancel;  // destroyed inside its own loop
  modal_ = false;
  if (ModalResult == mrNone) ModalResult = mrCancel;
  Hide();
  return ModalResult;
}

void TForm::Close() {
  if (closing_) return;  // a handler asked again while this close is being decided
  closing_ = true;
  THandle handle = handle_;
  bool canClose = true;
  SafeCall([this, &canClose] {
    if (OnCloseQuery) OnCloseQuery(*this, canClose);
  });
  if (!FindForm(handle)) return;
  if (!canClose) {
    closing_ = false;
    return;
  }
  TCloseAction action = TCloseAction::caHide;
  SafeCall([this, &action] {
    if (OnClose) OnClose(*this, action);
  });
  if (!FindForm(handle)) return;
  closing_ = false;
  if (action == TCloseAction::caNone) return;
  if (modal_ && ModalResult == mrNone) ModalResult = mrCancel;
  Hide();
  if (Application && Application->MainForm() == this) Application->Terminate();
  if (action == TCloseAction::caFree) {
    // Never inside the caller's handler: the form goes at a later turn.
    Backend().Post([handle] { delete FindForm(handle); });
  }
}

void TForm::FocusControl(TControl& control) { Backend().FocusControl(control); }

bool TForm::DialogKey(TDialogKey key, TShiftState shift, bool buttonFocused) {
  if (shift & (ssCtrl | ssAlt)) return false;  // a shortcut, not a dialog key
  if (key == TDialogKey::Enter && buttonFocused) return false;
  TBitBtn* button =
      FindDialogButton(*this, key == TDialogKey::Enter ? &TBitBtn::Default : &TBitBtn::Cancel);
  if (!button) return false;
  button->FireClick();
  return true;
}

void TForm::BringToFront() { Backend().BringToFront(*this); }

void TForm::Present() { Backend().PresentForm(*this); }

void TForm::SetMessageHandler(unsigned msg, std::function<void(TMessage&)> handler) {
  messageHandlers_[msg] = std::move(handler);
}

void TForm::Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  auto it = messageHandlers_.find(msg);
  if (it == messageHandlers_.end() || !it->second) return;
  auto handler = it->second;  // the handler may replace itself
  TMessage message{msg, wParam, lParam};
  SafeCall([&handler, &message] { handler(message); });
}

void TForm::FireCreate() {
  SafeCall([this] {
    if (OnCreate) OnCreate(*this);
  });
}

void TForm::NativeBoundsChanged(int left, int top, int width, int height) {
  bool resized = width != Width || height != Height;
  bool moved = left != Left || top != Top;
  Left.SetQuietly(left);
  Top.SetQuietly(top);
  Width.SetQuietly(width);
  Height.SetQuietly(height);
  if (state_ == TWindowState::wsNormal) restored_ = BoundsRect();
  Realign();
  if (realized_) Backend().FormChanged(*this);
  if (moved) {
    SafeCall([this] {
      if (OnMove) OnMove(*this);
    });
  }
  if (resized) {
    SafeCall([this] {
      if (OnResize) OnResize(*this);
    });
  }
}

void TForm::NativeStateChanged(TWindowState state) {
  if (state == state_) return;
  bool restored = state_ == TWindowState::wsMinimized;
  state_ = state;
  if (restored && Application && Application->MainForm() == this) Application->MainFormRestored();
  SafeCall([this] {
    if (OnResize) OnResize(*this);
  });
}

bool PostMessage(THandle handle, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  if (!FindForm(handle)) return false;
  Backend().Post([handle, msg, wParam, lParam] {
    if (TForm* form = FindForm(handle)) form->Perform(msg, wParam, lParam);
  });
  return true;
}

void SendMessage(THandle handle, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  if (TForm* form = FindForm(handle)) form->Perform(msg, wParam, lParam);
}

void ShowWindow(THandle handle, int command) {
  TForm* form = FindForm(handle);
  if (!form) return;
  switch (command) {
    case SW_SHOWNORMAL:
      form->SetWindowState(TWindowState::wsNormal);
      break;
    case SW_SHOWMAXIMIZED:
      form->SetWindowState(TWindowState::wsMaximized);
      break;
    case SW_MINIMIZE:
      form->SetWindowState(TWindowState::wsMinimized);
      break;
    default:
      break;
  }
}

void StartWindowMove(THandle handle) {
  if (TForm* form = FindForm(handle)) Backend().BeginMoveDrag(*form);
}

TRect WorkArea() { return Backend().WorkArea(); }

void ShowMessage(const std::string& text) {
  Backend().MessageBox(text, Application ? Application->Title : std::string());
}

void Sleep(int milliseconds) { Backend().Sleep(milliseconds); }

}  // namespace platform
