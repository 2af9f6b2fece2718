#pragma once
// The panel that picks one image to place on the screen: a message over a file dialog. It floats
// above the present canvases and toolbar, outside the window manager like them, so it takes the
// keyboard itself. Deletes itself once answered.
#include <QImage>

#include <functional>

#include "widgets/UnmanagedPanel.h"

class QFileDialog;

namespace vm {

class ImageFileDialog : public UnmanagedPanel {
  Q_OBJECT

 public:
  // Shows the panel without blocking; calls `done` once with the image read from the chosen
  // file, or a null image when the person cancelled or the file is not a readable image.
  static ImageFileDialog* open(const QString& message, std::function<void(QImage)> done);

  QFileDialog* fileDialog() const { return fileDialog_; }

 private:
  ImageFileDialog(const QString& message, std::function<void(QImage)> done);

  QFileDialog* fileDialog_ = nullptr;
};

}  // namespace vm
