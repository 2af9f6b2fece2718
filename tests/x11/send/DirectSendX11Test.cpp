// Direct send, activation tracking and toasts against real X clients in the private display.
#include <gtest/gtest.h>

#include "DefaultBackends.h"

#include <QApplication>
#include <QBuffer>
#include <QRegularExpression>
#include <QWindow>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "core/DirectSend.h"
#include "core/PlatformPasteDriver.h"
#include "core/Preferences.h"
#include "core/SendTargets.h"
#include "widgets/ToastWindow.h"
#include "platform/ActivationMonitor.h"
#include "platform/CompositorInfo.h"
#include "platform/KeySynthesizer.h"
#include "platform/Workspace.h"
#include "platform/x11/X11ActivationMonitor.h"

using namespace vm;
using glimmerpad_test::TestWindowProcess;
using glimmerpad_test::waitUntil;

namespace {

// Tests give each image its own size, because the receiver reports a pasted image only by its
// width and height.
QImage imageOf(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// The application id our workspace gives a running test window.
QString appIdOf(int32_t pid) {
  // Stays empty if the application never shows up before the wait runs out; SetUp turns that into
  // a failure.
  QString id;
  waitUntil([&] {
    for (const auto& app : Workspace::shared()->runningApplications())
      if (app.pid == pid) id = app.appId;
    return !id.isEmpty();
  });
  return id;
}

// Asks for the activation again and again: each request gets 500 ms to move the focus before the
// outer wait makes another. Returns true at once, without any request, if the process already owns
// the focus, and false when the outer wait runs out.
bool activateAndWait(int32_t pid) {
  return waitUntil([&] {
    if (KeySynthesizer::shared()->focusOwnerPid() == pid) return true;
    Workspace::shared()->activate(pid);
    return waitUntil([&] { return KeySynthesizer::shared()->focusOwnerPid() == pid; },
                     std::chrono::milliseconds(500));
  });
}

// Lines the window printed about pastes and typing.
QStringList inputLines(TestWindowProcess& window) {
  // Dropping all other output lets the tests compare the whole list, which also catches a paste
  // that came twice or in the wrong order.
  QStringList lines = window.outputLines().filter(QRegularExpression("^(text|image) "));
  return lines;
}

// Wraps the real driver; moves the focus to another application right before one of the checks.
class FocusStealingDriver : public PasteDriver {
 public:
  // The check number counts from 1, because the counter is raised before it is compared.
  FocusStealingDriver(std::shared_ptr<PasteDriver> inner, int32_t thiefPid, int stealBeforeCheck)
      : inner_(std::move(inner)), thiefPid_(thiefPid), stealBeforeCheck_(stealBeforeCheck) {}
  QCoro::Task<bool> activate(const QString& id) override { co_return co_await inner_->activate(id); }
  void writeImage(const QImage& image) override { inner_->writeImage(image); }
  bool targetHasFocus() override {
    // The focus moves before the inner driver is asked, so its answer already describes the new
    // owner. With a value of 2, the first check passes through untouched, the second one steals,
    // and later checks no longer match.
    if (++checks_ == stealBeforeCheck_) stolen = activateAndWait(thiefPid_);
    return inner_->targetHasFocus();
  }
  void paste() override { inner_->paste(); }
  void writeText(const QString& text) override { inner_->writeText(text); }
  QCoro::Task<> settle() override { co_await inner_->settle(); }

  // True only if the thief really got the focus; the test asserts it, so a refused send cannot be
  // credited to a theft that did not happen.
  bool stolen = false;

 private:
  std::shared_ptr<PasteDriver> inner_;
  int32_t thiefPid_;
  int stealBeforeCheck_;
  // Runs on for the life of the driver and is not reset between sends, so each case needs a new
  // driver.
  int checks_ = 0;
};

class DirectSendX11Test : public ::testing::Test {
 protected:
  // Starts two separate client processes side by side, the receiver at x 100 to 500 and the other
  // at x 600 to 1000, so that neither covers the other. A fatal failure here keeps the test body
  // from running.
  void SetUp() override {
    ASSERT_TRUE(receiver.start({"--line-edit", "--class", "GlimmerReceiver", "--title", "Receiver",
                                "--geometry", "400x60+100+300"}));
    ASSERT_TRUE(other.start({"--line-edit", "--class", "GlimmerOther", "--title", "Other",
                             "--geometry", "400x60+600+300"}));
    // The id is looked up from the running process, so the receiver must be started first.
    target = {"Receiver", appIdOf(receiver.pid()), SendTargetKind::custom};
    ASSERT_FALSE(target.bundleID.isEmpty());
    // The other window has the focus to begin with: the send must bring the receiver forward.
    ASSERT_TRUE(activateAndWait(other.pid()));
  }

  TestWindowProcess receiver;
  TestWindowProcess other;
  SendTarget target;
};

TEST_F(DirectSendX11Test, PastesImagesThenTextIntoTheTarget) {
  auto driver = std::make_shared<PlatformPasteDriver>(0.5, 0.1);
  // waitFor runs an event loop until the coroutine has finished, so the lines after it see the
  // final outcome.
  SendOutcome outcome = QCoro::waitFor(DirectSend::send(
      {imageOf({30, 20}, Qt::red), imageOf({12, 34}, Qt::blue)}, QString("hello from glimmerpad"),
      target, driver));
  // Both numbers are 2 because two images were given; a send of text alone is expected to give 0
  // and 0.
  EXPECT_EQ(outcome, (SendOutcome{true, 2, 2}));
  ASSERT_TRUE(receiver.waitForLine("text hello from glimmerpad"))
      << receiver.outputLines().join("\n").toStdString();
  EXPECT_EQ(inputLines(receiver),
            QStringList({"image 30x20", "image 12x34", "text hello from glimmerpad"}));
  // The other window had the focus when the send began, so a paste made too early would show up
  // here.
  EXPECT_TRUE(inputLines(other).isEmpty());
}

TEST_F(DirectSendX11Test, HeldShiftDoesNotSpoilThePasteAndIsHeldAgainAfterwards) {
  auto keys = KeySynthesizer::shared();
  // 0xffe1 is the X keysym of the left Shift key; a key event needs the keycode that the current
  // keyboard map assigns to it.
  const uint32_t shift = *keys->keycodeForKeysym(0xffe1);
  ASSERT_TRUE(keys->sendKey(shift, true));
  // Whatever happens below, later tests must not find Shift held.
  std::unique_ptr<void, std::function<void(void*)>> releaseShift(
      reinterpret_cast<void*>(1), [&](void*) { keys->sendKey(shift, false); });
  // The send must not start until the server reports Shift as held, or the test could pass without
  // the modifier ever being in the way.
  ASSERT_TRUE(waitUntil([&] {
    auto held = keys->heldModifierKeys();
    return std::find(held.begin(), held.end(), shift) != held.end();
  }));
  auto driver = std::make_shared<PlatformPasteDriver>(0.3, 0.1);
  SendOutcome outcome =
      QCoro::waitFor(DirectSend::send({}, QString("shifted"), target, driver));
  // Sampled before the guard is reset, because the reset lets go of Shift and would hide whether
  // the send had put it back.
  auto held = keys->heldModifierKeys();
  // Runs the deleter, which sends the key release. A unique_ptr skips its deleter for null, hence
  // the dummy address 1 in the guard; after the reset it is null, so leaving the scope does not
  // release the key a second time.
  releaseShift.reset();
  EXPECT_EQ(outcome, (SendOutcome{true, 0, 0}));
  EXPECT_TRUE(receiver.waitForLine("text shifted")) << receiver.outputLines().join("\n").toStdString();
  EXPECT_NE(std::find(held.begin(), held.end(), shift), held.end());
}

TEST_F(DirectSendX11Test, FocusTakenAtTheLastMomentRefusesTheSendAndPastesNothing) {
  struct Case {
    const char* name;
    int stealBeforeCheck;  // 1: before the first paste, 2: before the text
    QStringList receiverGets;
  };
  const Case cases[] = {
      {"before the first image", 1, {}},
      {"before the text", 2, {"image 30x20"}},
  };
  for (const auto& c : cases) {
    // The thief is the window that had the focus at the start, and the send has to take the focus
    // from it before it can be stolen back.
    auto driver = std::make_shared<FocusStealingDriver>(
        std::make_shared<PlatformPasteDriver>(0.5, 0.1), other.pid(), c.stealBeforeCheck);
    SendOutcome outcome = QCoro::waitFor(DirectSend::send(
        {imageOf({30, 20}, Qt::red)}, QString("must not arrive"), target, driver));
    ASSERT_TRUE(driver->stolen) << c.name;
    // Both rounds expect the same outcome, even though in the second one the image has already
    // reached the receiver: a refused send reports 0 of 1 there too.
    EXPECT_EQ(outcome, (SendOutcome{false, 0, 1})) << c.name;

    // Type a marker into the window that now has the focus: X delivers keys in order, so once
    // it arrives any paste sent before it would have arrived too.
    auto keys = KeySynthesizer::shared();
    const uint32_t x = *keys->keycodeForKeysym('x');
    keys->sendKey(x, true);
    keys->sendKey(x, false);
    ASSERT_TRUE(waitUntil([&] { return inputLines(other).contains("text x"); }))
        << c.name << ": " << other.outputLines().join("\n").toStdString();
    // The marker must be the only input: any further line would be a paste that went to the wrong
    // window.
    EXPECT_EQ(inputLines(other), QStringList{"text x"}) << c.name;
    EXPECT_EQ(inputLines(receiver), c.receiverGets) << c.name;

    // Next round starts clean.
    other.stop();
    // Both processes are replaced because the checks above compare all input a window has printed;
    // lines from the first round would break the second.
    receiver.stop();
    ASSERT_TRUE(receiver.start({"--line-edit", "--class", "GlimmerReceiver", "--geometry",
                                "400x60+100+300"}));
    ASSERT_TRUE(other.start({"--line-edit", "--class", "GlimmerOther", "--geometry",
                             "400x60+600+300"}));
    // Looked up again by the new process id, which also waits until the restarted receiver is
    // listed as running.
    target.bundleID = appIdOf(receiver.pid());
  }
}

TEST_F(DirectSendX11Test, TargetThatIsNotRunningIsNotReached) {
  const SendTarget absent{"Nobody", "no-such-application", SendTargetKind::custom};
  auto driver = std::make_shared<PlatformPasteDriver>(0.1, 0.1);
  SendOutcome outcome = QCoro::waitFor(DirectSend::send({imageOf({5, 5}, Qt::red)}, QString("t"), absent, driver));
  EXPECT_EQ(outcome, (SendOutcome{false, 0, 1}));
  // SetUp gave the focus to this window, and a send without a reachable target must leave it
  // there.
  EXPECT_EQ(KeySynthesizer::shared()->focusOwnerPid(), other.pid());
}

TEST_F(DirectSendX11Test, ActivationsReachTheMonitorAndTheTargetList) {
  auto monitor = std::make_shared<X11ActivationMonitor>();
  ActivationMonitor::setShared(monitor);
  // Shared with the callback by value, so the list stays alive for as long as the monitor keeps
  // the callback, even after the test body has ended.
  auto activated = std::make_shared<QList<int32_t>>();
  monitor->subscribe([activated](int32_t pid) { activated->append(pid); });

  SendTargets targets{Preferences::shared()};
  targets.addCustomTarget("Receiver", target.bundleID);
  targets.startTracking();
  // The focus starts on the other window, so going to the receiver and back makes two real changes
  // for the monitor to report.
  ASSERT_TRUE(activateAndWait(receiver.pid()));
  ASSERT_TRUE(waitUntil([&] { return activated->contains(receiver.pid()); }));
  ASSERT_TRUE(activateAndWait(other.pid()));
  // Only the last entry is compared, since the list may hold earlier or repeated activations.
  ASSERT_TRUE(waitUntil([&] { return activated->endsWith(other.pid()); }));
  // The other window is no target: the receiver stays the current one.
  EXPECT_EQ(targets.mru(), QStringList{target.bundleID});
  ASSERT_TRUE(targets.currentTarget());
  EXPECT_EQ(targets.currentTarget()->name, "Receiver");
  vm::installDefaultBackends();  // later tests get a fresh activation monitor
}

// A window of our own that counts the clicks it gets.
class ClickCounter : public QWidget {
 public:
  int clicks = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// Clicks through the X server's test extension, so the server itself picks the window that gets
// the event. The button events carry no position of their own and happen where the motion put the
// pointer. xcb buffers requests, and waiting for a reply at the end makes sure the server has
// handled them before the connection closes.
void clickAt(QPoint global) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(global.x()),
                      int16_t(global.y()), 0);
  xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
  xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip
  xcb_disconnect(c);
}

TEST(ToastX11Test, ShowsAtTheTopAndLetsClicksThrough) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect visible = screen->availableGeometry();
  ClickCounter below;
  below.setWindowTitle("Below the toast");
  // 600 wide, centred and flush with the top of the usable area, so that the toast comes up over
  // it.
  below.setGeometry(visible.center().x() - 300, visible.top(), 600, 200);
  below.show();
  ASSERT_TRUE(waitUntil([&] { return below.windowHandle() && below.windowHandle()->isExposed(); }));
  // A first click without a toast, 160 pixels below the window's top (100 to the centre plus 60),
  // proves that this window does count clicks.
  clickAt(below.geometry().center() + QPoint(0, 60));
  ASSERT_TRUE(waitUntil([&] { return below.clicks == 1; }));
  // Kept for the end of the test, where it shows that neither the toast nor the click on it moved
  // the focus.
  const std::optional<int32_t> focusBefore = KeySynthesizer::shared()->focusOwnerPid();

  ToastWindow::showRich("Sent 2 region(s) → Receiver", QString("Images + metadata pasted"),
                        QString("paperplane.fill"), 4.0);
  // The toast is looked up among the application's top-level windows, by type and screen.
  ToastWindow* toast = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<ToastWindow*>(w); t && t->screen() == screen) toast = t;
  ASSERT_TRUE(toast);
  ASSERT_TRUE(waitUntil([&] { return toast->windowHandle()->isExposed(); }));
  const QRect box = toast->toastGeometry();
  EXPECT_EQ(box.top(), visible.top() + 12);

  // On screen: the toast's own grey shows where it lies (opaque here, no compositor runs).
  ASSERT_FALSE(CompositorInfo::shared()->isCompositing());
  // Lies 8 pixels in from the right edge at mid-height: a box with left 100 and width 300 is
  // probed at x 392.
  const QPoint probe(box.left() + box.width() - 8, box.center().y());
  // Polled because an exposed window may not have painted yet; a failed grab gives a null image,
  // which is ruled out before its pixel is read.
  EXPECT_TRUE(waitUntil([&] {
    QImage pixel = screen->grabWindow(0, probe.x(), probe.y(), 1, 1).toImage();
    return !pixel.isNull() && QColor(pixel.pixel(0, 0)) == QColor(31, 31, 31);
  })) << "toast not drawn at " << probe.x() << "," << probe.y();

  clickAt(box.center());
  // The count goes from 1 to 2 only if the window under the toast gets this click as well.
  EXPECT_TRUE(waitUntil([&] { return below.clicks == 2; })) << "the click did not pass through";
  EXPECT_EQ(KeySynthesizer::shared()->focusOwnerPid(), focusBefore);
  delete toast;
}

}  // namespace
