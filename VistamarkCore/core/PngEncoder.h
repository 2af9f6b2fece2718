#pragma once
// PNG encoding for captures, tuned for speed: agents and viewers re-encode anyway.
#include <QByteArray>
#include <QImage>

namespace vm {

class WorkerPool;

// Empty result when the image cannot be encoded. The rows are deflated in strips on `pool` (the
// process's shared one when null); a pool of a few background threads keeps work nobody waits
// for off the other cores.
QByteArray encodePngFast(const QImage& image, WorkerPool* pool = nullptr);

}  // namespace vm
