// The first click on a palette in a window that is not active acts, on a real X server with a
// window manager: the pointer is moved and clicked through XTest, as a person's mouse would.
#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <memory>

#include "TestEnvironment.h"
#include "widgets/MarkupPalette.h"
#include "../../unit/markup/FakeMarkupStore.h"

namespace {

using glimmerpad_test::waitUntil;
using markup_test::FakeMarkupStore;
using namespace vm;

// The person's mouse: a connection of its own that moves and clicks through XTest.
class Mouse {
 public:
  Mouse() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Mouse() { xcb_disconnect(c_); }
  bool ok() const { return !xcb_connection_has_error(c_); }
  void click(QPoint global) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(global.x()),
                        int16_t(global.y()), 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
};

}  // namespace

TEST(FirstMouseButtonX11, FirstClickOnAnInactivePanelActs) {
  Mouse mouse;
  ASSERT_TRUE(mouse.ok());

  QWidget other;
  other.setWindowTitle("other application");
  other.setGeometry(400, 300, 300, 200);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));

  auto store = std::make_shared<FakeMarkupStore>();
  int changes = 0;
  // A panel as the present toolbar makes it: it never takes the keyboard focus.
  MarkupPalette palette(store, [&] { ++changes; },
                        {AnnotationTool::select, AnnotationTool::arrow, AnnotationTool::box}, false);
  palette.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::WindowStaysOnTopHint);
  palette.move(40, 40);
  palette.show();
  ASSERT_TRUE(waitUntil([&] {
    return palette.windowHandle() && palette.windowHandle()->isExposed();
  }));
  ASSERT_FALSE(palette.isActiveWindow());

  FirstMouseButton* box = palette.toolButtons().at(AnnotationTool::box);
  mouse.click(box->mapToGlobal(box->rect().center()));
  EXPECT_TRUE(waitUntil([&] { return store->tool == AnnotationTool::box; }));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(palette.isActiveWindow());
}
