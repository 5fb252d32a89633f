#include "bridge/PageParams.h"

#include <cmath>
#include <limits>

#include "platform/system/Utf8Text.h"

namespace {

constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

std::int32_t Clamp32(std::int64_t value) {
  if (value < kMin32) return static_cast<std::int32_t>(kMin32);
  if (value > kMax32) return static_cast<std::int32_t>(kMax32);
  return static_cast<std::int32_t>(value);
}

std::int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  // nearbyint under the default rounding mode rounds halves to even.
  const double rounded = std::nearbyint(value);
  if (rounded <= static_cast<double>(kMin32)) return static_cast<std::int32_t>(kMin32);
  if (rounded >= static_cast<double>(kMax32)) return static_cast<std::int32_t>(kMax32);
  return static_cast<std::int32_t>(rounded);
}

const nlohmann::json* FindParam(const nlohmann::json& params, const char* name) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(name);
  if (it == params.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Saturate: anything past the 32-bit range clamps the same way.
    if (magnitude <= kMax32 + 1) magnitude = magnitude * 10 + (c - '0');
  }
  return Clamp32(negative ? -magnitude : magnitude);
}

std::string ReadParamText(const nlohmann::json& params, const char* name) {
  const nlohmann::json* value = FindParam(params, name);
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  return value->dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

std::string ReadParamText(const nlohmann::json& params, const char* name, std::size_t mostBytes) {
  const nlohmann::json* value = FindParam(params, name);
  if (value != nullptr && value->is_string()) {
    const std::string_view text = value->get_ref<const std::string&>();
    return std::string(text.substr(0, platform::Utf8CutAt(text, mostBytes)));
  }
  std::string text = ReadParamText(params, name);
  // A string of the cut's own size, not the capacity of the whole.
  return std::string(text, 0, platform::Utf8CutAt(text, mostBytes));
}

std::int32_t ReadParamInteger(const nlohmann::json& params, const char* name) {
  const nlohmann::json* value = FindParam(params, name);
  if (value == nullptr) return 0;
  switch (value->type()) {
    case nlohmann::json::value_t::number_integer:
      return Clamp32(value->get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const auto u = value->get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(kMax32) ? static_cast<std::int32_t>(kMax32)
                                                    : static_cast<std::int32_t>(u);
    }
    case nlohmann::json::value_t::number_float:
      return RoundToInt32(value->get<double>());
    case nlohmann::json::value_t::boolean:
      return value->get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::string:
      return ParseWholeNumber(value->get_ref<const std::string&>()).value_or(0);
    default:
      return 0;
  }
}
