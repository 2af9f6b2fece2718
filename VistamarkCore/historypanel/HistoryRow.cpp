/*
 * Paints one stored session as a card and turns clicks into the callbacks it was given. A left
 * click runs onTap directly, while a right click builds a menu whose entries are deferred to the
 * event loop. Item, copied state and callbacks are replaced together by update(), so a card can be
 * reused for another session. Sizing and painting share thumbnailHeight(), which keeps the info
 * line directly below the picture.
 */
#include "historypanel/HistoryRow.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "core/PlatformStrings.h"
#include "core/TextContrast.h"

namespace vm {
namespace {

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

const QColor kGreen(52, 199, 89);

QFont systemFont(double pointSize, QFont::Weight weight) {
  QFont font;
  font.setPointSizeF(pointSize);
  font.setWeight(weight);
  return font;
}

// Exactly 1 drops the "s": 0 gives "0 pins", 1 gives "1 pin".
QString plural(int64_t n, const QString& word) {
  return QString::number(n) + QStringLiteral(" ") + word + (n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

HistoryRow::HistoryRow(HistoryItem item, bool isCopied, Actions actions, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), isCopied_(isCopied), actions_(std::move(actions)) {
  setCursor(Qt::PointingHandCursor);
  // The height is computed for kCardWidth but painting uses the real width(), so the two agree
  // when the card is laid out at kCardWidth.
  setFixedHeight(heightForWidth(kCardWidth));
}

// Recomputes the height because the new item may have a thumbnail of another shape. This method
// hides QWidget::update(), hence the qualified call that requests the repaint.
void HistoryRow::update(HistoryItem item, bool isCopied, Actions actions) {
  item_ = std::move(item);
  isCopied_ = isCopied;
  actions_ = std::move(actions);
  setFixedHeight(heightForWidth(kCardWidth));
  QWidget::update();
}

std::vector<HistoryRow::Badge> HistoryRow::badges(const HistoryItem& item) {
  std::vector<Badge> result;
  // Tests whether the text is present, not whether it has content, so an empty ocrText still gets
  // the badge.
  if (item.ocrText) result.push_back({QStringLiteral("OCR"), withAlpha(QColor(255, 204, 0), 0.85)});
  switch (item.type) {
    case HistoryItem::ItemType::snapshot:
      result.push_back({plural(item.regionCount, QStringLiteral("pin")), withAlpha(QColor(0, 122, 255), 0.85)});
      break;
    case HistoryItem::ItemType::present:
      result.push_back({QStringLiteral("Draw · ") + plural(item.regionCount, QStringLiteral("mark")),
                        withAlpha(QColor(175, 82, 222), 0.85)});
      if (item.reviewCount > 0)
        result.push_back({QStringLiteral("Review · ") + QString::number(item.reviewCount),
                          withAlpha(QColor(255, 149, 0), 0.9)});
      break;
    case HistoryItem::ItemType::recording:
      result.push_back({QStringLiteral("Recording"), withAlpha(QColor(255, 59, 48), 0.85)});
      break;
  }
  return result;
}

// The menu belongs to `parent`. Its entries hold copies of the callbacks as they are now, so a
// later update() of the card does not change a menu already open. Entries guarded by an `if` are
// left out when their callback is unset; the others appear but do nothing.
QMenu* HistoryRow::buildMenu(QWidget* parent) const {
  auto* menu = new QMenu(parent);
  // An entry's work runs on the next turn of the event loop, after the menu has closed: the
  // work may rebuild the list, and with it this card, its menu and the entry being delivered.
  const QPointer<const HistoryRow> self(this);
  auto later = [self](std::function<void()> action) {
    if (!action) return;
    // The application object is the timer's context, so the timer does not depend on the card; the
    // check of `self` then drops the action if the card was destroyed in between.
    QTimer::singleShot(0, QCoreApplication::instance(), [self, action = std::move(action)] {
      if (self) action();
    });
  };
  auto run = [later](const std::function<void()>& action) {
    return [later, action] { later(action); };
  };
  menu->addAction(QStringLiteral("Open in ") + PlatformStrings::fileManagerTitle(), run(actions_.onRightClick));
  menu->addAction(QStringLiteral("Copy data (paths + manifest)"), run(actions_.onTap));
  const bool image = item_.type == HistoryItem::ItemType::snapshot || item_.type == HistoryItem::ItemType::present;
  if (image && actions_.onCopyImage) menu->addAction(QStringLiteral("Copy image"), run(actions_.onCopyImage));
  if (actions_.onRename) menu->addAction(QStringLiteral("Rename…"), run(actions_.onRename));

  switch (item_.type) {
    case HistoryItem::ItemType::present:
      menu->addSeparator();
      menu->addAction(QStringLiteral("Reopen on screen"), run(actions_.onReopen));
      break;
    case HistoryItem::ItemType::snapshot: {
      // Needs at least one pin and a provider of targets; an empty target list also leaves out the
      // submenu and its separator.
      if (item_.regionCount < 1 || !actions_.sendTargets) break;
      const std::vector<SendTarget> targets = actions_.sendTargets();
      if (targets.empty()) break;
      menu->addSeparator();
      QMenu* send = menu->addMenu(QStringLiteral("Send to app"));
      for (const SendTarget& target : targets) {
        QAction* entry = send->addAction(target.name, [later, onSend = actions_.onSend, target] {
          if (onSend) later([onSend, target] { onSend(target); });
        });
        entry->setData(target.bundleID);
      }
      break;
    }
    case HistoryItem::ItemType::recording:
      if (!item_.hasMP4) break;
      menu->addSeparator();
      menu->addAction(QStringLiteral("Export as GIF"), run(actions_.onExportGIF));
      break;
  }

  if (actions_.onDelete) {
    menu->addSeparator();
    menu->addAction(QStringLiteral("Move to Trash"), run(actions_.onDelete));
  }
  return menu;
}

int HistoryRow::thumbnailHeight(int width) const {
  if (!item_.thumbnail || item_.thumbnail->isNull()) return kPlaceholderHeight;
  const QSizeF size = item_.thumbnail->deviceIndependentSize();
  if (size.width() <= 0) return kPlaceholderHeight;
  // Keeps the aspect ratio: a 600 by 400 image at width 300 gives 400 * 300 / 600 = 200, then
  // capped at kMaxThumbnailHeight. The lower bound of 1 keeps a very flat image from rounding to
  // no height.
  return std::min(kMaxThumbnailHeight, std::max(1, int(std::lround(size.height() * width / size.width()))));
}

int HistoryRow::heightForWidth(int width) const { return thumbnailHeight(width) + kInfoHeight; }

QSize HistoryRow::sizeHint() const { return {kCardWidth, heightForWidth(kCardWidth)}; }

void HistoryRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The border pen is one unit wide and centred on this path, so the half-unit inset keeps its
  // outer half inside the widget.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(card, 8, 8);

  painter.save();
  painter.setClipPath(shape);
  painter.fillRect(rect(), isCopied_ ? withAlpha(kGreen, 0.08) : withAlpha(Qt::white, 0.03));

  // Thumbnail, scaled to fill the card's width and cut at the bottom, or the placeholder.
  const int thumbHeight = thumbnailHeight(width());
  const QRect thumbRect(0, 0, width(), thumbHeight);
  if (item_.thumbnail && !item_.thumbnail->isNull()) {
    const QSizeF source = item_.thumbnail->size();
    // The larger ratio fills the frame in both directions. If a 600 by 1200 image had a frame of
    // 300 by 200, the ratios would be 0.5 and 0.17; 0.5 draws it 300 by 600, and the lower 400 are
    // cut.
    const double scale = std::max(thumbRect.width() / source.width(), thumbRect.height() / source.height());
    const QSizeF drawn = source * scale;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cut to its frame: a picture taller than the frame must not run over the name line.
    painter.save();
    painter.setClipRect(thumbRect, Qt::IntersectClip);
    painter.drawImage(QRectF(QPointF((thumbRect.width() - drawn.width()) / 2, 0), drawn), *item_.thumbnail);
    painter.restore();
  } else {
    painter.fillRect(thumbRect, withAlpha(Qt::white, 0.05));
  }

  // Badges in the top-right corner, laid out from the right.
  const QFont badgeFont = systemFont(9, QFont::DemiBold);
  const QFontMetricsF badgeMetrics(badgeFont);
  painter.setFont(badgeFont);
  double right = width() - 6;
  const std::vector<Badge> all = badges(item_);
  // Walked backwards because placing starts at the right edge; on screen the badges then read left
  // to right in the order badges() returns them.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const double w = badgeMetrics.horizontalAdvance(it->text) + 12;
    const double h = badgeMetrics.height() + 6;
    const QRectF badge(right - w, 6, w, h);
    QPainterPath pill;
    pill.addRoundedRect(badge, 4, 4);
    painter.fillPath(pill, it->color);
    // White on the lighter fills (yellow, orange) would not read: the better of black and white.
    painter.setPen(TextContrast::blackOrWhiteOn(it->color));
    painter.drawText(badge, Qt::AlignCenter, it->text);
    // Leaves a gap of 4. On a card 300 wide the first badge ends at 294; if it is 40 wide it
    // starts at 254, and the next one ends at 250.
    right -= w + 4;
  }

  // Info line: the name on the left (one line, cut with an ellipsis), the age on the right.
  const QRect info(10, thumbHeight + 6, width() - 20, kInfoHeight - 12);
  const QFont ageFont = systemFont(10, isCopied_ ? QFont::Medium : QFont::Normal);
  const QString age = isCopied_ ? QStringLiteral("Copied!") : item_.timeAgo();
  // Rounded up so the space kept for the age is never narrower than its text.
  const int ageWidth = int(std::ceil(QFontMetricsF(ageFont).horizontalAdvance(age)));
  painter.setFont(ageFont);
  painter.setPen(isCopied_ ? kGreen : palette().color(QPalette::PlaceholderText));
  painter.drawText(info, Qt::AlignRight | Qt::AlignVCenter, age);
  const QFont nameFont = systemFont(12, QFont::Medium);
  painter.setFont(nameFont);
  painter.setPen(palette().color(QPalette::WindowText));
  // The name gets what the age leaves, less a gap of 8: with 280 for the line and an age of 40,
  // that is 232. The bound of 0 covers a card too narrow for both.
  const QString name =
      QFontMetrics(nameFont).elidedText(displayName(item_), Qt::ElideRight, std::max(0, info.width() - ageWidth - 8));
  painter.drawText(info, Qt::AlignLeft | Qt::AlignVCenter, name);
  // Removes the rounded clip before the border is drawn; with it still set, the outer half of the
  // stroke would be cut away.
  painter.restore();

  painter.setPen(QPen(isCopied_ ? withAlpha(kGreen, 0.3) : withAlpha(Qt::white, 0.06), 1));
  painter.drawPath(shape);
}

void HistoryRow::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the card cancels the click, and other buttons are ignored here.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !actions_.onTap) return;
  // A copy: the tap refreshes the cards, which replaces this card's actions while it runs.
  const std::function<void()> tap = actions_.onTap;
  tap();
}

void HistoryRow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildMenu(this);
  // popup() returns at once, so the menu has to delete itself on closing; otherwise each right
  // click would leave another one attached to the card.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace vm
