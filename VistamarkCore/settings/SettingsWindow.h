#pragma once
// The Settings window: five tabs over one form. Closing it discards the form; it never quits the
// application.
#include <QWidget>

#include <memory>

class QTabWidget;

namespace vm {

class AgentTab;
class GeneralTab;
class KeyboardShortcuts;
class RecordingTab;
class SettingsForm;
class SettingsPrompts;
class StorageTab;
class SupportTab;

class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  SettingsWindow(std::unique_ptr<SettingsForm> form, SettingsPrompts& prompts, KeyboardShortcuts& shortcuts,
                 QWidget* parent = nullptr);
  ~SettingsWindow() override;

  SettingsForm& form() { return *form_; }
  QTabWidget* tabs() const { return tabs_; }
  GeneralTab* generalTab() const { return general_; }
  StorageTab* storageTab() const { return storage_; }
  // Raises the window and gives it the keyboard focus.
  void bringToFront();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void sync();

  std::unique_ptr<SettingsForm> form_;
  QTabWidget* tabs_ = nullptr;
  GeneralTab* general_ = nullptr;
  RecordingTab* recording_ = nullptr;
  AgentTab* agent_ = nullptr;
  StorageTab* storage_ = nullptr;
  bool refreshed_ = false;
};

}  // namespace vm
