/*
 * Asks each question in a modal dialog that blocks until it is answered, placed on its window
 * level before exec shows it. Backing out of either one comes back as a refusal: no path, or
 * false.
 */
#include "settings/SettingsPrompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "widgets/DialogLevel.h"

namespace vm {

std::optional<QString> DialogSettingsPrompts::chooseDirectory(QWidget* parent) {
  QFileDialog dialog(parent, QStringLiteral("Choose a directory for Glimmerpad data"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
  // The desktop's own dialog would be another program's window, which no level of ours reaches.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  DialogLevel::aboveFloatingPanels(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  QString path = dialog.selectedFiles().first();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

bool DialogSettingsPrompts::confirm(QWidget* parent, const QString& title, const QString& question,
                                    const QString& action) {
  QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::Cancel, parent);
  QPushButton* agree = box.addButton(action, QMessageBox::DestructiveRole);
  // Enter must not agree to a destructive action by accident, so Cancel is the default.
  box.setDefaultButton(QMessageBox::Cancel);
  DialogLevel::aboveFloatingPanels(box);
  box.exec();
  // Only a click on the added button counts; Escape resolves to Cancel and gives false.
  return box.clickedButton() == agree;
}

}  // namespace vm
