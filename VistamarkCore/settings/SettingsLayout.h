#pragma once
// The building blocks every Settings tab shares, so the five tabs look alike: a titled section,
// secondary captions, labels that elide in the middle, and the shipped icons.
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QString>

class QFormLayout;
class QVBoxLayout;

namespace vm {

namespace SettingsLayout {
// A shipped icon by the symbol name the tabs use ("folder", "trash", ...).
QIcon icon(const QString& symbol);
// A titled section whose content is a vertical stack.
QGroupBox* section(const QString& title, QVBoxLayout** content);
// A form inside a section: labels right-aligned, fields growing, the platform's spacing.
QFormLayout* form();
// Small secondary text that wraps onto as many lines as it needs.
QLabel* caption(const QString& text, int pointSizeDelta = -1);
// A group title inside a section ("AI assistants").
QLabel* groupTitle(const QString& text);
QFont monospaceFont(int pointSizeDelta = 0);
}  // namespace SettingsLayout

// One line of text that elides in the middle when it does not fit; the full text is its tooltip.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateElision();
  QString fullText_;
};

}  // namespace vm
