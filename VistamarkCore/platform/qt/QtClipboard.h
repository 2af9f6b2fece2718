#pragma once
// The desktop clipboard through QClipboard. Main thread only.
#include "platform/Clipboard.h"

namespace vm {

class QtClipboard : public Clipboard {
 public:
  void clear() override;
  void setText(const QString& text) override;
  void setImage(const QImage& image) override;
  std::optional<QString> text() const override;
  QImage image() const override;
};

}  // namespace vm
