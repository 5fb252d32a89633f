#include "forms/DesignHelpers.h"

namespace forms_detail {

void SetUpGlyph(platform::TImage& image, int tag, const std::string& picture) {
  image.Align = platform::TAlign::alClient;
  image.Center = true;
  image.Cursor = platform::TCursor::crHandPoint;
  image.Picture = picture;
  image.Tag = tag;
}

}  // namespace forms_detail
