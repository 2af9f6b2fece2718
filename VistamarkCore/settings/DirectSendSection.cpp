/*
 * Shows which applications captures may be pasted into and passes the person's changes to the
 * form, which holds the state. The constructor builds the fixed part: the switch, the built-in
 * groups and the add button. sync() then reads the form back into the widgets and, when the list
 * of custom applications differs, builds their rows anew. Check boxes are kept in toggles_ by
 * bundleID, which lets sync() set built-in and custom ones alike. The add menu is filled just
 * before it opens.
 */
#include "settings/DirectSendSection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/SettingsForm.h"
#include "settings/SettingsLayout.h"

namespace vm {
namespace {

constexpr int kIndent = 16;

}  // namespace

DirectSendSection::DirectSendSection(SettingsForm& form, QWidget* parent)
    : QGroupBox(QStringLiteral("Direct Send"), parent), form_(form) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SettingsLayout::caption(
      QStringLiteral("Paste an annotated capture straight into an app. AI assistants get image + "
                     "context; chat apps get the image only. Native desktop apps only."),
      0));
  enabled_ = new QCheckBox(QStringLiteral("Enable Direct Send"));
  layout->addWidget(enabled_);

  groups_ = new QWidget;
  auto* groups = new QVBoxLayout(groups_);
  groups->setContentsMargins(0, 0, 0, 0);
  auto addGroup = [&](const QString& title, SendTargetKind kind) {
    groups->addWidget(SettingsLayout::groupTitle(title));
    for (const SendTarget& target : SettingsForm::builtInTargets(kind)) {
      QCheckBox* toggle = appToggle(target.name, target.bundleID);
      toggle->setParent(groups_);
      auto* row = new QHBoxLayout;
      row->setContentsMargins(kIndent, 0, 0, 0);
      row->addWidget(toggle);
      groups->addLayout(row);
    }
  };
  addGroup(QStringLiteral("AI assistants"), SendTargetKind::ai);
  addGroup(QStringLiteral("Chat & comms"), SendTargetKind::comms);

  groups->addWidget(SettingsLayout::groupTitle(QStringLiteral("Your apps")));
  groups->addWidget(SettingsLayout::caption(
      QStringLiteral("Add any app that accepts a pasted image. Custom apps receive the image only "
                     "(no agent data).")));
  customRows_ = new QVBoxLayout;
  customRows_->setContentsMargins(kIndent, 0, 0, 0);
  groups->addLayout(customRows_);

  addButton_ = new QToolButton;
  addButton_->setText(QStringLiteral("Add app…"));
  addButton_->setPopupMode(QToolButton::InstantPopup);
  addButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  addButton_->setMaximumWidth(220);
  addMenu_ = new QMenu(addButton_);
  addButton_->setMenu(addMenu_);
  connect(addMenu_, &QMenu::aboutToShow, this, &DirectSendSection::rebuildAddMenu);
  auto* addRow = new QHBoxLayout;
  addRow->setContentsMargins(kIndent, 0, 0, 0);
  addRow->addWidget(addButton_);
  addRow->addStretch(1);
  groups->addLayout(addRow);
  layout->addWidget(groups_);

  // Runs before the connection, so that filling in the stored switch is not written back as a
  // change. It also makes the first custom rows and hides the groups when sending is off.
  sync();
  connect(enabled_, &QCheckBox::toggled, &form_, &SettingsForm::setSendEnabled);
}

// Used for built-in and custom rows. The check is set before connecting, so only a later change
// reaches the form. rebuildCustomRows() reads the bundleID back out of the object name, so the
// prefix must stay in step with it.
QCheckBox* DirectSendSection::appToggle(const QString& name, const QString& bundleID) {
  auto* toggle = new QCheckBox(name);
  toggle->setObjectName(QStringLiteral("send-") + bundleID);
  toggle->setChecked(form_.appEnabled(bundleID));
  connect(toggle, &QCheckBox::toggled, &form_,
          [this, bundleID](bool on) { form_.setAppEnabled(bundleID, on); });
  toggles_[bundleID] = toggle;
  return toggle;
}

// Signals are blocked while the form's values are put in, or a setChecked() that changes a box
// would call the form's setter again.
void DirectSendSection::sync() {
  {
    QSignalBlocker block(enabled_);
    enabled_->setChecked(form_.sendEnabled());
  }
  groups_->setVisible(form_.sendEnabled());
  // Rows come first: this drops the toggles_ entries of removed applications, so the loop below
  // does not touch boxes due for deletion.
  rebuildCustomRows();
  for (auto& [bundleID, toggle] : toggles_) {
    QSignalBlocker block(toggle);
    toggle->setChecked(form_.appEnabled(bundleID));
  }
}

void DirectSendSection::rebuildCustomRows() {
  QStringList ids;
  for (const SendTarget& target : form_.customTargets()) ids << target.bundleID;
  // The same ids in the same order mean the rows can stay, so a sync after a mere check change
  // keeps their widgets.
  if (ids == shownCustomIds_) return;
  shownCustomIds_ = ids;
  while (QLayoutItem* item = customRows_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // mid(5) cuts off "send-": send-abc gives the key abc. The entry has to go now, because
      // deleteLater() destroys the widget once control is back in the event loop and the pointer
      // would dangle.
      for (auto* toggle : widget->findChildren<QCheckBox*>()) toggles_.erase(toggle->objectName().mid(5));
      widget->deleteLater();
    }
    delete item;
  }
  for (const SendTarget& target : form_.customTargets()) {
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(appToggle(target.name, target.bundleID));
    rowLayout->addStretch(1);
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("remove-") + target.bundleID);
    remove->setIcon(SettingsLayout::icon(QStringLiteral("trash")));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Remove %1").arg(target.name));
    remove->setAccessibleName(remove->toolTip());
    QString bundleID = target.bundleID;
    connect(remove, &QToolButton::clicked, this, [this, bundleID] {
      // The row goes away while its button is still being clicked: remove it afterwards.
      QMetaObject::invokeMethod(&form_, [this, bundleID] { form_.removeCustomTarget(bundleID); },
                                Qt::QueuedConnection);
    });
    rowLayout->addWidget(remove);
    customRows_->addWidget(row);
  }
}

void DirectSendSection::rebuildAddMenu() {
  addMenu_->clear();
  auto apps = form_.addableApps();
  if (apps.empty()) {
    addMenu_->addAction(QStringLiteral("No other running apps"))->setEnabled(false);
    return;
  }
  for (const AddableApp& app : apps) {
    // The application is captured by value, since the list ends with this function.
    addMenu_->addAction(app.name, this, [this, app] { form_.addCustomTarget(app); });
  }
}

}  // namespace vm
