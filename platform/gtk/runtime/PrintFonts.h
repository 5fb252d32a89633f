#pragma once
// Fonts for a print view: the big fonts a page's text uses, cut down to the
// characters of that print.
//
// WebKit's PDF writer embeds each font it uses whole, once for every typeface
// it made of it (each size and weight): the 17 MB CJK font on the fee desk's
// page, in seven text styles, made a 64 MB document that took seconds to
// compress and send. A subset keeps every name, style and language of its font
// and the glyphs of the print, so fontconfig in the print's web process picks
// the same fonts as the page's, and the document holds kilobytes.
//
// The print's web process reads the fontconfig configuration written here (see
// the web process extension): the system's own, with the subsets added and the
// fonts they stand for left out. Fonts below kSubsetFromBytes are used as they
// are. Anything that goes wrong leaves the print on the system's fonts: slower,
// never different.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::webkit {

inline constexpr std::size_t kSubsetFromBytes = 1 << 20;

// The characters a print of `html` can show: every character of the markup
// (text, attribute values, style rules), their upper and lower case (CSS
// text-transform), and the punctuation, symbols and list numbering that CSS
// can add on its own.
std::set<char32_t> PrintCharacters(const std::string& html);

// One face of a font file, and what it is replaced with in a print.
struct FontFace {
  std::string file;
  int index = 0;
  bool operator<(const FontFace& other) const {
    return file != other.file ? file < other.file : index < other.index;
  }
};

struct FontSubset {
  FontFace original;
  std::string file;                // the subset, in the print's font folder
  std::vector<std::string> langs;  // the original's languages (fontconfig's "lang")
};

// The fontconfig file of a print: the system's configuration, then the subsets.
std::string PrintFontsConfig(const std::string& systemConfigFile, const std::string& folder,
                             const std::vector<FontSubset>& subsets);

// Made for one print, removed with RemovePrintFonts once it has been rendered.
struct PrintFonts {
  std::string folder;
  std::string configFile;
  std::vector<FontSubset> subsets;
};

// The per-user folder the print folders are made in: private to the user
// (the runtime makes it below the browser's data) and the one folder of
// fonts the sandboxed web processes may read. Nothing is made until it is set.
void SetPrintFontsParent(const std::string& folder);
std::string PrintFontsParent();

// `families`: the page's font-family lists as CSS gives them. Runs off the
// user-interface thread. Nothing when no big font is used or no parent is set.
std::optional<PrintFonts> MakePrintFonts(const std::string& html,
                                         const std::vector<std::string>& families);
void RemovePrintFonts(const PrintFonts& fonts);

// Removes the print font folders in `parent` that a shell which has ended
// (killed in the middle of a print, say) left behind: this user's, never a
// running shell's, never through a link. Works on descriptors (the folder is
// opened without following links, its owner read from the open folder, its
// entries removed relative to it), so a folder swapped in between is left
// alone wherever the parent is. MakePrintFonts calls it once, on the first print.
void RemoveStalePrintFonts(const std::string& parent);

}  // namespace platform::webkit
