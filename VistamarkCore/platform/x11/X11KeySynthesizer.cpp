/*
 * Sends key presses and releases to the X server and answers the questions around a paste chord:
 * which modifiers are down, which key code carries a symbol and which process owns the focused
 * window. One connection, opened in the constructor and closed in the destructor, serves all of
 * it. The public calls hold the mutex for their whole round trip and give an empty or false result
 * when the connection is unusable. Key codes from the two lookups can be passed to sendKey as they
 * are.
 */
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11Connection.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/x11/X11WindowOwner.h"

namespace vm {
namespace {

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// Modifier keys whose state a paste chord must not inherit. Lock keys (Caps, Num) are absent
// on purpose: re-pressing one would toggle it.
bool isChordModifier(xcb_keysym_t sym) {
  switch (sym) {
    case 0xffe1: case 0xffe2:  // Shift_L, Shift_R
    case 0xffe3: case 0xffe4:  // Control_L, Control_R
    case 0xffe7: case 0xffe8:  // Meta_L, Meta_R
    case 0xffe9: case 0xffea:  // Alt_L, Alt_R
    case 0xffeb: case 0xffec:  // Super_L, Super_R
    case 0xffed: case 0xffee:  // Hyper_L, Hyper_R
    case 0xfe03:               // ISO_Level3_Shift (AltGr)
    case 0xff7e:               // Mode_switch
      return true;
    default:
      return false;
  }
}

}  // namespace

X11KeySynthesizer::X11KeySynthesizer() {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  // xcb_connect returns an object even when it fails, so the pointer stays set for the destructor
  // to release, while root_ stays none.
  if (xcb_connection_has_error(connection_)) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (it.rem) root_ = it.data->root;
}

X11KeySynthesizer::~X11KeySynthesizer() {
  if (connection_) xcb_disconnect(connection_);
}

// Takes no lock itself: callers already hold mutex_, which is not recursive.
bool X11KeySynthesizer::connected() const {
  return connection_ && !xcb_connection_has_error(connection_) && root_ != XCB_WINDOW_NONE;
}

std::vector<uint32_t> X11KeySynthesizer::heldModifierKeys() {
  std::lock_guard lock(mutex_);
  std::vector<uint32_t> held;
  if (!connected()) return held;
  XcbReply<xcb_query_keymap_reply_t> keymap(
      xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr), &free);
  if (!keymap) return held;
  KeySymbols symbols(xcb_key_symbols_alloc(connection_), &xcb_key_symbols_free);
  if (!symbols) return held;
  // X key codes start at 8, and the keymap holds one bit per code: code 50 is bit 2 of byte 6.
  for (uint32_t code = 8; code < 256; ++code) {
    if (!(keymap->keys[code / 8] & (1u << (code % 8)))) continue;
    // Column 0 is the key's symbol without modifiers, so held modifiers do not change how a key is
    // classified.
    if (isChordModifier(xcb_key_symbols_get_keysym(symbols.get(), xcb_keycode_t(code), 0)))
      held.push_back(code);
  }
  return held;
}

std::optional<uint32_t> X11KeySynthesizer::keycodeForKeysym(uint32_t keysym) {
  std::lock_guard lock(mutex_);
  if (!connected()) return std::nullopt;
  KeySymbols symbols(xcb_key_symbols_alloc(connection_), &xcb_key_symbols_free);
  if (!symbols) return std::nullopt;
  std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(
      xcb_key_symbols_get_keycode(symbols.get(), keysym), &free);
  // The list ends with XCB_NO_SYMBOL, so a first entry of that value means no key has the symbol.
  // Otherwise the first key wins, even if the symbol needs Shift there.
  if (!codes || codes.get()[0] == XCB_NO_SYMBOL) return std::nullopt;
  return codes.get()[0];
}

bool X11KeySynthesizer::sendKey(uint32_t keycode, bool press) {
  std::lock_guard lock(mutex_);
  // The range is checked before the cast to 8 bits, which would turn 300 into key 44.
  if (!connected() || keycode < 8 || keycode > 255) return false;
  xcb_void_cookie_t cookie = xcb_test_fake_input_checked(
      connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, uint8_t(keycode), XCB_CURRENT_TIME,
      root_, 0, 0, 0);
  // Checking waits for the server, so the keys arrive in the order they were sent.
  std::unique_ptr<xcb_generic_error_t, decltype(&free)> error(
      xcb_request_check(connection_, cookie), &free);
  return !error;
}

std::optional<int32_t> X11KeySynthesizer::focusOwnerPid() {
  std::lock_guard lock(mutex_);
  if (!connected()) return std::nullopt;
  XcbReply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &free);
  // None, PointerRoot and the root window itself name no application window, so there is no owner
  // to look up.
  if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
      focus->focus == root_)
    return std::nullopt;
  return x11WindowOwnerPid(connection_, focus->focus);
}

}  // namespace vm
