#pragma once
// The set-up wizard's drawings: small static pictures of what each feature looks like on
// screen, each a band 150 high across its page column (see IllustrationCanvas). Every text,
// symbol and number in them is fixed: they look the same whatever the machine's permissions,
// shortcuts or panel contents.
#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>

#include "onboarding/IllustrationCanvas.h"

class QPaintDevice;

namespace vm {

// A text one of the drawings paints: its words, the rectangle its glyphs take on `device` (in
// that device's coordinates), its colour and its size.
struct IllustrationText {
  QString words;
  const QPaintDevice* device = nullptr;
  QRectF area;
  QColor colour;
  int pixelSize = 0;
};
// While set, every text the drawings paint is also handed to `observer` (checks of how they read).
void setIllustrationTextObserver(std::function<void(const IllustrationText&)> observer);

// Marking a region in a window, and it landing on the clipboard.
class PinBasicsIllustration : public IllustrationCanvas {
 public:
  explicit PinBasicsIllustration(QWidget* parent = nullptr);

 private:
  QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& area) const override;
};

// A picture before and after everything outside the marked card is blurred.
class SpotlightIllustration : public IllustrationCanvas {
 public:
  explicit SpotlightIllustration(QWidget* parent = nullptr);

 private:
  QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& area) const override;
};

// A block of text in a red outline, the "O" key, and the recognized text coming out.
class OCRIllustration : public IllustrationCanvas {
 public:
  explicit OCRIllustration(QWidget* parent = nullptr);

 private:
  QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& area) const override;
};

// A window being recorded: red border, camera bubble, "REC" badge.
class RecordingIllustration : public IllustrationCanvas {
 public:
  explicit RecordingIllustration(QWidget* parent = nullptr);

 private:
  QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& area) const override;
};

// Marks drawn over a live window, with the drawing toolbar below it.
class PresentDrawIllustration : public IllustrationCanvas {
 public:
  explicit PresentDrawIllustration(QWidget* parent = nullptr);

 private:
  QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& area) const override;
};

// The agent marks what it understood, the person corrects it, round and round.
class AgentLoopIllustration : public IllustrationCanvas {
 public:
  explicit AgentLoopIllustration(QWidget* parent = nullptr);

 private:
  QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& area) const override;
};

// Where the application's pin sits in the panel, with an arrow pointing up at it.
class MenuBarHintIllustration : public IllustrationCanvas {
 public:
  // `pinSlot`: width and height of the pin's place (and width of the arrow's column below it);
  // `clockSlot`: width of the clock's place to its right (and of the empty column below it).
  MenuBarHintIllustration(qreal pinSlot, qreal clockSlot, QWidget* parent = nullptr);

  qreal pinSlot() const { return pinSlot_; }
  qreal clockSlot() const { return clockSlot_; }

 private:
  QSizeF contentSize() const override;
  bool stretchesAcross() const override { return true; }
  void paintContent(QPainter& painter, const QRectF& area) const override;

  qreal pinSlot_;
  qreal clockSlot_;
};

}  // namespace vm
