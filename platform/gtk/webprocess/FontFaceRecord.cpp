/*
 * Replaces a page's FontFace constructor with one that builds the original object first and then
 * passes the family and a string source to Note, so a construction that throws is not recorded.
 * Notes are kept per page id, in the order of construction, until NotedFontFacesJson reads them
 * out as an array of pairs.
 */
#include "platform/gtk/webprocess/FontFaceRecord.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/gtk/webprocess/ScriptInstaller.h"

namespace {

using Notes = std::vector<std::pair<std::string, std::string>>;
std::map<std::uint64_t, Notes> notesOfPages;

// Called with the native note function; everything it calls later is taken
// now. The wrapper is the constructor pages see: instances, prototype and
// instanceof are the original's.
constexpr const char* kFontFaceScript = R"JS((function (note) {
  'use strict';
  var Original = window.FontFace;
  if (typeof Original !== 'function') return;
  var construct = Reflect.construct;
  function FontFace(family, source, descriptors) {
    var face = construct(Original, arguments, new.target || Original);
    if (typeof source === 'string') {
      try { note(String(family), source); } catch (e) {}
    }
    return face;
  }
  FontFace.prototype = Original.prototype;
  Object.defineProperty(Original.prototype, 'constructor',
                        {value: FontFace, writable: true, configurable: true});
  Object.defineProperty(window, 'FontFace',
                        {value: FontFace, writable: true, configurable: true});
}))JS";

// The page id travels as the pointer's own value, so there is nothing to look up or free.
void Note(const char* family, const char* source, gpointer pageId) {
  if (!family || !source) return;
  Notes& notes = notesOfPages[static_cast<std::uint64_t>(GPOINTER_TO_SIZE(pageId))];
  // Once the limit is reached the earliest notes stay and later ones are dropped.
  if (notes.size() >= kMaxNotedFontFaces) return;
  notes.emplace_back(family, source);
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char digits[] = "0123456789abcdef";
      json += "\\u00";
      json += digits[c >> 4];
      json += digits[c & 15];
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

}  // namespace

void InstallFontFaceRecord(JSCContext* mainWorld, std::uint64_t pageId) {
  // Installing again for the same page id drops its earlier notes.
  notesOfPages[pageId].clear();
  JSCValue* native =
      jsc_value_new_function(mainWorld, nullptr, G_CALLBACK(Note), GSIZE_TO_POINTER(pageId),
                             nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_STRING);
  CallScriptInstaller(mainWorld, kFontFaceScript, native, "FontFace could not be wrapped");
  g_object_unref(native);
}

std::string NotedFontFacesJson(std::uint64_t pageId) {
  std::string json = "[";
  auto it = notesOfPages.find(pageId);
  if (it != notesOfPages.end()) {
    for (const auto& [family, source] : it->second) {
      // Longer than the opening bracket means a pair is already written. A page without notes
      // gives [].
      if (json.size() > 1) json += ",";
      json += "[" + JsonString(family) + "," + JsonString(source) + "]";
    }
  }
  return json + "]";
}
