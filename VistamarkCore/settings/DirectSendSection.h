#pragma once
// The Direct Send section of the General tab: the switch, the built-in applications by group,
// and the person's own applications with the "Add app…" menu.
#include <QGroupBox>
#include <QStringList>

#include <map>

class QCheckBox;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace vm {

class SettingsForm;

class DirectSendSection : public QGroupBox {
  Q_OBJECT

 public:
  explicit DirectSendSection(SettingsForm& form, QWidget* parent = nullptr);
  void sync();
  QToolButton* addButton() const { return addButton_; }
  // Fills the "Add app…" menu from the applications running now.
  void rebuildAddMenu();

 private:
  QCheckBox* appToggle(const QString& name, const QString& bundleID);
  void rebuildCustomRows();

  SettingsForm& form_;
  QCheckBox* enabled_ = nullptr;
  QWidget* groups_ = nullptr;
  QVBoxLayout* customRows_ = nullptr;
  QStringList shownCustomIds_;
  std::map<QString, QCheckBox*> toggles_;
  QToolButton* addButton_ = nullptr;
  QMenu* addMenu_ = nullptr;
};

}  // namespace vm
