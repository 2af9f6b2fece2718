#pragma once
// Global hotkeys on X11: passive key grabs on the root window over a connection of their own,
// read in the Qt main loop. Handlers run on key release, once per press.
#include <QByteArray>
#include <QObject>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/GlobalHotkeys.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

class QSocketNotifier;

namespace vm {

class X11Hotkeys : public QObject, public GlobalHotkeys {
  Q_OBJECT

 public:
  // Connects to `displayName`, or $DISPLAY when empty. Without a display every registration
  // reports an error; nothing here ends the process.
  explicit X11Hotkeys(const QByteArray& displayName = {});
  ~X11Hotkeys() override;

  Registration registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers,
                              std::function<void()> onRelease) override;
  void unregisterHotkey(HotkeyId id) override;
  std::optional<Qt::Key> unmodifiedKey(quint32 nativeScanCode) const override;

  // Key presses that repeated a held hotkey (for diagnosis: shows that the server repeats).
  int repeatedPresses() const { return repeatedPresses_; }

 private:
  // One grabbed key: a key code with the modifier mask the person holds.
  using Grab = std::pair<xcb_keycode_t, uint16_t>;

  struct Entry {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<void()> onRelease;
    std::vector<Grab> grabs;  // empty while not active
  };

  void readModifierMasks();
  std::optional<QString> grab(Entry& entry);
  void ungrab(Entry& entry);
  std::vector<uint16_t> lockVariants() const;
  void reloadKeyboard();
  void regrabAll();
  void processEvents();
  void handlePress(xcb_keycode_t keycode, uint16_t state);
  void handleRelease(xcb_keycode_t keycode);
  void scheduleProcessEvents();

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_key_symbols_t* keySymbols_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  bool connectionLost_ = false;
  std::optional<uint8_t> xkbFirstEvent_;

  uint16_t altMask_ = 0;
  uint16_t superMask_ = 0;
  uint16_t numLockMask_ = 0;

  HotkeyId nextId_ = 1;
  std::map<HotkeyId, Entry> entries_;
  std::map<Grab, int> heldGrabs_;  // grab -> number of entries that use it

  std::optional<xcb_keycode_t> pressedKeycode_;
  std::vector<HotkeyId> pressedIds_;
  int repeatedPresses_ = 0;
};

}  // namespace vm
