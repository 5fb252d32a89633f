#pragma once
// Reading the parameters of a page message. A parameter is read by name from
// the command's parameters object, either as text or as a whole number; an
// absent or ill-typed parameter never fails, it reads as empty text or 0.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// A JSON string gives its characters unchanged; any other value its compact
// JSON text with non-ASCII characters kept as they are; absent or null gives
// "". On a params value that is not an object every parameter is absent.
std::string ReadParamText(const nlohmann::json& params, const char* name);

// The same text cut to at most mostBytes at the start of a character, read
// without a copy of the whole (a page's text can be megabytes).
std::string ReadParamText(const nlohmann::json& params, const char* name, std::size_t mostBytes);

// Whole numbers as they are; fractions rounded to the nearest, halves to the
// even neighbour; true 1, false 0; a string holding a decimal whole number
// (optional sign, digits only) that number; anything else 0. Values beyond
// the 32-bit range are clamped to it.
std::int32_t ReadParamInteger(const nlohmann::json& params, const char* name);

// The value of a text holding a decimal whole number (optional sign, then
// digits only), clamped to the 32-bit range; nothing for any other text.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);
