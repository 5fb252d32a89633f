#include "platform/gtk/runtime/PrintFonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <hb-subset.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace platform::webkit {

namespace {

// What CSS can put on paper without it being in the markup: punctuation and
// symbols (quotes, ellipses, bullets, arrows, circled numbers), Latin letters
// of other cases, full-width forms and the numbers of Chinese list styles.
constexpr std::pair<char32_t, char32_t> kCssAddedRanges[] = {
    {0x20, 0x7E},     {0xA0, 0x24F},    {0x2000, 0x206F}, {0x2190, 0x21FF},
    {0x2460, 0x24FF}, {0x25A0, 0x25FF}, {0x3000, 0x303F}, {0xFF00, 0xFFEF},
};
constexpr char kChineseNumbering[] = "〇一二三四五六七八九十百千万亿零壹贰叁肆伍陆柒捌玖拾佰仟";

void AddUtf8(const std::string& text, std::set<char32_t>& out) {
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      ++at;  // a broken sequence shows nothing: skip its byte
      continue;
    }
    out.insert(c);
    at = g_utf8_next_char(at);
  }
}

std::set<char32_t> WithCssAdded(std::set<char32_t> characters) {
  for (auto [first, last] : kCssAddedRanges) {
    for (char32_t c = first; c <= last; ++c) characters.insert(c);
  }
  AddUtf8(kChineseNumbering, characters);
  return characters;
}

struct CharSetDeleter {
  void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;

CharSet CharSetOf(const std::set<char32_t>& characters) {
  CharSet set(FcCharSetCreate());
  for (char32_t c : characters) FcCharSetAddChar(set.get(), c);
  return set;
}

// "\"Microsoft YaHei\", 'PingFang SC', sans-serif" -> its family names.
std::vector<std::string> FamilyNames(const std::string& list) {
  std::vector<std::string> names;
  std::string name;
  char quote = 0;
  auto finish = [&] {
    std::size_t first = name.find_first_not_of(" \t\r\n");
    if (first != std::string::npos) {
      names.push_back(name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1));
    }
    name.clear();
  };
  for (char c : list) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        name += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      finish();
    } else {
      name += c;
    }
  }
  finish();
  return names;
}

struct UsedFace {
  std::vector<std::string> langs;
};

std::vector<std::string> LangsOf(FcPattern* font) {
  std::vector<std::string> langs;
  FcLangSet* set = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &set) != FcResultMatch || !set) return langs;
  FcStrSet* strings = FcLangSetGetLangs(set);
  FcStrList* list = FcStrListCreate(strings);
  while (FcChar8* lang = FcStrListNext(list)) langs.emplace_back(reinterpret_cast<char*>(lang));
  FcStrListDone(list);
  FcStrSetDestroy(strings);
  return langs;
}

// The faces fontconfig gives the page's characters, family list by family
// list (as WebKit asks it: the list, then its fallback order), regular and bold.
std::map<FontFace, UsedFace> FacesUsed(FcConfig* config,
                                       const std::vector<std::string>& familyLists,
                                       const FcCharSet* characters) {
  constexpr int kFontsPerList = 16;
  std::map<FontFace, UsedFace> faces;
  for (const std::string& list : familyLists) {
    std::vector<std::string> names = FamilyNames(list);
    for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
      FcPattern* pattern = FcPatternCreate();
      for (const std::string& name : names) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
      }
      FcPatternAddInteger(pattern, FC_WEIGHT, weight);
      FcConfigSubstitute(config, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result;
      FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
      FcPatternDestroy(pattern);
      if (!sorted) continue;
      CharSet left(FcCharSetUnion(characters, characters));
      for (int i = 0; i < sorted->nfont && i < kFontsPerList && FcCharSetCount(left.get()); ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* covers = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &covers) != FcResultMatch ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcCharSetIntersectCount(left.get(), covers) == 0) {
          continue;
        }
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        left.reset(FcCharSetSubtract(left.get(), covers));
        FontFace face{reinterpret_cast<char*>(file), index};
        if (!faces.count(face)) faces[face] = UsedFace{LangsOf(font)};
      }
      FcFontSetDestroy(sorted);
    }
  }
  return faces;
}

bool IsBig(const std::string& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 &&
         static_cast<std::size_t>(info.st_size) >= kSubsetFromBytes;
}

// The face cut down to `characters`, every name record (fontconfig reads the
// family names in all their languages) and layout feature kept.
bool WriteSubset(const FontFace& face, const std::set<char32_t>& characters,
                 const std::string& target) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.file.c_str());
  if (!blob) return false;
  hb_face_t* original = hb_face_create(blob, face.index);
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  bool written = false;
  if (input) {
    hb_set_t* unicodes = hb_subset_input_unicode_set(input);
    for (char32_t c : characters) hb_set_add(unicodes, c);
    for (hb_subset_sets_t keepAll :
         {HB_SUBSET_SETS_NAME_ID, HB_SUBSET_SETS_NAME_LANG_ID, HB_SUBSET_SETS_LAYOUT_FEATURE_TAG,
          HB_SUBSET_SETS_LAYOUT_SCRIPT_TAG}) {
      hb_set_t* set = hb_subset_input_set(input, keepAll);
      hb_set_clear(set);
      hb_set_invert(set);
    }
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NAME_LEGACY | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    if (hb_face_t* subset = hb_subset_or_fail(original, input)) {
      hb_blob_t* data = hb_face_reference_blob(subset);
      unsigned int length = 0;
      const char* bytes = hb_blob_get_data(data, &length);
      written = length > 0 && g_file_set_contents(target.c_str(), bytes, length, nullptr);
      hb_blob_destroy(data);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(original);
  return written;
}

std::string XmlText(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

constexpr const char* kFolderPrefix = "station-shell-print-fonts-";

// The process id in a print font folder's name; 0 when the name has none.
pid_t FolderProcess(const std::string& name) {
  std::string prefix = kFolderPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::size_t end = name.find('-', prefix.size());
  if (end == std::string::npos || end == prefix.size()) return 0;
  pid_t pid = 0;
  for (std::size_t i = prefix.size(); i < end; ++i) {
    if (!g_ascii_isdigit(name[i]) || pid > 99999999) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// Empties the folder open as `fd` and closes it, by descriptor: a name that
// another process swaps for a link in between is removed, never followed.
// A print's folder holds its fonts, its config and fontconfig's cache folder.
void RemoveContents(int fd, int depth = 0) {
  constexpr int kMaxDepth = 4;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (depth >= kMaxDepth) continue;
      int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) RemoveContents(child, depth + 1);
      unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(fd, name.c_str(), 0);
    }
  }
  closedir(dir);  // closes fd
}

// Removes `name` in the folder open as `parentFd` when it is a real folder
// (not a link) of this user, checked on the opened folder itself.
void RemoveOwnFolderAt(int parentFd, const std::string& name) {
  int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_uid != getuid()) {
    close(fd);
    return;
  }
  RemoveContents(fd);
  unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

void RemoveFolder(const std::string& folder) {
  std::string parent = folder.substr(0, folder.find_last_of('/'));
  std::string name = folder.substr(folder.find_last_of('/') + 1);
  int parentFd = open(parent.empty() ? "/" : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return;
  RemoveOwnFolderAt(parentFd, name);
  close(parentFd);
}

std::mutex parentLock;
std::string& ParentFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::set<char32_t> PrintCharacters(const std::string& html) {
  std::set<char32_t> characters;
  AddUtf8(html, characters);
  std::set<char32_t> cased;
  for (char32_t c : characters) {
    cased.insert(g_unichar_toupper(c));
    cased.insert(g_unichar_tolower(c));
  }
  characters.insert(cased.begin(), cased.end());
  return characters;
}

std::string PrintFontsConfig(const std::string& systemConfigFile, const std::string& folder,
                             const std::vector<FontSubset>& subsets) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n";
  // First, so that the cache of the subsets' folder is written here and goes with it.
  xml += "  <cachedir>" + XmlText(folder + "/cache") + "</cachedir>\n";
  xml += "  <include ignore_missing=\"no\">" + XmlText(systemConfigFile) + "</include>\n";
  xml += "  <dir>" + XmlText(folder) + "</dir>\n";
  xml += "  <selectfont><rejectfont>\n";
  for (const FontSubset& subset : subsets) {
    xml += "    <pattern><patelt name=\"file\"><string>" + XmlText(subset.original.file) +
           "</string></patelt><patelt name=\"index\"><int>" +
           std::to_string(subset.original.index) + "</int></patelt></pattern>\n";
  }
  xml += "  </rejectfont></selectfont>\n";
  // A subset covers too few characters for fontconfig to see its languages:
  // it gets its original's, so that it is chosen where the original was.
  for (const FontSubset& subset : subsets) {
    xml += "  <match target=\"scan\"><test name=\"file\"><string>" + XmlText(subset.file) +
           "</string></test><edit name=\"lang\" mode=\"assign\"><langset>";
    for (const std::string& lang : subset.langs) xml += "<string>" + XmlText(lang) + "</string>";
    xml += "</langset></edit></match>\n";
  }
  xml += "</fontconfig>\n";
  return xml;
}

std::optional<PrintFonts> MakePrintFonts(const std::string& html,
                                         const std::vector<std::string>& families) {
  FcConfig* config = FcConfigReference(nullptr);
  if (!config) return std::nullopt;
  std::set<char32_t> pageCharacters = PrintCharacters(html);
  CharSet characters = CharSetOf(pageCharacters);
  std::vector<std::string> lists = families;
  if (lists.empty()) lists.emplace_back("sans-serif");
  std::map<FontFace, UsedFace> used = FacesUsed(config, lists, characters.get());
  FcChar8* systemConfig = FcConfigFilename(nullptr);
  std::string systemConfigFile = systemConfig ? reinterpret_cast<char*>(systemConfig) : "";
  FcStrFree(systemConfig);
  FcConfigDestroy(config);

  std::vector<std::pair<FontFace, UsedFace>> big;
  for (auto& [face, use] : used) {
    if (IsBig(face.file)) big.emplace_back(face, use);
  }
  if (big.empty() || systemConfigFile.empty()) return std::nullopt;

  const std::string parent = PrintFontsParent();
  if (parent.empty()) return std::nullopt;
  static std::once_flag tidied;
  std::call_once(tidied, [&parent] { RemoveStalePrintFonts(parent); });
  // The shell's process id in the name tells a running shell's folder from
  // one left behind.
  std::string made = parent + "/" + kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(made.data()) == nullptr) return std::nullopt;
  PrintFonts fonts;
  fonts.folder = made;
  std::set<char32_t> subsetCharacters = WithCssAdded(std::move(pageCharacters));
  for (auto& [face, use] : big) {
    std::string file = fonts.folder + "/" + std::to_string(fonts.subsets.size()) + ".font";
    if (WriteSubset(face, subsetCharacters, file)) {
      fonts.subsets.push_back(FontSubset{face, file, use.langs});
    }
  }
  fonts.configFile = fonts.folder + "/fonts.conf";
  if (fonts.subsets.empty() ||
      !g_file_set_contents(fonts.configFile.c_str(),
                           PrintFontsConfig(systemConfigFile, fonts.folder, fonts.subsets).c_str(),
                           -1, nullptr)) {
    RemovePrintFonts(fonts);
    return std::nullopt;
  }
  return fonts;
}

void RemovePrintFonts(const PrintFonts& fonts) {
  if (!fonts.folder.empty()) RemoveFolder(fonts.folder);
}

void RemoveStalePrintFonts(const std::string& parent) {
  int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return;
  DIR* dir = fdopendir(dup(parentFd));
  if (!dir) {
    close(parentFd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    pid_t pid = FolderProcess(entry->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    // A process that still runs (or one of another user's, EPERM) keeps it.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    RemoveOwnFolderAt(parentFd, entry->d_name);
  }
  closedir(dir);
  close(parentFd);
}

void SetPrintFontsParent(const std::string& folder) {
  std::lock_guard<std::mutex> lock(parentLock);
  ParentFolder() = folder;
}

std::string PrintFontsParent() {
  std::lock_guard<std::mutex> lock(parentLock);
  return ParentFolder();
}

}  // namespace platform::webkit
