// Whether $DISPLAY answers, asked before Qt starts (the `--mcp` process picks its Qt platform
// from it: a wrong yes would make Qt abort on a display that is not there).
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <optional>

#include "platform/x11/X11DisplayProbe.h"

namespace {

// Sets DISPLAY for one case and puts the test display back afterwards.
class DisplayVariable {
 public:
  explicit DisplayVariable(const std::optional<QByteArray>& value) : saved_(qgetenv("DISPLAY")) {
    if (value) {
      qputenv("DISPLAY", *value);
    } else {
      qunsetenv("DISPLAY");
    }
  }
  ~DisplayVariable() { qputenv("DISPLAY", saved_); }

 private:
  QByteArray saved_;
};

TEST(X11DisplayProbe, AnswersOnlyForADisplayThatIsThere) {
  const QByteArray testDisplay = qgetenv("DISPLAY");
  ASSERT_FALSE(testDisplay.isEmpty()) << "no X display";
  const struct {
    std::optional<QByteArray> display;
    bool answers;
  } cases[] = {
      {testDisplay, true},
      {std::nullopt, false},
      {QByteArray(), false},
      {QByteArray(":65001"), false},        // no server of that number
      {QByteArray("not a display"), false},  // unparsable
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display->constData() : "(unset)");
    DisplayVariable display(c.display);
    EXPECT_EQ(vm::x11DisplayAnswers(), c.answers);
  }
}

}  // namespace
