#pragma once
// Reads tool arguments by JSON type: a value of another type counts as absent, so a tool uses
// its default or reports its "required" message. Integers are range-checked before narrowing.
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace vm {

class ToolArguments {
 public:
  // Anything but an object reads as an empty object.
  explicit ToolArguments(const nlohmann::json& arguments);

  const nlohmann::json& raw() const { return *object_; }
  bool empty() const { return object_->empty(); }
  std::optional<QString> string(const char* key) const;
  // Integers that fit in 64 bits; a number with a fractional part, or out of range, is absent.
  std::optional<int64_t> integer(const char* key) const;
  std::optional<bool> boolean(const char* key) const;
  // The array, or nullptr.
  const nlohmann::json* array(const char* key) const;

  static std::optional<int64_t> integerValue(const nlohmann::json& value);

 private:
  const nlohmann::json* find(const char* key) const;
  const nlohmann::json* object_;
};

}  // namespace vm
