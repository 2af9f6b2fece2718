#pragma once
// Shell lines (prompts, a make error, a command with a path) in fixed-pitch fonts: the X core
// bitmap fonts terminals use, and DejaVu Sans Mono with and without antialiasing, in three themes.
// Drawn here, apart from the widget crops, so no rule is tuned on them (bench/ocr reads them, and
// its rule ablation).
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

#include "ScreenTextCorpus.h"
#include "core/TextRecognizer.h"

namespace terminal_lines {

struct TerminalLine {
  QString label, text;
  QImage image;
};

inline std::vector<TerminalLine> terminalLines() {
  const QStringList texts = {QStringLiteral("root@box:~#"), QStringLiteral("ada@build:~/src$"),
                             QStringLiteral("make: *** [all] Error 2"), QStringLiteral("hugo@desk:/tmp$"),
                             QStringLiteral("cp notes_old.txt ~/backup/")};
  const struct {
    QColor background, text;
  } themes[] = {{Qt::white, Qt::black}, {QColor(0x1e, 0x1e, 0x1e), QColor(0xd4, 0xd4, 0xd4)}, {QColor(0xbe, 0xbe, 0xbe), Qt::black}};
  std::vector<TerminalLine> lines;
  auto drawAll = [&](const QFont& font, const QString& label) {
    for (const auto& theme : themes) {
      for (const QString& text : texts) {
        lines.push_back({QStringLiteral("%1 %2").arg(label, theme.background.name()), text,
                         glimmerpad_test::renderTextLine(font, text, theme.background, theme.text)});
      }
    }
  };
  const struct {
    const char* file;
    int pixels;
  } fixed[] = {{"6x12", 12}, {"6x13", 13}, {"7x13", 13}, {"7x14", 14}, {"8x13", 13}, {"9x15", 15}, {"8x16", 16}, {"10x20", 20}};
  for (const auto& f : fixed) {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/X11/misc/%1.pcf.gz").arg(QLatin1String(f.file)));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) continue;
    QFont font(families[0]);
    font.setPixelSize(f.pixels);
    font.setStyleStrategy(QFont::NoAntialias);
    drawAll(font, QLatin1String(f.file));
    QFontDatabase::removeApplicationFont(id);
  }
  for (int pixels = 11; pixels <= 16; ++pixels) {
    for (bool antialiased : {true, false}) {
      QFont font(QStringLiteral("DejaVu Sans Mono"));
      font.setPixelSize(pixels);
      font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
      drawAll(font, QStringLiteral("DejaVu Sans Mono %1px%2").arg(pixels).arg(antialiased ? "" : " aliased"));
    }
  }
  return lines;
}

// The shell lines, read by the shared engine; with `verbose`, the lines misread.
inline void readTerminalLines(bool verbose) {
  int exact = 0, lines = 0;
  QStringList misread;
  for (const TerminalLine& line : terminalLines()) {
    const QString read = vm::TextRecognizer::recognizeJoined(line.image);
    ++lines;
    if (read == line.text) {
      ++exact;
    } else {
      misread.append(QStringLiteral("%1: \"%2\" read \"%3\"").arg(line.label, line.text, read));
    }
  }
  std::printf("\nterminal lines in fixed-pitch fonts: %d/%d read exactly\n", exact, lines);
  if (verbose) {
    for (const QString& line : misread) std::printf("    %s\n", qPrintable(line));
  }
}

}  // namespace terminal_lines
