// The catalogue agents see: names and order, the required arguments of every schema (nested
// ones too), the shape of each entry, and key order on the wire.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "agent/MCPServer.h"
#include "agent/ToolCatalogue.h"
#include "agent/ToolHandler.h"
#include "core/StorageManager.h"

using nlohmann::json;
using Names = std::vector<std::string>;

namespace {

// The result refers into the catalogue's own list, so it is usable only because that list outlives
// the call.
const json& toolNamed(const std::string& name) {
  for (const json& tool : vm::ToolCatalogue::toolDefinitions()) {
    if (tool.at("name") == name) return tool;
  }
  // Static because a reference to it is returned. `ADD_FAILURE` does not stop the test; the
  // caller's next `at` on this null value throws and ends it.
  static const json none;
  ADD_FAILURE() << "no tool " << name;
  return none;
}

TEST(ToolCatalogue, ListsTheFourteenToolsInOrder) {
  // The whole list is compared, so adding, removing or moving a tool means changing it here. The
  // parentheses around `Names{...}` keep the macro from splitting it at its commas.
  EXPECT_EQ(vm::ToolCatalogue::toolNames(),
            (Names{"list_windows", "capture_window", "capture_region", "activate_window",
                   "capture_window_region", "capture_annotated", "capture_diff", "start_recording",
                   "stop_recording", "poll_recording", "read_frame", "get_annotations",
                   "annotate_understanding", "get_annotation_feedback"}));
}

TEST(ToolCatalogue, EachSchemaRequiresItsArguments) {
  // An empty list means the schema has no "required" member at all.
  const std::map<std::string, Names> required = {
      {"list_windows", {}},
      {"capture_window", {"app_name"}},
      {"capture_region", {"x", "y", "width", "height"}},
      {"activate_window", {"app_name"}},
      {"capture_window_region", {"app_name", "x", "y", "width", "height"}},
      {"capture_annotated", {"app_name", "regions"}},
      {"capture_diff", {"app_name"}},
      {"start_recording", {"app_name"}},
      {"stop_recording", {}},
      {"poll_recording", {}},
      {"read_frame", {"frame"}},
      {"get_annotations", {}},
      {"annotate_understanding", {"strokes"}},
      {"get_annotation_feedback", {"sessionId"}},
  };
  for (const json& tool : vm::ToolCatalogue::toolDefinitions()) {
    const std::string name = tool.at("name");
    SCOPED_TRACE(name);
    // The three members are the name, the description and the input schema; a fourth one would
    // fail here.
    EXPECT_EQ(tool.size(), 3u);
    EXPECT_TRUE(tool.at("description").is_string());
    const json& schema = tool.at("inputSchema");
    EXPECT_EQ(schema.at("type"), "object");
    EXPECT_TRUE(schema.at("properties").is_object());
    // `at` throws for a tool that the table lacks, so a new tool cannot pass without an entry. A
    // table entry whose tool is gone is not noticed here, but the test of the name list catches
    // it.
    const Names& expected = required.at(name);
    if (expected.empty()) {
      EXPECT_FALSE(schema.contains("required"));
    } else {
      // Arrays compare in order, so the required arguments must also be listed in the sequence
      // given in the table.
      EXPECT_EQ(schema.at("required").get<Names>(), expected);
      // Every required argument is described by a property.
      for (const std::string& argument : expected) EXPECT_TRUE(schema.at("properties").contains(argument)) << argument;
    }
  }
}

TEST(ToolCatalogue, NestedSchemasRequireTheirMembers) {
  const json& region = toolNamed("capture_annotated").at("inputSchema").at("properties").at("regions");
  EXPECT_EQ(region.at("type"), "array");
  EXPECT_EQ(region.at("items").at("required").get<Names>(), (Names{"x", "y", "width", "height", "label"}));

  const json& strokes = toolNamed("annotate_understanding").at("inputSchema").at("properties").at("strokes");
  const json& stroke = strokes.at("items");
  EXPECT_EQ(stroke.at("required").get<Names>(), (Names{"kind", "frame", "start", "end"}));
  EXPECT_EQ(stroke.at("properties").at("kind").at("enum").get<Names>(),
            (Names{"box", "arrow", "ellipse", "highlight", "text", "image"}));
  const json& frame = stroke.at("properties").at("frame");
  EXPECT_EQ(frame.at("required").get<Names>(), (Names{"type"}));
  EXPECT_EQ(frame.at("properties").at("type").at("enum").get<Names>(), (Names{"window", "display", "region"}));
  EXPECT_FALSE(frame.at("properties").at("type").contains("description"));
  for (const char* point : {"start", "end"}) {
    // The point schemas are compared whole, so even an added description would fail. The order in
    // which the keys are written here does not matter.
    EXPECT_EQ(stroke.at("properties").at(point),
              json::parse(R"({"type":"object","properties":{"x":{"type":"number"},"y":{"type":"number"}},"required":["x","y"]})"));
  }
}

TEST(ToolCatalogue, NoSchemaCarriesADefault) {
  // A `std::function` and not `auto`, because the lambda calls itself by name through the captured
  // reference.
  std::function<void(const json&, const std::string&)> walk = [&](const json& value, const std::string& path) {
    if (value.is_object()) {
      EXPECT_FALSE(value.contains("default")) << path;
      // The path shows where a failure lies, for example "[]/inputSchema/properties". Since each
      // object is checked for the key, an argument that was itself named "default" would fail too.
      for (auto it = value.begin(); it != value.end(); ++it) walk(it.value(), path + "/" + it.key());
    } else if (value.is_array()) {
      for (const json& element : value) walk(element, path + "[]");
    }
  };
  walk(vm::ToolCatalogue::toolDefinitions(), "");
}

TEST(ToolCatalogue, TextsKeepTheirSpecialCharacters) {
  // These searches compare UTF-8 bytes, so a dash, arrow or multiplication sign that was replaced
  // or encoded differently on the way is not found.
  EXPECT_NE(toolNamed("capture_window_region").at("description").get<std::string>().find("up to 1024px — great"),
            std::string::npos);
  EXPECT_NE(toolNamed("get_annotations").at("description").get<std::string>().find("human→agent half"),
            std::string::npos);
  EXPECT_NE(toolNamed("get_annotation_feedback").at("description").get<std::string>().find("`agentStrokes`"),
            std::string::npos);
  const json& imageWidth = toolNamed("annotate_understanding")
                               .at("inputSchema").at("properties").at("strokes").at("items")
                               .at("properties").at("frame").at("properties").at("imageWidth");
  EXPECT_NE(imageWidth.at("description").get<std::string>().find("'Returned image: W×H px'"), std::string::npos);
}

// An agent repeats the catalogue's key names to the person, on a Linux desktop.
TEST(ToolCatalogue, NamesKeysAsThisDesktopDoes) {
  // `dump` leaves characters outside ASCII as they are by default. The symbols searched for below
  // could not be found if they were written as escapes.
  const std::string catalogue = json(vm::ToolCatalogue::toolDefinitions()).dump();
  for (const char* macKey : {"Cmd", "Command+", "Option+", "Opt+", "\u2318", "\u2303", "\u2325", "\u21E7"})
    EXPECT_EQ(catalogue.find(macKey), std::string::npos) << macKey;
  const std::string description = toolNamed("get_annotations").at("description");
  EXPECT_NE(description.find("overlay (Super+Ctrl+P)"), std::string::npos) << description;
  EXPECT_NE(description.find("recordings (Super+Ctrl+R)"), std::string::npos) << description;
}

TEST(ToolCatalogue, ToolsListLineHasSortedKeysAtEveryLevel) {
  // This goes through the server and its serializer instead of reading the catalogue directly,
  // because the order of keys matters in the line that is sent.
  vm::MCPServer server(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
  std::string line = vm::MCPServer::serialize(*server.process(R"({"id":1,"method":"tools/list"})"));
  // `rfind` with position 0 can match only at the very start, so this tests a prefix without
  // searching the whole line.
  EXPECT_EQ(line.rfind(R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"description":"List all visible)", 0), 0u);
  // Both later searches start from this offset, so they find the members of this tool and not
  // those of an earlier one. A missing piece gives `npos`, the largest value, and then at least
  // one of the two comparisons below fails.
  size_t description = line.find(R"("description":"Capture a screenshot of a specific application window.)");
  size_t inputSchema = line.find(R"("inputSchema")", description);
  size_t name = line.find(R"("name":"capture_window")", description);
  EXPECT_LT(description, inputSchema);
  EXPECT_LT(inputSchema, name);
  // A schema without arguments shows the sorting at an inner level: "properties" comes before
  // "type", and the empty object is still written out.
  EXPECT_NE(line.find(R"({"properties":{},"type":"object"})"), std::string::npos);
}

}  // namespace
