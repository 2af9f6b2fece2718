#pragma once
// Storage: what the data folder holds, where it is, how long sessions are kept, and emptying it.
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace vm {

class ElidedLabel;
class SettingsForm;
class SettingsPrompts;

class StorageTab : public QWidget {
  Q_OBJECT

 public:
  StorageTab(SettingsForm& form, SettingsPrompts& prompts, QWidget* parent = nullptr);
  void sync();

  // The buttons' actions, with their questions.
  void changeOrResetLocation();
  void cleanUpNow();

 private:
  SettingsForm& form_;
  SettingsPrompts& prompts_;
  QWidget* badges_ = nullptr;
  QLabel* captures_ = nullptr;
  QLabel* sessions_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* capturesCaption_ = nullptr;
  QLabel* sessionsCaption_ = nullptr;
  QLabel* totalCaption_ = nullptr;
  ElidedLabel* location_ = nullptr;
  QPushButton* change_ = nullptr;
  QSlider* retention_ = nullptr;
  QLabel* retentionValue_ = nullptr;
  QLabel* cleanupMessage_ = nullptr;
};

}  // namespace vm
