#pragma once
// Owns the Settings window: builds it on first show with a fresh form, brings it forward on later
// shows, and lets it go when it closes. Main thread only.
#include <QPointer>

#include <functional>
#include <memory>

#include "app/ShownWindowService.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsWindow.h"

namespace vm {

class KeyboardShortcuts;
class SettingsPrompts;

class SettingsManager : public ShownWindowService {
 public:
  // `dependencies` is asked for a new set for every new window.
  SettingsManager(std::function<SettingsDependencies()> dependencies, std::shared_ptr<SettingsPrompts> prompts,
                  KeyboardShortcuts& shortcuts);
  ~SettingsManager() override;

  void show() override;
  SettingsWindow* window() const { return window_; }

 private:
  std::function<SettingsDependencies()> dependencies_;
  std::shared_ptr<SettingsPrompts> prompts_;
  KeyboardShortcuts& shortcuts_;
  QPointer<SettingsWindow> window_;
};

}  // namespace vm
