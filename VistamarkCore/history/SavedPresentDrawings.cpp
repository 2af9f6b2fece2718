#include "history/SavedPresentDrawings.h"

#include "history/HistoryItem.h"

namespace vm {

std::vector<SavedDrawing> savedPresentDrawings(const StorageManager& storage, int64_t limit) {
  std::vector<SavedDrawing> drawings;
  for (const HistoryItem& item : HistoryItem::loadAll(storage, limit)) {
    if (item.type != HistoryItem::ItemType::present) continue;
    // A present session's region count is the number on its "Strokes" line.
    drawings.push_back({item.sessionDir, item.timeAgo(), item.regionCount, item.appName});
  }
  return drawings;
}

}  // namespace vm
