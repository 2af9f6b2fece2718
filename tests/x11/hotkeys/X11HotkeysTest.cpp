// The global hotkeys on a real X server: keys pressed through XTest from a connection of the
// test, as a person's keyboard would press them.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <map>
#include <memory>

#include "TestEnvironment.h"
#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/Preferences.h"
#include "core/Log.h"
#include "platform/x11/X11Hotkeys.h"

namespace {

using glimmerpad_test::waitUntil;

constexpr xcb_keysym_t kControlL = 0xffe3, kSuperL = 0xffeb, kNumLock = 0xff7f;
constexpr xcb_keysym_t kP = 'p', kR = 'r';

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

// The person's keyboard: a connection of its own that presses keys through XTest.
class Keyboard {
 public:
  Keyboard() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    syms_ = xcb_key_symbols_alloc(c_);
  }
  ~Keyboard() {
    xcb_key_symbols_free(syms_);
    xcb_disconnect(c_);
  }
  bool ok() const { return !xcb_connection_has_error(c_); }
  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return root_; }

  xcb_keycode_t keycode(xcb_keysym_t sym) {
    Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(syms_, sym), &free);
    return codes ? codes.get()[0] : 0;
  }
  void press(xcb_keysym_t sym) { fake(XCB_KEY_PRESS, sym); }
  void release(xcb_keysym_t sym) { fake(XCB_KEY_RELEASE, sym); }
  void tap(std::initializer_list<xcb_keysym_t> keys) {
    for (auto sym : keys) press(sym);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) release(*it);
  }

  // The modifier bit that a key sets, read from the server's modifier mapping.
  uint16_t modifierMask(xcb_keysym_t sym) {
    xcb_keycode_t code = keycode(sym);
    Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr), &free);
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    for (int m = 0; m < 8; ++m) {
      for (int i = 0; i < map->keycodes_per_modifier; ++i) {
        if (codes[m * map->keycodes_per_modifier + i] == code) return uint16_t(1u << m);
      }
    }
    return 0;
  }
  uint16_t modifierState() {
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr), &free);
    return reply ? reply->mask : 0;
  }
  void setNumLock(bool on) {
    uint16_t mask = modifierMask(kNumLock);
    ASSERT_NE(mask, 0) << "no NumLock in the modifier map";
    if (bool(modifierState() & mask) != on) tap({kNumLock});
    ASSERT_EQ(bool(modifierState() & mask), on);
  }
  bool autorepeatOn() {
    uint32_t on = XCB_AUTO_REPEAT_MODE_ON;
    xcb_change_keyboard_control(c_, XCB_KB_AUTO_REPEAT_MODE, &on);
    Reply<xcb_get_keyboard_control_reply_t> reply(
        xcb_get_keyboard_control_reply(c_, xcb_get_keyboard_control(c_), nullptr), &free);
    return reply && reply->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON;
  }

 private:
  void fake(uint8_t type, xcb_keysym_t sym) {
    xcb_test_fake_input(c_, type, keycode(sym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has handled the key before the test goes on.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_key_symbols_t* syms_;
};

// Lets the Qt loop run for a fixed time: only for holding a key, which is what is tested.
void holdFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class X11HotkeysTest : public ::testing::Test {
 protected:
  Keyboard keyboard;
  std::shared_ptr<vm::X11Hotkeys> backend;
  std::unique_ptr<vm::KeyboardShortcuts> shortcuts;
  std::map<QString, int> fired;

  void SetUp() override {
    ASSERT_TRUE(keyboard.ok());
    ASSERT_TRUE(keyboard.autorepeatOn());
  }
  void TearDown() override {
    keyboard.setNumLock(false);
  }
  void start() {
    backend = std::make_shared<vm::X11Hotkeys>();
    shortcuts = std::make_unique<vm::KeyboardShortcuts>(vm::Preferences::shared(), backend);
    for (const auto& name : vm::HotkeyNames::all()) {
      QString raw = name.rawName;
      shortcuts->onKeyUp(name, [this, raw] { ++fired[raw]; });
    }
  }
  // Everything the hotkeys' connection received before this point has been handled once the
  // recording shortcut, pressed now, has fired: events arrive in order.
  void drainWithMarker() {
    int before = fired["toggleRecording"];
    keyboard.tap({kControlL, kSuperL, kR});
    ASSERT_TRUE(waitUntil([&] { return fired["toggleRecording"] == before + 1; }));
  }
};

TEST_F(X11HotkeysTest, HeldShortcutFiresOnceOnRelease) {
  start();
  const struct {
    const char* name;
    bool numLock;
    bool controlLetGoFirst;
  } cases[] = {
      {"plain", false, false},
      {"with NumLock on", true, false},
      {"control let go first", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard.setNumLock(c.numLock);
    fired.clear();
    int repeatsBefore = backend->repeatedPresses();

    keyboard.press(kControlL);
    keyboard.press(kSuperL);
    keyboard.press(kP);
    holdFor(1500);
    EXPECT_EQ(fired["toggleOverlay"], 0) << "nothing while held";
    // The server repeated the held key all along (about 25 a second after 660 ms).
    EXPECT_GE(backend->repeatedPresses() - repeatsBefore, 5);

    if (c.controlLetGoFirst) {
      keyboard.release(kControlL);
      keyboard.release(kSuperL);
      keyboard.release(kP);
    } else {
      keyboard.release(kP);
      keyboard.release(kSuperL);
      keyboard.release(kControlL);
    }
    EXPECT_TRUE(waitUntil([&] { return fired["toggleOverlay"] >= 1; }));
    drainWithMarker();
    EXPECT_EQ(fired["toggleOverlay"], 1);
  }
}

TEST_F(X11HotkeysTest, ShortcutTakenByAnotherClientIsReportedAndTheRestWorks) {
  // Another application holds Ctrl+Super+P.
  Keyboard other;
  const uint16_t ctrlSuper = XCB_MOD_MASK_CONTROL | keyboard.modifierMask(kSuperL);
  Reply<xcb_generic_error_t> error(
      xcb_request_check(other.connection(),
                        xcb_grab_key_checked(other.connection(), 1, other.root(), ctrlSuper,
                                             other.keycode(kP), XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC)),
      &free);
  ASSERT_FALSE(error) << "the other client's grab";

  vm::LogCapture log;
  start();
  auto reason = shortcuts->registrationError("toggleOverlay");
  ASSERT_TRUE(reason.has_value());
  EXPECT_EQ(*reason, "taken by another application");
  EXPECT_TRUE(log.contains(QString::fromUtf8(
      "glimmerpad: hotkey toggleOverlay (Super+Ctrl+P) is not available: taken by another application")))
      << log.lines().join('\n').toStdString();
  EXPECT_FALSE(shortcuts->registrationError("toggleRecording").has_value());

  // The process lives on; its other shortcuts work and the taken one is left to its owner.
  keyboard.tap({kControlL, kSuperL, kP});
  drainWithMarker();
  EXPECT_EQ(fired["toggleOverlay"], 0);
  EXPECT_EQ(fired["toggleRecording"], 1);
}

TEST_F(X11HotkeysTest, KeyboardMappingChangeMovesTheGrab) {
  start();
  // Put "p" on a key code that had no symbol, and take it off its old key.
  const xcb_keycode_t oldCode = keyboard.keycode(kP);
  const xcb_setup_t* setup = xcb_get_setup(keyboard.connection());
  xcb_connection_t* c = keyboard.connection();
  Reply<xcb_get_keyboard_mapping_reply_t> map(
      xcb_get_keyboard_mapping_reply(
          c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
          nullptr),
      &free);
  ASSERT_TRUE(map);
  const int perCode = map->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  xcb_keycode_t spare = 0;
  for (int code = setup->max_keycode; code > setup->min_keycode && !spare; --code) {
    bool empty = true;
    for (int i = 0; i < perCode; ++i) empty &= syms[(code - setup->min_keycode) * perCode + i] == 0;
    if (empty) spare = xcb_keycode_t(code);
  }
  ASSERT_NE(spare, 0);
  std::vector<xcb_keysym_t> oldSyms(syms + (oldCode - setup->min_keycode) * perCode,
                                    syms + (oldCode - setup->min_keycode + 1) * perCode);
  std::vector<xcb_keysym_t> none(perCode, 0);
  xcb_change_keyboard_mapping(c, 1, spare, perCode, oldSyms.data());
  xcb_change_keyboard_mapping(c, 1, oldCode, perCode, none.data());
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  // Press the new key (the test's own key table still knows the old one: use codes directly).
  auto key = [&](uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  };
  const xcb_keycode_t ctrl = keyboard.keycode(kControlL), super = keyboard.keycode(kSuperL);
  bool firedOnNewKey = waitUntil([&] {
    key(XCB_KEY_PRESS, ctrl);
    key(XCB_KEY_PRESS, super);
    key(XCB_KEY_PRESS, spare);
    key(XCB_KEY_RELEASE, spare);
    key(XCB_KEY_RELEASE, super);
    key(XCB_KEY_RELEASE, ctrl);
    return waitUntil([&] { return fired["toggleOverlay"] > 0; }, std::chrono::milliseconds(200));
  });

  // Put the keyboard back for the tests that follow.
  xcb_change_keyboard_mapping(c, 1, oldCode, perCode, oldSyms.data());
  xcb_change_keyboard_mapping(c, 1, spare, perCode, none.data());
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_TRUE(firedOnNewKey);
}

}  // namespace
