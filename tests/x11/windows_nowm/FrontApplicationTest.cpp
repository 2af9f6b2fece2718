// Without a window manager the front application is the owner of the focused window, unless that
// window is a panel (a dock): a focused tray or taskbar makes no application the front one.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "platform/Workspace.h"

namespace glimmerpad_test {
namespace {

void focus(uint32_t window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has it
  xcb_disconnect(c);
}

TEST(FrontApplication, AFocusedPanelIsNoFrontApplication) {
  TestWindowProcess editor, panel;
  ASSERT_TRUE(editor.start({"--class", "Editor", "--title", "notes", "--geometry", "300x200+100+100"}));
  ASSERT_TRUE(panel.start({"--class", "trayer", "--title", "panel", "--type", "dock", "--geometry", "200x30+0+0"}));
  auto workspace = vm::Workspace::shared();
  ASSERT_TRUE(workspace);

  focus(editor.windowId());
  EXPECT_TRUE(waitUntil([&] { return workspace->frontmostPid() == editor.pid(); }));
  focus(panel.windowId());
  EXPECT_TRUE(waitUntil([&] { return !workspace->frontmostPid().has_value(); }))
      << "front: " << workspace->frontmostPid().value_or(0) << ", panel: " << panel.pid();
}

}  // namespace
}  // namespace glimmerpad_test
