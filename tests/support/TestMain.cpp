// Test entry point shared by every test executable.
// Each test gets a fresh HOME and XDG folders, so nothing a test writes leaks into the next one
// or into the developer's own configuration.
#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "DefaultBackends.h"
#include "TestEnvironment.h"

namespace {

class FreshHomeListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { glimmerpad_test::resetTestHome(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vm::installDefaultBackends();
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);

  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  }
  if (listing) return RUN_ALL_TESTS();

  // Headless unless a test run asks for the real display (the x11 tests set QT_QPA_PLATFORM=xcb).
  if (!std::getenv("QT_QPA_PLATFORM")) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  glimmerpad_test::resetTestHome();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's pool as small as on a two-core machine, whatever this one has: a thread that waits on
  // the pool while holding one of its threads then deadlocks here, in every run, not only on
  // small machines.
  QThreadPool::globalInstance()->setMaxThreadCount(2);
  glimmerpad_test::loadTestFonts();
  int result = RUN_ALL_TESTS();
  glimmerpad_test::removeTestHome();
  return result;
}
