/*
 * Lays out one row of tool, colour and stroke buttons and keeps their marks in step with a shared
 * markup store. Construction places the buttons and then calls refresh(), which reads the store
 * and restyles them. A tap goes the other way: the button's tag is turned back into a tool or
 * preset, the store is written, a selected shape is updated for colour and width, and onChange_
 * runs last. Presses on the background move either the palette within its parent or the whole
 * window.
 */
#include "widgets/MarkupPalette.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "core/MarkupColors.h"
#include "core/MarkupToolIcon.h"
#include "core/SystemColors.h"

namespace vm {
namespace {

constexpr int kHeight = 56;
// Line widths of the stroke buttons' icons; the width a tap sets is the matching stroke preset.
constexpr double kStrokeIconWidths[] = {1.5, 3.5, 6.0};

// The layout is measured from the palette's bottom edge; Qt's y grows down, so each frame is
// turned over once here.
QRect fromBottom(int x, int yFromBottom, int width, int height) {
  // A 20 high colour button placed 18 from the bottom gets y = 56 - 18 - 20 = 18.
  return QRect(x, kHeight - yFromBottom - height, width, height);
}

// Tool and stroke buttons share this look: selected means a blue icon on a faint white plate,
// otherwise a grey icon on nothing.
FirstMouseButton::Look buttonLook(bool selected, double cornerRadius, bool scalesIconDown) {
  FirstMouseButton::Look look;
  look.cornerRadius = cornerRadius;
  look.scalesIconDown = scalesIconDown;
  look.contentTint = selected ? SystemColors::blue().toQColor() : QColor::fromRgbF(0.72, 0.72, 0.72);
  look.background = selected ? QColor::fromRgbF(1, 1, 1, 0.14) : QColor(Qt::transparent);
  return look;
}

}  // namespace

MarkupPalette::MarkupPalette(std::shared_ptr<MarkupStateStore> store,
                             std::function<void()> onChange,
                             const std::vector<AnnotationTool>& tools, bool draggable,
                             QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      onChange_(std::move(onChange)),
      draggable_(draggable) {
  for (AnnotationTool tool : tools) tools_.emplace_back(tool, symbolName(tool));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // The width is provisional; layOutButtons() fixes the real one once it knows how far the buttons
  // reach.
  setGeometry(0, 0, 360, kHeight);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.4));
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);  // downward on screen
  setGraphicsEffect(shadow);
  // Needs tools_ filled above, and refresh() needs the buttons made here.
  layOutButtons();
  refresh();
}

const std::map<AnnotationTool, QString>& MarkupPalette::symbols() {
  static const std::map<AnnotationTool, QString> table{
      {AnnotationTool::select, QStringLiteral("cursorarrow")},
      {AnnotationTool::region, QStringLiteral("crop")},
      {AnnotationTool::arrow, QStringLiteral("arrow.up.right")},
      {AnnotationTool::box, QStringLiteral("rectangle")},
      {AnnotationTool::ellipse, QStringLiteral("circle")},
      {AnnotationTool::highlight, QStringLiteral("rectangle.fill")},
      {AnnotationTool::text, QStringLiteral("textformat")},
      {AnnotationTool::image, QStringLiteral("photo")},
  };
  return table;
}

QString MarkupPalette::symbolName(AnnotationTool tool) {
  auto found = symbols().find(tool);
  return found != symbols().end() ? found->second : QStringLiteral("questionmark");
}

// Moves x from left to right, each group starting where the last one ended, so a changed size or
// step shifts everything after it. Runs once, since it appends to the button and divider lists
// without clearing them.
void MarkupPalette::layOutButtons() {
  const std::vector<AnnotationTool>& allTools = allAnnotationTools();
  int x = 10;
  for (const auto& [tool, symbol] : tools_) {
    auto* button = new FirstMouseButton(this);
    button->setGeometry(fromBottom(x, 12, 32, 32));
    button->setIcon(MarkupToolIcon::symbol(symbol));
    button->setIconSize(QSize(MarkupToolIcon::kSymbolSize, MarkupToolIcon::kSymbolSize));
    button->setAccessibleName(rawValue(tool));
    // The position in the full tool list, not in this strip, because toolTapped() looks the tag up
    // there.
    button->setTag(int(std::find(allTools.begin(), allTools.end(), tool) - allTools.begin()));
    button->setLook(buttonLook(false, 7, true));
    connect(button, &QAbstractButton::clicked, this, [this, button] { toolTapped(button); });
    toolButtons_[tool] = button;
    x += 36;
  }
  // With two tools x runs 10, 46, 82, so the divider stands at 88 and the colours begin at 98.
  x = tools_.empty() ? 16 : x + 6;

  dividers_.push_back(fromBottom(x, 14, 1, 28));
  x += 10;

  const std::vector<Color>& presets = MarkupColors::presets();
  for (size_t i = 0; i < presets.size(); ++i) {
    auto* button = new FirstMouseButton(this);
    button->setGeometry(fromBottom(x, 18, 20, 20));
    button->setAccessibleName(presets[i].toHexString());
    button->setTag(int(i));
    FirstMouseButton::Look look;
    look.background = presets[i].toQColor();
    look.cornerRadius = 10;
    look.borderColor = Qt::white;
    // The border width is still 0 here, so the white ring stays undrawn until refresh() widens it
    // for the current colour.
    button->setLook(look);
    connect(button, &QAbstractButton::clicked, this, [this, button] { colorTapped(button); });
    colorButtons_.push_back(button);
    x += 26;
  }
  x += 6;

  dividers_.push_back(fromBottom(x, 14, 1, 28));
  x += 10;

  for (int i = 0; i < 3; ++i) {
    auto* button = new FirstMouseButton(this);
    button->setGeometry(fromBottom(x, 12, 30, 32));
    button->setIcon(MarkupToolIcon::strokeLine(kStrokeIconWidths[i]));
    button->setIconSize(QSize(24, 24));
    button->setAccessibleName(QString::number(MarkupColors::strokePresets()[i]));
    button->setTag(i);
    button->setLook(buttonLook(false, 7, false));
    connect(button, &QAbstractButton::clicked, this, [this, button] { strokeTapped(button); });
    strokeButtons_.push_back(button);
    x += 33;
  }
  // The last step of 33 already leaves 3 beyond the 30 wide button, so the right margin comes to
  // 9.
  setFixedSize(x + 6, kHeight);
}

void MarkupPalette::refresh() {
  const AnnotationTool current = store_->currentTool();
  for (const auto& [tool, button] : toolButtons_)
    button->setLook(buttonLook(tool == current, 7, true));

  const Color color = store_->markupColor();
  const std::vector<Color>& presets = MarkupColors::presets();
  for (size_t i = 0; i < colorButtons_.size(); ++i) {
    // Starts from the button's present look so that its background and radius survive; only the
    // ring changes.
    FirstMouseButton::Look look = colorButtons_[i]->look();
    // Only the preset object itself counts: an equal colour made again from text is not marked.
    look.borderWidth = color.isSameObject(presets[i]) ? 2.5 : 0;
    colorButtons_[i]->setLook(look);
  }

  const double width = store_->markupStrokeWidth();
  // Compared exactly: a stored width that equals none of the presets leaves all stroke buttons
  // unmarked.
  for (size_t i = 0; i < strokeButtons_.size(); ++i)
    strokeButtons_[i]->setLook(buttonLook(width == MarkupColors::strokePresets()[i], 7, false));
}

void MarkupPalette::toolTapped(FirstMouseButton* button) {
  store_->setCurrentTool(allAnnotationTools().at(size_t(button->tag())));
  if (onChange_) onChange_();
}

void MarkupPalette::colorTapped(FirstMouseButton* button) {
  // The store goes first, because applyToSelection() takes the new colour from there.
  store_->setMarkupColor(MarkupColors::presets().at(size_t(button->tag())));
  applyToSelection(true);
  if (onChange_) onChange_();
}

void MarkupPalette::strokeTapped(FirstMouseButton* button) {
  store_->setMarkupStrokeWidth(MarkupColors::strokePresets().at(size_t(button->tag())));
  applyToSelection(false);
  if (onChange_) onChange_();
}

void MarkupPalette::applyToSelection(bool color) {
  const std::optional<QUuid> selected = store_->selectedAnnotationId();
  if (!selected) return;
  // Works on a copy of the list, which reaches the store only through setAnnotations() below. With
  // no selection, or an id no longer in the list, the store's shapes stay untouched.
  std::vector<Annotation> annotations = store_->annotations();
  auto found = std::find_if(annotations.begin(), annotations.end(),
                            [&](const Annotation& a) { return a.id == *selected; });
  if (found == annotations.end()) return;
  if (color)
    found->color = store_->markupColor();
  else
    found->strokeWidth = store_->markupStrokeWidth();
  store_->setAnnotations(std::move(annotations));
}

void MarkupPalette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half the 0.5 pen, so the outline is not cut off at the widget's edge.
  const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setPen(QPen(QColor::fromRgbF(0.3, 0.3, 0.3, 0.5), 0.5));
  painter.setBrush(QColor::fromRgbF(0.12, 0.12, 0.12, 0.95));
  painter.drawRoundedRect(bounds, 14, 14);
  for (const QRect& divider : dividers_)
    painter.fillRect(divider, QColor::fromRgbF(0.35, 0.35, 0.35, 0.6));
}

void MarkupPalette::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (draggable_) {
    // Both starting points are kept, so each move is computed from the start of the drag and
    // rounding cannot add up.
    dragStart_ = event->globalPosition();
    frameOriginAtDragStart_ = pos();
    event->accept();
    return;
  }
  // Not draggable: a drag on the background moves the enclosing window.
  QWindow* handle = window()->windowHandle();
  // startSystemMove() returns false where the platform cannot move the window; the ignored press
  // then goes on to the parent widget.
  if (handle && handle->startSystemMove())
    event->accept();
  else
    event->ignore();
}

void MarkupPalette::mouseMoveEvent(QMouseEvent* event) {
  if (!draggable_ || !(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // Measured on the screen, not in the palette, which moves under the pointer (the window
  // itself stays put during the drag).
  const QPointF moved = event->globalPosition() - dragStart_;
  // With the palette at (40, 20) and the pointer going from (500, 300) to (530, 290), it lands at
  // (70, 10). The position is not limited to the parent's area.
  move(frameOriginAtDragStart_ + moved.toPoint());
}

}  // namespace vm
