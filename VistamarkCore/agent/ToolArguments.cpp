/*
 * Looks keys up in borrowed JSON: the keyed getters go through find(), then test the stored type
 * before converting, so a missing key and a mistyped value both come back as nullopt or nullptr.
 */
#include "agent/ToolArguments.h"

#include <cmath>
#include <limits>

namespace vm {
namespace {
const nlohmann::json& emptyObject() {
  static const nlohmann::json empty = nlohmann::json::object();
  return empty;
}
}  // namespace

// Borrows the JSON instead of copying it, so the arguments must outlive this object and the
// pointers array() returns.
ToolArguments::ToolArguments(const nlohmann::json& arguments)
    : object_(arguments.is_object() ? &arguments : &emptyObject()) {}

const nlohmann::json* ToolArguments::find(const char* key) const {
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

std::optional<QString> ToolArguments::string(const char* key) const {
  const nlohmann::json* value = find(key);
  if (!value || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<int64_t> ToolArguments::integerValue(const nlohmann::json& value) {
  // Has to precede the signed test, because is_number_integer() is also true for unsigned values:
  // 9223372036854775808 would wrap to a negative number there.
  if (value.is_number_unsigned()) {
    auto u = value.get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return int64_t(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    // 5.0 is the integer 5; 5.5, NaN and values beyond 64 bits are not integers.
    double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // The bounds differ because -2^63 is exact as a double, while 2^63-1 rounds up to 2^63, which
    // would overflow the cast.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
    return int64_t(d);
  }
  return std::nullopt;
}

std::optional<int64_t> ToolArguments::integer(const char* key) const {
  const nlohmann::json* value = find(key);
  if (!value) return std::nullopt;
  return integerValue(*value);
}

std::optional<bool> ToolArguments::boolean(const char* key) const {
  const nlohmann::json* value = find(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

const nlohmann::json* ToolArguments::array(const char* key) const {
  const nlohmann::json* value = find(key);
  return value && value->is_array() ? value : nullptr;
}

}  // namespace vm
