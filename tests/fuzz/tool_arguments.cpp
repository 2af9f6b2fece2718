// The arguments of each built tool over the fake desktop: the first byte picks the tool, the
// rest is its JSON arguments. Every call must end in a result with content, never a crash.
#include <cstdlib>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "FakeScene.h"
#include "FuzzSupport.h"
#include "agent/ToolHandler.h"
#include "core/StorageManager.h"
#include "core/JsonReading.h"
#include "core/MarkupFonts.h"

namespace {
vm::ToolHandler* handler = nullptr;
const char* const kTools[] = {"list_windows",  "activate_window", "capture_window",
                              "capture_window_region", "capture_region", "capture_annotated",
                              "capture_diff"};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  static auto desktop = glimmerpad_fuzz::installFakeScene();
  vm::MarkupFonts::ensureLoaded();
  handler = new vm::ToolHandler(vm::StorageManager::shared());
  // Once before fuzzing, every tool with ordinary arguments: the font and image caches they fill
  // on first use live for the whole process and are not leaks of any one input.
  const nlohmann::json warmUp = {{"app_name", "Editor"}, {"x", 1}, {"y", 1}, {"width", 20}, {"height", 20},
                                 {"regions", {{{"x", 1}, {"y", 1}, {"width", 9}, {"height", 9}, {"label", "a"}}}}};
  for (const char* tool : kTools) handler->handleToolCall(tool, warmUp);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* tool = kTools[data[0] % std::size(kTools)];
  nlohmann::json arguments;
  try {
    arguments = vm::parseLimitedJson(glimmerpad_fuzz::bytesOf(data + 1, size - 1));
  } catch (const std::exception&) {
    return 0;  // the server never passes arguments it could not read
  }
  if (!arguments.is_object()) return 0;  // nor anything but an object
  nlohmann::json result = handler->handleToolCall(tool, arguments);
  if (!result.is_object() || !result.contains("content") || !result["content"].is_array()) std::abort();
  return 0;
}
