/*
 * Draws controls with cairo and Pango, and converts caption text for GTK. PaintControl fills the
 * background first and then picks the picture or the caption by the control's kind, so the
 * foreground lands on top. Captions pass through NormalizeLineBreaks before Pango lays them out.
 * MnemonicLabel is separate from the painting and only rewrites accelerator marks. Nothing is kept
 * between calls.
 */
#include "platform/gtk/ControlPainting.h"

#include <pango/pangocairo.h>

#include "platform/toolkit/Color.h"

namespace platform::gtk {

namespace {

void SetColor(cairo_t* cr, TColor color) {
  // System colours have to become plain RGB before their parts are read; cairo then wants 0 to 1,
  // so 255 becomes 1.0 and 51 becomes 0.2.
  TColor rgb = ResolveSystemColor(color);
  cairo_set_source_rgb(cr, RedOf(rgb) / 255.0, GreenOf(rgb) / 255.0, BlueOf(rgb) / 255.0);
}

// The colour behind a control: transparent kinds show their parent's.
TColor BackgroundOf(const TControl& control) {
  bool transparent = control.Kind() == TControlKind::Image || control.Kind() == TControlKind::Label;
  if (transparent && control.Parent()) return control.Parent()->EffectiveColor();
  return control.EffectiveColor();
}

void PaintPicture(cairo_t* cr, const TImage& image, int width, int height) {
  const TMonoBitmap& picture = image.Picture.Get();
  if (picture.Empty()) return;
  // A picture larger than the control gets a negative offset and overhangs both sides: width 20
  // and picture width 30 give -5.
  int left = image.Center ? (width - picture.Width) / 2 : 0;
  int top = image.Center ? (height - picture.Height) / 2 : 0;
  SetColor(cr, picture.Color);
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      // The opaque pixels gather as unit squares in one path, filled once below; the others keep
      // the background.
      if (picture.Opaque(x, y)) cairo_rectangle(cr, left + x, top + y, 1, 1);
    }
  }
  cairo_fill(cr);
}

void PaintCaption(cairo_t* cr, const TControl& control, int width, int height) {
  const std::string& caption = control.Caption.Get();
  if (caption.empty()) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  // An absolute size is in device units, not points, so the screen's resolution does not scale it:
  // a Height of 16 is passed as 16 * PANGO_SCALE.
  pango_font_description_set_absolute_size(font, control.Font.Height * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  // The layout holds its own copy of the description.
  pango_font_description_free(font);
  std::string text = NormalizeLineBreaks(caption);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  pango_layout_set_width(layout, width * PANGO_SCALE);
  if (control.WordWrap) {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  }
  switch (control.Alignment.Get()) {
    case TAlignment::taLeftJustify:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
    case TAlignment::taRightJustify:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case TAlignment::taCenter:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
  }
  int textWidth = 0;
  int textHeight = 0;
  // Measured only after font, text and width are set, since each can change the height. A 16 pixel
  // text in a 40 pixel panel starts at 12.
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  // Panels centre their caption vertically; labels start at their top.
  int top = control.Kind() == TControlKind::Label ? 0 : (height - textHeight) / 2;
  SetColor(cr, control.Font.Color);
  cairo_move_to(cr, 0, top);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace

// Pairs are taken from the left: CR LF CR LF gives two line feeds, and LF LF stays two because
// equal characters never pair.
std::string NormalizeLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\n' && c != '\r') {
      result += c;
      continue;
    }
    // A pair of different break characters is one break.
    if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != c)
      ++i;
    result += '\n';
  }
  return result;
}

// Works byte by byte, which UTF-8 allows, as no byte of a multi-byte character equals '&' or '_'.
// "R&&D" becomes "R&D", "a_b" becomes "a__b", and a lone '&' at the end is copied unchanged.
std::string MnemonicLabel(std::string_view caption) {
  std::string label;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    char c = caption[i];
    if (c == '_') {
      label += "__";
    } else if (c == '&' && i + 1 < caption.size()) {
      ++i;
      if (caption[i] == '&') {
        label += '&';
      } else if (caption[i] == '_') {
        label += "__";  // GTK cannot underline an underscore: no accelerator
      } else {
        label += '_';
        label += caption[i];
      }
    } else {
      label += c;
    }
  }
  return label;
}

void PaintControl(cairo_t* cr, const TControl& control, int width, int height) {
  SetColor(cr, BackgroundOf(control));
  // This fills the whole current clip, not just width by height, so the caller's clip must keep it
  // within the control.
  cairo_paint(cr);
  switch (control.Kind()) {
    case TControlKind::Image:
      PaintPicture(cr, static_cast<const TImage&>(control), width, height);
      break;
    case TControlKind::Panel:
    case TControlKind::Label:
      PaintCaption(cr, control, width, height);
      break;
    default:
      break;
  }
}

}  // namespace platform::gtk
