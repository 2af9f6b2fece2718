/*
 * Holds one text or one image in memory: each setter drops the other kind, so a read shows only
 * the last write. Writes also add a line to the log, which lets a test check their order; reads
 * leave no trace there.
 */
#pragma once
// An in-memory clipboard that records each write ("clear", "text <text>", "image WxH").
#include <QStringList>

#include "platform/Clipboard.h"

namespace vm {

class FakeClipboard : public Clipboard {
 public:
  static std::shared_ptr<FakeClipboard> install() {
    auto clipboard = std::make_shared<FakeClipboard>();
    Clipboard::setShared(clipboard);
    return clipboard;
  }

  void clear() override {
    text_.reset();
    image_ = QImage();
    log_.append(QStringLiteral("clear"));
  }
  // An empty string still counts as text: text() then gives an empty value, not nullopt.
  void setText(const QString& text) override {
    text_ = text;
    image_ = QImage();
    log_.append(QStringLiteral("text ") + text);
  }
  void setImage(const QImage& image) override {
    text_.reset();
    image_ = image;
    log_.append(QStringLiteral("image %1x%2").arg(image.width()).arg(image.height()));
  }
  std::optional<QString> text() const override { return text_; }
  QImage image() const override { return image_; }

  QStringList log() const { return log_; }

 private:
  std::optional<QString> text_;
  QImage image_;
  QStringList log_;
};

}  // namespace vm
