// The names and folders of downloads, made from what a server or a page
// says (a Content-Disposition name, an <a download> attribute) and from the
// session's user-dirs.dirs.
//
// Input: a suggested file name. Checked: the safe name is valid UTF-8 with
// no separator, control or direction mark, does not begin with a dot or a
// blank, is at most 180 bytes and never empty; its numbered names keep those
// properties but the length; the input read as user-dirs.dirs gives an
// absolute folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/system/DownloadFiles.h"
#include "shellwindow/Downloads.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Valid UTF-8 and none of the characters a safe name leaves out.
void CheckCharacters(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const std::size_t length = byte < 0x80           ? 1
                               : (byte >> 5) == 0x6  ? 2
                               : (byte >> 4) == 0xE  ? 3
                               : (byte >> 3) == 0x1E ? 4
                                                     : 0;
    Check(length != 0 && i + length <= name.size());
    long point = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      Check((next & 0xC0) == 0x80);
      point = (point << 6) | (next & 0x3F);
    }
    Check(point >= (length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000));
    Check(point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF));
    Check(point >= 0x20 && !(point >= 0x7F && point <= 0x9F) && point != '/' && point != '\\');
    Check(!(point >= 0x202A && point <= 0x202E) && !(point >= 0x2066 && point <= 0x2069) &&
          point != 0x200E && point != 0x200F && point != 0x061C);
    i += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string name = SafeFileName(input);
  Check(!name.empty() && name.size() <= 180);
  Check(name.front() != '.' && name.front() != ' ' && name.back() != ' ');
  CheckCharacters(name);
  const std::string numbered = platform::NumberedFileName(name, 999);
  Check(numbered.front() != '.' && numbered.front() != ' ');
  CheckCharacters(numbered);

  const std::string folder = platform::DownloadFolderFrom(nullptr, input, "/home/desk");
  Check(!folder.empty() && folder.front() == '/' && folder != "/home/desk");
  return 0;
}
