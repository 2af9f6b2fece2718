// The present session record as get_annotation_feedback reads it from disk: the input is written
// as a session's "session.json" beside two display layers; the reply is a status payload of one
// of the three kinds, with at most the four images the tool attaches, never a crash.
#include <QDir>
#include <QImage>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "agent/ToolHandler.h"
#include "core/PngEncoder.h"
#include "core/SessionFile.h"
#include "core/StorageManager.h"

namespace {
vm::ToolHandler* handler = nullptr;
QString sessionDir;
const char* const kSessionId = "20260101-121212.000";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  vm::StorageManager& storage = vm::StorageManager::shared();
  storage.ensureDirectories();
  sessionDir = storage.sessionsDir() + QLatin1Char('/') + QLatin1String(kSessionId);
  if (!QDir().mkpath(sessionDir)) std::abort();
  QImage layer(16, 9, QImage::Format_RGB32);
  layer.fill(Qt::blue);
  for (const char* name : {"baked-1.png", "baked_review-1.png", "baked-2.png"}) {
    if (!vm::SessionFile::write(sessionDir, QLatin1String(name), vm::encodePngFast(layer))) std::abort();
  }
  handler = new vm::ToolHandler(vm::StorageManager::shared());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  if (!vm::SessionFile::write(sessionDir, QStringLiteral("session.json"), bytes)) std::abort();
  const nlohmann::json result = handler->handleToolCall("get_annotation_feedback", {{"sessionId", kSessionId}});
  const nlohmann::json& content = result.at("content");
  if (!content.is_array() || content.empty() || content.size() > 5) std::abort();
  if (result.value("isError", false)) return 0;
  const nlohmann::json payload = nlohmann::json::parse(content.at(0).at("text").get<std::string>());
  const std::string status = payload.at("status").get<std::string>();
  if (status != "pending" && status != "submitted" && status != "not_found") std::abort();
  if (status == "not_found" && content.size() != 1) std::abort();
  return 0;
}
