/*
 * Checks that Ctrl+Q and the termination signals reach the quit callback, with a counter standing
 * in for quitting. Key events are sent straight to widgets and their effect is read at once, while
 * signals are raised in the test process itself and then waited for, because the callback may run
 * later. The signal tests change how this process handles signals, so they restore it before they
 * end.
 */
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>

#include "TestEnvironment.h"
#include "app/MainMenu.h"
#include "app/TerminationSignals.h"
#include "core/ProcessStart.h"

namespace vm {
namespace {

TEST(MainMenu, CtrlQQuitsFromRegularWindowsOnly) {
  int terminated = 0;
  MainMenu mainMenu([&] { ++terminated; });
  struct Case {
    const char* name;
    Qt::WindowFlags flags;
    bool quits;
  };
  const std::vector<Case> cases = {
      {"settings window", Qt::Window, true},
      {"dialog", Qt::Dialog, true},
      {"frameless overlay", Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, false},
      {"tool panel", Qt::Tool, false},
      {"popup", Qt::Popup, false},
  };
  for (const Case& c : cases) {
    terminated = 0;
    QWidget window(nullptr, c.flags);
    // The press goes to a child field rather than to the window, so the flags that decide are
    // those of the window around it.
    auto* field = new QLineEdit(&window);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q");
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(terminated, c.quits ? 1 : 0) << c.name;
  }
  // Other keys stay with the window.
  terminated = 0;
  QWidget window;
  QKeyEvent plainQ(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
  QApplication::sendEvent(&window, &plainQ);
  QKeyEvent ctrlShiftQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "Q");
  QApplication::sendEvent(&window, &ctrlShiftQ);
  EXPECT_EQ(terminated, 0);
}

TEST(TerminationSignals, TermIntAndHupTakeTheQuitPathOnTheMainThread) {
  int quits = 0;
  {
    TerminationSignals signalHandlers([&] { ++quits; });
    // Must hold before anything is raised: without a handler, the default action of SIGTERM would
    // end the test process.
    ASSERT_TRUE(signalHandlers.installed());
    ::raise(SIGTERM);
    EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return quits == 1; }));
    ::raise(SIGINT);
    EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return quits == 2; }));
    ::raise(SIGHUP);
    EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return quits == 3; }));
  }
  // Handlers are restored afterwards: SIGINT ignored again does not reach the callback.
  std::signal(SIGINT, SIG_IGN);
  ::raise(SIGINT);
  std::signal(SIGINT, SIG_DFL);
  EXPECT_EQ(quits, 3);
}

TEST(TerminationSignals, SignalsHeldBeforeTheHandlersExistAreTakenOnce) {
  // As main() does first thing: a signal in the first moments of start-up waits for the quit path.
  sigset_t before;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
  // A blocked signal stays pending instead of being delivered, so the raise below does not end the
  // process although no handler exists yet.
  blockTerminationSignals();
  ::raise(SIGTERM);
  int quits = 0;
  {
    TerminationSignals signalHandlers([&] { ++quits; });
    EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return quits == 1; }));
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace vm
