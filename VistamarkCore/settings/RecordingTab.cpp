/*
 * Builds the recording page and keeps its widgets in step with a SettingsForm. Edits travel from a
 * widget's signal to the form's setter, which limits and stores the value. sync carries the state
 * the other way, with the widgets' signals blocked so that the two directions do not feed each
 * other. Value labels, the preview and row visibility are set only in sync, so an edit shows there
 * once sync is called again.
 */
#include "settings/RecordingTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include "settings/SettingsForm.h"
#include "settings/SettingsLayout.h"

namespace vm {
namespace {

// The bubble at a quarter of its size, so the slider has something to show.
class BubblePreview : public QWidget {
 public:
  // 60 is a quarter of the largest diameter the slider allows, 240, so the circle always fits.
  BubblePreview() { setFixedSize(60, 60); }
  void setDiameter(int diameter) {
    diameter_ = diameter;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A diameter of 120 gives a circle 30 wide, starting at (60 - 30) / 2 = 15 from the left and
    // top edges.
    double side = diameter_ / 4.0;
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
  }

 private:
  int diameter_ = 120;
};

QSlider* slider(int minimum, int maximum, int width) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setRange(minimum, maximum);
  s->setSingleStep(1);
  s->setPageStep(10);
  s->setFixedWidth(width);
  return s;
}

QLabel* valueLabel(int width) {
  auto* label = new QLabel;
  label->setFont(SettingsLayout::monospaceFont());
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setMinimumWidth(width);
  return label;
}

// The readable label is shown while the stored value travels as item data, which sync searches and
// the activated handlers read.
QComboBox* picker(const std::vector<SettingsChoice>& choices) {
  auto* box = new QComboBox;
  for (const SettingsChoice& choice : choices) box->addItem(choice.label, choice.value);
  box->setMinimumWidth(200);
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return box;
}

}  // namespace

RecordingTab::RecordingTab(SettingsForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  auto* layout = new QVBoxLayout(this);
  QVBoxLayout* section = nullptr;
  layout->addWidget(SettingsLayout::section(QStringLiteral("Recording"), &section));
  layout->addStretch(1);

  // One form for the whole section, so every label lines up; hidden rows keep their place.
  rows_ = SettingsLayout::form();
  section->addLayout(rows_);
  showCursor_ = new QCheckBox(QStringLiteral("Show cursor in recordings"));
  rows_->addRow(showCursor_);
  rows_->addRow(SettingsLayout::caption(
      QStringLiteral("Default for new recordings. Toggle per recording with X in the picker. MCP "
                     "recordings stay cursor-free.")));
  saveRawVideo_ = new QCheckBox(QStringLiteral("Save raw video (.mp4)"));
  rows_->addRow(saveRawVideo_);

  auto* fpsField = new QHBoxLayout;
  fps_ = slider(1, 60, 160);
  // Reserves room for the widest text plus 8 pixels, so the label keeps its width as the number
  // changes.
  fpsValue_ = valueLabel(QFontMetrics(SettingsLayout::monospaceFont()).horizontalAdvance(QStringLiteral("60 fps")) + 8);
  fpsField->addWidget(fps_);
  fpsField->addWidget(fpsValue_);
  fpsField->addStretch(1);
  auto* fpsLabel = new QLabel(QStringLiteral("Frame rate:"));
  fpsLabel->setBuddy(fps_);
  rows_->addRow(fpsLabel, fpsField);
  // The index of the row just added. sync hides the row by this number, so a row inserted above it
  // later would make it point at the wrong one.
  fpsRow_ = rows_->rowCount() - 1;

  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  rows_->addRow(line);

  camera_ = new QCheckBox(QStringLiteral("Camera overlay"));
  rows_->addRow(camera_);
  // Taken without subtracting one, so it is the index of the next row: the checkbox itself stays
  // visible. Every row from here to the end of the form is hidden with the camera off, so a row
  // unrelated to the camera belongs above this point.
  firstCameraRow_ = rows_->rowCount();
  auto* sizeField = new QHBoxLayout;
  diameter_ = slider(60, 240, 160);
  diameterValue_ = valueLabel(QFontMetrics(SettingsLayout::monospaceFont()).horizontalAdvance(QStringLiteral("240px")) + 8);
  auto* preview = new BubblePreview;
  // The member is a plain QWidget because BubblePreview is known only in this file; sync casts it
  // back.
  preview_ = preview;
  sizeField->addWidget(diameter_);
  sizeField->addWidget(diameterValue_);
  sizeField->addWidget(preview_);
  sizeField->addStretch(1);
  auto* sizeLabel = new QLabel(QStringLiteral("Default size:"));
  // The form puts a label at the top of a tall row; this one stays level with its slider.
  sizeLabel->setMinimumHeight(preview_->height());
  sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  sizeLabel->setBuddy(diameter_);
  rows_->addRow(sizeLabel, sizeField);
  position_ = picker(SettingsForm::cameraPositions());
  auto* positionLabel = new QLabel(QStringLiteral("Position:"));
  positionLabel->setBuddy(position_);
  rows_->addRow(positionLabel, position_);
  border_ = picker(SettingsForm::cameraBorders());
  auto* borderLabel = new QLabel(QStringLiteral("Border:"));
  borderLabel->setBuddy(border_);
  rows_->addRow(borderLabel, border_);
  rows_->addRow(SettingsLayout::caption(QStringLiteral("Right-click bubble to resize · drag to reposition")));

  sync();
  connect(showCursor_, &QCheckBox::toggled, &form_, &SettingsForm::setShowCursorInRecording);
  connect(saveRawVideo_, &QCheckBox::toggled, &form_, &SettingsForm::setSaveRawVideo);
  connect(fps_, &QSlider::valueChanged, &form_, &SettingsForm::setVideoFps);
  connect(camera_, &QCheckBox::toggled, &form_, &SettingsForm::setEnableCamera);
  connect(diameter_, &QSlider::valueChanged, &form_, &SettingsForm::setCameraDiameter);
  // activated fires only when the person picks an entry, not when code changes the index.
  connect(position_, &QComboBox::activated, this,
          [this](int index) { form_.setCameraPosition(position_->itemData(index).toString()); });
  connect(border_, &QComboBox::activated, this,
          [this](int index) { form_.setCameraBorderColor(border_->itemData(index).toString()); });
}

void RecordingTab::sync() {
  // Without the blockers, filling a widget would call the form's setters. If the form held 120
  // fps, for example, the slider would limit it to 60 and send that back as an edit. They last
  // until the function returns.
  const QSignalBlocker blockers[] = {QSignalBlocker(showCursor_), QSignalBlocker(saveRawVideo_),
                                     QSignalBlocker(fps_),        QSignalBlocker(camera_),
                                     QSignalBlocker(diameter_),   QSignalBlocker(position_),
                                     QSignalBlocker(border_)};
  showCursor_->setChecked(form_.showCursorInRecording());
  saveRawVideo_->setChecked(form_.saveRawVideo());
  // Hidden rows still count in the layout, so the remembered row numbers stay valid.
  rows_->setRowVisible(fpsRow_, form_.saveRawVideo());
  fps_->setValue(form_.videoFps());
  fpsValue_->setText(SettingsForm::fpsText(form_.videoFps()));
  camera_->setChecked(form_.enableCamera());
  // Covers size, position, border and the caption below them.
  for (int row = firstCameraRow_; row < rows_->rowCount(); ++row) rows_->setRowVisible(row, form_.enableCamera());
  diameter_->setValue(form_.cameraDiameter());
  diameterValue_->setText(SettingsForm::diameterText(form_.cameraDiameter()));
  // The cast holds because the constructor assigns nothing but a BubblePreview to preview_.
  static_cast<BubblePreview*>(preview_)->setDiameter(form_.cameraDiameter());
  // A stored value that is not on the menu shows no entry rather than a wrong one.
  position_->setCurrentIndex(position_->findData(form_.cameraPosition()));
  border_->setCurrentIndex(border_->findData(form_.cameraBorderColor()));
}

}  // namespace vm
