/*
 * Makes the labels, buttons, stacks, key caps and lines the wizard's pages are put together from.
 * Colours start from the current palette or the theme, and those for text go through readable(),
 * which measures them against background(). They are copied into a widget when it is built, so a
 * widget already made keeps its colours until its page is built again. Widgets come back without a
 * parent, and the layout they are added to gives them one.
 */
#include "onboarding/OnboardingLayout.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "core/PlatformStrings.h"
#include "core/SystemColors.h"
#include "core/TextContrast.h"
#include "onboarding/OnboardingDrawings.h"
#include "onboarding/OnboardingTheme.h"

namespace vm::OnboardingLayout {
namespace {
// The result is translucent: the text colours pass it on to readable(), while divider() paints
// with it directly.
QColor faded(float alpha) {
  QColor colour = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
  colour.setAlphaF(alpha);
  return colour;
}
// A text colour that keeps its tone but reads on the pages' background (4.5:1 at least).
QColor readable(const QColor& colour) { return TextContrast::readable(colour, background()); }
}  // namespace

QColor background() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Window); }
QColor primary() { return readable(faded(0.88f)); }
QColor secondary() { return readable(faded(0.6f)); }
QColor tertiary() { return readable(faded(0.4f)); }
// Measured against white, not background(), because the text lies on top of this fill.
QColor accentFill() { return TextContrast::readable(OnboardingTheme::accent(), Qt::white); }
QColor accentText() { return readable(OnboardingTheme::accent()); }
QColor green() { return readable(SystemColors::green().toQColor()); }
QColor orange() { return readable(SystemColors::orange().toQColor()); }

QLabel* text(const QString& content, int pixelSize, QFont::Weight weight, const QColor& colour, bool centred) {
  auto* label = new QLabel(content);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  label->setWordWrap(true);
  label->setAlignment(centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour.isValid() ? colour : primary());
  label->setPalette(palette);
  return label;
}

QLabel* richText(const QString& html, int pixelSize, const QColor& colour, bool centred) {
  QLabel* label = text(QString(), pixelSize, QFont::Normal, colour, centred);
  // text() has set plain text, which would show the tags as written, so the format has to be
  // switched.
  label->setTextFormat(Qt::RichText);
  label->setText(html);
  return label;
}

QBoxLayout* column(QWidget* page, int spacing) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QBoxLayout* row(QWidget* widget, int spacing) {
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QPushButton* prominentButton(const QString& label) {
  auto* button = new QPushButton(label);
  button->setAutoDefault(false);
  button->setMinimumHeight(30);
  const QColor accent = accentFill();
  // A factor of 115 divides the colour's brightness by 1.15, so the pressed fill is about 13%
  // darker.
  const QColor pressed = accent.darker(115);
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                       " padding: 6px 16px; font-weight: 600; }"
                                       " QPushButton:pressed { background: %2; }")
                            .arg(accent.name(), pressed.name()));
  return button;
}

void add(QBoxLayout* layout, QWidget* widget, int spaceAbove, Qt::Alignment alignment) {
  // This comes on top of the layout's own spacing: 8 here in a stack spaced by 16 leaves 24.
  if (spaceAbove > 0) layout->addSpacing(spaceAbove);
  layout->addWidget(widget, 0, alignment);
}

int keyColumnWidth() {
  // Measured once, on the first call, and kept for the rest of the run. 176 is the floor: caps 150
  // wide leave it at 176, caps 190 wide raise it to 190.
  static const int width = [] {
    int widest = 176;
    for (const char* key : {"P", "R", "D", "H", "A"}) {
      ShortcutKeys caps(PlatformStrings::globalHotkeyKeys(QString::fromLatin1(key)));
      widest = qMax(widest, caps.sizeHint().width());
    }
    return widest;
  }();
  return width;
}

QWidget* keyCaps(const QStringList& keys) {
  auto* caps = new ShortcutKeys(keys);
  caps->setAccessibleName(PlatformStrings::keyCombination(keys));
  return caps;
}

QWidget* divider(int maxWidth) {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  // The default leaves the width free, so the line stretches with its column.
  if (maxWidth < QWIDGETSIZE_MAX) {
    line->setFixedWidth(maxWidth);
  }
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, faded(0.15f));
  line->setPalette(palette);
  return line;
}

}  // namespace vm::OnboardingLayout
