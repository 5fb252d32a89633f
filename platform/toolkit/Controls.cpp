// Controls of the toolkit model: the parent/child tree, property changes
// and user input.
#include "platform/toolkit/Controls.h"

#include <algorithm>

#include "platform/toolkit/Forms.h"
#include "platform/toolkit/Layout.h"
#include "platform/toolkit/WindowSystem.h"

namespace platform {

TControl::TControl(TControl* parent, std::string name, TControlKind kind)
    : parent_(parent), name_(std::move(name)), kind_(kind) {
  if (parent_) {
    parent_->AddChild(this);
    designLoaded_ = parent_->designLoaded_;  // made at run time, not from a stored layout
  }
}

TControl::~TControl() {
  // Children are normally members of the same form and are gone already;
  // any left must not reach back into this object.
  for (TControl* child : children_) child->parent_ = nullptr;
  if (parent_) parent_->RemoveChild(this);
}

void TControl::RemoveChild(TControl* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

TForm* TControl::Form() {
  TControl* control = this;
  while (control && control->kind_ != TControlKind::Form) control = control->parent_;
  return static_cast<TForm*>(control);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (TRect{left, top, width, height} == BoundsRect()) return;
  Left.SetQuietly(left);
  Top.SetQuietly(top);
  Width.SetQuietly(width);
  Height.SetQuietly(height);
  PropertyChanged();
}

TColor TControl::EffectiveColor() const {
  if (ParentColor && parent_) return parent_->EffectiveColor();
  return Color;
}

bool TControl::Showing() const {
  for (const TControl* control = this; control; control = control->parent_) {
    if (!control->Visible) return false;
  }
  return true;
}

TRect TControl::BoundsInForm() const {
  TRect rect{0, 0, Width, Height};
  for (const TControl* control = this; control && control->kind_ != TControlKind::Form;
       control = control->parent_) {
    rect.Left += control->Left;
    rect.Top += control->Top;
  }
  return rect;
}

void TControl::LoadedDesign() {
  auto capture = [](auto& self, TControl& control) -> void {
    control.designOrder_ = control.Left;
    control.lastWidth_ = control.Width;
    control.lastHeight_ = control.Height;
    control.designLoaded_ = true;
    for (TControl* child : control.children_) self(self, *child);
  };
  capture(capture, *this);
  Realign();
}

void TControl::FireClick() {
  SafeCall([this] {
    if (OnClick) OnClick(*this);
  });
}

void TControl::FireMouseEnter() {
  SafeCall([this] {
    if (OnMouseEnter) OnMouseEnter(*this);
  });
}

void TControl::FireMouseLeave() {
  SafeCall([this] {
    if (OnMouseLeave) OnMouseLeave(*this);
  });
}

void TControl::FireMouseDown(TMouseButton button, int x, int y) {
  SafeCall([this, button, x, y] {
    if (OnMouseDown) OnMouseDown(*this, button, x, y);
  });
}

void TControl::PropertyChanged() {
  // Which property changed is not known here; realigning is idempotent, so
  // the parent (whose layout may depend on this control) and this control
  // (whose children may depend on its size) are simply laid out again.
  if (parent_) parent_->Realign();
  if (!children_.empty()) Realign();
  if (!inChange_) {
    inChange_ = true;
    Changed();
    inChange_ = false;
  }
  TForm* form = Form();
  if (form && form->Realized()) Backend().FormChanged(*form);
}

void TEdit::SelectAll() {
  SelStart = 0;
  SelLength = static_cast<int>(Text.Get().size());
  PropertyChanged();
}

void TBitBtn::FireClick() {
  TControl::FireClick();
  if (ModalResult != mrNone) {
    if (TForm* form = Form()) form->ModalResult = ModalResult;
  }
}

char TBitBtn::Accelerator() const {
  const std::string& caption = Caption;
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return caption[i + 1];
    ++i;  // "&&" is a literal ampersand
  }
  return 0;
}

std::string TBitBtn::DisplayCaption() const {
  const std::string& caption = Caption;
  std::string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

}  // namespace platform
