#pragma once
// The control that records a global shortcut for one name: click it, press a combination and it
// is stored at once. Escape cancels; Backspace or Delete clears the shortcut.
#include <QPushButton>

#include <functional>
#include <optional>

#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"

namespace vm {

class ShortcutRecorder : public QPushButton {
  Q_OBJECT

 public:
  ShortcutRecorder(const ShortcutName& name, QWidget* parent, KeyboardShortcuts& shortcuts);
  ~ShortcutRecorder() override;

  bool isRecording() const { return recording_; }
  void startRecording();
  void cancelRecording() { stopRecording(); }

  // Asked before a recorded combination is stored: a text says why it is refused (the old one
  // stays and refused() tells it), nothing lets it through.
  using Check = std::function<std::optional<QString>(const KeyboardShortcut&)>;
  void setCheck(Check check) { check_ = std::move(check); }

  static QString emptyText() { return QStringLiteral("Record Shortcut"); }
  static QString recordingText() { return QStringLiteral("Press Shortcut"); }

 signals:
  void refused(const QString& why);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void stopRecording();
  void refresh();

  ShortcutName name_;
  KeyboardShortcuts& shortcuts_;
  bool recording_ = false;
  Check check_;
};

}  // namespace vm
