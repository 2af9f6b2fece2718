/*
 * Shows the set-up wizard one page at a time, with progress dots above and a footer of buttons
 * below. step_ says which page it is: the footer buttons lead to goBack(), goNext() or advance(),
 * which set it through setStep(), and rebuild() then makes the page and footer afresh. The four
 * grants are cached as flags that pages and footer read; refreshPermissions() updates them and
 * rebuilds in place only if one changed. Reaching the last page, not leaving it, is what records
 * the set-up as done; leaving it calls onFinish_.
 */
#include "onboarding/OnboardingView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QKeySequence>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include "core/Log.h"
#include "core/PlatformStrings.h"
#include "core/StorageManager.h"
#include "onboarding/OnboardingLayout.h"
#include "onboarding/OnboardingSymbol.h"
#include "onboarding/PermissionHelpers.h"
#include "onboarding/ProgressDots.h"
#include "platform/Clipboard.h"
#include "settings/LoginItem.h"
#include "settings/McpRegistrationCommand.h"

namespace vm {
namespace {

QPushButton* footerButton(const QString& label, bool prominent) {
  if (prominent) return OnboardingLayout::prominentButton(label);
  auto* button = new QPushButton(label);
  button->setAutoDefault(false);
  button->setMinimumHeight(30);
  return button;
}

}  // namespace

// permissions_ is built from deps_, since the parameter has been moved from by then, so deps_ must
// be declared before it in the class. The dots, scroll area and footer must exist before
// rebuild(), which fills them.
OnboardingView::OnboardingView(OnboardingDependencies dependencies, std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)), permissions_(deps_.permissions),
      onFinish_(std::move(onFinish)) {
  setObjectName(QStringLiteral("onboarding-view"));
  setFixedWidth(kWidth);
  setMinimumHeight(kMinimumHeight);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSpacing(0);
  dots_ = new ProgressDots(int(OnboardingSteps::allCases.size()));
  frame->addSpacing(18);
  frame->addWidget(dots_, 0, Qt::AlignHCenter);

  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  // The page follows the viewport's width, so its texts wrap instead of running out sideways,
  // where there is no scroll bar.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Shown whenever a page is taller than the window: the page below the fold is plain to see.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->viewport()->setAutoFillBackground(false);
  frame->addWidget(scroll_, 1);
  frame->addWidget(OnboardingLayout::divider());

  auto* footerArea = new QWidget;
  footer_ = new QHBoxLayout(footerArea);
  footer_->setContentsMargins(24, 16, 24, 16);
  frame->addWidget(footerArea);

  // Return presses the page's default button; "Skip for now" has none.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    // The keys act while the focus is in this view or a child of it, and leave other windows
    // alone.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &OnboardingView::pressDefault);
  }
  rebuild();
}

void OnboardingView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Grants can change outside the wizard while it is hidden, so they are read again on each show.
  refreshPermissions();
}

void OnboardingView::refreshPermissions() {
  const bool screen = permissions_.isGranted(OnboardingPermission::screenRecording);
  const bool windows = permissions_.isGranted(OnboardingPermission::accessibility);
  const bool camera = permissions_.isGranted(OnboardingPermission::camera);
  const bool mic = permissions_.isGranted(OnboardingPermission::mic);
  // Nothing new: the page stays as the person left it (scrolled, focused).
  const bool changed = screen != screenRecordingGranted_ || windows != accessibilityGranted_ ||
                       camera != cameraGranted_ || mic != micGranted_ || !page_;
  // Stored before rebuild(), as the page and the footer choose their buttons from these flags.
  screenRecordingGranted_ = screen;
  accessibilityGranted_ = windows;
  cameraGranted_ = camera;
  micGranted_ = mic;
  if (changed) rebuild();
}

void OnboardingView::goBack() {
  if (auto previous = OnboardingSteps::previous(step_)) setStep(*previous);
}

// The gate for Continue. "Skip for now" goes straight to advance(), which asks for no grant.
void OnboardingView::goNext() {
  if (step_ == OnboardingStep::screenRecording && !screenRecordingGranted_) return;
  if (step_ == OnboardingStep::accessibility && !accessibilityGranted_) return;
  advance();
}

void OnboardingView::advance() {
  if (auto next = OnboardingSteps::next(step_)) {
    setStep(*next);
  } else if (onFinish_) {
    onFinish_();
  }
}

void OnboardingView::setStep(OnboardingStep step) {
  step_ = step;
  rebuild(true);
}

// The fade effect sits on the page's holder and is removed when the animation ends, so its
// presence means the page is still fading in.
bool OnboardingView::isSettled() const {
  return !dots_->isAnimating() && !(page_ && page_->parentWidget() &&
                                    page_->parentWidget()->graphicsEffect());
}

void OnboardingView::request(OnboardingPermission permission) {
  permissions_.request(permission, this, [this, permission](bool granted) {
    if (deps_.activateApplication) deps_.activateApplication();
    // Only a grant switches the camera or microphone on in the stored settings; a refusal leaves
    // them as they were. The flags are then read anew rather than taken from `granted`.
    if (granted && deps_.storage) {
      if (permission == OnboardingPermission::camera) deps_.storage->setEnableCamera(true);
      if (permission == OnboardingPermission::mic) deps_.storage->setEnableMic(true);
    }
    refreshPermissions();
  });
}

void OnboardingView::openSettings(OnboardingPermission permission) {
  auto url = PermissionHelpers::settingsURL(permission);
  if (!url) return;
  // The answer may come after the wizard is gone: the pointer then reads null, the failure is
  // still logged and only the toast is dropped. The address is captured by value for the same
  // reason.
  QPointer<OnboardingView> view(this);
  auto failed = [view, url = *url] {
    Log::line(QStringLiteral("glimmerpad: could not open %1").arg(url.toString()));
    if (view && view->deps_.toast)
      view->deps_.toast(QStringLiteral("Couldn't open ") + PlatformStrings::desktopSettings(), url.toString());
  };
  if (!deps_.openUrl) return failed();
  deps_.openUrl(*url, [failed](bool opened) {
    if (!opened) failed();
  });
}

QString OnboardingView::executablePath() const { return mcpProgramWord(deps_.executablePath); }

// The path as given, without passing through mcpProgramWord() as executablePath() does; the bare
// program name stands in when there is no path.
QString OnboardingView::rawExecutablePath() const { return deps_.executablePath.value_or(QStringLiteral("glimmerpad")); }

QString OnboardingView::mcpCommand() const { return mcpRegistrationCommand(deps_.executablePath); }

void OnboardingView::copyMCPCommand() {
  if (deps_.clipboard) {
    deps_.clipboard->clear();
    deps_.clipboard->setText(mcpCommand());
  }
  copied_ = true;
  showCopiedMark();
  // Each press schedules its own reset; none is cancelled, so the mark goes 2 s after the first.
  QTimer::singleShot(kCopiedResetMs, Qt::PreciseTimer, this, [this] {
    copied_ = false;
    showCopiedMark();
  });
}

QIcon OnboardingView::copyIcon() const {
  return QIcon(OnboardingSymbol::pixmap(copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 16,
                                        OnboardingLayout::primary(), devicePixelRatioF()));
}

// Only the button's icon changes: the page keeps its scroll position and the keyboard focus.
void OnboardingView::showCopiedMark() {
  if (copyButton_) copyButton_->setIcon(copyIcon());
  emit stateChanged();
}

// An unchanged value returns early, so the login entry is written here only on a real change. That
// is why applyLoginDefault() has to write the starting value itself.
void OnboardingView::setLaunchAtLogin(bool on) {
  if (launchAtLogin_ == on) return;
  launchAtLogin_ = on;
  if (deps_.loginItem) deps_.loginItem->setEnabled(on);
  emit stateChanged();
}

// Takes effect once per view, on the first arrival at the last page; going back and forward again
// changes nothing.
void OnboardingView::applyLoginDefault() {
  if (didApplyLoginDefault_) return;
  didApplyLoginDefault_ = true;
  if (deps_.loginItem) deps_.loginItem->setEnabled(launchAtLogin_);
  // The set-up is recorded with what its last page did: a wizard quit from here (Ctrl+Q) does
  // not come back at the login that the entry just written starts.
  if (deps_.storage) deps_.storage->setHasOnboarded(true);
}

void OnboardingView::pressDefault() {
  if (forward_ && forwardIsDefault_) forward_->click();
}

// `animated` means a move to another page, which fades in and starts at the top. Without it the
// same page is rebuilt in place. Focus and scroll position are read first, because taking the old
// page away loses both.
void OnboardingView::rebuild(bool animated) {
  dots_->setCurrent(OnboardingSteps::rawValue(step_), animated, kStepAnimationMs);
  // The keyboard focus goes to the new page's widget of the same role (Back stays on Back), and
  // a page rebuilt in place keeps its scroll position.
  enum class Focus { none, back, forward, pageWidget } focus = Focus::none;
  QString focusName;
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
    focus = focused == back_ ? Focus::back : focused == forward_ ? Focus::forward : Focus::pageWidget;
    focusName = focused->objectName();
  }
  const int scrolled = animated ? 0 : scroll_->verticalScrollBar()->value();
  // The old page may hold the button whose press got us here: it goes once that press is done.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  auto* holder = new QWidget;
  holder->setAutoFillBackground(false);
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(36, 18, 36, 8);
  page_ = content();
  margins->addWidget(page_);
  margins->addStretch(1);
  scroll_->setWidget(holder);
  if (animated) {
    // A move to another page fades the new page in while the dots move.
    auto* fade = new QGraphicsOpacityEffect(holder);
    fade->setOpacity(0);
    holder->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", holder);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kStepAnimationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // `holder` owns the animation and the effect, so a page replaced in mid-fade takes both with
    // it.
    connect(animation, &QPropertyAnimation::finished, holder, [holder] { holder->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  }
  rebuildFooter();
  if (!animated) {
    // The scroll range has to be worked out now: with the new page not yet laid out, its maximum
    // could still be 0 and a saved 240 would be clamped to it.
    holder->adjustSize();
    scroll_->widget()->layout()->activate();
    scroll_->verticalScrollBar()->setValue(scrolled);
  }
  if (focus != Focus::none) {
    QWidget* target = nullptr;
    if (focus == Focus::back) target = back_;
    else if (focus == Focus::pageWidget && !focusName.isEmpty()) target = page_->findChild<QWidget*>(focusName);
    // Covers Back on the welcome page, which has none, and page widgets without a name or a
    // successor.
    if (!target) target = forward_;
    // A widget just added to a shown layout is shown on a later turn; focus needs it shown now.
    target->show();
    target->setFocus(Qt::OtherFocusReason);
  }
  if (step_ == OnboardingStep::ready) applyLoginDefault();
  emit stateChanged();
}

// takeAt() hands over each item, stretch included, so the item is deleted here. Its widget goes
// later, because it may be the very button whose click is being handled.
void OnboardingView::rebuildFooter() {
  while (QLayoutItem* item = footer_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  back_ = nullptr;
  if (step_ != OnboardingStep::welcome) {
    back_ = footerButton(QStringLiteral("Back"), false);
    connect(back_, &QPushButton::clicked, this, &OnboardingView::goBack);
    footer_->addWidget(back_);
  }
  footer_->addStretch(1);

  QString label = QStringLiteral("Continue");
  bool prominent = true;
  std::function<void()> action = [this] { goNext(); };
  if (step_ == OnboardingStep::welcome) {
    label = QStringLiteral("Get Started");
  } else if ((step_ == OnboardingStep::screenRecording && !screenRecordingGranted_) ||
             (step_ == OnboardingStep::accessibility && !accessibilityGranted_)) {
    label = QStringLiteral("Skip for now");
    // Also keeps Return from skipping the page, as pressDefault() clicks only a prominent button.
    prominent = false;
    action = [this] { advance(); };
  } else if (step_ == OnboardingStep::ready) {
    label = QStringLiteral("Start using Glimmerpad");
    action = [this] {
      if (onFinish_) onFinish_();
    };
  }
  forward_ = footerButton(label, prominent);
  forwardIsDefault_ = prominent;
  connect(forward_, &QPushButton::clicked, this, action);
  footer_->addWidget(forward_);
}

QWidget* OnboardingView::content() {
  switch (step_) {
    case OnboardingStep::welcome: return welcomeStep();
    case OnboardingStep::screenRecording: return permissionStep(OnboardingPermission::screenRecording);
    case OnboardingStep::accessibility: return permissionStep(OnboardingPermission::accessibility);
    case OnboardingStep::pinBasics: return pinBasicsStep();
    case OnboardingStep::spotlightOCR: return spotlightOCRStep();
    case OnboardingStep::recording: return recordingStep();
    case OnboardingStep::presentDraw: return presentDrawStep();
    case OnboardingStep::mcp: return mcpStep();
    case OnboardingStep::configs: return configsStep();
    case OnboardingStep::ready: return readyStep();
  }
  // Reached only with a value outside the enum; an empty page keeps page_ from being null.
  return new QWidget;
}

}  // namespace vm
