#pragma once
// What bench_ocr counts of a reading of the window and terminal-kind corpora: lines read exactly
// (of 11 px and above, and below), the character error rate, and fixed-pitch lines whose first
// or last word was lost or changed.
#include <QString>
#include <QStringList>

#include <algorithm>

#include "ScreenTextCorpus.h"

namespace ocr_figures {

// Non-empty lines, trimmed, joined with line feeds: the command line separates paragraphs with
// empty lines and ends with a form feed.
inline QString textLines(const QString& text) {
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  return lines.join(QLatin1Char('\n'));
}

// Figures of one reader on one half of the window corpus.
struct WindowFigures {
  int exact = 0, lines = 0;          // lines of 11 px and above
  int exactSmall = 0, linesSmall = 0;  // lines below 11 px
  int errors = 0, chars = 0;
  int endsChanged = 0, fixedLines = 0;  // fixed-pitch lines that lost or changed a first or last word
  double ms = 0;
  void add(const glimmerpad_test::WidgetTextCase& c, const QString& read, double elapsedMs, QStringList* misses) {
    const auto score = glimmerpad_test::scoreWidgetText(c, read);
    (c.pixelSize >= glimmerpad_test::kExactFromPixelSize ? exact : exactSmall) += score.exactLines;
    (c.pixelSize >= glimmerpad_test::kExactFromPixelSize ? lines : linesSmall) += int(c.lines.size());
    errors += score.errors;
    chars += score.chars;
    ms += elapsedMs;
    if (c.fixedPitch) {
      const QStringList changed = glimmerpad_test::linesWithEndWordsChanged(c, read);
      endsChanged += int(changed.size());
      fixedLines += int(c.lines.size());
      if (misses) {
        for (const QString& line : changed) misses->append(QStringLiteral("%1: end word: %2").arg(c.name, line));
      }
    }
    if (misses && !score.missing.isEmpty()) {
      misses->append(QStringLiteral("%1: \"%2\"\n      missing: \"%3\"")
                         .arg(c.name, textLines(read).replace('\n', " | "), score.missing.join(QStringLiteral("\" \""))));
    }
  }
  static QString share(int part, int whole) {
    return whole == 0 ? QStringLiteral("-") : QStringLiteral("%1/%2").arg(part).arg(whole);
  }
  QString text() const {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(share(exact, lines), 8)
        .arg(share(exactSmall, linesSmall), 7)
        .arg(QStringLiteral("%1%").arg(100.0 * errors / std::max(chars, 1), 0, 'f', 1), 6)
        .arg(fixedLines ? QString::number(endsChanged) : QStringLiteral("-"), 3);
  }
};

}  // namespace ocr_figures
