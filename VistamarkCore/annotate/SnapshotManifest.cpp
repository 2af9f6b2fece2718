/*
 * Builds the Markdown description of a snapshot session and writes it into the session folder.
 * saveMarkdownManifest gathers the clock and the displays and passes them to manifestText, which
 * collects lines in a list and joins them at the end, so the text depends on its arguments and not
 * on the live desktop. Two display lists run through it: the platform's order tells which display
 * is main, and the left-to-right order gives the display numbers. Markup notes are grouped by
 * region first, then looked up as each marker is written.
 */
#include "annotate/SnapshotManifest.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "annotate/SnapshotFiles.h"
#include "core/SessionFile.h"
#include "core/Log.h"
#include "core/PlatformStrings.h"
#include "core/SessionNaming.h"
#include "platform/Clock.h"
#include "platform/Geometry.h"

namespace vm {
namespace {

constexpr size_t kMaxDisplays = 16;
const QString kTimes = QStringLiteral("\u00D7");  // ×
const QString kDash = QStringLiteral("\u2014");   // —
const QString kArrow = QStringLiteral("\u2192");  // →

// Integer part toward zero ("-0.7" gives "0", never "-0").
QString trunc(double value) { return QString::number(truncToInt(value)); }
// Nearest integer, halves away from zero.
QString nearest(double value) {
  // Percentages divide by the display's size, so a display of zero width or height yields infinity
  // or NaN. Casting those to an integer is undefined; they are written as "0".
  if (!std::isfinite(value)) return QStringLiteral("0");
  return QString::number(static_cast<long long>(std::round(value)));
}

// Text from outside (labels, application names, shape texts) stays on its own line, so it
// cannot start a line that a reader takes for one of ours.
QString oneLine(const QString& text) { return SessionNaming::singleLine(text); }

// A fence longer than any run of backticks in the text, so the text cannot close it.
QString fenceFor(const QString& text) {
  int longest = 0, run = 0;
  for (QChar c : text) {
    // A run ends at the first other character, and the longest one counts. Text holding three
    // backticks in a row gets a fence of four; text with none, one or two gets the usual three.
    run = c == QLatin1Char('`') ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return QString(std::max(3, longest + 1), QLatin1Char('`'));
}

QString size(double width, double height) { return trunc(width) + kTimes + trunc(height); }
QString origin(double x, double y) { return QStringLiteral("(%1, %2)").arg(trunc(x), trunc(y)); }

// Falls back to 1.0 without an id or when the display is no longer listed, so points then count as
// pixels.
double backingScale(const std::vector<PlatformDisplay>& displays, std::optional<uint32_t> id) {
  if (!id) return 1.0;
  for (const auto& display : displays) {
    if (display.id == *id) return display.scaleFactor;
  }
  return 1.0;
}

}  // namespace

std::map<int, QString> SnapshotManifest::markupNotes(const std::vector<Annotation>& annotations) {
  std::map<int, QStringList> words;
  for (const Annotation& a : annotations) {
    // Skipped before the map is touched, so a region whose number appears in no annotation has no
    // entry, and callers can test with find().
    if (!a.regionIndex) continue;
    QString word;
    if (a.kind == Annotation::Kind::text) {
      // The typed text is taken over unchanged, line breaks included; manifestText folds the
      // finished note to one line. An empty text shape is noted as plain "text".
      word = a.text.isEmpty() ? QStringLiteral("text")
                              : QStringLiteral("text \"") + a.text + QLatin1Char('"');
    } else {
      word = Annotation::rawValue(a.kind);
    }
    words[int(*a.regionIndex)].append(word);
  }
  std::map<int, QString> notes;
  for (const auto& [index, list] : words) notes[index] = list.join(QStringLiteral("; "));
  return notes;
}

std::vector<PlatformDisplay> SnapshotManifest::activeDisplaysSorted(
    std::vector<PlatformDisplay> displays) {
  // Cut before sorting, so the first 16 of the platform's list stay, whatever their position. The
  // main display leads that list and is therefore kept.
  if (displays.size() > kMaxDisplays) displays.resize(kMaxDisplays);
  std::stable_sort(displays.begin(), displays.end(),
                   [](const auto& a, const auto& b) { return a.frame.left() < b.frame.left(); });
  return displays;
}

std::vector<PlatformDisplay> SnapshotManifest::activeDisplaysSorted() {
  return activeDisplaysSorted(DisplayProvider::shared()->displays());
}

QString SnapshotManifest::scaleStr(double scale) {
  // The comparison is exact: 2.0 gives "2", while 1.33 gives "1.3".
  if (scale == std::trunc(scale)) return QString::number(static_cast<long long>(scale));
  return QString::asprintf("%.1f", scale);
}

QString SnapshotManifest::manifestText(const SubmitResult& result, const QString& sessionId,
                                       const QDateTime& time, bool spotlight,
                                       const std::vector<PlatformDisplay>& platformDisplays) {
  // The Z in the format is a literal and converts nothing, so toUTC() must come first: 14:00 at
  // two hours ahead of UTC is written as 12:00:00Z.
  const QString timestamp = time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
  const auto notes = markupNotes(result.annotations);
  const auto displays = activeDisplaysSorted(platformDisplays);
  // The main display is the first of the platform's list; 0 is no display id.
  const bool hasMain = !platformDisplays.empty();
  // Taken from the unsorted list. After sorting, the front is the leftmost display, which need not
  // be the main one.
  const uint32_t mainId = hasMain ? platformDisplays.front().id : 0;
  const QStringList imageNames = SnapshotFiles::displayImages(result);
  // Numbers start at 1 and follow the sorted list, so they agree with the Displays section: with
  // left edges at 0 and -1920, the display at -1920 is Display 1. An id not in the list gives 1.
  auto displayNumber = [&](uint32_t id) {
    for (size_t i = 0; i < displays.size(); ++i) {
      if (displays[i].id == id) return int(i) + 1;
    }
    return 1;
  };

  QStringList lines;
  // Each element becomes one line at the final join. An empty QString makes the blank line that
  // separates Markdown headings and paragraphs.
  lines << QStringLiteral("# Glimmerpad Session") << QString();
  lines << QStringLiteral("- **Session ID:** ") + sessionId;
  lines << QStringLiteral("- **Timestamp:** ") + timestamp;
  lines << QStringLiteral("- **Type:** snapshot");
  for (const QString& name : imageNames) lines << QStringLiteral("- **Annotated screenshot:** ") + name;
  if (spotlight)
    lines << QStringLiteral("- **Privacy:** spotlight (background blurred ") + kDash +
                 QStringLiteral(" rely on region crops for detail)");
  lines << QStringLiteral(
               "- **Coordinates:** per-display, top-left origin, in **points** (x ") +
               kArrow + QStringLiteral(" right, y ") + kArrow +
               QStringLiteral(
                   " down). Each region's position is relative to **its own display's top-left "
                   "corner** (display index in the Displays list / per region); percentages are "
                   "of that display. Region crops (`region-N.png`) are saved at **native pixels "
                   "= points ") +
               kTimes +
               QStringLiteral(
                   " the display's backing scale**, so both pt and px sizes are given per region. "
                   "The global desktop position per region is for automation (") +
               PlatformStrings::windowSystem() + QStringLiteral(" click coordinates are points).")
        << QString();
  if (!result.annotations.empty()) {
    lines << QStringLiteral(
                 "> Note: arrows, boxes, ellipses, highlights, and text in these images are user "
                 "annotations added with Glimmerpad ") +
                 kDash + QStringLiteral(" not part of the captured UI.")
          << QString();
  }
  // With a single display this section is left out; the regions still name their display and its
  // size.
  if (displays.size() >= 2) {
    lines << QStringLiteral("## Displays") << QString();
    for (size_t i = 0; i < displays.size(); ++i) {
      const auto& d = displays[i];
      const double scale = d.scaleFactor;
      QString scalePart;
      if (scale != 1.0) {
        // A display of 1440 by 900 points at scale 2 adds " @2× (2880×1800 px)". At scale 1 points
        // equal pixels and nothing is added.
        scalePart = QStringLiteral(" @") + scaleStr(scale) + kTimes + QStringLiteral(" (") +
                    nearest(scale * d.frame.width()) + kTimes + nearest(scale * d.frame.height()) +
                    QStringLiteral(" px)");
      }
      lines << QStringLiteral("- **Display %1**").arg(i + 1) +
                   (hasMain && mainId == d.id ? QStringLiteral(" (main)") : QString()) + QStringLiteral(": ") +
                   size(d.frame.width(), d.frame.height()) + QStringLiteral(" pt") + scalePart +
                   QStringLiteral(" ") + kDash + QStringLiteral(" global desktop origin ") +
                   origin(d.frame.left(), d.frame.top());
    }
    lines << QString();
  }

  lines << QStringLiteral("## Annotations") << QString();
  bool anyRecognizedText = false;
  for (const Marker& m : result.allMarkers) {
    const QString index = QString::number(m.index);
    const QString regionFile = SnapshotFiles::regionImage(m.index);
    const QRectF& rect = m.rect;
    lines << QStringLiteral("### [") + index + QStringLiteral("] ") +
                 oneLine(m.windowAppName.value_or(QStringLiteral("Unknown")))
          << QString();
    lines << QStringLiteral("**Description:** ") + oneLine(m.label) << QString();
    if (auto note = notes.find(m.index); note != notes.end())
      lines << QStringLiteral("**User markup:** ") + oneLine(note->second) << QString();
    lines << QStringLiteral("**Region image:** ") + regionFile << QString();

    // Both are needed here: the id gives number and scale, the bounds give the corner and size
    // that positions and percentages are measured against.
    if (m.displayId && m.displayBounds) {
      const QRectF& d = *m.displayBounds;
      const int n = displayNumber(*m.displayId);
      lines << QStringLiteral("**Display:** Display %1 (").arg(n) + size(d.width(), d.height()) +
                   (hasMain && mainId == *m.displayId ? QStringLiteral(", main") : QString()) +
                   QStringLiteral(")")
            << QString();
      // Searches the full platform list, not the one cut to 16, so a display beyond the limit
      // still gets its own scale.
      const double scale = backingScale(platformDisplays, m.displayId);
      QString pixelWidth, pixelHeight;
      // The recorded crop size is preferred to the computed one, which may differ from it by
      // rounding. Without a record, 100.3 by 50 points at scale 1.5 become 150×75.
      if (auto crop = result.cropPixels.find(m.index); crop != result.cropPixels.end()) {
        pixelWidth = QString::number(crop->second.w);
        pixelHeight = QString::number(crop->second.h);
      } else {
        pixelWidth = nearest(scale * rect.width());
        pixelHeight = nearest(scale * rect.height());
      }
      const QString pixels = pixelWidth + kTimes + pixelHeight + QStringLiteral(" px");
      // At scale 1 a single size is enough. At scale 2 a region of 100 by 50 points reads "100×50
      // pt = 200×100 px @2×", followed by the file name.
      const QString sizeText =
          scale == 1.0 ? pixels + QStringLiteral(" (") + regionFile + QStringLiteral(")")
                       : nearest(rect.width()) + kTimes + nearest(rect.height()) +
                             QStringLiteral(" pt = ") + pixels + QStringLiteral(" @") +
                             scaleStr(scale) + kTimes + QStringLiteral(" (") + regionFile +
                             QStringLiteral(")");
      // Subtracting the display's corner turns global into local: a region at x 2000 on a display
      // starting at 1920 lies at 80.
      lines << QStringLiteral("**Position on Display %1:** (").arg(n) +
                   nearest(rect.left() - d.left()) + QStringLiteral(", ") +
                   nearest(rect.top() - d.top()) + QStringLiteral("), ") + sizeText +
                   QStringLiteral(" from the display's top-left")
            << QString();
      // A region starting 480 points into a display 1920 wide is 25% across; if it is 960 wide, it
      // spans 50%.
      lines << QStringLiteral("**On display:** ") +
                   nearest((rect.left() - d.left()) / d.width() * 100) +
                   QStringLiteral("% across ") + kTimes + QStringLiteral(" ") +
                   nearest((rect.top() - d.top()) / d.height() * 100) +
                   QStringLiteral("% down from the top-left; spans ") +
                   nearest(rect.width() / d.width() * 100) + QStringLiteral("% ") + kTimes +
                   QStringLiteral(" ") + nearest(rect.height() / d.height() * 100) +
                   QStringLiteral("% of the display")
            << QString();
    } else {
      // Without a display id or its bounds there is no corner to measure from, so the global
      // rectangle is given. A marker with an id but no bounds gets this line and the automation
      // line below.
      lines << QStringLiteral("**Screen coordinates (global desktop):** ") +
                   origin(rect.left(), rect.top()) + QStringLiteral(" ") +
                   size(rect.width(), rect.height())
            << QString();
    }
    if (m.windowBounds) {
      lines << QStringLiteral("**Window:** ") + oneLine(m.windowAppName.value_or(QStringLiteral("window"))) +
                   QStringLiteral(" ") + kDash + QStringLiteral(" ") +
                   size(m.windowBounds->width(), m.windowBounds->height())
            << QString();
    }
    if (m.windowRelativeRect) {
      const QRectF& w = *m.windowRelativeRect;
      lines << QStringLiteral("**Window-relative:** ") + origin(w.left(), w.top()) +
                   QStringLiteral(" ") + trunc(w.width()) + QStringLiteral("x") + trunc(w.height())
            << QString();
    }
    if (m.displayId) {
      lines << QStringLiteral("**Global desktop position (for automation):** ") +
                   origin(rect.left(), rect.top()) + QStringLiteral(" ") +
                   size(rect.width(), rect.height()) + QStringLiteral(" pt")
            << QString();
    }
    // Recognized text keeps its own line breaks, unlike labels and names, so it goes inside a
    // fence sized to its content. The flag set here later adds the text file to the Files table.
    if (m.recognizedText && !m.recognizedText->isEmpty()) {
      anyRecognizedText = true;
      const QString fence = fenceFor(*m.recognizedText);
      lines << QStringLiteral("**Recognized text:**") << QString() << fence << *m.recognizedText
            << fence << QString();
    }
    lines << QStringLiteral("---") << QString();
  }

  lines << QStringLiteral("## Files") << QString() << QStringLiteral("| File | Description |")
        << QStringLiteral("|------|-------------|");
  for (const QString& name : imageNames)
    lines << QStringLiteral("| ") + name + QStringLiteral(" | Full display with all markers overlaid |");
  for (const Marker& m : result.allMarkers) {
    // An empty label would leave the description blank, so the region's number stands in, such as
    // "Region 3".
    const QString label = m.label.isEmpty() ? QStringLiteral("Region %1").arg(m.index) : oneLine(m.label);
    lines << QStringLiteral("| ") + SnapshotFiles::regionImage(m.index) + QStringLiteral(" | Crop: ") +
                 label + QStringLiteral(" |");
  }
  if (anyRecognizedText)
    lines << QStringLiteral("| ") + SnapshotFiles::ocrText() +
                 QStringLiteral(" | Recognized text from all regions |");
  lines << QStringLiteral("| ") + SnapshotFiles::manifest() + QStringLiteral(" | This file |") << QString();
  lines << QStringLiteral("## Timeline") << QString() << QStringLiteral("| Time | Event | Details |")
        << QStringLiteral("|------|-------|---------|");
  // arg() binds to this last literal alone and fills in the marker count. The timestamp is the
  // same string as at the top.
  lines << QStringLiteral("| ") + timestamp + QStringLiteral(" | snapshot | %1 annotation(s) captured |")
                                                  .arg(result.allMarkers.size());
  // join() puts line feeds between elements, not after the last, so the closing one is added here.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void SnapshotManifest::saveMarkdownManifest(const SubmitResult& result, const QString& sessionId,
                                            const QString& sessionDir, bool spotlight) {
  // Clock and displays are read at this moment, not when the regions were captured. The timestamp
  // is the time of writing, and scales and display numbers reflect the displays connected now.
  const QString text = manifestText(result, sessionId, Clock::shared()->now(), spotlight,
                                    DisplayProvider::shared()->displays());
  // The full path serves the log line; the write takes folder and file name separately. Nothing is
  // logged here when the write returns false.
  const QString path = QDir(sessionDir).filePath(SnapshotFiles::manifest());
  if (SessionFile::write(sessionDir, SnapshotFiles::manifest(), text.toUtf8()))
    Log::line(QStringLiteral("glimmerpad: SESSION.md saved to ") + path);
}

}  // namespace vm
