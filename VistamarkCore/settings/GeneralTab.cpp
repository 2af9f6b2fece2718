/*
 * Builds one row per hotkey, then the Direct Send section and the start-up switch. A key
 * combination is tested twice: refusal() turns down one that another row holds, and
 * shortcutChanged() looks after a change whether registering failed and, if so, puts back the last
 * one kept in working_. Both reasons end up in the row's conflict label. The maps actions_,
 * conflicts_ and working_ are keyed by rawName and filled by the constructor. sync() covers the
 * switch and the section, not the hotkey rows.
 */
#include "settings/GeneralTab.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/PlatformStrings.h"
#include "widgets/ShortcutRecorder.h"
#include "settings/DirectSendSection.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsLayout.h"

namespace vm {

GeneralTab::GeneralTab(SettingsForm& form, KeyboardShortcuts& shortcuts, QWidget* parent)
    : QWidget(parent), form_(form), shortcuts_(shortcuts) {
  auto* layout = new QVBoxLayout(this);

  QVBoxLayout* hotkeys = nullptr;
  layout->addWidget(SettingsLayout::section(QStringLiteral("Hotkeys"), &hotkeys));
  auto* rows = SettingsLayout::form();
  hotkeys->addLayout(rows);
  const std::pair<QString, ShortcutName> entries[] = {
      {QStringLiteral("Annotate Screen"), HotkeyNames::toggleOverlay()},
      {QStringLiteral("Present / Draw"), HotkeyNames::togglePresentDraw()},
      {QStringLiteral("Draw ⇄ Click-through"), HotkeyNames::togglePresentMode()},
      {QStringLiteral("Record Screen"), HotkeyNames::toggleRecording()},
      {QStringLiteral("History"), HotkeyNames::toggleHistory()},
  };
  // Filled in a pass of its own, so that a refusal on one row can name the action of another.
  for (const auto& [action, name] : entries) actions_[name.rawName] = action;
  for (const auto& [action, name] : entries) {
    auto* field = new QWidget;
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(2);
    auto* recorder = new ShortcutRecorder(name, field, shortcuts_);
    recorder->setObjectName(QStringLiteral("recorder-") + name.rawName);
    recorder->setMinimumWidth(160);
    recorder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* conflict = SettingsLayout::caption(QString());
    conflict->setForegroundRole(QPalette::BrightText);
    QPalette palette = conflict->palette();
    palette.setColor(QPalette::BrightText, QColor(0xc0, 0x2a, 0x1d));
    conflict->setPalette(palette);
    conflict->hide();
    // One combination fires one action: a combination another row holds is refused.
    recorder->setCheck([this, rawName = name.rawName](const KeyboardShortcut& wanted) -> std::optional<QString> {
      return refusal(rawName, wanted);
    });
    connect(recorder, &ShortcutRecorder::refused, conflict, [conflict](const QString& why) {
      conflict->setText(why);
      conflict->show();
    });
    // A combination taken by another application since start-up says so on its row.
    if (shortcuts_.registrationError(name.rawName)) {
      if (auto current = shortcuts_.displayText(name)) {
        conflict->setText(PlatformStrings::combinationInUse(*current));
        conflict->show();
      }
    }
    fieldLayout->addWidget(recorder);
    fieldLayout->addWidget(conflict);
    auto* label = new QLabel(action + QLatin1Char(':'));
    label->setBuddy(recorder);
    rows->addRow(label, field);
    conflicts_[name.rawName] = conflict;
    // What shortcutChanged() goes back to when a later combination cannot be registered.
    working_[name.rawName] = shortcuts_.shortcut(name);
  }
  connect(&shortcuts_, &KeyboardShortcuts::shortcutChanged, this, &GeneralTab::shortcutChanged);

  directSend_ = new DirectSendSection(form_);
  layout->addWidget(directSend_);

  QVBoxLayout* startup = nullptr;
  layout->addWidget(SettingsLayout::section(QStringLiteral("Startup"), &startup));
  launchAtLogin_ = new QCheckBox(QStringLiteral("Launch Glimmerpad at login"));
  startup->addWidget(launchAtLogin_);
  layout->addStretch(1);

  // Runs before connecting, so that building the tab does not write the launch setting.
  sync();
  connect(launchAtLogin_, &QCheckBox::toggled, &form_, &SettingsForm::setLaunchAtLogin);
}

void GeneralTab::sync() {
  QSignalBlocker block(launchAtLogin_);
  launchAtLogin_->setChecked(form_.launchAtLogin());
  directSend_->sync();
}

std::optional<QString> GeneralTab::conflictText(const QString& rawName) const {
  auto it = conflicts_.find(rawName);
  // isHidden() tells whether the label itself was hidden, so the text is found even while the tab
  // is not on screen.
  if (it == conflicts_.end() || it->second->isHidden()) return std::nullopt;
  return it->second->text();
}

// Nothing means there is no objection. Otherwise the text names the holder and what stays, as in
// "X is already used by History. Kept Y."; the second sentence is left out when the row has no
// combination. at() throws for an unknown key, so a name that nameUsing() returns needs an entry
// in actions_.
std::optional<QString> GeneralTab::refusal(const QString& rawName, const KeyboardShortcut& wanted) const {
  std::optional<ShortcutName> holder = shortcuts_.nameUsing(wanted, rawName);
  if (!holder) return std::nullopt;
  QString text = wanted.displayText() + QStringLiteral(" is already used by ") + actions_.at(holder->rawName) +
                 QLatin1Char('.');
  for (const ShortcutName& name : HotkeyNames::all()) {
    if (name.rawName != rawName) continue;
    if (auto kept = shortcuts_.displayText(name)) text += QStringLiteral(" Kept ") + *kept + QLatin1Char('.');
  }
  return text;
}

void GeneralTab::shortcutChanged(const QString& rawName) {
  // Putting back the old combination is itself a change; handled as a new one, it could hide the
  // message or start another revert.
  if (reverting_) return;
  auto label = conflicts_.find(rawName);
  if (label == conflicts_.end()) return;
  std::optional<ShortcutName> name;
  for (const ShortcutName& candidate : HotkeyNames::all()) {
    if (candidate.rawName == rawName) name = candidate;
  }
  if (!name) return;
  auto current = shortcuts_.shortcut(*name);
  auto error = shortcuts_.registrationError(rawName);
  // With no error, or with the shortcut cleared, this becomes the state to go back to, and an old
  // message no longer holds.
  if (!error || !current) {
    working_[rawName] = current;
    label->second->hide();
    return;
  }
  // Another application holds the new keys: keep the combination that worked.
  const auto& previous = working_[rawName];
  // previous refers into working_, which this method leaves alone while reverting_ is set. If A
  // worked and B is taken, A is set again and the label reports B in use and A kept; with nothing
  // before, the shortcut is cleared.
  reverting_ = true;
  if (previous) {
    shortcuts_.setShortcut(*name, *previous);
  } else {
    shortcuts_.clearShortcut(*name);
  }
  reverting_ = false;
  QString kept = previous ? QStringLiteral(" Kept ") + previous->displayText() + QLatin1Char('.') : QString();
  label->second->setText(PlatformStrings::combinationInUse(current->displayText()) + kept);
  label->second->show();
}

}  // namespace vm
