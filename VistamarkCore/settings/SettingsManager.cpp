#include "settings/SettingsManager.h"

#include "settings/SettingsPrompts.h"
#include "settings/SettingsWindow.h"

namespace vm {

SettingsManager::SettingsManager(std::function<SettingsDependencies()> dependencies,
                                 std::shared_ptr<SettingsPrompts> prompts, KeyboardShortcuts& shortcuts)
    : dependencies_(std::move(dependencies)), prompts_(std::move(prompts)), shortcuts_(shortcuts) {}

SettingsManager::~SettingsManager() { delete window_.data(); }

void SettingsManager::show() {
  if (window_) {
    window_->bringToFront();
    return;
  }
  auto form = std::make_unique<SettingsForm>(dependencies_());
  window_ = new SettingsWindow(std::move(form), *prompts_, shortcuts_);
  // A closed window is gone with its form; the next show builds both anew.
  window_->setAttribute(Qt::WA_DeleteOnClose);
  window_->bringToFront();
}

}  // namespace vm
