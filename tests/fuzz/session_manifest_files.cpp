// The session manifest as History's scan and get_annotations read it from disk: the input is
// written as the latest session's "SESSION.md" (and as its "ocr.txt"); the scan lists the session
// or leaves it out, and the tool answers with the manifest as written, never a crash.
#include <QDir>
#include <QImage>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "agent/ToolHandler.h"
#include "core/PngEncoder.h"
#include "core/SessionFile.h"
#include "core/StorageManager.h"
#include "history/HistoryItem.h"

namespace {
vm::ToolHandler* handler = nullptr;
QString sessionDir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glimmerpad_fuzz::prepareEnvironment();
  vm::StorageManager& storage = vm::StorageManager::shared();
  storage.ensureDirectories();
  sessionDir = storage.sessionsDir() + QStringLiteral("/20260101-101010.000");
  if (!QDir().mkpath(sessionDir)) std::abort();
  QImage region(8, 8, QImage::Format_RGB32);
  region.fill(Qt::green);
  if (!vm::SessionFile::write(sessionDir, QStringLiteral("region-1.png"), vm::encodePngFast(region))) std::abort();
  storage.updateLatestLink(sessionDir);
  handler = new vm::ToolHandler(vm::StorageManager::shared());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  if (!vm::SessionFile::write(sessionDir, QStringLiteral("SESSION.md"), bytes)) std::abort();
  if (!vm::SessionFile::write(sessionDir, QStringLiteral("ocr.txt"), bytes)) std::abort();

  const std::vector<vm::HistoryItem> items = vm::HistoryItem::loadAll(vm::StorageManager::shared(), 30);
  if (items.size() > 1) std::abort();
  for (const vm::HistoryItem& item : items) {
    if (item.appName.isEmpty() || item.regionCount < 0) std::abort();
    // A listed name is one line.
    if (item.name && item.name->contains(QLatin1Char('\n'))) std::abort();
  }

  const nlohmann::json result = handler->handleToolCall("get_annotations", nlohmann::json::object());
  const nlohmann::json& content = result.at("content");
  if (!content.is_array() || content.empty()) std::abort();
  const QString first = QString::fromStdString(content.at(0).at("text").get<std::string>());
  if (!first.endsWith(QString::fromUtf8(bytes))) std::abort();
  return 0;
}
