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

#include "TestEnvironment.h"
#include "core/Log.h"
#include "platform/PlatformLog.h"

#if GLIMMERPAD_X11_TESTS
#include "DefaultBackends.h"
#else
#include "platform/Clipboard.h"
#include "platform/TextRecognitionEngine.h"
#include "platform/NativeWindowControl.h"
#include "platform/fake/FakeActivationMonitor.h"
#include "platform/fake/FakeCompositorInfo.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeHotkeys.h"
#include "platform/fake/FakeKeySynthesizer.h"
#include "platform/fake/FakePermissionProbes.h"
#include "platform/fake/FakeSecretStore.h"
#include "platform/fake/FakeWindowWatcher.h"
#include "platform/qt/QtClipboard.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"
#endif

namespace {

// Headless programs start each test on an empty fake desktop: no displays, no windows, no
// compositor, nothing granted; the test adds what it needs. No X11 backend is linked in.
void installFreshFakes() {
#if !GLIMMERPAD_X11_TESTS
  vm::FakeDesktop::install();
  vm::FakeCompositorInfo::install(false);
  vm::FakeActivationMonitor::install();
  vm::FakeHotkeys::install();
  vm::FakeKeySynthesizer::install();
  vm::FakePermissionProbes::install();
  vm::FakeWindowWatcher::install();
  vm::NativeWindowControl::setShared(nullptr);
#endif
}

class FreshHomeListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    glimmerpad_test::resetTestHome();
    installFreshFakes();
  }
};

// Headless programs: the backends that need no window system (Qt's clipboard is the offscreen
// platform's own, in the process) and no keyring (one that answers nothing).
void installHeadlessBackends() {
#if !GLIMMERPAD_X11_TESTS
  vm::Clipboard::setFactory([] { return std::make_shared<vm::QtClipboard>(); });
  vm::TextRecognitionEngine::setFactory([] { return std::make_shared<vm::TesseractTextRecognitionEngine>(); });
  vm::SecretStore::setFactory([] {
    auto none = std::make_shared<vm::FakeSecretStore>();
    none->locked = true;
    return none;
  });
  vm::PlatformLog::setSink([](const QString& line) { vm::Log::line(line); });
#endif
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#if GLIMMERPAD_X11_TESTS
  vm::installDefaultBackends();
#else
  installHeadlessBackends();
#endif
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);

  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  }
  if (listing) return RUN_ALL_TESTS();

#if GLIMMERPAD_X11_TESTS
  // On the display the run gives, unless it asks for another platform.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#else
  // Headless, whatever the environment holds.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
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
