// The recording indicator's line and buttons.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRawFont>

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
