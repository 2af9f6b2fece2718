#include "recording/RecordingManifest.h"

#include <QStringList>

#include "core/SessionNaming.h"

namespace vm {
namespace {

int64_t leadingNumber(const QString& text) {
  int64_t value = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    // Saturate instead of overflowing on an absurd run of digits.
    if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

int64_t countEvents(const std::vector<TimelineEntry>& timeline, const QString& event) {
  int64_t count = 0;
  for (const TimelineEntry& entry : timeline) count += entry.event == event ? 1 : 0;
  return count;
}

}  // namespace

QString RecordingManifest::tableCell(const QString& text) {
  QString cell = SessionNaming::singleLine(text);
  cell.replace(QLatin1Char('|'), QLatin1String("\\|"));
  return cell;
}

int64_t RecordingManifest::coalescedMinorCount(const std::vector<TimelineEntry>& timeline) {
  int64_t total = 0;
  for (const TimelineEntry& entry : timeline) {
    if (entry.event != QLatin1String("minor_changes")) continue;
    const int64_t count = leadingNumber(entry.details);
    total = count > INT64_MAX - total ? INT64_MAX : total + count;
  }
  return total;
}

QString RecordingManifest::build(const Facts& facts, const std::vector<TimelineEntry>& timeline) {
  QStringList lines;
  lines << QStringLiteral("# Glimmerpad Session") << QString();
  lines << QStringLiteral("- **Session ID:** ") + facts.sessionId;
  lines << QStringLiteral("- **Timestamp:** ") + facts.startTime.toUTC().toString(Qt::ISODate);
  lines << QStringLiteral("- **Type:** recording");
  lines << QStringLiteral("- **Source:** ") + facts.source;
  lines << QStringLiteral("- **App:** ") + SessionNaming::singleLine(facts.appName);
  lines << QStringLiteral("- **Duration:** ") +
               TimelineEntry::secondsText(facts.startTime, facts.writtenAt) + QStringLiteral("s");
  lines << QStringLiteral("- **Frames captured:** ") + QString::number(facts.framesCaptured);
  lines << QStringLiteral("- **Start frame:** frame-000-start.png");
  if (facts.interruption) lines << QStringLiteral("- **Interrupted:** ") + SessionNaming::singleLine(*facts.interruption);
  for (auto entry = timeline.rbegin(); entry != timeline.rend(); ++entry) {
    if (entry->event != QLatin1String("recording_end")) continue;
    if (entry->keyframe) lines << QStringLiteral("- **End frame:** ") + *entry->keyframe;
    break;
  }
  lines << QString() << QStringLiteral("## Timeline") << QString();
  lines << QStringLiteral("| Time | Event | Details | Screenshot |");
  lines << QStringLiteral("|------|-------|---------|------------|");
  for (const TimelineEntry& entry : timeline) {
    lines << QStringLiteral("| ") + entry.offsetText(facts.startTime) + QStringLiteral(" | ") +
                 entry.event + QStringLiteral(" | ") + tableCell(entry.details) + QStringLiteral(" | ") +
                 entry.keyframe.value_or(QStringLiteral("—")) + QStringLiteral(" |");
  }
  lines << QString() << QStringLiteral("## Summary") << QString();
  lines << QStringLiteral("- **Major changes:** ") +
               QString::number(countEvents(timeline, QStringLiteral("major_change"))) +
               QStringLiteral(" (saved as diff summary frames)");
  lines << QStringLiteral("- **Minor changes:** ") +
               QString::number(countEvents(timeline, QStringLiteral("visual_change"))) +
               QStringLiteral(" visual + ") + QString::number(coalescedMinorCount(timeline)) +
               QStringLiteral(" coalesced minor updates");
  lines << QStringLiteral("- **Detection grid:** %1x%2 cells").arg(facts.gridCols).arg(facts.gridRows);
  lines << QString();
  lines << QStringLiteral(
      "*Future: semantic region detection (ISSUE 007) will replace grid with VLM-identified UI "
      "elements.*");
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace vm
