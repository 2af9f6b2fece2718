// glimmerpad-test-person: the person's mouse and keyboard (XTest) and eyes (the root window's
// pixels, the input focus) for test scripts that drive another process, one action per run:
//
//   click X Y        moves to the root point and clicks the left button
//   key NAME         presses and releases a key: BackSpace, Return, Escape, Tab
//   type TEXT        types lower-case letters, digits and blanks
//   focus            prints the title (WM_NAME) of the window that has the input focus, or
//                    nothing when there is none
//   pixel X Y        prints the root window's colour at the point as #rrggbb
//
// Exit status 0 when the action was carried out, 2 for a usage error, 1 without a display.
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "XTestPerson.h"

namespace {

int usage() {
  std::fputs("usage: glimmerpad-test-person click X Y | key NAME | type TEXT | focus | pixel X Y\n", stderr);
  return 2;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

std::string windowTitle(xcb_connection_t* c, xcb_window_t window) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                             nullptr),
      &free);
  if (!reply) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     size_t(xcb_get_property_value_length(reply.get())));
}

// The focus window's title, or that of the nearest ancestor with one.
int printFocus() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
  xcb_window_t window = focus ? focus->focus : XCB_NONE;
  std::string title;
  for (int depth = 0; window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && depth < 16; ++depth) {
    title = windowTitle(c, window);
    if (!title.empty()) break;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
    if (!tree || tree->parent == tree->root) break;
    window = tree->parent;
  }
  std::printf("%s\n", title.c_str());
  xcb_disconnect(c);
  return 0;
}

int printPixel(int x, int y) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  Reply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x), int16_t(y), 1, 1, ~0u),
                          nullptr),
      &free);
  if (!image || xcb_get_image_data_length(image.get()) < 4) {
    xcb_disconnect(c);
    return 1;
  }
  // 24- and 32-bit TrueColor: blue, green, red in the low three bytes.
  const uint8_t* p = xcb_get_image_data(image.get());
  std::printf("#%02x%02x%02x\n", p[2], p[1], p[0]);
  xcb_disconnect(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string action = argv[1];
  if (action == "focus" && argc == 2) return printFocus();
  if (action == "pixel" && argc == 4) return printPixel(std::atoi(argv[2]), std::atoi(argv[3]));
  if (!std::getenv("DISPLAY")) return 1;
  glimmerpad_test::XTestPerson person;
  if (action == "click" && argc == 4) {
    person.click(QPoint(std::atoi(argv[2]), std::atoi(argv[3])));
    return 0;
  }
  if (action == "key" && argc == 3) {
    const struct {
      const char* name;
      xcb_keysym_t sym;
    } keys[] = {{"BackSpace", XK_BackSpace}, {"Return", XK_Return}, {"Escape", XK_Escape}, {"Tab", XK_Tab}};
    for (const auto& key : keys) {
      if (std::strcmp(argv[2], key.name) == 0) {
        person.tap(key.sym);
        return 0;
      }
    }
    return usage();
  }
  if (action == "type" && argc == 3) {
    person.type(QString::fromUtf8(argv[2]));
    return 0;
  }
  return usage();
}
