#pragma once
// The desktop clipboard. Main thread only. Our process keeps ownership of what it writes until
// another client takes the clipboard, so a receiver can read it at any later time.
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vm {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void clear() = 0;
  virtual void setText(const QString& text) = 0;
  virtual void setImage(const QImage& image) = 0;
  // What the clipboard holds now (from whichever client owns it).
  virtual std::optional<QString> text() const = 0;
  virtual QImage image() const = 0;

  static std::shared_ptr<Clipboard> shared();
  static void setShared(std::shared_ptr<Clipboard> clipboard);
  // Builds the shared instance on first use when none was set; the application chooses the
  // backend here. Without a factory the shared instance is null.
  static void setFactory(std::function<std::shared_ptr<Clipboard>()> factory);
};

}  // namespace vm
