#pragma once
// The fourteen MCP tools as an agent sees them: names, order, descriptions and input schemas.
// Kept as data in this one place; "tools/list" returns it unchanged.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vm {

class ToolCatalogue {
 public:
  // The catalogue array, the same on every call.
  static const nlohmann::json& toolDefinitions();
  // The tool names in catalogue order.
  static std::vector<std::string> toolNames();
};

}  // namespace vm
