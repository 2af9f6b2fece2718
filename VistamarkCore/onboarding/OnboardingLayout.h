#pragma once
// The building blocks the wizard's pages share: texts at the pages' sizes and tones, and the
// desktop-following text colours.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace vm::OnboardingLayout {

// The pages' background: the current palette's window colour.
QColor background();
// Opaque text colours of the current palette, each at least 4.5:1 against the pages'
// background: full, secondary and tertiary emphasis, and the green and orange of states and
// warnings (darker on a light palette than the system colours they come from).
QColor primary();
QColor secondary();
QColor tertiary();
// The accent as text on the pages, and as a fill under white text (both 4.5:1 at least).
QColor accentText();
QColor accentFill();
QColor green();
QColor orange();

// A text of `pixelSize` that wraps within its column (keeping its full height), centred unless
// `centred` is false. An invalid colour means the primary text colour.
QLabel* text(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal, const QColor& colour = {},
             bool centred = true);
// The same text written in HTML (code spans and the like); `html` must be escaped by the caller.
QLabel* richText(const QString& html, int pixelSize, const QColor& colour, bool centred = true);
// A vertical stack on `page` with the pages' spacing and no margins.
QBoxLayout* column(QWidget* page, int spacing);
// A horizontal row on `widget` with `spacing` and no margins.
QBoxLayout* row(QWidget* widget, int spacing);
// The pages' prominent button: the accent fill with white text (Return may press it).
QPushButton* prominentButton(const QString& label);
// Adds `widget` to `layout` with `spaceAbove` pixels before it.
void add(QBoxLayout* layout, QWidget* widget, int spaceAbove = 0, Qt::Alignment alignment = {});
// Width of the key column of the tour and hotkey rows: 176, or what the default global hotkeys'
// caps need when this desktop's modifier names are longer ("Super" where another desktop draws
// one symbol).
int keyColumnWidth();
// Key caps for `keys`, which say their keys to screen readers.
QWidget* keyCaps(const QStringList& keys);
// A horizontal line across the column, or `maxWidth` wide (to be centred).
QWidget* divider(int maxWidth = QWIDGETSIZE_MAX);

}  // namespace vm::OnboardingLayout
