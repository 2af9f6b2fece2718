#pragma once
// The person's mouse and keyboard in a private display: a connection of its own that acts
// through XTest, as a real person's input arrives.
#include <QApplication>
#include <QPoint>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <memory>

namespace glimmerpad_test {
class XTestPerson {
 public:
  XTestPerson() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    syms_ = xcb_key_symbols_alloc(c_);
  }
  ~XTestPerson() {
    xcb_key_symbols_free(syms_);
    xcb_disconnect(c_);
  }
  void moveTo(QPoint p) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(p.x()),
                        int16_t(p.y()), 0);
    sync();
  }
  void button(bool down) {
    xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    sync();
  }
  void click(QPoint p) {
    moveTo(p);
    button(true);
    button(false);
  }
  // Press, move in steps (each handled by this process before the next), release.
  void drag(QPoint from, QPoint to) {
    moveTo(from);
    button(true);
    for (int step = 1; step <= 8; ++step) {
      moveTo(from + (to - from) * step / 8);
      QApplication::processEvents();
    }
    button(false);
  }
  void tap(xcb_keysym_t sym) {
    xcb_keycode_t code = keycode(sym);
    xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
  }
  void type(const QString& lowercase) {
    for (QChar ch : lowercase) tap(xcb_keysym_t(ch.unicode()));
  }
  // The X server's input focus.
  xcb_window_t focus() {
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> reply(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr), &free);
    return reply ? reply->focus : XCB_NONE;
  }

 private:
  xcb_keycode_t keycode(xcb_keysym_t sym) {
    std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(xcb_key_symbols_get_keycode(syms_, sym),
                                                          &free);
    return codes ? codes.get()[0] : 0;
  }
  void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_key_symbols_t* syms_;
};

}  // namespace glimmerpad_test
