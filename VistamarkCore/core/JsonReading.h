#pragma once
// Reading JSON that comes from outside (agent messages, files in the data folders, the
// preferences): nesting is limited while parsing, because copying, comparing or printing a value
// recurses once per level and a few hundred kilobytes of brackets would overflow the stack.
#include <nlohmann/json.hpp>

#include <string_view>

namespace vm {

// Deeper input is refused.
inline constexpr int kMaxJsonNesting = 512;

// Parses `text` with the nesting limit (a reader may ask for a tighter one). Throws
// nlohmann::json::exception for text that is not JSON and std::runtime_error for text nested
// too deeply.
nlohmann::json parseLimitedJson(std::string_view text, int maxNesting = kMaxJsonNesting);

}  // namespace vm
