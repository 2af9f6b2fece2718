#pragma once
// Support: how to write to the makers, and the version of this build.
#include <QWidget>

namespace vm {

class SettingsForm;

class SupportTab : public QWidget {
  Q_OBJECT

 public:
  explicit SupportTab(SettingsForm& form, QWidget* parent = nullptr);
};

}  // namespace vm
