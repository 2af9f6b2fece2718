/*
 * A page of widgets mirroring a SettingsForm, which it holds by reference and which must therefore
 * outlive it; sync pulls the form's current state into the widgets.
 */
#pragma once
// Recording: pointer, video file and frame rate, and the webcam bubble's defaults.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QSlider;

namespace vm {

class SettingsForm;

class RecordingTab : public QWidget {
  Q_OBJECT

 public:
  explicit RecordingTab(SettingsForm& form, QWidget* parent = nullptr);
  void sync();

 private:
  SettingsForm& form_;
  QCheckBox* showCursor_ = nullptr;
  QCheckBox* saveRawVideo_ = nullptr;
  QFormLayout* rows_ = nullptr;
  // Row numbers within rows_, noted while the form is built and used by sync to hide rows.
  int fpsRow_ = 0;
  QSlider* fps_ = nullptr;
  QLabel* fpsValue_ = nullptr;
  QCheckBox* camera_ = nullptr;
  int firstCameraRow_ = 0;
  QSlider* diameter_ = nullptr;
  QLabel* diameterValue_ = nullptr;
  QWidget* preview_ = nullptr;
  QComboBox* position_ = nullptr;
  QComboBox* border_ = nullptr;
};

}  // namespace vm
