#pragma once
// The overlay on a fake desktop of two displays, with its own annotate state per test, and small
// helpers that drive a canvas with QTest mouse and key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "TestEnvironment.h"
#include "annotate/MarkerManager.h"
#include "annotate/OverlayController.h"
#include "annotate/OverlayNSView.h"
#include "annotate/OverlayWindow.h"
#include "widgets/FirstMouseButton.h"
#include "core/SendTargets.h"
#include "core/Preferences.h"
#include "core/StorageManager.h"
#include "platform/fake/FakeActivationMonitor.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeCompositorInfo.h"
#include "platform/fake/FakeDesktop.h"

namespace overlay_test {

using namespace vm;

inline const QRectF kPrimary(0, 0, 1600, 900);
inline const QRectF kSecondary(1600, 0, 1280, 800);

class OverlayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    glimmerpad_test::loadTestFonts();
    desktop = FakeDesktop::install();
    desktop->addDisplay(1, kPrimary);
    desktop->addDisplay(2, kSecondary);
    FakeActivationMonitor::install();
    FakeCompositorInfo::install(true);
    FakeClipboard::install();
    state_ = std::make_shared<MarkerManager>(StorageManager::shared(), Preferences::shared());
    controller_ = std::make_unique<OverlayController>(state_, SendTargets::shared());
  }
  void TearDown() override {
    controller().cancelOverlay();
    glimmerpad_test::waitUntil([&] { return !manager().isSubmitting(); },
                               std::chrono::seconds(20));
    controller_.reset();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  OverlayController& controller() { return *controller_; }
  MarkerManager& manager() { return *state_; }

  OverlayNSView* canvas(size_t screen = 0) {
    return qobject_cast<OverlayNSView*>(controller().overlayWindows().at(screen)->contentView());
  }

  // A running application for each built-in target named.
  void runTargets(const std::vector<size_t>& defaultIndexes) {
    int32_t pid = 500;
    for (size_t i : defaultIndexes) {
      const auto& target = SendTargets::defaults().at(i);
      desktop->addApplication({pid++, target.name, true, target.bundleID});
    }
  }

  // Press, a few moves, release: a drag in view points.
  static void drag(QWidget* view, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(view, button, {}, from);
    for (int step = 1; step <= 4; ++step)
      QTest::mouseMove(view, from + (to - from) * step / 4);
    QTest::mouseRelease(view, button, {}, to);
  }
  static void key(QWidget* view, Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(view, k, modifiers);
  }

  // Adds a region through the canvas and closes its note popover unchanged.
  QUuid addRegion(OverlayNSView* view, QPoint from, QPoint to) {
    drag(view, from, to);
    if (view->activePopover()) view->activePopover()->close();
    return manager().markers().back().id;
  }

  std::shared_ptr<FakeDesktop> desktop;

 private:
  std::shared_ptr<MarkerManager> state_;
  std::unique_ptr<OverlayController> controller_;
};

}  // namespace overlay_test
