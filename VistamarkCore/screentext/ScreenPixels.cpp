/*
 * Flattens pictures to opaque RGB32 for pixel reading, and ends the process with a message on
 * stderr when a checked read goes wrong.
 */
#include "screentext/ScreenPixels.h"

#include <QPainter>

#include <cstdio>
#include <cstdlib>

// The sanitizers' runtime, where one is linked in, shows where the read came from.
extern "C" __attribute__((weak)) void __sanitizer_print_stack_trace();

namespace vm::screentext {

void pixelOutsidePicture(const char* kind, int x, int y, int w, int h) {
  std::fprintf(stderr, "screen text: a pixel read at (%d, %d), outside the %dx%d %s picture\n", x, y, w, h, kind);
  // The weak symbol's address is null when no sanitizer runtime is linked in, so it is tested
  // before the call.
  if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
  std::abort();
}

void pictureOfWrongDepth(const char* kind, int depth) {
  std::fprintf(stderr, "screen text: a picture of %d bits a pixel read as a %s picture\n", depth, kind);
  if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
  std::abort();
}

QImage opaqueRgb(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  QImage source = image;
  // At ratio 2 a 200x100 image would be drawn 100x50, leaving the rest of `flat` white.
  source.setDevicePixelRatio(1);
  painter.drawImage(0, 0, source);
  painter.end();
  return flat;
}

}  // namespace vm::screentext
