// The four tour pages: pinning, spotlight and text recognition, recording, present and draw. One
// page template and one row template; the keys shown are the defaults, whatever the person has
// recorded in Settings.
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/PlatformStrings.h"
#include "onboarding/OnboardingDrawings.h"
#include "onboarding/OnboardingLayout.h"
#include "onboarding/OnboardingTheme.h"
#include "onboarding/OnboardingView.h"

namespace vm {

using namespace OnboardingLayout;

namespace {

// keyColumnWidth() measures the caps of P, R, D, H and A through the same call, so the hotkeys
// shown on these pages fit its column. A new letter belongs in that list too, or wide caps could
// be cut off.
QStringList hotkey(const QString& key) { return PlatformStrings::globalHotkeyKeys(key); }

// A detail column whose rows keep to the leading edge.
QWidget* detailColumn(int spacing, QBoxLayout** rows) {
  // Neither has a parent yet: the page takes `detail` in tourStep(), and `detail` owns the layout
  // handed out through `rows`.
  auto* detail = new QWidget;
  *rows = column(detail, spacing);
  return detail;
}

}  // namespace

// Stacks title, subtitle, drawing and detail from top to bottom, 16 apart. It takes over both
// widgets passed in, as adding them to the layout makes them the page's children. The page itself
// gets its parent in rebuild().
QWidget* OnboardingView::tourStep(const QString& title, const QString& subtitle, QWidget* illustration,
                                  QWidget* detail) {
  auto* page = new QWidget;
  QBoxLayout* stack = column(page, 16);
  add(stack, text(title, 21, QFont::Bold));
  add(stack, text(subtitle, 14, QFont::Normal, secondary()));
  add(stack, illustration);
  add(stack, detail);
  return page;
}

// Puts `leading` into a slot of fixed size by hand, outside any layout, and gives the rest of the
// row to the description.
QWidget* OnboardingView::stepLine(QWidget* leading, const QString& description) {
  auto* line = new QWidget;
  QBoxLayout* layout = row(line, 14);
  // A fixed leading column, so the descriptions of all rows start at one place; wider content
  // is cut off at its edge.
  auto* slot = new QWidget;
  slot->setFixedSize(keyColumnWidth(), 32);
  leading->setParent(slot);
  // Order matters: setParent() resets the position, and the height used for centring is right only
  // after adjustSize(). Caps 24 high land at y = 4 in the 32 high slot; something 36 high would
  // land at -2 and lose 2 pixels at top and bottom.
  leading->adjustSize();
  leading->move(0, (32 - leading->height()) / 2);
  layout->addWidget(slot, 0, Qt::AlignVCenter);
  QLabel* label = text(description, 13, QFont::Normal, {}, false);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout->addWidget(label, 1);
  return line;
}

QWidget* OnboardingView::stepLine(const QString& label, const QString& description) {
  QLabel* leading = text(label, 13, QFont::DemiBold, accentText(), false);
  // On one line, adjustSize() in the other overload gives the label its full text width instead of
  // a wrapped shape.
  leading->setWordWrap(false);
  leading->setMinimumWidth(44);
  return stepLine(leading, description);
}

QWidget* OnboardingView::keyLine(const QStringList& keys, const QString& description) {
  return stepLine(keyCaps(keys), description);
}

QWidget* OnboardingView::pinBasicsStep() {
  QBoxLayout* rows = nullptr;
  QWidget* detail = detailColumn(10, &rows);
  rows->addWidget(keyLine(hotkey(QStringLiteral("P")), QStringLiteral("Open the overlay")));
  rows->addWidget(stepLine(QStringLiteral("Drag"), QStringLiteral("Draw a box around what matters")));
  rows->addWidget(stepLine(QStringLiteral("Type"), QStringLiteral("Add a label or comment")));
  rows->addWidget(keyLine({QStringLiteral("I")},
                          QStringLiteral("Image Only — copy just the picture (no agent data) to paste into Slack, "
                                         "Mail, anywhere")));
  rows->addWidget(keyLine({QStringLiteral("\u21A9")}, PlatformStrings::onboardingSubmitDescription()));
  rows->addWidget(keyLine(hotkey(QStringLiteral("H")),
                          QStringLiteral("Reopen past captures \u00B7 export recordings as GIF")));
  return tourStep(QStringLiteral("Pin a region"),
                  QStringLiteral("The core loop. Press the hotkey, drag a box, label it, and it's on your clipboard — "
                                 "paste it into your agent."),
                  new PinBasicsIllustration, detail);
}

QWidget* OnboardingView::spotlightOCRStep() {
  QBoxLayout* rows = nullptr;
  QWidget* detail = detailColumn(10, &rows);
  rows->addWidget(keyLine({QStringLiteral("B")},
                          QStringLiteral("Blur everything outside your pins — privacy redaction before sharing")));
  rows->addWidget(keyLine({QStringLiteral("O")},
                          QStringLiteral("OCR — pull text out of a region straight to your clipboard")));
  // tourStep() has room for one drawing widget, so the two are stacked in a holder of their own,
  // 10 apart.
  auto* drawings = new QWidget;
  QBoxLayout* both = column(drawings, 10);
  both->addWidget(new SpotlightIllustration);
  both->addWidget(new OCRIllustration);
  return tourStep(QStringLiteral("Bonus: Spotlight & OCR"), QStringLiteral("Two keys you can press while pinning."),
                  drawings, detail);
}

// The two device buttons are built from cameraGranted_ and micGranted_ as they stand now, so
// refreshPermissions() has to store new grants before it rebuilds the page.
QWidget* OnboardingView::recordingStep() {
  QBoxLayout* rows = nullptr;
  QWidget* detail = detailColumn(12, &rows);
  rows->addWidget(keyLine(hotkey(QStringLiteral("R")), QStringLiteral("Start / stop recording")));
  rows->addWidget(
      stepLine(QStringLiteral("Modes"), QStringLiteral("Window, full screen, or region (press D in the picker)")));
  // With the stack's spacing of 12, this leaves 14 on either side of the line.
  rows->addSpacing(2);
  rows->addWidget(divider());
  rows->addSpacing(2);
  rows->addWidget(text(QStringLiteral("Optional — add yourself to the recording:"), 12, QFont::Medium, secondary(),
                       false));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  QPushButton* camera = contextualPermButton(OnboardingPermission::camera, QStringLiteral("Camera bubble"),
                                             cameraGranted_);
  // rebuild() finds the focused widget's successor by object name, so the names must stay the same
  // and be unique on the page for the keyboard focus to survive a grant.
  camera->setObjectName(QStringLiteral("camera-permission"));
  QPushButton* mic = contextualPermButton(OnboardingPermission::mic, QStringLiteral("Microphone"), micGranted_);
  mic->setObjectName(QStringLiteral("mic-permission"));
  buttons->addWidget(camera);
  buttons->addWidget(mic);
  // Takes up the spare width, so both buttons stay at the leading edge.
  buttons->addStretch(1);
  rows->addLayout(buttons);
  rows->addWidget(text(PlatformStrings::onboardingDevicesLater(), 11, QFont::Normal, tertiary(), false));
  return tourStep(QStringLiteral("Record your screen"),
                  QStringLiteral("Capture a flow your agent can read as a timeline."), new RecordingIllustration,
                  detail);
}

// Tools and Review name no key, so they use the text form of stepLine(), which shares its slot
// with the key caps and keeps the descriptions aligned.
QWidget* OnboardingView::presentDrawStep() {
  QBoxLayout* rows = nullptr;
  QWidget* detail = detailColumn(10, &rows);
  rows->addWidget(keyLine(hotkey(QStringLiteral("D")), QStringLiteral("Toggle the present/draw overlay")));
  rows->addWidget(keyLine(hotkey(QStringLiteral("A")), QStringLiteral("Switch Draw \u21C4 Click-through")));
  rows->addWidget(stepLine(QStringLiteral("Tools"),
                           QStringLiteral("Arrow, box, ellipse, highlight, text — and drop in an image")));
  rows->addWidget(stepLine(QStringLiteral("Review"),
                           QStringLiteral("Turn on Review to comment on a drawing — yours or one your agent drew — "
                                          "then Save sends your feedback back")));
  rows->addWidget(keyLine({QStringLiteral("\u21A9")},
                          QStringLiteral("Save a snapshot to share \u00B7 reopen past drawings from History")));
  return tourStep(QStringLiteral("Present & draw on screen"),
                  QStringLiteral("Draw directly on your live screen — for a call, a screen-share, or to mark things "
                                 "up. Strokes stay put and clicks pass through to your apps between them."),
                  new PresentDrawIllustration, detail);
}

}  // namespace vm
