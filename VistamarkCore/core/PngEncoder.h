#pragma once
// PNG encoding for captures, tuned for speed: agents and viewers re-encode anyway.
#include <QByteArray>
#include <QImage>

namespace vm {

// Empty result when the image cannot be encoded. `maxThreads` caps the threads used (0: one per
// core), so that work in the background leaves cores to what someone waits for.
QByteArray encodePngFast(const QImage& image, int maxThreads = 0);

}  // namespace vm
