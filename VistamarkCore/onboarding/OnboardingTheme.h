#pragma once
// The set-up wizard's colours. The accent and marker are fixed; the panel fill and the hairline
// follow the desktop's light or dark palette at the time they are read.
#include <QColor>

namespace vm {

struct OnboardingTheme {
  // The wizard's accent on its pages and in the drawings: regions, the pin, pointer arrows, the
  // agent's marks.
  static QColor accent();
  // Only in the drawings: numbered badges, red outlines, recording marks, the person's correction.
  static QColor marker();
  // Fill of the drawing panel and of the agent page's command box.
  static QColor panel();
  // Hairline borders of the drawing panel, key caps, mock windows and the command box.
  static QColor stroke();
};

}  // namespace vm
