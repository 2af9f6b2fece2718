#pragma once
// The steps a direct send drives: bring an application to the front, fill the clipboard, paste.
// Main thread; the waiting steps are coroutines so the event loop keeps running (and keeps
// serving the clipboard to the receiver) while they wait.
#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

namespace vm {

class PasteDriver {
 public:
  virtual ~PasteDriver() = default;
  // Brings the application with this id to the front and waits until it can take input;
  // false when it is not running.
  virtual QCoro::Task<bool> activate(const QString& bundleID) = 0;
  // Replaces the clipboard with one image (none when it is null).
  virtual void writeImage(const QImage& image) = 0;
  // Whether the window with the keyboard focus belongs to the application activated last.
  // Asked right before every paste: keys must never land in whatever else is in front.
  virtual bool targetHasFocus() = 0;
  // Makes the front application paste.
  virtual void paste() = 0;
  // Replaces the clipboard with plain text.
  virtual void writeText(const QString& text) = 0;
  // Waits until the front application has taken the paste.
  virtual QCoro::Task<> settle() = 0;
};

}  // namespace vm
