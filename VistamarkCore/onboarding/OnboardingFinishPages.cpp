// The wizard's last two pages: the hotkeys, and the finish page with launch at login (switched on
// the first time the page shows in each opened wizard).
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>

#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/PlatformStrings.h"
#include "onboarding/OnboardingDrawings.h"
#include "onboarding/OnboardingLayout.h"
#include "onboarding/OnboardingSymbol.h"
#include "onboarding/OnboardingTheme.h"
#include "onboarding/OnboardingView.h"

namespace vm {

using namespace OnboardingLayout;

// Rows of differing text are centred by the caller, so only an equal width keeps their left edges
// together. The width grows with the key column: at 176 the row is 380 wide, at 200 it is 404,
// which leaves 204 for the gap and the label either way.
QWidget* OnboardingView::hotkeyRow(const QStringList& keys, const QString& label) {
  auto* hotkey = new QWidget;
  // One width for every row, so that their labels start at one place.
  hotkey->setFixedWidth(380 + keyColumnWidth() - 176);
  QBoxLayout* layout = row(hotkey, 14);
  auto* slot = new QWidget;
  slot->setFixedWidth(keyColumnWidth());
  QBoxLayout* slotLayout = row(slot, 0);
  slotLayout->addWidget(keyCaps(keys));
  // Takes the slack of the fixed slot, so a short set of caps stays at the left edge.
  slotLayout->addStretch(1);
  layout->addWidget(slot);
  // The qualifier is required: the new variable already hides the function of the same name in its
  // own initialiser.
  QLabel* text = OnboardingLayout::text(label, 13, QFont::Normal, {}, false);
  text->setWordWrap(false);
  layout->addWidget(text);
  layout->addStretch(1);
  return hotkey;
}

// Builds the page afresh and returns it without a parent, so the caller must take ownership.
// Shortcut errors are read once, during the build; a later change doesn't alter a page already
// made.
QWidget* OnboardingView::configsStep() {
  auto* page = new QWidget;
  QBoxLayout* stack = column(page, 16);
  add(stack, new OnboardingSymbol(QStringLiteral("keyboard"), 38, OnboardingTheme::accent()), 12, Qt::AlignHCenter);
  add(stack, text(QStringLiteral("Your hotkeys"), 21, QFont::Bold));
  auto* rows = new QWidget;
  QBoxLayout* list = column(rows, 12);
  // `key` is written by hand and feeds both the caps and the warning, while `name` is used for the
  // lookups; a changed default shortcut needs its letter changed here too.
  struct Hotkey {
    const char* key;
    const char* label;
    const ShortcutName& name;
  };
  const Hotkey hotkeys[] = {{"P", "Annotate screen", HotkeyNames::toggleOverlay()},
                            {"R", "Record screen", HotkeyNames::toggleRecording()},
                            {"D", "Present / draw on screen", HotkeyNames::togglePresentDraw()},
                            {"H", "Screenshot history", HotkeyNames::toggleHistory()}};
  for (const Hotkey& hotkey : hotkeys) {
    const QString key = QString::fromLatin1(hotkey.key);
    list->addWidget(hotkeyRow(PlatformStrings::globalHotkeyKeys(key), QString::fromUtf8(hotkey.label)), 0,
                    Qt::AlignHCenter);
    // The rows show the defaults: one that another application holds says so beneath it.
    KeyboardShortcuts* shortcuts = deps_.shortcuts;
    // An error alone is not enough: after the user has rebound the action, it concerns a
    // combination this row doesn't show. Without a shortcuts object no row gets a warning.
    if (shortcuts && shortcuts->registrationError(hotkey.name.rawName) &&
        shortcuts->shortcut(hotkey.name) == hotkey.name.defaultShortcut) {
      QLabel* taken = text(PlatformStrings::combinationInUse(PlatformStrings::globalHotkeyCombination(key)), 11,
                           QFont::Normal, orange(), false);
      taken->setWordWrap(false);
      taken->setObjectName(QStringLiteral("hotkey-in-use-") + hotkey.name.rawName);
      list->addWidget(taken, 0, Qt::AlignHCenter);
    }
  }
  add(stack, rows, 4, Qt::AlignHCenter);
  add(stack, text(QStringLiteral("Customize these — plus storage location and data retention — anytime in Settings."),
                  12, QFont::Normal, secondary()),
      4);
  return page;
}

QWidget* OnboardingView::readyStep() {
  auto* page = new QWidget;
  QBoxLayout* stack = column(page, 18);
  add(stack, new OnboardingSymbol(QStringLiteral("checkmark.circle.fill"), 50, green()), 16, Qt::AlignHCenter);
  add(stack, text(QStringLiteral("You're all set"), 24, QFont::Bold));
  add(stack, text(PlatformStrings::onboardingHomeText(), 14, QFont::Normal, secondary()));
  // The pin's 26 leaves 2 above and below in the 30-high bar; 14 is the side of the clock symbol,
  // 12 × 1.2 rounded.
  add(stack, new MenuBarHintIllustration(26, 14));
  // One missing permission is enough, and the same line serves for either. The flags are read as
  // the page is built.
  if (!screenRecordingGranted_ || !accessibilityGranted_) {
    auto* warning = new QWidget;
    warning->setObjectName(QStringLiteral("permissions-pending"));
    QBoxLayout* line = row(warning, 6);
    line->addStretch(1);
    line->addWidget(new OnboardingSymbol(QStringLiteral("exclamationmark.triangle.fill"), 12, orange()), 0,
                    Qt::AlignTop);
    QLabel* label = text(PlatformStrings::onboardingPermissionsPending(), 11, QFont::Normal, orange());
    label->setWordWrap(false);
    line->addWidget(label);
    line->addStretch(1);
    add(stack, warning, 4);
  }
  stack->addSpacing(4);
  add(stack, divider(360), 0, Qt::AlignHCenter);
  stack->addSpacing(4);

  auto* login = new QWidget;
  QBoxLayout* loginRow = row(login, 8);
  auto* checkbox = new QCheckBox;
  checkbox->setObjectName(QStringLiteral("launch-at-login"));
  // The box has no text of its own, as its words stand in separate labels, so the name for screen
  // readers must be kept equal to the title below.
  checkbox->setAccessibleName(QStringLiteral("Launch Glimmerpad at login"));
  checkbox->setChecked(launchAtLogin_);
  // Connected only after the initial state is set: setting a checked state emits `toggled`, which
  // would otherwise call the setter merely because the page was built.
  connect(checkbox, &QCheckBox::toggled, this, &OnboardingView::setLaunchAtLogin);
  loginRow->addWidget(checkbox, 0, Qt::AlignTop);
  auto* labels = new QWidget;
  QBoxLayout* labelStack = column(labels, 2);
  QLabel* title = text(QStringLiteral("Launch Glimmerpad at login"), 13, QFont::Medium, {}, false);
  title->setWordWrap(false);
  title->setBuddy(checkbox);
  labelStack->addWidget(title);
  QLabel* detail = text(PlatformStrings::onboardingLaunchAtLoginDetail(), 11, QFont::Normal, secondary(), false);
  detail->setWordWrap(false);
  labelStack->addWidget(detail);
  loginRow->addWidget(labels);
  add(stack, login, 0, Qt::AlignHCenter);
  return page;
}

}  // namespace vm
