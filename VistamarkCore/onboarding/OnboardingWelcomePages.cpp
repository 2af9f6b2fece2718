// The wizard's first three pages (welcome, screen recording, accessibility) and the two pieces
// other pages reuse: the status pill and the camera / microphone buttons.
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "core/PlatformStrings.h"
#include "onboarding/OnboardingLayout.h"
#include "onboarding/OnboardingSymbol.h"
#include "onboarding/OnboardingTheme.h"
#include "onboarding/OnboardingView.h"
#include "core/TextContrast.h"
#include "onboarding/PermissionHelpers.h"

namespace vm {

using namespace OnboardingLayout;

namespace {

// Wording and symbol for one permission page; permissionStep() lays the fields out from top to
// bottom.
struct PermissionPage {
  QString symbol;
  QString title;
  QString body;
  QString needs;
};

// Only screen recording is tested for, so every other value gets the accessibility wording. A page
// for another permission needs its own branch here and in the grant lookup of permissionStep().
PermissionPage permissionPage(OnboardingPermission permission) {
  if (permission == OnboardingPermission::screenRecording) {
    return {QStringLiteral("rectangle.dashed.badge.record"), QStringLiteral("Screen Recording"),
            QStringLiteral("Glimmerpad needs Screen Recording to capture the regions and windows you pin, and to "
                           "record screen flows."),
            PlatformStrings::onboardingScreenRecordingNeeds()};
  }
  return {QStringLiteral("accessibility"), QStringLiteral("Accessibility"),
          QStringLiteral("Accessibility lets Glimmerpad discover your open windows so it can capture and activate "
                         "the right one."),
          PlatformStrings::onboardingAccessibilityNeeds()};
}

}  // namespace

// Reads no grants, so the page looks the same however often it is rebuilt. It is returned without
// a parent, and the caller has to place it in one.
QWidget* OnboardingView::welcomeStep() {
  auto* page = new QWidget;
  QBoxLayout* stack = column(page, 18);
  add(stack, new OnboardingSymbol(QStringLiteral("pin.fill"), 46, OnboardingTheme::accent(), 35), 12,
      Qt::AlignHCenter);
  add(stack, text(QStringLiteral("Welcome to Glimmerpad"), 24, QFont::Bold));
  add(stack, text(QStringLiteral("Pin regions of your screen and hand them straight to your AI coding agent — "
                                 "annotated, cropped, and ready to paste. Let's get you set up in under a minute."),
                  14, QFont::Normal, secondary()));
  return page;
}

// Builds the page in one of two forms. While the permission is missing it has the status pill, the
// request button and the note on what is checked; once granted it ends at the pill. Nothing is
// updated in place: a changed grant shows only when the page is built again.
QWidget* OnboardingView::permissionStep(OnboardingPermission permission) {
  const PermissionPage content = permissionPage(permission);
  // Camera and microphone grants are not looked up here; passing either would show the
  // accessibility grant.
  const bool granted = permission == OnboardingPermission::screenRecording ? screenRecordingGranted_
                                                                           : accessibilityGranted_;
  auto* page = new QWidget;
  QBoxLayout* stack = column(page, 16);
  add(stack, new OnboardingSymbol(content.symbol, 40, granted ? green() : OnboardingTheme::accent()), 12,
      Qt::AlignHCenter);
  add(stack, text(content.title, 21, QFont::Bold));
  add(stack, text(content.body, 14, QFont::Normal, secondary()));
  add(stack, statusPill(granted), 0, Qt::AlignHCenter);
  if (granted) return page;

  auto* buttons = new QWidget;
  QBoxLayout* buttonStack = column(buttons, 8);
  QPushButton* grant = prominentButton(QStringLiteral("Grant Access"));
  grant->setObjectName(QStringLiteral("grant-access"));
  grant->setMaximumWidth(220);
  grant->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The permission is captured by value because the click comes long after this call has returned.
  connect(grant, &QPushButton::clicked, this, [this, permission] { request(permission); });
  buttonStack->addWidget(grant, 0, Qt::AlignHCenter);
  // Only where the desktop has a page for this permission.
  if (PermissionHelpers::settingsURL(permission)) {
    auto* settings = new QPushButton(QStringLiteral("Open System Settings\u2026"));
    settings->setFlat(true);
    settings->setAutoDefault(false);
    connect(settings, &QPushButton::clicked, this, [this, permission] { openSettings(permission); });
    buttonStack->addWidget(settings, 0, Qt::AlignHCenter);
  }
  add(stack, buttons, 4, Qt::AlignHCenter);
  // In place of a relaunch note: what this desktop is checked for.
  add(stack, text(content.needs, 11, QFont::Normal, tertiary()), 2);
  return page;
}

// Shows the grant as a symbol and a label on a tint of the same base colour, green or secondary.
// The tint is translucent, so the text colour is worked out against the tint laid over the page
// background.
QWidget* OnboardingView::statusPill(bool granted) {
  QColor fill = granted ? green() : secondary();
  fill.setAlphaF(0.12f);
  // The text reads on the tinted pill, not only on the page.
  const QColor colour = TextContrast::readable(granted ? green() : secondary(), TextContrast::over(fill, background()));
  auto* pill = new QWidget;
  pill->setObjectName(QStringLiteral("status-pill"));
  pill->setAttribute(Qt::WA_StyledBackground);
  // The selector names the pill, because a bare declaration would also style the symbol and label
  // inside it. Alpha goes in on Qt's 0 to 255 scale: 0.12 becomes 30.
  pill->setStyleSheet(QStringLiteral("#status-pill { background: rgba(%1,%2,%3,%4); border-radius: 12px; }")
                          .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alpha()));
  // The namespace is spelled out because the variable being declared hides the function of the
  // same name.
  QBoxLayout* row = OnboardingLayout::row(pill, 6);
  row->setContentsMargins(12, 6, 12, 6);
  row->addWidget(new OnboardingSymbol(granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dashed"),
                                      12, colour));
  QLabel* label = text(granted ? QStringLiteral("Granted") : QStringLiteral("Not granted yet"), 12, QFont::Medium,
                       colour, false);
  // Keeps the label on one line, so the pill does not grow taller in a narrow space.
  label->setWordWrap(false);
  row->addWidget(label);
  return pill;
}

// A label of "Camera" gives "Enable Camera" while the grant is missing and "Camera" with a tick
// once it is there. Any permission other than the camera gets the microphone symbol.
QPushButton* OnboardingView::contextualPermButton(OnboardingPermission permission, const QString& label,
                                                  bool granted) {
  const QString symbol = granted ? QStringLiteral("checkmark.circle.fill")
                                 : (permission == OnboardingPermission::camera ? QStringLiteral("video")
                                                                               : QStringLiteral("mic"));
  auto* button = new QPushButton(granted ? label + QStringLiteral(" \u2713") : QStringLiteral("Enable ") + label);
  button->setAutoDefault(false);
  // The symbol with a clear gap before the text: the style puts its icons flush against it.
  constexpr int kSymbol = 14;
  constexpr int kGap = 6;
  const qreal ratio = devicePixelRatioF();
  // The pixmap is sized in device pixels: at a ratio of 1.5 the 20 x 14 logical area becomes 30 x
  // 21. Setting the ratio before painting lets the painter work in logical units.
  QPixmap spaced(QSize(qRound((kSymbol + kGap) * ratio), qRound(kSymbol * ratio)));
  spaced.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined, so without this the gap could show stray pixels.
  spaced.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is copied into the icon.
    QPainter painter(&spaced);
    painter.drawPixmap(0, 0, OnboardingSymbol::pixmap(symbol, kSymbol, granted ? green() : primary(), ratio));
  }
  button->setIcon(QIcon(spaced));
  // The size has to include the gap; at 14 x 14 the whole picture would be scaled down to fit.
  button->setIconSize(QSize(kSymbol + kGap, kSymbol));
  QFont font = button->font();
  font.setPixelSize(12);
  button->setFont(font);
  // A granted permission leaves nothing to request, so the button then serves as a status label.
  button->setEnabled(!granted);
  connect(button, &QPushButton::clicked, this, [this, permission] { request(permission); });
  return button;
}

}  // namespace vm
