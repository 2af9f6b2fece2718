#include "historypanel/HistorySessionFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/SessionFile.h"

#include <algorithm>

#include "core/StorageManager.h"

namespace vm::HistorySessionFiles {
namespace {

QString displayName(const HistoryItem& item) { return item.name.value_or(item.appName); }

// Trims white space other than line breaks, as the manifest's lines are read.
QString trimmedLine(const QString& line) {
  qsizetype start = 0, end = line.size();
  auto blank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
  while (start < end && blank(line[start])) ++start;
  while (end > start && blank(line[end - 1])) --end;
  return line.mid(start, end - start);
}

}  // namespace

int64_t regionIndex(const QString& fileName) {
  const QString base = QFileInfo(fileName).completeBaseName();
  const QStringList pieces = base.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return 0;
  QString last = pieces.last();
  if (last.startsWith(QLatin1Char('+'))) last = last.mid(1);
  bool ok = false;
  const qlonglong value = last.toLongLong(&ok, 10);
  return ok ? int64_t(value) : 0;
}

std::optional<QString> pick(const QStringList& names, const QString& exact, const QString& prefix) {
  if (names.contains(exact)) return exact;
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  for (const QString& name : sorted) {
    if (name.startsWith(prefix) && name.endsWith(QLatin1String(".png"))) return name;
  }
  return std::nullopt;
}

QStringList entryNames(const QString& sessionDir) {
  return QDir(sessionDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                    QDir::Name);
}

QStringList regionFiles(const QStringList& names) {
  QStringList regions;
  for (const QString& name : names) {
    if (name.startsWith(QLatin1String("region-")) && QFileInfo(name).suffix() == QLatin1String("png"))
      regions.append(name);
  }
  std::sort(regions.begin(), regions.end());
  std::stable_sort(regions.begin(), regions.end(),
                   [](const QString& a, const QString& b) { return regionIndex(a) < regionIndex(b); });
  return regions;
}

QStringList displayFiles(const QStringList& names) {
  QStringList displays;
  for (const QString& name : names) {
    if (name.startsWith(QLatin1String("display-annotated")) && name.endsWith(QLatin1String(".png")))
      displays.append(name);
  }
  std::sort(displays.begin(), displays.end());
  return displays;
}

std::optional<QString> presentImage(const QStringList& names) {
  if (auto review = pick(names, QStringLiteral("baked_review.png"), QStringLiteral("baked_review-")))
    return review;
  return pick(names, QStringLiteral("baked.png"), QStringLiteral("baked-"));
}

QString copyText(const HistoryItem& item, const StorageManager& storage) {
  if (item.ocrText && !item.ocrText->isEmpty()) return *item.ocrText;
  const QString dir = storage.displayPath(item.sessionDir);
  const QString n = QString::number(item.regionCount);
  switch (item.type) {
    case HistoryItem::ItemType::recording:
      return QStringLiteral("[Glimmerpad] Recording of ") + displayName(item) + QStringLiteral("\n") +
             QStringLiteral("Session: ") + dir + QStringLiteral("/\n") + QStringLiteral("Timeline: ") + dir +
             QStringLiteral("/SESSION.md\n") + QStringLiteral("Start frame: ") + dir +
             QStringLiteral("/frame-000-start.png\n");
    case HistoryItem::ItemType::present: {
      const QString image = presentImage(entryNames(item.sessionDir)).value_or(QStringLiteral("baked.png"));
      return QStringLiteral("[Glimmerpad] ") + n + QStringLiteral(" mark(s) on ") + displayName(item) +
             QStringLiteral(" (present/draw)\n") + QStringLiteral("Screenshot: ") + dir + QStringLiteral("/") +
             image + QStringLiteral("\n") + QStringLiteral("Manifest: ") + dir + QStringLiteral("/session.json\n");
    }
    case HistoryItem::ItemType::snapshot:
      break;
  }
  return QStringLiteral("[Glimmerpad] ") + n + QStringLiteral(" annotation(s) on ") + displayName(item) +
         QStringLiteral("\n") + QStringLiteral("Screenshot: ") + dir + QStringLiteral("/display-annotated.png\n") +
         QStringLiteral("Manifest: ") + dir + QStringLiteral("/SESSION.md\n");
}

std::optional<QString> imageToCopy(const HistoryItem& item) {
  const QStringList names = entryNames(item.sessionDir);
  std::optional<QString> chosen;
  if (item.type == HistoryItem::ItemType::present) {
    chosen = presentImage(names);
  } else {
    const QStringList regions = regionFiles(names);
    if (!regions.isEmpty()) {
      // The region with the highest index; the first of several with that index.
      const int64_t highest = regionIndex(regions.last());
      chosen = *std::find_if(regions.begin(), regions.end(),
                             [&](const QString& name) { return regionIndex(name) == highest; });
    } else if (const QStringList displays = displayFiles(names); !displays.isEmpty()) {
      chosen = displays.first();
    }
  }
  if (!chosen) return std::nullopt;
  return QDir(item.sessionDir).filePath(*chosen);
}

std::map<int64_t, RegionInfo> parseRegionInfo(const QString& sessionDir) {
  std::map<int64_t, RegionInfo> info;
  const std::optional<QString> manifest =
      SessionFile::readText(sessionDir, QStringLiteral("SESSION.md"), SessionFile::Kind::manifest);
  if (!manifest) return info;
  const QString& text = *manifest;

  int64_t current = 0;
  bool hasCurrent = false;
  for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
    const QString line = trimmedLine(rawLine);
    const qsizetype open = line.indexOf(QLatin1Char('['));
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (line.startsWith(QLatin1String("### [")) && open >= 0 && close >= 0) {
      bool ok = false;
      const qlonglong index = close > open ? line.mid(open + 1, close - open - 1).toLongLong(&ok, 10) : 0;
      hasCurrent = ok;
      if (!ok) continue;
      info[index] = RegionInfo{QString(), trimmedLine(line.mid(close + 1))};
      current = index;
    } else if (line.startsWith(QLatin1String("**Description:**")) && hasCurrent) {
      info[current].label = trimmedLine(line.mid(16));
      hasCurrent = false;
    }
  }
  return info;
}

}  // namespace vm::HistorySessionFiles
