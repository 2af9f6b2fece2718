/*
 * Holds global hotkeys as key grabs on an X connection of its own and runs a hotkey's handler when
 * its key is released. registerHotkey stores an entry and grabs its key; a socket notifier drives
 * processEvents, which passes events to handlePress and handleRelease. heldGrabs_ counts the
 * entries that share a keycode and mask, so the server is asked at the first use and told at the
 * last. A keyboard change reloads the key table and grabs the entries again, since keycodes and
 * modifier masks may have moved.
 */
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Connection.h"

#include <QMetaObject>
#include <QSocketNotifier>

// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "platform/PlatformLog.h"

namespace vm {
namespace {

constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kAltL = 0xffe9, kAltR = 0xffea;
constexpr xcb_keysym_t kSuperL = 0xffeb, kSuperR = 0xffec;
// The core protocol's Access error: for a key grab, another client already holds the combination.
constexpr uint8_t kBadAccess = 10;

// Keys that are not characters: Qt key <-> X keysym.
struct SpecialKey {
  int qtKey;
  xcb_keysym_t keysym;
};
constexpr std::array<SpecialKey, 19> kSpecialKeys{{
    {Qt::Key_Space, 0x0020},    {Qt::Key_Escape, 0xff1b}, {Qt::Key_Tab, 0xff09},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Insert, 0xff63},   {Qt::Key_Delete, 0xffff}, {Qt::Key_Pause, 0xff13},
    {Qt::Key_Print, 0xff61},    {Qt::Key_Home, 0xff50},   {Qt::Key_End, 0xff57},
    {Qt::Key_Left, 0xff51},     {Qt::Key_Up, 0xff52},     {Qt::Key_Right, 0xff53},
    {Qt::Key_Down, 0xff54},     {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56},
    {Qt::Key_Menu, 0xff67},
}};
constexpr xcb_keysym_t kKeysymF1 = 0xffbe;

// 0xd7 and 0xf7 are the multiplication and division signs, which sit among the Latin-1 letters but
// have no case.
bool isLatin1UpperLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7); }
bool isLatin1LowerLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7); }

// Printable Latin-1 keys have the same number in Qt and X, apart from letters, which Qt lists in
// upper case: Key_A, 0x41, becomes 0x61. Function keys are counted from F1, so F5 is 0xffbe + 4 =
// 0xffc2. Other keys must be in the table, else there is no result.
std::optional<xcb_keysym_t> keysymFor(Qt::Key key) {
  int k = int(key);
  // Grab the unshifted symbol of a letter: that is where the keyboard map lists it.
  if (isLatin1UpperLetter(k)) return xcb_keysym_t(k + 0x20);
  if ((k > 0x20 && k < 0x7f) || (k >= 0xa0 && k <= 0xff)) return xcb_keysym_t(k);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F35) return xcb_keysym_t(kKeysymF1 + (k - Qt::Key_F1));
  for (const auto& special : kSpecialKeys) {
    if (special.qtKey == k) return special.keysym;
  }
  return std::nullopt;
}

// The reverse of keysymFor; a change to one mapping must be made in both.
std::optional<Qt::Key> qtKeyFor(xcb_keysym_t keysym) {
  if (isLatin1LowerLetter(int(keysym))) return Qt::Key(keysym - 0x20);
  if ((keysym > 0x20 && keysym < 0x7f) || (keysym >= 0xa0 && keysym <= 0xff)) return Qt::Key(keysym);
  if (keysym >= kKeysymF1 && keysym < kKeysymF1 + 35) return Qt::Key(Qt::Key_F1 + (keysym - kKeysymF1));
  for (const auto& special : kSpecialKeys) {
    if (special.keysym == keysym) return Qt::Key(special.qtKey);
  }
  return std::nullopt;
}

}  // namespace

// An empty name lets xcb use $DISPLAY. On failure connection_ stays null, and grab then reports
// the missing connection for each registration.
X11Hotkeys::X11Hotkeys(const QByteArray& displayName) {
  int screenNumber = 0;
  connection_ = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // xcb_connect reports the number of the default screen; the grabs must go to that screen's root
  // window.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  root_ = it.data->root;
  keySymbols_ = xcb_key_symbols_alloc(connection_);

  // With detectable autorepeat a held key sends presses only, and one release at the end.
  // Without it the release/press pairs of the repeat are filtered in handleRelease.
  XcbReply<xcb_xkb_use_extension_reply_t> xkb(
      xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr),
      &free);
  if (xkb && xkb->supported) {
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    free(xcb_xkb_per_client_flags_reply(
        connection_,
        xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr));
    // A client that uses XKB hears of keyboard changes through XKB, not through MappingNotify.
    xkbFirstEvent_ = xcb_get_extension_data(connection_, &xcb_xkb_id)->first_event;
    const uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(connection_, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts,
                          nullptr);
  }
  // Needs keySymbols_, which is allocated above, and must come before the first grab, which uses
  // the masks.
  readModifierMasks();

  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &X11Hotkeys::processEvents);
}

X11Hotkeys::~X11Hotkeys() {
  if (!connection_) return;
  if (keySymbols_) xcb_key_symbols_free(keySymbols_);
  xcb_disconnect(connection_);  // the server drops every grab of this connection
}

// Finds which modifier bits carry Alt, Super and NumLock on this keyboard. The reply has eight
// rows of keycodes, one per bit: Alt_L in row 3 gives the mask 1 << 3 = 8. Without a reply the
// masks stay 0, and grab refuses hotkeys with Alt or Super.
void X11Hotkeys::readModifierMasks() {
  altMask_ = superMask_ = numLockMask_ = 0;
  XcbReply<xcb_get_modifier_mapping_reply_t> reply(
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr),
      &free);
  if (!reply) return;
  const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int perModifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    const uint16_t mask = uint16_t(1u << modifier);
    for (int i = 0; i < perModifier; ++i) {
      xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
      // Keycode 0 marks an unused slot in the row.
      if (keycode == 0) continue;
      // The symbol may be listed on a shifted level or in the second group, so the first four
      // columns are searched.
      for (int column = 0; column < 4; ++column) {
        xcb_keysym_t sym = xcb_key_symbols_get_keysym(keySymbols_, keycode, column);
        if (sym == kNumLock) numLockMask_ |= mask;
        if (sym == kAltL || sym == kAltR) altMask_ |= mask;
        if (sym == kSuperL || sym == kSuperR) superMask_ |= mask;
      }
    }
  }
}

std::vector<uint16_t> X11Hotkeys::lockVariants() const {
  // CapsLock and NumLock must not stop a hotkey: grab each combination with them as well.
  std::vector<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
  // With NumLock on bit 0x10 the variants are 0, 0x02, 0x10 and 0x12. Without a NumLock bit, the
  // extra two would only repeat the first two.
  if (numLockMask_) {
    variants.push_back(numLockMask_);
    variants.push_back(uint16_t(numLockMask_ | XCB_MOD_MASK_LOCK));
  }
  return variants;
}

// Returns nothing on success, else the reason as text. entry.grabs is set only on success, so a
// failed entry holds no count in heldGrabs_ and a later ungrab gives nothing back for it.
std::optional<QString> X11Hotkeys::grab(Entry& entry) {
  if (!connection_ || connectionLost_) return QStringLiteral("no connection to the X display");
  uint16_t mask = 0;
  if (entry.modifiers & Qt::ControlModifier) mask |= XCB_MOD_MASK_CONTROL;
  if (entry.modifiers & Qt::ShiftModifier) mask |= XCB_MOD_MASK_SHIFT;
  if (entry.modifiers & Qt::AltModifier) {
    if (!altMask_) return QStringLiteral("the keyboard has no Alt modifier");
    mask |= altMask_;
  }
  if (entry.modifiers & Qt::MetaModifier) {
    if (!superMask_) return QStringLiteral("the keyboard has no Super modifier");
    mask |= superMask_;
  }
  auto keysym = keysymFor(entry.key);
  if (!keysym) return QStringLiteral("the key cannot be grabbed");
  std::vector<Grab> wanted;
  if (std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(
          xcb_key_symbols_get_keycode(keySymbols_, *keysym), &free);
      codes) {
    // One symbol can be on several keys, and each of them should trigger the hotkey. The list ends
    // with XCB_NO_SYMBOL.
    for (xcb_keycode_t* code = codes.get(); *code != XCB_NO_SYMBOL; ++code) {
      wanted.push_back({*code, mask});
    }
  }
  if (wanted.empty()) return QStringLiteral("the key is not on this keyboard");

  // Send every new grab first, then check them all (one round trip).
  struct Pending {
    Grab grab;
    uint16_t variant;
    xcb_void_cookie_t cookie;
  };
  std::vector<Pending> pending;
  for (const Grab& g : wanted) {
    // Another entry already holds this combination, so the server needs no new request; only the
    // count rises below.
    if (heldGrabs_.count(g)) continue;
    for (uint16_t variant : lockVariants()) {
      pending.push_back({g, variant,
                         xcb_grab_key_checked(connection_, 1, root_, uint16_t(g.second | variant),
                                              g.first, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC)});
    }
  }
  bool taken = false;
  bool failed = false;
  std::vector<Pending> granted;
  for (const Pending& p : pending) {
    if (std::unique_ptr<xcb_generic_error_t, decltype(&free)> error(
            xcb_request_check(connection_, p.cookie), &free);
        error) {
      failed = true;
      if (error->error_code == kBadAccess) taken = true;
    } else {
      granted.push_back(p);
    }
  }
  scheduleProcessEvents();
  if (failed) {
    // All or nothing: give back what this entry grabbed so no half-active hotkey stays.
    for (const Pending& p : granted) {
      xcb_ungrab_key(connection_, p.grab.first, root_, uint16_t(p.grab.second | p.variant));
    }
    xcb_flush(connection_);
    return taken ? QStringLiteral("taken by another application")
                 : QStringLiteral("the X server refused the key grab");
  }
  for (const Grab& g : wanted) ++heldGrabs_[g];
  entry.grabs = wanted;
  return std::nullopt;
}

void X11Hotkeys::ungrab(Entry& entry) {
  for (const Grab& g : entry.grabs) {
    auto it = heldGrabs_.find(g);
    // Two entries on one combination give a count of 2: the first ungrab lowers it to 1 and keeps
    // the key, the second reaches 0 and releases it on the server.
    if (it == heldGrabs_.end() || --it->second > 0) continue;
    heldGrabs_.erase(it);
    for (uint16_t variant : lockVariants()) {
      xcb_ungrab_key(connection_, g.first, root_, uint16_t(g.second | variant));
    }
  }
  entry.grabs.clear();
  if (connection_) xcb_flush(connection_);
}

// The entry stays registered even if the grab fails, and the id is returned with the error.
// regrabAll can then succeed for it after a keyboard change; unregisterHotkey removes it.
GlobalHotkeys::Registration X11Hotkeys::registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers,
                                                      std::function<void()> onRelease) {
  HotkeyId id = nextId_++;
  Entry& entry = entries_[id] = Entry{key, modifiers, std::move(onRelease), {}};
  return {id, grab(entry)};
}

void X11Hotkeys::unregisterHotkey(HotkeyId id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  ungrab(it->second);
  entries_.erase(it);
  // If the hotkey's key is down at this moment, its release must no longer find the id.
  std::erase(pressedIds_, id);
}

std::optional<Qt::Key> X11Hotkeys::unmodifiedKey(quint32 nativeScanCode) const {
  // X keycodes fit in one byte. Column 0 holds the symbol without Shift, so the result does not
  // depend on the modifiers held.
  if (!keySymbols_ || nativeScanCode > 255) return std::nullopt;
  return qtKeyFor(xcb_key_symbols_get_keysym(keySymbols_, xcb_keycode_t(nativeScanCode), 0));
}

void X11Hotkeys::reloadKeyboard() {
  if (keySymbols_) xcb_key_symbols_free(keySymbols_);
  // The new table must exist before regrabAll, which looks up keycodes in it. The old grabs can
  // still be returned, because heldGrabs_ stores plain keycodes and masks.
  keySymbols_ = xcb_key_symbols_alloc(connection_);
  regrabAll();
}

void X11Hotkeys::regrabAll() {
  // The grabs were made with the old key codes and masks: give them all back first.
  for (const auto& [g, count] : heldGrabs_) {
    for (uint16_t variant : lockVariants()) {
      xcb_ungrab_key(connection_, g.first, root_, uint16_t(g.second | variant));
    }
  }
  heldGrabs_.clear();
  // Only after the loop above: lockVariants depends on numLockMask_, and the ungrabs need the
  // value the grabs were made with.
  readModifierMasks();
  for (auto& [id, entry] : entries_) {
    // Cleared without calling ungrab, as the server grabs and counts are already gone.
    entry.grabs.clear();
    if (auto error = grab(entry)) {
      PlatformLog::line(QStringLiteral("glimmerpad: hotkey not available after a keyboard change: %1")
                    .arg(*error));
    }
  }
  // A press in progress is dropped, since its keycode may now mean another key; letting it go runs
  // no handler.
  pressedKeycode_.reset();
  pressedIds_.clear();
}

void X11Hotkeys::scheduleProcessEvents() {
  // Waiting for a reply may have queued events that the socket will not signal again.
  QMetaObject::invokeMethod(this, &X11Hotkeys::processEvents, Qt::QueuedConnection);
}

void X11Hotkeys::processEvents() {
  if (!connection_ || connectionLost_) return;
  // The queue is emptied before anything is handled, because the autorepeat check looks at the
  // event after a release. Events read before a lost connection are still handled.
  std::vector<std::unique_ptr<xcb_generic_event_t, decltype(&free)>> events;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) events.emplace_back(event, &free);
  if (xcb_connection_has_error(connection_)) {
    connectionLost_ = true;
    notifier_->setEnabled(false);
    PlatformLog::line(QStringLiteral("glimmerpad: lost the X connection of the global hotkeys"));
  }
  bool keyboardChanged = false;
  for (size_t i = 0; i < events.size(); ++i) {
    const xcb_generic_event_t* event = events[i].get();
    // The mask removes the bit that marks events sent by another client. XKB events share a single
    // event code, and their kind tells them apart.
    if (xkbFirstEvent_ && (event->response_type & ~0x80) == *xkbFirstEvent_) {
      // Byte 1 of every XKB event is its kind.
      uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
      if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) keyboardChanged = true;
      continue;
    }
    switch (event->response_type & ~0x80) {
      case XCB_KEY_PRESS: {
        auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        handlePress(press->detail, press->state);
        break;
      }
      case XCB_KEY_RELEASE: {
        auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        // Plain autorepeat: a release and a press of the same key with one timestamp.
        if (i + 1 < events.size() && (events[i + 1]->response_type & ~0x80) == XCB_KEY_PRESS) {
          auto* next = reinterpret_cast<const xcb_key_press_event_t*>(events[i + 1].get());
          if (next->detail == release->detail && next->time == release->time) {
            if (pressedKeycode_ == release->detail) ++repeatedPresses_;
            // Skips the press as well, so the pair changes neither pressedKeycode_ nor pressedIds_
            // and the key still counts as held.
            ++i;
            break;
          }
        }
        handleRelease(release->detail);
        break;
      }
      case XCB_MAPPING_NOTIFY: {
        auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        if (mapping->request != XCB_MAPPING_POINTER) keyboardChanged = true;
        break;
      }
      default:
        break;  // errors of unchecked requests and other events: nothing to do
    }
  }
  // One change arrives as several events: grab again once.
  if (keyboardChanged) reloadKeyboard();
}

// Starts a press only if an entry matches keycode and modifiers exactly. While one is tracked,
// other keys are ignored until its release.
void X11Hotkeys::handlePress(xcb_keycode_t keycode, uint16_t state) {
  if (pressedKeycode_) {
    if (*pressedKeycode_ == keycode) ++repeatedPresses_;  // held key: still the same press
    return;
  }
  const uint16_t held =
      state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask_ | superMask_);
  for (const auto& [id, entry] : entries_) {
    for (const Grab& g : entry.grabs) {
      if (g.first == keycode && g.second == held) {
        pressedIds_.push_back(id);
        // One match is enough; going on could list the id twice and run its handler twice.
        break;
      }
    }
  }
  if (!pressedIds_.empty()) pressedKeycode_ = keycode;
}

void X11Hotkeys::handleRelease(xcb_keycode_t keycode) {
  // Only the key itself ends the press: the modifiers may be let go first.
  if (pressedKeycode_ != keycode) return;
  // The handlers are copied and the press is cleared before they run, because a handler may
  // register or unregister hotkeys and so change entries_ and pressedIds_.
  std::vector<std::function<void()>> handlers;
  for (HotkeyId id : pressedIds_) {
    // Looked up by id again, since the entry may have been removed between press and release.
    auto it = entries_.find(id);
    if (it != entries_.end()) handlers.push_back(it->second.onRelease);
  }
  pressedKeycode_.reset();
  pressedIds_.clear();
  for (auto& handler : handlers) handler();
}

}  // namespace vm
