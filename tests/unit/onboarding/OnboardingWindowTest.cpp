// The wizard's window: one at a time, closing it or finishing records onboarding as done, and
// each opening starts afresh. Also the pictures of all ten pages, for a person to look at.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "OnboardingFixture.h"
#include "onboarding/OnboardingWindowController.h"

namespace {

using namespace onboarding_test;
using glimmerpad_test::waitUntil;
using vm::OnboardingStep;

class OnboardingWindowTest : public OnboardingFixture {
 protected:
  vm::OnboardingWindowController controller{[this] { return dependencies(); }};
};

TEST_F(OnboardingWindowTest, ShowTwiceOpensOneWindowAndClosingRecordsOnboardingDone) {
  vm::StorageManager& storage = vm::StorageManager::shared();
  ASSERT_FALSE(storage.hasOnboarded());
  controller.show();
  QPointer<vm::OnboardingWindow> first = controller.window();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Welcome to Glimmerpad");
  EXPECT_EQ(first->size(), QSize(580, 720));
  first->view()->advance();
  controller.show();
  EXPECT_EQ(controller.window(), first.data()) << "the second show only fronts it";
  EXPECT_EQ(first->view()->step(), OnboardingStep::screenRecording);

  // The person closes it from the second page without granting anything.
  first->close();
  EXPECT_TRUE(storage.hasOnboarded());
  EXPECT_FALSE(controller.window());
  ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));

  controller.show();
  ASSERT_TRUE(controller.window());
  EXPECT_EQ(controller.window()->view()->step(), OnboardingStep::welcome) << "a new opening starts afresh";
  EXPECT_FALSE(controller.window()->view()->didApplyLoginDefault());
}

TEST_F(OnboardingWindowTest, LastButtonFinishesOnceAndClosesTheWindow) {
  controller.show();
  QPointer<vm::OnboardingWindow> window = controller.window();
  vm::OnboardingView* view = window->view();
  while (view->step() != OnboardingStep::ready) view->advance();
  view->forwardButton()->click();
  EXPECT_TRUE(vm::StorageManager::shared().hasOnboarded());
  EXPECT_FALSE(controller.window());
  // The window goes once the press is done (deferred deletions run outside a running loop here).
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }));
  controller.finish();  // finishing again when closed changes nothing
  EXPECT_FALSE(controller.window());
}

TEST_F(OnboardingWindowTest, PicturesOfAllTenPages) {
  // Screen recording granted, accessibility not: both permission page states show.
  probes->screen = true;
  probes->camera = vm::DeviceAccess::granted;
  controller.show();
  vm::OnboardingView* view = controller.window()->view();
  const QString dir = glimmerpad_test::artifactsDir();
  for (OnboardingStep step : vm::OnboardingSteps::allCases) {
    while (view->step() != step) view->advance();
    ASSERT_TRUE(waitUntil([&] { return view->isSettled(); })) << "the move to the page ends";
    QImage picture = controller.window()->grab().toImage();
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(580, 720));
    const QString path = QDir(dir).filePath(QStringLiteral("onboarding-%1.png").arg(vm::OnboardingSteps::rawValue(step)));
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    // A page shows more than its background: the frame, a title and a footer at least.
    QImage small = picture.scaled(58, 60);
    QSet<QRgb> colours;
    for (int y = 0; y < small.height(); ++y)
      for (int x = 0; x < small.width(); ++x) colours.insert(small.pixel(x, y));
    EXPECT_GT(colours.size(), 3) << path.toStdString();
  }
  controller.finish();
}

}  // namespace

namespace {

// Every page fits its window at the default font: nothing below the fold, no scrolling needed.
TEST_F(OnboardingWindowTest, EveryPageFitsTheWindowAtTheDefaultFont) {
  glimmerpad_test::loadTestFonts();
  probes->screen = true;
  controller.show();
  vm::OnboardingWindow* window = controller.window();
  vm::OnboardingView* view = window->view();
  for (OnboardingStep step : vm::OnboardingSteps::allCases) {
    while (view->step() != step) view->advance();
    ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
    auto* scroll = view->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QWidget* holder = scroll->widget();
    const int needed = holder->heightForWidth(scroll->viewport()->width()) > 0
                           ? holder->heightForWidth(scroll->viewport()->width())
                           : holder->sizeHint().height();
    EXPECT_LE(needed, scroll->viewport()->height()) << "page " << vm::OnboardingSteps::rawValue(step);
  }
  controller.finish();
}

}  // namespace

namespace {

// Escape closes the wizard as the close button does: set-up counts as done.
TEST_F(OnboardingWindowTest, EscapeClosesTheWizardAndCountsAsSetUp) {
  controller.show();
  QPointer<vm::OnboardingWindow> window = controller.window();
  ASSERT_TRUE(window);
  window->view()->advance();
  QApplication::setActiveWindow(window);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(), Qt::Key_Escape);
  EXPECT_FALSE(controller.window());
  EXPECT_TRUE(vm::StorageManager::shared().hasOnboarded());
}

}  // namespace
