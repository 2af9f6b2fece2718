/*
 * Builds the toolbar of one overlay canvas, keeps it in step with the shared annotate state,
 * starts submits and hosts the note and text popovers. A button changes only the state; the
 * state's signals then run the refresh methods on each canvas, so the screens agree without
 * knowing each other. The widgets must exist before the first refresh, since the refresh methods
 * use them unchecked. A submit copies what its toast needs and runs on as a coroutine without the
 * canvas. Popovers write back by id when they close, and the panel then takes the keyboard again.
 */
#include "annotate/OverlayNSView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <cmath>

#include "widgets/AnnotationTextPopover.h"
#include "annotate/MarkerManager.h"
#include "annotate/SnapshotSubmitter.h"
#include "annotate/MarkerPopover.h"
#include "annotate/OverlayWindow.h"
#include "widgets/FirstMouseButton.h"
#include "core/Log.h"
#include "core/MarkupFonts.h"
#include "widgets/MarkupPalette.h"
#include "core/PlatformStrings.h"
#include "core/SendTargets.h"
#include "core/SystemColors.h"
#include "widgets/ToastWindow.h"
#include "widgets/WorkingNotice.h"
#include "platform/DisplayProvider.h"

namespace vm {

namespace {

constexpr double kBarWidth = 1170;
constexpr double kBarHeight = 44;
constexpr double kBarBottomGap = 20;
// Measured to the palette's bottom edge. The bar's top lies 20 + 44 = 64 above the canvas bottom,
// so the palette floats 14 above the bar.
constexpr double kPaletteBottomGap = 78;

QColor white(double level, double alpha = 1.0) {
  return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// "(x, y, w, h)" with every number in its shortest form that keeps a fractional digit.
QString number(double value) {
  // Seventeen significant digits identify a double exactly, so this is the fallback should no
  // shorter form match.
  QString text = QString::number(value, 'g', 17);
  // Shortest round-trip form.
  for (int precision = 1; precision <= 17; ++precision) {
    QString candidate = QString::number(value, 'g', precision);
    if (candidate.toDouble() == value) {
      text = candidate;
      break;
    }
  }
  // A short match can be in exponent form: 1170 first matches with three digits as 1.17e+03 and is
  // rewritten here as 1170.0. A value such as 44 matches as plain digits and gets its ".0" from
  // the next step.
  if (text.contains(QLatin1Char('e'))) text = QString::number(value, 'f', 1);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QString rectText(const QRectF& r) {
  return QStringLiteral("(") + number(r.x()) + QStringLiteral(", ") + number(r.y()) +
         QStringLiteral(", ") + number(r.width()) + QStringLiteral(", ") + number(r.height()) +
         QStringLiteral(")");
}

// Height of the primary display, read afresh; 0 without displays.
double primaryHeight() {
  auto provider = DisplayProvider::shared();
  if (!provider) return 0;
  const auto displays = provider->displays();
  return displays.empty() ? 0 : displays.front().frame.height();
}

const std::vector<AnnotationTool>& overlayTools() {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<AnnotationTool> tools = {
      AnnotationTool::select, AnnotationTool::region,    AnnotationTool::arrow,
      AnnotationTool::box,    AnnotationTool::ellipse,   AnnotationTool::highlight,
      AnnotationTool::text};
  return tools;
}

FirstMouseButton* makeToggle(QWidget* bar, const QString& title, QRect frame, bool bold) {
  auto* button = new FirstMouseButton(bar);
  button->setText(title);
  button->setGeometry(frame);
  button->setFont(MarkupFonts::font(13, bold ? QFont::DemiBold : QFont::Normal));
  FirstMouseButton::Look look;
  // Starts in the off colour; setToggle() later changes the title and tint.
  look.contentTint = OverlayNSView::offTint();
  button->setLook(look);
  return button;
}

}  // namespace

QColor OverlayNSView::systemYellow() { return QColor(255, 204, 0); }
QColor OverlayNSView::offTint() { return white(0.7); }

OverlayNSView::OverlayNSView(const QRectF& frame, MarkerManager& markerManager,
                             SendTargets& sendTargets, OverlayWindow* parentWindow)
    : QWidget(parentWindow),
      markerManager_(markerManager),
      sendTargets_(sendTargets),
      parentWindow_(parentWindow) {
  // Rounds outwards, so a fractional display size leaves no uncovered strip at the edge.
  setGeometry(frame.toAlignedRect());
  // Without tracking, Qt reports pointer moves only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  // First, because the refreshes below use the buttons, the hint label and the palette.
  setupButtons();
  refreshSpotlightUI(markerManager_.spotlightMode());
  refreshOcrUI(markerManager_.ocrMode());
  refreshImageUI(markerManager_.imageMode());
  refreshSendUI(markerManager_.directSendMode());
  refreshMarkupUI(markerManager_.markupMode());
  // The signals report changes only, so the current modes had to be shown by hand above.
  followState();
}

void OverlayNSView::followState() {
  auto* state = &markerManager_;
  connect(state, &MarkerManager::spotlightModeChanged, this, &OverlayNSView::refreshSpotlightUI);
  connect(state, &MarkerManager::ocrModeChanged, this, &OverlayNSView::refreshOcrUI);
  connect(state, &MarkerManager::imageModeChanged, this, &OverlayNSView::refreshImageUI);
  connect(state, &MarkerManager::directSendModeChanged, this, &OverlayNSView::refreshSendUI);
  // The Send title and its hint depend on the target as well as on the mode, so a new target
  // redraws both with the mode as it stands.
  connect(state, &MarkerManager::currentSendTargetChanged, this,
          [this] { refreshSendUI(markerManager_.directSendMode()); });
  connect(state, &MarkerManager::markupModeChanged, this, &OverlayNSView::refreshMarkupUI);
  auto repaint = [this] {
    markupPalette_->refresh();
    update();
  };
  connect(state, &MarkerManager::currentToolChanged, this, repaint);
  connect(state, &MarkerManager::markupStyleChanged, this, repaint);
  // update() has several overloads; qOverload<> picks the one without arguments, which repaints
  // the whole canvas.
  connect(state, &MarkerManager::markersChanged, this, qOverload<>(&QWidget::update));
  connect(state, &MarkerManager::annotationsChanged, this, qOverload<>(&QWidget::update));
  connect(state, &MarkerManager::selectionChanged, this, qOverload<>(&QWidget::update));
}

OverlayNSView::~OverlayNSView() {
  // Popovers are their own windows: close them with the canvas (their texts are committed).
  if (activePopover_) activePopover_->close();
  if (activeTextPopover_) activeTextPopover_->close();
}

// --- conversions ---
// The panel covers its display exactly, so a view point plus the display's origin is the global
// point (both y down). The platform's screen coordinates of the log line are Qt's (root) ones.

QPointF OverlayNSView::convertPointToScreen(QPointF p) const {
  if (!parentWindow_) return p;
  // On a display whose origin is (1920, 0), the view point (100, 50) becomes (2020, 50). Without a
  // panel the point is returned unchanged.
  return p + parentWindow_->displayFrame().topLeft();
}

QPointF OverlayNSView::convertPointFromScreen(QPointF g) const {
  if (!parentWindow_) return g;
  return g - parentWindow_->displayFrame().topLeft();
}

QRectF OverlayNSView::convertToScreen(const QRectF& r) const {
  // Used for the log line only, like `screen` below; the result does not depend on either.
  const double mainH = primaryHeight();
  QRectF screen = r;
  QRectF global = r;
  if (parentWindow_) {
    // Follows the window's actual geometry, while `global` follows the display's frame. The log
    // line shows both, so a panel that is not where its display is can be noticed.
    screen = r.translated(QPointF(mapTo(parentWindow_, QPoint(0, 0))) +
                          QPointF(parentWindow_->geometry().topLeft()));
    global = r.translated(parentWindow_->displayFrame().topLeft());
  }
  Log::line(QStringLiteral("glimmerpad: convert viewRect=") + rectText(r) +
            QStringLiteral(" → cocoaScreen=") + rectText(screen) + QStringLiteral(" → quartz=") +
            rectText(global) + QStringLiteral(" mainH=") + number(mainH));
  return global;
}

QRectF OverlayNSView::convertFromScreen(const QRectF& r) const {
  if (!parentWindow_) return r;
  return r.translated(-parentWindow_->displayFrame().topLeft());
}

// --- toolbar ---

void OverlayNSView::setupButtons() {
  bottomBar_ = new QWidget(this);
  bottomBar_->setAttribute(Qt::WA_TranslucentBackground);  // the canvas paints the bar

  // Frames inside the bar, y down (the bar is 44 high).
  auto inBar = [](int x, int yFromBottom, int w, int h) {
    // Turns a distance from the bar's bottom into a top edge: 6 from the bottom with height 32
    // gives 44 - 6 - 32 = 6, which centres the button vertically.
    return QRect(x, int(kBarHeight) - yFromBottom - h, w, h);
  };
  cancelButton_ = makeToggle(bottomBar_, QStringLiteral("Cancel (esc)"), inBar(12, 6, 110, 32), false);
  connect(cancelButton_, &QPushButton::clicked, this, &OverlayNSView::cancelTapped);

  divider_ = new QWidget(bottomBar_);
  divider_->setGeometry(inBar(124, 10, 1, 24));
  // A plain widget paints its palette's Window colour only with this set; without it the line
  // would not show.
  divider_->setAutoFillBackground(true);
  QPalette dividerPalette = divider_->palette();
  dividerPalette.setColor(QPalette::Window, white(0.35, 0.6));
  divider_->setPalette(dividerPalette);

  imageButton_ = makeToggle(bottomBar_, QStringLiteral("Image Only (I)"), inBar(132, 6, 160, 32), false);
  connect(imageButton_, &QPushButton::clicked, this, &OverlayNSView::imageTapped);
  markupButton_ = makeToggle(bottomBar_, QStringLiteral("Markup (M)"), inBar(292, 6, 120, 32), false);
  connect(markupButton_, &QPushButton::clicked, this, &OverlayNSView::markupTapped);
  spotlightButton_ = makeToggle(bottomBar_, QStringLiteral("Spotlight (B)"), inBar(412, 6, 150, 32), false);
  connect(spotlightButton_, &QPushButton::clicked, this, &OverlayNSView::spotlightTapped);
  ocrButton_ = makeToggle(bottomBar_, QStringLiteral("OCR (O)"), inBar(562, 6, 100, 32), false);
  connect(ocrButton_, &QPushButton::clicked, this, &OverlayNSView::ocrTapped);
  sendButton_ = makeToggle(bottomBar_, QStringLiteral("Send (S)"), inBar(662, 6, 160, 32), false);
  connect(sendButton_, &QPushButton::clicked, this, &OverlayNSView::sendTapped);

  submitButton_ = makeToggle(bottomBar_, QStringLiteral("Submit  ↩"), inBar(1038, 8, 120, 28), true);
  FirstMouseButton::Look submitLook;
  submitLook.background = SystemColors::blue().toQColor();
  // Half the button's height of 28, which makes its ends fully round.
  submitLook.cornerRadius = 14;
  submitLook.contentTint = Qt::white;
  submitButton_->setLook(submitLook);
  submitButton_->hide();
  connect(submitButton_, &QPushButton::clicked, this, &OverlayNSView::submitTapped);

  // The palette keeps a shared pointer to its store; the state outlives every canvas.
  std::shared_ptr<MarkupStateStore> store(std::shared_ptr<void>(), &markerManager_);
  // The store pointer shares an empty owner, so it has no reference count and its end never
  // deletes the state. The state must therefore outlive the palette.
  markupPalette_ = new MarkupPalette(std::move(store), nullptr, overlayTools(), true, this);
  markupPalette_->hide();

  sendHintLabel_ = new QLabel(bottomBar_);
  sendHintLabel_->setGeometry(inBar(832, 14, 195, 16));
  sendHintLabel_->setFont(MarkupFonts::font(11, QFont::Medium));
  sendHintLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette hintPalette = sendHintLabel_->palette();
  hintPalette.setColor(QPalette::WindowText, white(0.6));
  sendHintLabel_->setPalette(hintPalette);
  sendHintLabel_->hide();

  layOutToolbar();
}

// The bar and the palette stay centred on the canvas, the bar 20 points above the bottom edge.
void OverlayNSView::layOutToolbar() {
  // A resize may come before setupButtons() has built anything to place.
  if (!bottomBar_) return;
  const double midX = width() / 2.0;
  // On a 1920 x 1080 canvas the middle is 960, so the bar starts at x = 960 - 585 = 375 and y =
  // 1080 - 20 - 44 = 1016.
  bottomBar_->setGeometry(QRectF(midX - kBarWidth / 2, height() - kBarBottomGap - kBarHeight,
                                 kBarWidth, kBarHeight).toRect());
  const QSize paletteSize = markupPalette_->size();
  markupPalette_->move(int(std::lround(midX - paletteSize.width() / 2.0)),
                       int(std::lround(height() - kPaletteBottomGap - paletteSize.height())));
}

void OverlayNSView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOutToolbar();
}

void OverlayNSView::setToggle(FirstMouseButton* button, const QString& title, const QColor& tint) {
  button->setText(title);
  // Starts from the button's present look, so its background and corner radius survive and only
  // the tint changes.
  FirstMouseButton::Look look = button->look();
  look.contentTint = tint;
  button->setLook(look);
}

void OverlayNSView::refreshSpotlightUI(bool on) {
  // The panel's even dimming goes away while the spotlight is on and returns afterwards. Each
  // canvas does this for its own panel, as each gets the signal.
  if (parentWindow_)
    parentWindow_->setBackgroundColor(on ? QColor(Qt::transparent) : OverlayWindow::baseDimming());
  setToggle(spotlightButton_, on ? QStringLiteral("Spotlight ON (B)") : QStringLiteral("Spotlight (B)"),
            on ? systemYellow() : offTint());
  update();
}

void OverlayNSView::refreshOcrUI(bool on) {
  setToggle(ocrButton_, on ? QStringLiteral("OCR ON (O)") : QStringLiteral("OCR (O)"),
            on ? systemYellow() : offTint());
  update();
}

void OverlayNSView::refreshImageUI(bool on) {
  setToggle(imageButton_, on ? QStringLiteral("Image Only ON (I)") : QStringLiteral("Image Only (I)"),
            on ? systemYellow() : offTint());
  update();
}

void OverlayNSView::refreshMarkupUI(bool on) {
  setToggle(markupButton_, on ? QStringLiteral("Markup ON (M)") : QStringLiteral("Markup (M)"),
            on ? systemYellow() : offTint());
  markupPalette_->setVisible(on);
  markupPalette_->refresh();
  // Passes the send mode read from the state, because `on` here is the markup mode.
  refreshSendUI(markerManager_.directSendMode());
  update();
}

void OverlayNSView::refreshSendUI(bool on) {
  // The button has three faces: off, on with a target's name, and on without a target, which gets
  // a dimmer tint than off. The hint is decided anew in each case, so none is left over from an
  // earlier target.
  const auto target = markerManager_.currentSendTarget();
  auto& targets = sendTargets_;
  if (!on) {
    setToggle(sendButton_, QStringLiteral("Send (S)"), offTint());
    sendHintLabel_->hide();
  } else if (target) {
    setToggle(sendButton_, QStringLiteral("Send → ") + target->name + QStringLiteral(" (S)"),
              systemYellow());
    const auto allowed = targets.runningAllowed();
    auto it = std::find(allowed.begin(), allowed.end(), *target);
    // Switching needs at least two apps, and a position exists only if the target is still in the
    // list. For the second of three apps `it` is 1 past the start, so the hint ends in "2/3".
    if (allowed.size() >= 2 && it != allowed.end()) {
      sendHintLabel_->setText(QStringLiteral("◂ A · D ▸  switch app  ·  ") +
                              QString::number(it - allowed.begin() + 1) + QStringLiteral("/") +
                              QString::number(allowed.size()));
      sendHintLabel_->show();
    } else {
      sendHintLabel_->hide();
    }
  } else {
    setToggle(sendButton_, QStringLiteral("Send: no app (S)"), white(0.45));
    sendHintLabel_->hide();
  }
  // Checked last, so that a switched-off feature overrides a hint shown by the branches above.
  const bool enabled = targets.featureEnabled();
  sendButton_->setVisible(enabled);
  if (!enabled) sendHintLabel_->hide();
  update();
}

// --- button actions and mode switches ---

void OverlayNSView::cancelTapped() { Q_EMIT cancelRequested(); }

// These handlers flip the value held by the state, not one kept by the button, so a click stays
// right when another screen or a key changed the mode before.
void OverlayNSView::imageTapped() { setImage(!markerManager_.imageMode()); }
void OverlayNSView::markupTapped() { setMarkup(!markerManager_.markupMode()); }
void OverlayNSView::ocrTapped() { setOcr(!markerManager_.ocrMode()); }
void OverlayNSView::sendTapped() { setSend(!markerManager_.directSendMode()); }
void OverlayNSView::spotlightTapped() { markerManager_.setSpotlightMode(!markerManager_.spotlightMode()); }

// The state applies the exclusions; every canvas shows them through the state's signals.
void OverlayNSView::setMarkup(bool on) { markerManager_.setMarkupMode(on); }
void OverlayNSView::setOcr(bool on) { markerManager_.setOcrMode(on); }
void OverlayNSView::setImage(bool on) { markerManager_.setImageMode(on); }

void OverlayNSView::setSend(bool on) {
  // The target is set before the mode, so a refresh caused by the mode already finds it. A target
  // chosen earlier is kept, and with no app running the button can say so.
  if (on && !markerManager_.currentSendTarget()) {
    const auto running = sendTargets_.runningTargetsOrdered();
    if (!running.empty()) markerManager_.setCurrentSendTarget(running.front());
  }
  markerManager_.setDirectSend(on);
}

// --- submit action ---

QString OverlayNSView::readingTextTitle() { return QStringLiteral("Reading text…"); }

QString OverlayNSView::readingTextSubtitle(int regionCount) {
  return QString::number(regionCount) + QStringLiteral(" region(s) · copied when done");
}

OverlayNSView::SubmitToast OverlayNSView::submitToast(const SubmitSnapshot& snapshot,
                                                      const SubmitResult& result,
                                                      const std::optional<SendOutcome>& outcome) {
  // The cases go from most to least specific: sent to an app, image only, text read, no text
  // found, plain capture. Direct send without a target name falls through to the clipboard
  // messages.
  if (snapshot.directSendMode && snapshot.targetName) {
    // A missing outcome counts as a failed send.
    if (!outcome || !outcome->activated)
      return {QStringLiteral("Couldn't reach ") + *snapshot.targetName,
              QStringLiteral("Copied paths to clipboard instead"),
              QStringLiteral("exclamationmark.triangle.fill")};
    return {QStringLiteral("Sent ") + QString::number(outcome->sentCount) +
                QStringLiteral(" region(s) → ") + *snapshot.targetName,
            snapshot.imageMode ? QStringLiteral("Image pasted (no metadata)")
                               : QStringLiteral("Images + metadata pasted"),
            QStringLiteral("paperplane.fill")};
  }
  if (snapshot.imageMode)
    return {QStringLiteral("Image copied"),
            PlatformStrings::pasteShortcut() + QStringLiteral(" to paste anywhere"),
            QStringLiteral("doc.on.clipboard.fill")};
  // Asks the result rather than the mode, so reaching the OCR case below means that the mode was
  // on but gave no text.
  if (result.copiedOcrText) {
    // Characters as a person counts them (grapheme clusters).
    int characters = 0;
    // The finder starts at 0 and each step passes one cluster: "ab" gives the boundaries 1 and 2,
    // then -1, so the count is 2. A letter with a combining accent counts once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *result.copiedOcrText);
    while (finder.toNextBoundary() != -1) ++characters;
    return {QStringLiteral("Text copied"),
            QString::number(characters) + QStringLiteral(" character(s) recognized"),
            QStringLiteral("text.viewfinder")};
  }
  if (snapshot.ocrMode)
    return {QStringLiteral("No text found"), QStringLiteral("Copied screenshot instead"),
            QStringLiteral("text.viewfinder")};
  return {QString::number(snapshot.markerCount) + QStringLiteral(" region(s) captured"),
          QStringLiteral("Paste into your agent to share context"),
          QStringLiteral("checkmark.circle.fill")};
}

namespace {

// Holds no canvas: the overlay (and this canvas) is gone long before the submit ends.
QCoro::Task<> runSubmit(MarkerManager& manager, OverlayNSView::SubmitSnapshot snapshot) {
  // Reading text takes seconds: once the screens are captured, a notice says it goes on.
  auto working = std::make_shared<WorkingNotice>(OverlayNSView::readingTextTitle(),
                                                 OverlayNSView::readingTextSubtitle(snapshot.markerCount),
                                                 QStringLiteral("clock"));
  std::function<void()> capturesTaken;
  // The closure shares ownership of the notice, so it can be called at any time during the submit.
  // Without OCR the callback stays empty and the notice is not asked to show.
  if (snapshot.ocrMode) capturesTaken = [working] { working->showAfter(); };
  // The snapshot was passed by value and lives in the coroutine, which goes on after doSubmit()
  // has returned. `manager` is only a reference and must outlive the whole submit.
  std::optional<SubmitResult> result = co_await manager.submitter().submit(std::move(capturesTaken));
  // Before the result is looked at, so the notice also goes away when the submit yields nothing.
  working->dismiss();
  // Without a result the pass is not cleared here and no toast is shown.
  if (!result) co_return;
  Log::line(QStringLiteral("glimmerpad: submitted ") + QString::number(snapshot.markerCount) +
            QStringLiteral(" annotation(s). Clipboard updated."));
  manager.submitter().clearSubmittedPass();
  const auto toast = OverlayNSView::submitToast(snapshot, *result, manager.lastSendOutcome());
  ToastWindow::showRich(toast.title, toast.subtitle, toast.icon, 4.0);
}

}  // namespace

void OverlayNSView::doSubmit() {
  if (markerManager_.markers().empty()) return;
  closePopovers();  // the note typed so far belongs to this submit
  // Filled after the popovers have closed and before the submit starts, because the modes and the
  // target may change while it runs.
  SubmitSnapshot snapshot;
  snapshot.markerCount = int(markerManager_.markers().size());
  snapshot.ocrMode = markerManager_.ocrMode();
  snapshot.directSendMode = markerManager_.directSendMode();
  if (auto target = markerManager_.currentSendTarget()) snapshot.targetName = target->name;
  snapshot.imageMode = markerManager_.imageMode();
  // A QCoro task starts at once and runs up to its first suspension inside this call; dropping the
  // returned task does not stop it.
  runSubmit(markerManager_, snapshot);  // runs on by itself; the task is not awaited
}

// --- popovers ---

void OverlayNSView::scheduleRefocus() {
  QPointer<OverlayNSView> self(this);
  // Tries three times, since the focus may still move after the popover is gone and undo an early
  // attempt.
  for (int delayMs : {50, 150, 300}) {
    QTimer::singleShot(delayMs, [self] {
      // The timers have no context object to cancel them, so each one checks that the canvas and
      // its panel still exist; the overlay may close within these 300 ms.
      if (!self || !self->window() || !self->parentWindow_) return;
      self->parentWindow_->takeKeyboard();
    });
  }
}

void OverlayNSView::showLabelPopover(const Marker& marker, QPointF point) {
  if (activePopover_) activePopover_->close();  // commits its note
  QPointer<OverlayNSView> self(this);
  const QUuid id = marker.id;
  // Keeps the id and not the marker, so the note goes to the marker as it stands when the popover
  // closes.
  auto* popover = new MarkerPopover(marker, [self, id](const QString& text) {
    if (!self) return;
    self->markerManager_.updateLabel(id, text);
  }, this);
  popover->onClose = [self] {
    if (self) self->scheduleRefocus();
  };
  // Recorded before showing, so closePopovers() and the destructor can reach the popover from the
  // start.
  activePopover_ = popover;
  popover->showAt(point);
  takeKeyboardForPopover();
}

void OverlayNSView::showTextPopover(const Annotation& annotation, QPointF point) {
  QPointer<OverlayNSView> self(this);
  const QUuid id = annotation.id;
  // A non-empty text replaces that of the annotation; an empty one removes the annotation, so no
  // invisible text item stays behind.
  auto* popover = new AnnotationTextPopover(annotation.text, [self, id](const QString& text) {
    if (!self) return;
    if (!text.isEmpty()) {
      for (const auto& a : self->markerManager_.annotations()) {
        if (a.id != id) continue;
        // Copies the annotation as it is now, so changes made to it while the popover was open are
        // kept and only the text is replaced.
        Annotation changed = a;
        changed.text = text;
        self->markerManager_.updateAnnotation(changed);
        // Stops at once, because the update may have changed the list being walked. If the id is
        // no longer there, nothing is written.
        break;
      }
    } else {
      self->markerManager_.removeAnnotation(id);
    }
  }, this);
  popover->onClose = [self] {
    if (self) self->scheduleRefocus();
  };
  activeTextPopover_ = popover;
  popover->showAt(point);
  takeKeyboardForPopover();
}

// The note floats in this canvas: its panel must hold the keyboard, also when another screen's
// panel had it (a press alone does not move it, the panels being outside the window manager).
void OverlayNSView::takeKeyboardForPopover() {
  if (parentWindow_) parentWindow_->takeKeyboard();
}

void OverlayNSView::closePopovers() {
  if (activePopover_) activePopover_->close();
  // Cleared by hand because the guarded pointer empties itself only when the popover object is
  // destroyed, which may be later than its closing.
  activePopover_ = nullptr;
  if (activeTextPopover_) activeTextPopover_->close();
  activeTextPopover_ = nullptr;
}

}  // namespace vm
