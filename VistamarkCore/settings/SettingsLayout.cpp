/*
 * Makes the unparented widgets, layouts, fonts and icons that the Settings tabs are built from;
 * the caller owns each until a layout or parent takes it. The eliding label keeps its full text
 * apart from the text on display and shortens it afresh on every resize.
 */
#include "settings/SettingsLayout.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares an external function where it stands, so it has to be used outside
// namespace vm to link.
static void initSettingsResources() { Q_INIT_RESOURCE(settings); }

namespace vm {
namespace SettingsLayout {

QIcon icon(const QString& symbol) {
  // Runs once, at the first icon; resources linked in from a static library can stay unregistered
  // without it.
  static bool loaded = [] {
    initSettingsResources();
    return true;
  }();
  (void)loaded;
  return QIcon(QStringLiteral(":/settings/icons/") + symbol + QStringLiteral(".svg"));
}

QGroupBox* section(const QString& title, QVBoxLayout** content) {
  auto* box = new QGroupBox(title);
  auto* layout = new QVBoxLayout(box);
  *content = layout;
  return box;
}

QFormLayout* form() {
  auto* layout = new QFormLayout;
  layout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  layout->setRowWrapPolicy(QFormLayout::DontWrapRows);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

QLabel* caption(const QString& text, int pointSizeDelta) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  QFont font = label->font();
  // A font sized in pixels reports -1 here and keeps its size.
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() + pointSizeDelta);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A wrapped label's own minimum is its height at its narrowest, several lines too tall; the
  // layouts give it the height its real width needs instead.
  label->setMinimumHeight(QFontMetrics(font).height());
  return label;
}

QLabel* groupTitle(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QFont monospaceFont(int pointSizeDelta) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() + pointSizeDelta);
  return font;
}

}  // namespace SettingsLayout

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // The layout disregards the text's width, so a long text neither widens the window nor keeps it
  // from shrinking.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
  fullText_ = text;
  setToolTip(text);
  updateElision();
}

QSize ElidedLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("……")), QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  updateElision();
}

void ElidedLabel::updateElision() {
  // Starts from fullText_, not from the shown text, so widening the label brings the hidden middle
  // back.
  setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, std::max(width(), 1)));
}

}  // namespace vm
