#pragma once
// Web fonts a page adds through the FontFace API, in the web process. Such a
// face names its source only to its constructor (a FontFace tells no script
// where it came from), so the main world's FontFace is wrapped, when the
// window object is cleared (before any page script), by one that notes the
// family and source text of each face made from an address. The print
// snapshot turns the notes of the faces the document has loaded into
// @font-face rules (see runtime/PrintSnapshot.h). A face made from bytes
// (an ArrayBuffer) is not noted: no script can read them back.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <string>

// The most faces noted for one document: a page that makes faces in a loop
// holds no more.
inline constexpr std::size_t kMaxNotedFontFaces = 64;

// Starts a new document's notes for the page, and wraps its FontFace.
void InstallFontFaceRecord(JSCContext* mainWorld, std::uint64_t pageId);

// The page's notes as a JSON array of [family, source] pairs.
std::string NotedFontFacesJson(std::uint64_t pageId);
