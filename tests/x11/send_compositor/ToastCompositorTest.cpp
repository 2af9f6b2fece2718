// Toasts in a display with a compositing manager: translucent, with room for their shadow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "TestEnvironment.h"
#include "widgets/ToastWindow.h"
#include "platform/CompositorInfo.h"

using namespace vm;
using glimmerpad_test::waitUntil;

namespace {

// Shows a toast over a white window and reads one screen pixel to prove the white shows through.
// It needs a running compositing manager, so it waits up to 10 s for one and stops if none
// appears.
TEST(ToastCompositorTest, TranslucentToastLetsTheWindowBelowShowThrough) {
  ASSERT_TRUE(waitUntil([] { return CompositorInfo::shared()->isCompositing(); },
                        std::chrono::milliseconds(10000)));
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect visible = screen->availableGeometry();

  QWidget below;
  below.setWindowTitle("White below the toast");
  QPalette palette = below.palette();
  palette.setColor(QPalette::Window, Qt::white);
  below.setPalette(palette);
  below.setAutoFillBackground(true);
  below.setGeometry(visible.center().x() - 300, visible.top(), 600, 200);
  below.show();
  // windowHandle() is null until the native window exists, hence the check before isExposed(). The
  // white must be on screen beneath the sampled point.
  ASSERT_TRUE(waitUntil([&] { return below.windowHandle() && below.windowHandle()->isExposed(); }));

  ToastWindow::showRich("Sent 1 region(s) → Receiver", QString("Image(s) pasted"),
                        QString("paperplane.fill"), 4.0);
  ToastWindow* toast = nullptr;
  // The toast is found among the top-level widgets by type and screen; with several matches the
  // last one wins.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<ToastWindow*>(w); t && t->screen() == screen) toast = t;
  ASSERT_TRUE(toast);
  EXPECT_TRUE(toast->isTranslucent());
  const QRect box = toast->toastGeometry();
  EXPECT_EQ(box.top(), visible.top() + 12);
  EXPECT_GT(toast->geometry().width(), box.width());  // room for the shadow

  // 95 % of the toast's grey over white: lighter than the opaque grey, far from white.
  const QPoint inside(box.right() - 6, box.center().y());
  // Each poll grabs the screen afresh, as blending may lag behind showRich(). White adds about 13
  // levels (5 % of 255) to 95 % of the toast's grey.
  EXPECT_TRUE(waitUntil([&] {
    QImage pixel = screen->grabWindow(0, inside.x(), inside.y(), 1, 1).toImage();
    if (pixel.isNull()) return false;
    const int grey = qRed(pixel.pixel(0, 0));
    return grey > 33 && grey < 60;
  })) << "no see-through toast at " << inside.x() << "," << inside.y();
  delete toast;
}

}  // namespace
