#pragma once
// The person's recording workflow at a real display, on a delegate of its own: the screen
// recorder, the target picker and no camera.
#include <QApplication>
#include <QColor>
#include <QWidget>

#include <memory>

#include "app/AppDelegate.h"
#include "core/KeyboardShortcuts.h"
#include "core/StorageManager.h"
#include "platform/CaptureDevices.h"
#include "recording/ScreenRecorder.h"
#include "recordingwindows/HumanRecordingWorkflow.h"
#include "recordingwindows/RecordingPickerController.h"
#include "widgets/ToastWindow.h"

namespace glimmerpad_test {

struct HumanRecordingRig {
  HumanRecordingRig() {
    // The screen's frames and timeline only: no video encoder in these tests.
    vm::StorageManager::shared().setSaveRawVideo(false);
    services.recording = workflow;
    vm::AppDelegate::Environment env;
    env.storage = &vm::StorageManager::shared();
    env.shortcuts = &vm::KeyboardShortcuts::shared();
    env.services = &services;
    env.devices = std::make_shared<vm::NoCaptureDevices>();
    env.terminate = [] {};
    delegate = std::make_unique<vm::AppDelegate>(env);
  }

  std::shared_ptr<vm::ScreenRecorder> recorder = std::make_shared<vm::ScreenRecorder>(vm::StorageManager::shared());
  std::shared_ptr<vm::RecordingPickerController> picker =
      std::make_shared<vm::RecordingPickerController>(vm::StorageManager::shared(), nullptr, nullptr);
  std::shared_ptr<vm::HumanRecordingWorkflow> workflow =
      std::make_shared<vm::HumanRecordingWorkflow>(vm::StorageManager::shared(), recorder, picker, nullptr);
  vm::AppServices services;
  std::unique_ptr<vm::AppDelegate> delegate;
};

// A quarter darker, as the picker and the dim panels leave what lies below them.
inline QColor dimmed(QColor c) { return QColor(c.red() * 3 / 4, c.green() * 3 / 4, c.blue() * 3 / 4); }

// Whether every window of the recording is gone; the closing notice may stay.
inline bool onlyNoticesVisible() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && !qobject_cast<vm::ToastWindow*>(widget)) return false;
  }
  return true;
}

}  // namespace glimmerpad_test
