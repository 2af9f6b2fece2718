#pragma once
// PNG encoding for captures, tuned for speed: agents and viewers re-encode anyway.
#include <QByteArray>
#include <QImage>

namespace vm {

// Empty result when the image cannot be encoded.
QByteArray encodePngFast(const QImage& image);

}  // namespace vm
