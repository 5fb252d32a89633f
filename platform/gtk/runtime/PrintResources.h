#pragma once
// The resources a print snapshot names by token (see kPrintResourceToken in
// PrintSnapshot.h): web fonts, style-sheet and inline-style pictures, SVG
// references. Each is the data the page's own document holds for it (read
// from the page's web process, never fetched again), put into the document
// as a data: address, which is all a print view may load.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::webkit {

struct PrintResource {
  std::string mimeType;  // as the page's server answered it
  std::string data;
};

// html with each token replaced by its resource as a data: address. A token
// whose resource is missing (never finished loading, failed, not held by the
// page's document) becomes an empty address ("data:,"): a picture then prints
// as nothing in a box of its size, a font as the fallback. Resources go in
// while the document stays within maxBytes; those beyond are left empty.
std::string FillPrintResources(const std::string& html,
                               const std::vector<std::optional<PrintResource>>& resources,
                               std::size_t maxBytes);

// A media type fit to stand in a data: address (letters, digits, "+-./"),
// else "application/octet-stream".
std::string DataAddressType(const std::string& mimeType);

}  // namespace platform::webkit
