/*
 * Parses JSON through a callback that checks the nesting depth at each parse event, so input that
 * is too deep stops the parser part way.
 */
#include "core/JsonReading.h"

#include <stdexcept>
#include <string>

namespace vm {

nlohmann::json parseLimitedJson(std::string_view text, int maxNesting) {
  nlohmann::json::parser_callback_t limitDepth = [maxNesting](int depth,
                                                              nlohmann::json::parse_event_t,
                                                              nlohmann::json&) {
    if (depth > maxNesting) {
      throw std::runtime_error("JSON text is nested deeper than " + std::to_string(maxNesting) +
                               " levels.");
    }
    // False would make the parser drop this value from the result.
    return true;
  };
  return nlohmann::json::parse(text.begin(), text.end(), limitDepth);
}

}  // namespace vm
