#pragma once
// What the History panel's actions read from a session folder: the region images in index
// order, the annotated screenshots, the image that "Copy image" takes, the text that a click
// copies, and the labels of the regions from "SESSION.md". Reads files, keeps no state.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

#include "history/HistoryItem.h"

namespace vm {
class StorageManager;
}

namespace vm::HistorySessionFiles {

struct RegionInfo {
  QString label;
  QString app;
  friend bool operator==(const RegionInfo&, const RegionInfo&) = default;
};

// The index at the end of a region file's name: "region-12.png" gives 12; 0 when it does not read.
int64_t regionIndex(const QString& fileName);

// `exact` when the names hold it, else the first name (in name order, so that the choice does
// not depend on the file system) that starts with `prefix` and ends with ".png".
std::optional<QString> pick(const QStringList& names, const QString& exact, const QString& prefix);

// The names of the folder's entries; empty when it cannot be listed.
QStringList entryNames(const QString& sessionDir);
// "region-*.png" names by region index (equal indexes in name order).
QStringList regionFiles(const QStringList& names);
// "display-annotated*.png" names in character-code order.
QStringList displayFiles(const QStringList& names);
// The drawing image of a present session: the review layer first, then the plain drawing.
std::optional<QString> presentImage(const QStringList& names);

// The text a click on the session's card copies; paths as `storage` shows them.
QString copyText(const HistoryItem& item, const StorageManager& storage);
// The path of the image "Copy image" takes, or nothing when the session has none.
std::optional<QString> imageToCopy(const HistoryItem& item);

// Region headings ("### [n] app") and their first "**Description:**" line in "SESSION.md".
std::map<int64_t, RegionInfo> parseRegionInfo(const QString& sessionDir);

}  // namespace vm::HistorySessionFiles
