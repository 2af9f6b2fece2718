/*
 * Turns a button into a listener for one key combination. A click pauses the global hotkeys and
 * grabs the keyboard; event() then hands each key press straight to keyPressEvent(), which
 * cancels, clears, keeps listening, or ends the recording and stores the result. These endings and
 * a loss of focus go through stopRecording(), so the grab and the pause are undone together. The
 * label follows recording_ and the stored shortcut through refresh().
 */
#include "widgets/ShortcutRecorder.h"

#include <QKeyEvent>

namespace vm {

ShortcutRecorder::ShortcutRecorder(const ShortcutName& name, QWidget* parent,
                                   KeyboardShortcuts& shortcuts)
    : QPushButton(parent), name_(name), shortcuts_(shortcuts) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [this] {
    if (!recording_) startRecording();
  });
  connect(&shortcuts_, &KeyboardShortcuts::shortcutChanged, this, [this](const QString& rawName) {
    if (rawName == name_.rawName) refresh();
  });
  refresh();
}

ShortcutRecorder::~ShortcutRecorder() {
  // Destroyed in the middle of a recording, the control would otherwise leave the global hotkeys
  // paused.
  if (recording_) shortcuts_.setPaused(false);
}

void ShortcutRecorder::refresh() {
  if (recording_) {
    setText(recordingText());
    return;
  }
  setText(shortcuts_.displayText(name_).value_or(emptyText()));
}

void ShortcutRecorder::startRecording() {
  if (recording_) return;
  recording_ = true;
  // The running hotkeys would swallow their own combinations before they reach this control.
  shortcuts_.setPaused(true);
  setFocus(Qt::OtherFocusReason);
  grabKeyboard();
  refresh();
}

void ShortcutRecorder::stopRecording() {
  if (!recording_) return;
  recording_ = false;
  releaseKeyboard();
  shortcuts_.setPaused(false);
  refresh();
}

bool ShortcutRecorder::event(QEvent* event) {
  if (recording_) {
    // Every key belongs to the recording: no window shortcut, no focus change on Tab.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      keyPressEvent(static_cast<QKeyEvent*>(event));
      return true;
    }
  }
  return QPushButton::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
  if (!recording_) {
    QPushButton::keyPressEvent(event);
    return;
  }
  event->accept();
  const Qt::KeyboardModifiers held =
      event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier |
                            Qt::MetaModifier);
  // Only bare keys cancel or clear; Ctrl+Backspace, for example, goes on below as a combination to
  // record.
  if (held == Qt::NoModifier) {
    if (event->key() == Qt::Key_Escape) {
      stopRecording();
      return;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
      stopRecording();
      shortcuts_.clearShortcut(name_);
      return;
    }
  }
  int key = event->key();
  // key() already has Shift applied: on a US keyboard Shift+1 arrives as Key_Exclam. The key found
  // by scan code replaces it; without a scan code or a match, key() stands.
  if (event->nativeScanCode() != 0) {
    if (auto plain = shortcuts_.unmodifiedKey(event->nativeScanCode())) key = *plain;
  }
  // Modifiers alone, or a key no shortcut may use: keep listening.
  auto shortcut = KeyboardShortcut::fromKeyPress(key, held);
  if (!shortcut) return;
  // Recording ends before the check runs, so a refusal has nothing to undo: the label already
  // shows the stored shortcut again.
  stopRecording();
  if (check_) {
    if (std::optional<QString> why = check_(*shortcut)) {
      emit refused(*why);
      return;
    }
  }
  shortcuts_.setShortcut(name_, *shortcut);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
  stopRecording();
  QPushButton::focusOutEvent(event);
}

}  // namespace vm
