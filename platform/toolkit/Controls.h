#pragma once
// The toolkit model: controls with the properties and events the shell's
// forms use. The model is the same for every backend; a backend realises the
// controls at the rectangles the model computes (see Layout.h) and feeds user
// input back through the Fire... calls.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/Color.h"
#include "platform/toolkit/Property.h"

namespace platform {

class TForm;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Anchors: sides of the parent whose distance the control keeps.
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

enum class TCursor { crDefault, crHandPoint };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// What a backend has to realise for a control.
enum class TControlKind { Form, Panel, Image, Label, Edit, BitBtn, BrowserHost };

// A one-colour picture: the pixels set in Mask show in Color, the others let
// the background through.
struct TMonoBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<bool> Mask;  // Width x Height, row by row from the top
  TColor Color = clWhite;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool Opaque(int x, int y) const {
    std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + x;
    return x >= 0 && x < Width && y >= 0 && y < Height && index < Mask.size() && Mask[index];
  }
  bool operator==(const TMonoBitmap&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect&) const = default;
};

// Positions and sizes in pixels stay within the window system's own range
// (X11 takes 16-bit values). Settings and pages may ask for any 32-bit
// number: assignments take a 64-bit value and clamp it here, so sums and
// differences of a few pixel values never leave int. Sizes are never negative.
inline constexpr int kMaxPixels = 32767;

template <int Lowest>
class PixelProperty : public Property<int> {
 public:
  using Property<int>::Property;
  PixelProperty& operator=(std::int64_t value) {
    Property<int>::operator=(Clamp(value));
    return *this;
  }
  PixelProperty& operator=(const PixelProperty& other) { return *this = std::int64_t{other.Get()}; }
  void SetQuietly(std::int64_t value) { Property<int>::SetQuietly(Clamp(value)); }
  static int Clamp(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, Lowest, kMaxPixels));
  }
};
using TCoordinateProperty = PixelProperty<-kMaxPixels>;  // a coordinate
using TExtentProperty = PixelProperty<0>;                // a width, height or border

class TControl;
using TNotifyEvent = std::function<void(TControl& sender)>;
using TMouseEvent = std::function<void(TControl& sender, TMouseButton button, int x, int y)>;

class TFont : public PropertyOwner {
 public:
  explicit TFont(PropertyOwner* owner) : owner_(owner) {}
  Property<TColor> Color{this, clBlack};
  TCoordinateProperty Height{this, 12};  // pixels (a negative height is kept as given)
  // Sizes in points at the toolkit's 96 pixels per inch.
  void SetSize(int points) { Height = (std::int64_t{points} * 96 + 36) / 72; }
  int Size() const { return static_cast<int>((std::int64_t{Height} * 72 + 48) / 96); }
  void PropertyChanged() override { owner_->PropertyChanged(); }

 private:
  PropertyOwner* owner_;
};

class TControl : public PropertyOwner {
 public:
  TControl(TControl* parent, std::string name, TControlKind kind);
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TControl* Parent() const { return parent_; }
  const std::vector<TControl*>& Children() const { return children_; }
  TForm* Form();  // the form this control lies on (itself for a form)

  Property<bool> Visible{this, true};
  Property<bool> Enabled{this, true};
  Property<TColor> Color{this, clBtnFace};
  Property<bool> ParentColor{this, false};
  Property<TAlign> Align{this, TAlign::alNone};
  Property<TAnchors> Anchors{this, akLeft | akTop};
  TCoordinateProperty Left{this, 0};
  TCoordinateProperty Top{this, 0};
  TExtentProperty Width{this, 0};
  TExtentProperty Height{this, 0};
  TExtentProperty BorderWidth{this, 0};  // insets the aligned children
  Property<std::string> Caption{this, {}};
  Property<bool> AutoSize{this, false};
  Property<bool> WordWrap{this, false};
  Property<TAlignment> Alignment{this, TAlignment::taCenter};
  Property<TCursor> Cursor{this, TCursor::crDefault};
  Property<bool> TabStop{this, false};  // shape only: backends keep their own focus order
  TFont Font{this};
  int Tag = 0;

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;

  void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {Left, Top, Width, Height}; }
  // The colour the control shows: its parent's while ParentColor is on.
  TColor EffectiveColor() const;
  // Visible, and every parent visible too.
  bool Showing() const;
  // Top-left corner in the coordinates of the form's client area.
  TRect BoundsInForm() const;
  // Order among siblings aligned to the same edge: the designed left edge.
  int DesignOrder() const { return designOrder_; }
  // Call when the stored layout has been applied, before anything runs: it
  // captures the design order of this control and its descendants and lays
  // them out. Until then children are neither aligned nor anchored (the
  // stored positions are taken as they are, as while a form is loading);
  // controls made later below a loaded parent count as loaded, and a form
  // shown without it gets it when realised.
  void LoadedDesign();
  bool DesignLoaded() const { return designLoaded_; }

  // User input, from a backend or a test. Errors escaping a handler go to
  // the application's error report, as with every event.
  virtual void FireClick();
  void FireMouseEnter();
  void FireMouseLeave();
  void FireMouseDown(TMouseButton button, int x, int y);

  void PropertyChanged() override;

  // Layout: lays out the aligned children again (Layout.cpp).
  void Realign();

 protected:
  // A control's own reaction to a property change, before the backend hears of it.
  virtual void Changed() {}

 private:
  friend void ArrangeChildren(TControl& parent);
  void AddChild(TControl* child) { children_.push_back(child); }
  void RemoveChild(TControl* child);
  void ParentResized(int dw, int dh);

  TControl* parent_;
  std::string name_;
  TControlKind kind_;
  std::vector<TControl*> children_;
  int designOrder_ = 0;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  bool designLoaded_ = false;  // children are laid out only once the design is in place
  bool aligning_ = false;
  bool inChange_ = false;
};

class TPanel : public TControl {
 public:
  TPanel(TControl* parent, std::string name)
      : TControl(parent, std::move(name), TControlKind::Panel) {}
};

class TImage : public TControl {
 public:
  TImage(TControl* parent, std::string name)
      : TControl(parent, std::move(name), TControlKind::Image) {}
  Property<TMonoBitmap> Picture{this, {}};  // painted at its own size, never stretched
  Property<bool> Center{this, true};
};

class TLabel : public TControl {
 public:
  TLabel(TControl* parent, std::string name)
      : TControl(parent, std::move(name), TControlKind::Label) {}
};

class TEdit : public TControl {
 public:
  TEdit(TControl* parent, std::string name)
      : TControl(parent, std::move(name), TControlKind::Edit) {}
  Property<std::string> Text{this, {}};
  // Selection, in bytes of the text; the backend shows it when focused.
  int SelStart = 0;
  int SelLength = 0;
  void SelectAll();
  // The user typed: the backend reports the native text.
  void UserEdited(std::string text) { Text.SetQuietly(std::move(text)); }
};

enum TModalResult : int { mrNone = 0, mrOK = 1, mrCancel = 2 };
enum class TBitBtnKind { bkCustom, bkOK, bkCancel };

class TBitBtn : public TControl {
 public:
  TBitBtn(TControl* parent, std::string name)
      : TControl(parent, std::move(name), TControlKind::BitBtn) {
    TabStop.SetQuietly(true);
  }
  TBitBtnKind ButtonKind = TBitBtnKind::bkCustom;
  int ModalResult = mrNone;
  bool Default = false;  // Enter presses it
  bool Cancel = false;   // Escape presses it
  // A click runs OnClick, then hands ModalResult to the form, which ends its
  // modal showing.
  void FireClick() override;
  // The character after '&' in the caption, or 0: Alt with it presses the button.
  char Accelerator() const;
  // The caption without the '&' marker, as drawn.
  std::string DisplayCaption() const;
};

}  // namespace platform
