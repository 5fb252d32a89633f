// A print's fonts from the page's own text: its markup (any bytes) and the
// font-family lists its style sheets give (any text, quotes unbalanced). The
// fonts are made and removed every time, in a scratch folder of the target's
// own (never the real print fonts folder): the subsets hold every character
// of the markup their fonts have, the fontconfig file written for the print's
// web process loads and names the print's folder, and nothing is left behind.
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/gtk/runtime/PrintFonts.h"
#include "tests/unit/support/TempFolder.h"

using namespace platform::webkit;

// Input: family lists, one per line, up to an empty line; then the markup.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fontconfig leaves pieces of the system configuration it parses at its first
  // use unreferenced (once per process): loaded here, out of the leak checks.
  static const bool loaded = [] {
    __lsan_disable();
    bool ok = FcInit();
    __lsan_enable();
    return ok;
  }();
  Check(loaded);
  static TempFolder scratch;
  SetPrintFontsParent(scratch.Root());
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> families;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos || end == at) break;
    families.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  std::string html = at < input.size() ? input.substr(at) : std::string();

  std::set<char32_t> characters = PrintCharacters(html);
  for (char32_t c : characters) Check(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));

  std::optional<PrintFonts> fonts = MakePrintFonts(html, families);
  if (!fonts) return 0;
  for (const FontSubset& subset : fonts->subsets) {
    int count = 0;
    FcPattern* original =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(subset.original.file.c_str()),
                        subset.original.index, nullptr, &count);
    FcPattern* cut =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(subset.file.c_str()), 0, nullptr, &count);
    Check(original && cut);
    FcCharSet *has = nullptr, *kept = nullptr;
    FcPatternGetCharSet(original, FC_CHARSET, 0, &has);
    FcPatternGetCharSet(cut, FC_CHARSET, 0, &kept);
    for (char32_t c : characters) Check(!FcCharSetHasChar(has, c) || FcCharSetHasChar(kept, c));
    FcPatternDestroy(original);
    FcPatternDestroy(cut);
  }
  // What the print's web process does with it.
  FcConfig* config = FcConfigCreate();
  Check(FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(fonts->configFile.c_str()),
                             FcTrue));
  bool namesTheFolder = false;
  FcStrList* dirs = FcConfigGetFontDirs(config);
  while (FcChar8* dir = FcStrListNext(dirs))
    namesTheFolder |= fonts->folder == reinterpret_cast<const char*>(dir);
  FcStrListDone(dirs);
  FcConfigDestroy(config);
  Check(namesTheFolder);
  Check(g_str_has_prefix(fonts->folder.c_str(), (scratch.Root() + "/").c_str()));
  RemovePrintFonts(*fonts);
  Check(!g_file_test(fonts->folder.c_str(), G_FILE_TEST_EXISTS));
  return 0;
}
