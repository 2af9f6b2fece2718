// The recording indicator's line and buttons.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>

#include "ReadableLabels.h"
#include "TestEnvironment.h"

#include "core/SystemColors.h"
#include "recordingwindows/RecordingIndicatorWindow.h"

namespace {

TEST(RecordingIndicator, LabelShowsStateNameAndMinutes) {
  const struct {
    bool paused;
    double seconds;
    QString label;
  } cases[] = {
      {false, 0, "● Recording Safari  0:00 "},
      {false, 75.9, "● Recording Safari  1:15 "},
      {true, 75, "‖ Paused Safari  1:15 "},
      {false, 3600, "● Recording Safari  60:00 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vm::RecordingIndicatorWindow::labelFor("Safari", c.paused, c.seconds), c.label);
  }
}

// Every sign of the line is in the font it is drawn with: no empty box in place of a glyph the
// installed fonts lack (U+23F8, the usual pause sign, is in none of them).
TEST(RecordingIndicator, EverySignOfTheLineIsInItsFont) {
  const QRawFont font = QRawFont::fromFont(vm::RecordingIndicatorWindow::labelFont());
  ASSERT_TRUE(font.isValid());
  for (bool paused : {false, true}) {
    const QString line = vm::RecordingIndicatorWindow::labelFor("Safari", paused, 75);
    for (QChar sign : line) EXPECT_TRUE(font.supportsCharacter(sign)) << std::hex << int(sign.unicode()) << " in " << font.familyName().toStdString();
  }
}

TEST(RecordingIndicator, ButtonsReportToTheOwnerAndPauseTurnsThePillOrange) {
  double elapsed = 75;
  vm::RecordingIndicatorWindow indicator("Safari", [&] { return elapsed; });
  int pauses = 0, resumes = 0, stops = 0;
  indicator.onPause = [&] { ++pauses; };
  indicator.onResume = [&] { ++resumes; };
  indicator.onStop = [&] { ++stops; };
  EXPECT_EQ(indicator.labelText(), "● Recording Safari  0:00 ");

  indicator.pauseButton()->click();
  EXPECT_EQ(pauses, 1);
  EXPECT_TRUE(indicator.isPaused());
  EXPECT_EQ(indicator.labelText(), "‖ Paused Safari  1:15 ");
  EXPECT_EQ(indicator.pillColor(), vm::SystemColors::orange().withAlpha(0.9).toQColor());
  EXPECT_EQ(indicator.pauseButton()->accessibleName(), "Resume");

  indicator.pauseButton()->click();
  EXPECT_EQ(resumes, 1);
  EXPECT_EQ(indicator.pillColor(), vm::SystemColors::red().withAlpha(0.9).toQColor());
  indicator.stopButton()->click();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(pauses, 1);
}

}  // namespace

// The pill's line and its hotkey hint read on the pill, over a dark and a light desktop: the
// paused (orange) pill at 4.5:1; the recording pill keeps the system red at 90 % under white,
// which reaches 3.3:1 over a white desktop and 3.9:1 over a black one, and its hint is as strong
// as its line (a faded hint was 2.3:1).
TEST(RecordingIndicator, TheLineAndTheHintReadOnThePill) {
  glimmerpad_test::loadTestFonts();
  struct Case {
    const char* name;
    bool paused;
    QColor desktop;
    double needed;
  };
  const Case cases[] = {
      {"recording over black", false, Qt::black, 3.8}, {"recording over white", false, Qt::white, 3.2},
      {"paused over black", true, Qt::black, 4.5},     {"paused over white", true, Qt::white, 4.5},
  };
  for (const Case& c : cases) {
    QWidget desktop;
    desktop.setAutoFillBackground(true);
    QPalette palette = desktop.palette();
    palette.setColor(QPalette::Window, c.desktop);
    desktop.setPalette(palette);
    vm::RecordingIndicatorWindow pill("Safari", [] { return 75.0; });
    if (c.paused) pill.pauseButton()->click();
    desktop.resize(pill.size());
    // The pill as it shows over the desktop.
    QImage shown = desktop.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
      QPainter painter(&shown);
      painter.drawImage(0, 0, pill.grab().toImage());
    }
    const QColor ground = shown.pixelColor(pill.width() / 2, 2);
    int labels = 0;
    for (QLabel* label : pill.findChildren<QLabel*>()) {
      const QRect area = label->geometry() & shown.rect();
      double best = 1;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          best = std::max(best, glimmerpad_test::contrastOf(shown.pixelColor(x, y), ground));
      EXPECT_GE(best, c.needed) << c.name << ": \"" << label->text().toStdString() << "\" on " << ground.name().toStdString();
      ++labels;
    }
    EXPECT_EQ(labels, 2) << c.name;
  }
}
