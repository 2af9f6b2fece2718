// One JSON-RPC line through the MCP server over the fake desktop. Every reply must be one line
// of valid JSON, with the id echoed as written.
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "FakeScene.h"
#include "FuzzSupport.h"
#include "agent/MCPServer.h"
#include "agent/ToolHandler.h"
#include "core/StorageManager.h"

namespace {
vm::MCPServer* server = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  static auto desktop = glimmerpad_fuzz::installFakeScene();
  server = new vm::MCPServer(std::make_shared<vm::ToolHandler>(vm::StorageManager::shared()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > vm::MCPServer::kMaxMessageBytes) return 0;  // the transports refuse these whole
  std::optional<std::string> reply = server->replyText(glimmerpad_fuzz::bytesOf(data, size));
  if (!reply) return 0;
  if (reply->find('\n') != std::string::npos) std::abort();
  nlohmann::json parsed = nlohmann::json::parse(*reply, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != 3) std::abort();
  return 0;
}
