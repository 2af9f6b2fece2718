#pragma once
// General: the five global shortcuts, Direct Send and launch at login.
#include <QWidget>

#include <map>
#include <optional>

#include "core/KeyboardShortcut.h"

class QCheckBox;
class QLabel;

namespace vm {

class DirectSendSection;
class KeyboardShortcuts;
class SettingsForm;

class GeneralTab : public QWidget {
  Q_OBJECT

 public:
  GeneralTab(SettingsForm& form, KeyboardShortcuts& shortcuts, QWidget* parent = nullptr);
  void sync();
  // The conflict shown beside a shortcut's row, if any (by the shortcut's name).
  std::optional<QString> conflictText(const QString& rawName) const;

 private:
  // A new combination that could not be grabbed goes back to the one that worked.
  void shortcutChanged(const QString& rawName);
  // Why `wanted` cannot go to the row of `rawName` (another row holds it), or nothing.
  std::optional<QString> refusal(const QString& rawName, const KeyboardShortcut& wanted) const;

  SettingsForm& form_;
  KeyboardShortcuts& shortcuts_;
  DirectSendSection* directSend_ = nullptr;
  QCheckBox* launchAtLogin_ = nullptr;
  std::map<QString, QLabel*> conflicts_;
  std::map<QString, QString> actions_;  // the action a row names, by the shortcut's name
  std::map<QString, std::optional<KeyboardShortcut>> working_;
  bool reverting_ = false;
};

}  // namespace vm
