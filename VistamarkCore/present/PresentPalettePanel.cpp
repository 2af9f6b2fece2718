/*
 * Builds a fixed-width toolbar, places it on the first display, and turns clicks into calls on the
 * controller. The controller and its model hold the drawing state; the panel itself keeps just the
 * open menu and the progress of the save flash. After a change, refreshModeButton() derives the
 * titles, tints and tooltips anew, so it has to run whenever mode, review or the known session
 * folder changes. During a flash it leaves the save button alone, and the flash's timer calls it
 * again at the end.
 */
#include "present/PresentPalettePanel.h"

#include <QFont>
#include <QMenu>
#include <QTimer>

#include <cmath>

#include "widgets/FirstMouseButton.h"
#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/SystemColors.h"
#include "widgets/MarkupPalette.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "present/PalettePanelContentView.h"
#include "present/PresentDrawController.h"

namespace vm {

namespace {

const QColor kOrange(0xFF, 0x95, 0x00);
// The orange of the Reviewing title: lighter than the tint behind it, so it reads at 4.5:1 also
// where a white desktop shows through the toolbar.
const QColor kOrangeText(0xFF, 0xB3, 0x40);

QColor plainTint() { return QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f); }

// Without a provider the answer is false, and the panel's base class is built with that.
bool compositing() {
  auto info = CompositorInfo::shared();
  return info && info->isCompositing();
}

FirstMouseButton* makeButton(QWidget* parent, QRect frame, QFont::Weight weight,
                             const QString& title = QString()) {
  auto* button = new FirstMouseButton(parent);
  button->setGeometry(frame);
  QFont font = button->font();
  font.setPixelSize(13);
  font.setWeight(weight);
  button->setFont(font);
  button->setText(title);
  FirstMouseButton::Look look;
  look.cornerRadius = 7;
  look.contentTint = plainTint();
  look.background = Qt::transparent;
  button->setLook(look);
  return button;
}

// Starts from the button's present look, so the corner radius set in makeButton() survives a
// colour change.
void setTintAndBackground(FirstMouseButton* button, QColor tint, QColor background) {
  FirstMouseButton::Look look = button->look();
  look.contentTint = tint;
  look.background = background;
  button->setLook(look);
}

}  // namespace

PresentPalettePanel::PresentPalettePanel(PresentDrawController& controller, KeyboardShortcuts& shortcuts)
    : UnmanagedPanel(compositing()), controller_(controller), shortcuts_(shortcuts) {
  setWindowTitle(QStringLiteral("Glimmerpad Present Toolbar"));
  contentView_ = new PalettePanelContentView(controller_, this);

  // The palette writes into the shared model, which sends no notifications, so this callback has
  // to update both the toolbar and the canvases.
  palette_ = new MarkupPalette(
      controller_.sharedModel(),
      [this] {
        controller_.refreshToolbar();
        controller_.redrawAll();
      },
      {AnnotationTool::select, AnnotationTool::arrow, AnnotationTool::box, AnnotationTool::ellipse,
       AnnotationTool::highlight, AnnotationTool::text, AnnotationTool::image},
      false, contentView_);
  palette_->move(10, 0);
  const int paletteRight = 10 + palette_->width();
  // The palette starts at 10 and the buttons at palette width + 30. The last button ends 574
  // further on, at palette width + 604, which leaves 46 free at the right edge. A wider or
  // additional button has to fit in that, or the 620 must grow.
  const int width = palette_->width() + 620 + 30;

  auto* separator = new QWidget(contentView_);
  separator->setGeometry(paletteRight + 10, 14, 1, 28);
  separator->setAutoFillBackground(true);
  QPalette colours = separator->palette();
  colours.setColor(QPalette::Window, QColor::fromRgbF(0.35f, 0.35f, 0.35f, 0.6f));
  separator->setPalette(colours);

  const int x0 = paletteRight + 20;
  // Offsets step by the previous button's width plus a gap of 4: 190 + 4 = 194, then 194 + 84 + 4
  // = 282, and so on.
  modeButton_ = makeButton(contentView_, QRect(x0, 12, 190, 32), QFont::DemiBold);
  reviewButton_ = makeButton(contentView_, QRect(x0 + 194, 12, 84, 32), QFont::DemiBold);
  loadButton_ = makeButton(contentView_, QRect(x0 + 282, 12, 54, 32), QFont::Medium,
                           QStringLiteral("Load"));
  saveButton_ = makeButton(contentView_, QRect(x0 + 340, 12, 90, 32), QFont::Medium,
                           QStringLiteral("Save (⏎)"));
  clearButton_ = makeButton(contentView_, QRect(x0 + 434, 12, 52, 32), QFont::Medium,
                            QStringLiteral("Clear"));
  exitButton_ = makeButton(contentView_, QRect(x0 + 490, 12, 84, 32), QFont::Medium,
                           QStringLiteral("Exit (Esc)"));
  connect(modeButton_, &QPushButton::clicked, this, [this] { controller_.toggleMode(); });
  connect(reviewButton_, &QPushButton::clicked, this, [this] { controller_.toggleReview(); });
  connect(loadButton_, &QPushButton::clicked, this, [this] { loadTapped(); });
  connect(saveButton_, &QPushButton::clicked, this, [this] { controller_.saveSnapshot(); });
  connect(clearButton_, &QPushButton::clicked, this, [this] { controller_.clearStrokes(); });
  connect(exitButton_, &QPushButton::clicked, this, [this] { controller_.exit(); });

  // Bottom centre of the main screen (the first display).
  auto provider = DisplayProvider::shared();
  const auto displays = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  // Fallback when no display is known: centred on x = 400, with the top edge at y = 90.
  QPointF origin(400 - width / 2.0, kBottomGap);
  if (!displays.empty()) {
    const QRectF main = displays.front().frame;
    // On a 1920 by 1080 display at the origin the top edge lands at 1080 - 90 - 56 = 934, so the
    // panel's bottom edge is at 990.
    origin = QPointF(main.center().x() - width / 2.0, main.bottom() - kBottomGap - kHeight);
  }
  // Whole points, so the panel keeps its width.
  const QRectF frame(QPointF(std::floor(origin.x()), std::floor(origin.y())), QSizeF(width, kHeight));
  setGeometry(qtGeometryOf(frame));
  contentView_->setGeometry(0, 0, width, kHeight);
  // A press anywhere on the toolbar, its buttons included, gives it the keyboard back (after a
  // click in another application took it).
  contentView_->installEventFilter(this);
  // The search is recursive but covers just the widgets that exist now, so it must follow the
  // creation of the palette and the buttons. A child added later would need its own filter.
  for (QWidget* child : contentView_->findChildren<QWidget*>()) child->installEventFilter(this);
  // The mode and review buttons were made without a title and get their first one here.
  refreshModeButton();
}

// Runs before the pressed widget sees the event, so the keyboard is requested ahead of the
// button's own handling. The base class then decides whether the event goes on.
bool PresentPalettePanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) UnmanagedPanel::takeKeyboard(contentView_);
  return UnmanagedPanel::eventFilter(watched, event);
}

void PresentPalettePanel::refreshModeButton() {
  const PresentDrawModel& model = controller_.model();
  const bool reviewing = model.isReviewing();
  const bool drawing = model.mode() == DrawMode::draw;

  reviewButton_->setText(reviewing ? QStringLiteral("Reviewing") : QStringLiteral("Review"));
  // Alpha 56 of 255 lets about 22 percent of the orange through behind the title.
  setTintAndBackground(reviewButton_, reviewing ? kOrangeText : plainTint(),
                       reviewing ? QColor(kOrange.red(), kOrange.green(), kOrange.blue(), 56)
                                 : QColor(Qt::transparent));
  reviewButton_->setToolTip(
      reviewing ? QStringLiteral("Reviewing — your marks are feedback; agent marks are locked "
                                 "(remove or comment). Save sends it back.")
                : QStringLiteral("Review the agent's drawing — add feedback comments and send it back."));

  QString modeTitle = drawing ? QStringLiteral("Drawing") : QStringLiteral("Click-through");
  // With no shortcut text the title stays bare, without empty brackets.
  if (auto shortcut = shortcuts_.displayText(HotkeyNames::togglePresentMode()))
    modeTitle += QStringLiteral(" (") + *shortcut + QStringLiteral(")");
  modeButton_->setText(modeTitle);
  setTintAndBackground(modeButton_, drawing ? QColor(Qt::white) : plainTint(),
                       drawing ? SystemColors::blueFill().toQColor() : QColor(Qt::transparent));
  modeButton_->setToolTip(
      drawing ? QStringLiteral("Drawing — clicks paint strokes. Click to switch to click-through.")
              : QStringLiteral("Click-through — clicks reach the app below. Click to switch to drawing."));

  // Send needs both reviewing and a known session folder, the same condition under which
  // saveSnapshot() updates a session in place. Reviewing without a folder shows Save, because a
  // new session is written then.
  if (flashing_) {
    // The flash keeps the button until it ends; it refreshes then.
  } else if (reviewing && controller_.loadedSessionDir()) {
    saveButton_->setText(drawing ? QStringLiteral("Send (⏎)") : QStringLiteral("Send"));
    saveButton_->setToolTip(QStringLiteral("Send feedback — updates '") +
                            controller_.reviewName().value_or(QStringLiteral("this drawing")) +
                            QStringLiteral("' in place and returns it to the agent."));
  } else {
    saveButton_->setText(drawing ? QStringLiteral("Save (⏎)") : QStringLiteral("Save"));
    saveButton_->setToolTip(QString());
  }
  exitButton_->setText(drawing ? QStringLiteral("Exit (Esc)") : QStringLiteral("Exit"));
}

// The count tells overlapping flashes apart. With calls at 0 and 500 ms, the first timer fires at
// 1100, finds the count at 2 and does nothing; the second fires at 1600 and restores the button.
void PresentPalettePanel::flashSave() {
  flashing_ = true;
  const int flash = ++flashCount_;
  saveButton_->setToolTip(QString());
  saveButton_->setText(QStringLiteral("Saved ✓"));
  setTintAndBackground(saveButton_, Qt::white, SystemColors::greenFill().toQColor());
  QPointer<PresentPalettePanel> self(this);
  QTimer::singleShot(kFlashMs, this, [self, flash] {
    // A later flash restores the button when it ends.
    if (!self || flash != self->flashCount_) return;
    // The flag has to drop before refreshModeButton() runs, or that would skip the save button and
    // leave "Saved ✓" standing. The tint is reset here because refreshModeButton() never sets this
    // button's colours.
    self->flashing_ = false;
    setTintAndBackground(self->saveButton_, plainTint(), Qt::transparent);
    self->refreshModeButton();
  });
}

void PresentPalettePanel::takeKeyboard() {
  if (!isVisible()) show();
  UnmanagedPanel::takeKeyboard(contentView_);
}

// One mark gives "1 mark"; zero and larger counts take the plural, as in "0 marks".
QString PresentPalettePanel::loadMenuTitle(const SavedDrawing& drawing) {
  const QString marks = QString::number(drawing.markCount) +
                        (drawing.markCount == 1 ? QStringLiteral(" mark") : QStringLiteral(" marks"));
  return drawing.timeAgo + QStringLiteral(" · ") + marks + QStringLiteral(" · ") + drawing.appName;
}

QMenu* PresentPalettePanel::buildLoadMenu() {
  // A closed menu deletes itself and the guarded pointer turns null, so this catches just a menu
  // that still exists. deleteLater() puts the deletion off until control is back in the event
  // loop.
  if (loadMenu_) loadMenu_->deleteLater();
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  loadMenu_ = menu;
  int added = 0;
  for (const SavedDrawing& drawing : controller_.savedDrawings()) {
    QAction* action = menu->addAction(loadMenuTitle(drawing));
    action->setData(drawing.dir);
    // The action may fire long after the loop's temporary list is gone, so the lambda holds its
    // own copy of the folder.
    const QString dir = drawing.dir;
    connect(action, &QAction::triggered, this, [this, dir] { controller_.loadSession(dir); });
    ++added;
  }
  if (added == 0) menu->addAction(QStringLiteral("No saved drawings yet"))->setEnabled(false);
  return menu;
}

// The menu is built afresh for each click, so it lists the drawings stored at that moment. popup()
// returns at once, and the menu opens 4 below the button, aligned with its left edge.
void PresentPalettePanel::loadTapped() {
  QMenu* menu = buildLoadMenu();
  menu->popup(loadButton_->mapToGlobal(QPoint(0, loadButton_->height() + 4)));
}

}  // namespace vm
