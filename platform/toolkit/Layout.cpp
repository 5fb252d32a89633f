// The toolkit's layout, computed once here for every backend: aligned
// children fill the client rectangle edge by edge, anchored ones follow
// their parent's size changes.
#include "platform/toolkit/Layout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

TRect ClientRectOf(const TControl& control) {
  const int border = control.BorderWidth;
  const auto inner = [border](int size) {
    return static_cast<int>(
        std::max<std::int64_t>(0, std::int64_t{size} - 2 * std::int64_t{border}));
  };
  return {border, border, inner(control.Width), inner(control.Height)};
}

void TControl::Realign() { ArrangeChildren(*this); }

void TControl::ParentResized(int dw, int dh) {
  TAnchors anchors = Anchors;
  if ((anchors & akRight) && !(anchors & akLeft)) {
    Left.SetQuietly(std::int64_t{Left} + dw);
  } else if ((anchors & akRight) && (anchors & akLeft)) {
    Width.SetQuietly(std::int64_t{Width} + dw);
  }
  if ((anchors & akBottom) && !(anchors & akTop)) {
    Top.SetQuietly(std::int64_t{Top} + dh);
  } else if ((anchors & akBottom) && (anchors & akTop)) {
    Height.SetQuietly(std::int64_t{Height} + dh);
  }
}

namespace {

std::vector<TControl*> VisibleAligned(const std::vector<TControl*>& children, TAlign align) {
  std::vector<TControl*> result;
  for (TControl* child : children) {
    if (child->Visible && child->Align == align) result.push_back(child);
  }
  return result;
}

}  // namespace

void ArrangeChildren(TControl& parent) {
  if (parent.aligning_) return;       // a child's quiet move must not start another pass
  if (!parent.designLoaded_) return;  // the stored layout is still being applied
  parent.aligning_ = true;

  // Anchors: not-aligned children keep their distance to the anchored sides.
  int dw = parent.Width - parent.lastWidth_;
  int dh = parent.Height - parent.lastHeight_;
  parent.lastWidth_ = parent.Width;
  parent.lastHeight_ = parent.Height;
  if (dw != 0 || dh != 0) {
    for (TControl* child : parent.children_) {
      if (child->Align == TAlign::alNone) child->ParentResized(dw, dh);
    }
  }

  // Edges in 64 bits: many children of the largest size still add up.
  TRect client = ClientRectOf(parent);
  std::int64_t left = client.Left;
  std::int64_t top = client.Top;
  std::int64_t right = std::int64_t{client.Left} + client.Width;
  std::int64_t bottom = std::int64_t{client.Top} + client.Height;
  auto place = [](TControl* child, std::int64_t l, std::int64_t t, std::int64_t w, std::int64_t h) {
    child->Left.SetQuietly(l);
    child->Top.SetQuietly(t);
    child->Width.SetQuietly(w);  // negative sizes clamp to 0
    child->Height.SetQuietly(h);
  };

  auto tops = VisibleAligned(parent.children_, TAlign::alTop);
  std::stable_sort(tops.begin(), tops.end(),
                   [](TControl* a, TControl* b) { return a->Top < b->Top; });
  for (TControl* child : tops) {
    place(child, left, top, right - left, child->Height);
    top += child->Height;
  }

  // The lowest one sits at the bottom edge.
  auto bottoms = VisibleAligned(parent.children_, TAlign::alBottom);
  std::stable_sort(bottoms.begin(), bottoms.end(),
                   [](TControl* a, TControl* b) { return a->Top > b->Top; });
  for (TControl* child : bottoms) {
    place(child, left, bottom - child->Height, right - left, child->Height);
    bottom -= child->Height;
  }

  auto lefts = VisibleAligned(parent.children_, TAlign::alLeft);
  std::stable_sort(lefts.begin(), lefts.end(),
                   [](TControl* a, TControl* b) { return a->Left < b->Left; });
  for (TControl* child : lefts) {
    place(child, left, top, child->Width, bottom - top);
    left += child->Width;
  }

  // Right-aligned children keep the left-to-right order of their design
  // (construction order among equals): the last one sits at the right edge.
  auto rights = VisibleAligned(parent.children_, TAlign::alRight);
  std::stable_sort(rights.begin(), rights.end(),
                   [](TControl* a, TControl* b) { return a->DesignOrder() < b->DesignOrder(); });
  for (auto it = rights.rbegin(); it != rights.rend(); ++it) {
    TControl* child = *it;
    place(child, right - child->Width, top, child->Width, bottom - top);
    right -= child->Width;
  }

  for (TControl* child : VisibleAligned(parent.children_, TAlign::alClient)) {
    place(child, left, top, right - left, bottom - top);
  }

  for (TControl* child : parent.children_) {
    if (!child->children_.empty()) ArrangeChildren(*child);
  }
  parent.aligning_ = false;
}

}  // namespace platform
