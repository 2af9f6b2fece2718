#pragma once
// The floating strip of tool, colour and stroke-width buttons that edits one MarkupStateStore.
// Annotate mode shows it above its toolbar (draggable within the overlay); present-and-draw mode
// puts it into its toolbar panel (not draggable: a drag on its background moves the panel).
//
// A tap writes the store (and, for colour and width, the selected shape), then calls onChange.
// The palette never re-marks itself after a tap: its owner calls refresh() from onChange and
// after every other change it makes to the store. Main thread only.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/AnnotationTool.h"
#include "widgets/FirstMouseButton.h"
#include "core/MarkupStateStore.h"

namespace vm {

class MarkupPalette : public QWidget {
  Q_OBJECT

 public:
  // `tools`: the tools to offer, each once, in button order.
  MarkupPalette(std::shared_ptr<MarkupStateStore> store, std::function<void()> onChange,
                const std::vector<AnnotationTool>& tools, bool draggable,
                QWidget* parent = nullptr);

  // Marks the current tool, colour and stroke width from the store.
  void refresh();

  // Icon name of each tool's button; a tool without an entry shows "questionmark".
  static const std::map<AnnotationTool, QString>& symbols();
  static QString symbolName(AnnotationTool tool);

  MarkupStateStore& store() const { return *store_; }
  // Tool buttons carry as tag the tool's position in allAnnotationTools(), colour and stroke
  // buttons their preset's index.
  const std::map<AnnotationTool, FirstMouseButton*>& toolButtons() const { return toolButtons_; }
  const std::vector<FirstMouseButton*>& colorButtons() const { return colorButtons_; }
  const std::vector<FirstMouseButton*>& strokeButtons() const { return strokeButtons_; }
  const std::vector<std::pair<AnnotationTool, QString>>& tools() const { return tools_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void layOutButtons();
  void toolTapped(FirstMouseButton* button);
  void colorTapped(FirstMouseButton* button);
  void strokeTapped(FirstMouseButton* button);
  // Gives the selected shape, if it is still in the list, the store's current colour or width.
  void applyToSelection(bool color);

  std::shared_ptr<MarkupStateStore> store_;
  std::function<void()> onChange_;
  std::map<AnnotationTool, FirstMouseButton*> toolButtons_;
  std::vector<FirstMouseButton*> colorButtons_;
  std::vector<FirstMouseButton*> strokeButtons_;
  QPointF dragStart_;  // pointer position where the current drag began
  QPoint frameOriginAtDragStart_;
  std::vector<std::pair<AnnotationTool, QString>> tools_;
  bool draggable_;
  std::vector<QRect> dividers_;
};

}  // namespace vm
