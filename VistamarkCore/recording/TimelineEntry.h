#pragma once
// One event of a recording's timeline: returned by polling and written into SESSION.md.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

#include "recording/DecimalText.h"

namespace vm {

struct TimelineEntry {
  QDateTime timestamp;
  QString event;  // "recording_start", "visual_change", "major_change", "minor_changes", "recording_end"
  QString details;
  std::optional<QString> keyframe;  // file name inside the session folder
  int64_t changedCells = 0;
  double totalDiffPercent = 0;

  // "T+" + seconds since `start` with one decimal + "s", by the wall clock (pauses included).
  QString offsetText(const QDateTime& start) const { return offsetText(start, timestamp); }
  static QString offsetText(const QDateTime& start, const QDateTime& at) {
    return QStringLiteral("T+") + secondsText(start, at) + QStringLiteral("s");
  }
  // Seconds from `start` to `at` with one decimal.
  static QString secondsText(const QDateTime& start, const QDateTime& at) {
    return decimalText(double(start.msecsTo(at)) / 1000.0, 1);
  }
};

}  // namespace vm
