/*
 * Renders a recording's facts and timeline as the Markdown text of its manifest. `build` prepares
 * three groups of lines apart from each other: the facts with the table head, the table rows, and
 * the summary. The first and the last group are measured, and what they leave of the size limit
 * decides how many rows stay. The counts in the summary come from the whole timeline, so a cut
 * table does not change them. Nothing here touches the disk or keeps state; the caller writes the
 * returned text.
 */
#include "recording/RecordingManifest.h"

#include <QStringList>

#include "core/SessionFile.h"
#include "core/SessionNaming.h"

namespace vm {
namespace {

// Reads digits up to the first other character: "12 minor update(s)" gives 12. Text that begins
// with a letter, a blank or a minus sign gives 0, so the result is never negative.
int64_t leadingNumber(const QString& text) {
  int64_t value = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    // Saturate instead of overflowing on an absurd run of digits.
    if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
    // The check above leaves room for the largest digit: value * 10 + 9 still fits.
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

// Room for the note of a cut timeline.
constexpr int64_t kCutNoteBytes = 512;

// The bytes of the lines once joined, each with its line feed.
int64_t utf8Size(const QStringList& lines) {
  // Counted in UTF-8 because that is what gets written; QString::size counts UTF-16 units, and the
  // dash of a row without a screenshot is one unit but three bytes.
  int64_t bytes = 0;
  for (const QString& line : lines) bytes += line.toUtf8().size() + 1;
  return bytes;
}

// How many of the first rows fit in `budget` bytes besides the last row; all when all fit.
qsizetype rowsWithin(const QStringList& rows, int64_t budget) {
  if (utf8Size(rows) <= budget) return rows.size();
  // The last row is paid for first, then rows are taken from the front until one does not fit.
  // With rows of 40, 40, 40 and 30 bytes and a budget of 120, the last takes 30, the first two
  // bring that to 110 and the third would make 150, so 2 is returned.
  int64_t used = rows.isEmpty() ? 0 : rows.last().toUtf8().size() + 1;
  qsizetype kept = 0;
  while (kept + 1 < rows.size()) {
    const int64_t row = rows.at(kept).toUtf8().size() + 1;
    if (used + row > budget) break;
    used += row;
    ++kept;
  }
  return kept;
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
    // The room left is tested before adding, since signed overflow is undefined; a sum that
    // reaches INT64_MAX stays there.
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
  if (facts.interruption) lines << QString::fromLatin1(kInterruptedLabel) + SessionNaming::singleLine(*facts.interruption);
  // Searched from the back, so the latest end entry decides. When it has no keyframe the line is
  // left out, and no earlier entry is asked.
  for (auto entry = timeline.rbegin(); entry != timeline.rend(); ++entry) {
    if (entry->event != QLatin1String("recording_end")) continue;
    if (entry->keyframe) lines << QStringLiteral("- **End frame:** ") + *entry->keyframe;
    break;
  }
  lines << QString() << QStringLiteral("## Timeline") << QString();
  lines << QStringLiteral("| Time | Event | Details | Screenshot |");
  lines << QStringLiteral("|------|-------|---------|------------|");
  QStringList rows;
  for (const TimelineEntry& entry : timeline) {
    // Only the details pass through tableCell. The event and the keyframe go in as they are, so
    // callers must hand over names without "|" or line breaks.
    rows << QStringLiteral("| ") + entry.offsetText(facts.startTime) + QStringLiteral(" | ") +
                entry.event + QStringLiteral(" | ") + tableCell(entry.details) + QStringLiteral(" | ") +
                entry.keyframe.value_or(QStringLiteral("—")) + QStringLiteral(" |");
  }
  // The empty first line ends the table above it.
  QStringList summary;
  summary << QString() << QStringLiteral("## Summary") << QString();
  summary << QStringLiteral("- **Major changes:** ") +
               QString::number(countEvents(timeline, QStringLiteral("major_change"))) +
               QStringLiteral(" (saved as diff summary frames)");
  summary << QStringLiteral("- **Minor changes:** ") +
               QString::number(countEvents(timeline, QStringLiteral("visual_change"))) +
               QStringLiteral(" visual + ") + QString::number(coalescedMinorCount(timeline)) +
               QStringLiteral(" coalesced minor updates");
  summary << QStringLiteral("- **Detection grid:** %1x%2 cells").arg(facts.gridCols).arg(facts.gridRows);
  summary << QString();
  summary << QStringLiteral(
      "*Future: semantic region detection (ISSUE 007) will replace grid with VLM-identified UI "
      "elements.*");
  // The manifest stays within what its readers take (get_annotations, History): a timeline too long
  // for it keeps its first entries and its last, and says how many were left out.
  const int64_t fixedBytes = utf8Size(lines) + utf8Size(summary) + kCutNoteBytes;
  // The room for the note is set aside even when nothing is cut, because the need for it is known
  // only after this call.
  const qsizetype kept = rowsWithin(rows, SessionFile::kManifestMaxBytes - fixedBytes);
  if (kept == rows.size()) {
    lines << rows;
  } else {
    // With 10 rows and 7 kept, the table shows those 7 and the tenth, and the note reports 10 - 7
    // - 1 = 2 left out.
    lines << rows.mid(0, kept) << rows.last();
    lines << QString()
          << QStringLiteral("*The timeline lists its first %1 and its last entry of %2: %3 entries were left out to "
                            "keep this manifest within %4 MiB. Every keyframe is in this folder.*")
                 .arg(kept)
                 .arg(rows.size())
                 .arg(rows.size() - kept - 1)
                 .arg(SessionFile::kManifestMaxBytes / (1024 * 1024));
  }
  lines << summary;
  // The join puts line feeds only between lines; the one added here gives the last line its own,
  // as utf8Size counted it.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace vm
