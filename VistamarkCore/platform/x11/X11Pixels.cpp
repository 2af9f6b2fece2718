#include "platform/x11/X11Pixels.h"

#include <QPainter>
#include <QtEndian>

#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/AllocatorPolicy.h"
#include "platform/PlatformError.h"
#include "platform/WorkerPool.h"

namespace vm {

namespace {

// Reads below this many bytes are not worth a shared-memory round trip.
constexpr size_t kShmThreshold = 256 * 1024;
// Pixel bytes per piece of a copy: large enough to be worth handing to another thread, small
// enough that the workers share a screenful evenly.
constexpr size_t kBytesPerCopyPiece = 1024 * 1024;

struct PixelLayout {
  int bitsPerPixel = 0;
  int scanlinePad = 32;
  uint32_t red = 0, green = 0, blue = 0;
  bool msbFirst = false;
  bool hasAlpha = false;  // depth 32: the bits outside the colour masks
};

PixelLayout layoutFor(X11Session& s, uint8_t depth, xcb_visualid_t visual) {
  PixelLayout layout;
  const xcb_setup_t* setup = xcb_get_setup(s.connection);
  layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth == depth) {
      layout.bitsPerPixel = it.data->bits_per_pixel;
      layout.scanlinePad = it.data->scanline_pad;
    }
  }
  const xcb_visualtype_t* found = nullptr;
  for (auto d = xcb_screen_allowed_depths_iterator(s.screen); d.rem && !found;
       xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      bool match = visual != 0 ? v.data->visual_id == visual : d.data->depth == depth;
      if (match && (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                    v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR)) {
        found = v.data;
        break;
      }
    }
  }
  if (!found || layout.bitsPerPixel == 0) {
    throw PlatformError(QStringLiteral("Cannot read pixels of depth %1: no true-colour visual")
                            .arg(depth));
  }
  layout.red = found->red_mask;
  layout.green = found->green_mask;
  layout.blue = found->blue_mask;
  layout.hasAlpha = depth == 32;
  return layout;
}

int strideOf(const PixelLayout& layout, int width) {
  int pad = layout.scanlinePad > 0 ? layout.scanlinePad : 32;
  int bits = width * layout.bitsPerPixel;
  return ((bits + pad - 1) / pad) * pad / 8;
}

// The server's pixels are QImage's 0xAARRGGBB words as they are (alpha aside).
bool wordsAsQImage(const PixelLayout& layout) {
  const bool nativeOrder = layout.msbFirst == (std::endian::native == std::endian::big);
  return layout.bitsPerPixel == 32 && nativeOrder && layout.red == 0xff0000 && layout.green == 0x00ff00 &&
         layout.blue == 0x0000ff;
}

// Scales a channel of `bits` bits to 8.
inline uint32_t channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  uint32_t value = (pixel & mask) >> shift;
  if (bits >= 8) return value >> (bits - 8);
  return (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

QImage convert(const uint8_t* data, int stride, int width, int height, const PixelLayout& layout,
               FrameBufferPool* pool) {
  const QImage::Format format =
      layout.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  QImage image;
  if (pool && pool->size() == QSize(width, height) && pool->format() == format) image = pool->take();
  if (image.isNull()) image = QImage(width, height, format);
  if (image.isNull()) throw PlatformError(QStringLiteral("Out of memory for a %1x%2 image")
                                              .arg(width).arg(height));
  const bool direct = wordsAsQImage(layout);
  if (direct) {
    // The common case: the server's words already are QImage's 0xAARRGGBB. A large picture is
    // copied by several threads at once: one core does not exhaust the memory bandwidth.
    uchar* bits = image.bits();
    const qsizetype outStride = image.bytesPerLine();
    const auto copyRows = [=](int first, int end) {
      for (int y = first; y < end; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(bits + y * outStride);
        const uint8_t* in = data + static_cast<size_t>(y) * stride;
        if (layout.hasAlpha) {
          std::memcpy(out, in, static_cast<size_t>(width) * 4);
        } else {
          // Copied and made opaque in one pass over the row: half the memory traffic of a copy
          // followed by a second pass (a recording grabs 30 of these a second).
          int x = 0;
#if defined(__SSE2__)
          const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
          for (; x + 4 <= width; x += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + static_cast<size_t>(x) * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(pixels, opaque));
          }
#endif
          for (; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, in + static_cast<size_t>(x) * 4, 4);
            out[x] = pixel | 0xff000000u;
          }
        }
      }
    };
    // Pieces of about the same size for the shared workers; each copies whole rows.
    const int parts = static_cast<int>(std::clamp<size_t>(
        static_cast<size_t>(width) * height * 4 / kBytesPerCopyPiece, 1, size_t(height)));
    WorkerPool::shared().run(parts, [&](int i) { copyRows(height * i / parts, height * (i + 1) / parts); });
    return image;
  }
  const uint32_t alphaMask = layout.hasAlpha ? ~(layout.red | layout.green | layout.blue) : 0;
  const int bytes = layout.bitsPerPixel / 8;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = data + static_cast<size_t>(y) * stride;
    auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + x * bytes;
      uint32_t pixel = 0;
      for (int b = 0; b < bytes; ++b) {
        pixel |= static_cast<uint32_t>(p[b]) << (layout.msbFirst ? 8 * (bytes - 1 - b) : 8 * b);
      }
      uint32_t a = alphaMask ? channel(pixel, alphaMask) : 0xff;
      out[x] = (a << 24) | (channel(pixel, layout.red) << 16) |
               (channel(pixel, layout.green) << 8) | channel(pixel, layout.blue);
    }
  }
  return image;
}

void releaseShm(X11Session& s) {
  if (!s.shm.address) return;
  xcb_shm_detach(s.connection, s.shm.segment);
  shmdt(s.shm.address);
  s.shm = X11ShmSegment{};
}

// A segment of at least `size` bytes attached on both sides; false (and SHM off for this
// connection) when the server cannot attach it, as with a remote server.
bool ensureShm(X11Session& s, size_t size) {
  if (s.shm.address && s.shm.size >= size) return true;
  releaseShm(s);
  const size_t rounded = (size + (1u << 20) - 1) & ~static_cast<size_t>((1u << 20) - 1);
  const std::optional<X11ShmSegment> segment = attachShmSegment(s, rounded);
  if (!segment) {
    s.hasShm = false;
    return false;
  }
  s.shm = *segment;
  return true;
}

}  // namespace

PendingDrawableRead requestDrawable(X11Session& s, xcb_drawable_t drawable, const QRect& rect, uint8_t depth,
                                    xcb_visualid_t visual, X11ShmFramePool* frames) {
  if (rect.isEmpty()) throw PlatformError(QStringLiteral("Empty capture rectangle"));
  if (rect.width() > 32767 || rect.height() > 32767) {
    throw PlatformError(QStringLiteral("Capture rectangle too large"));
  }
  const PixelLayout layout = layoutFor(s, depth, visual);
  const size_t bytes = static_cast<size_t>(strideOf(layout, rect.width())) * rect.height();
  PendingDrawableRead read{drawable, rect, depth, visual, false, 0};
  if (frames && !layout.hasAlpha && wordsAsQImage(layout) && bytes <= frames->bytes() && s.hasShm) {
    read.frameSegment = frames->acquire(s);
    if (read.frameSegment >= 0) {
      read.frames = frames;
      read.viaShm = true;
      read.sequence = xcb_shm_get_image(s.connection, drawable, rect.x(), rect.y(), rect.width(), rect.height(), ~0u,
                                        XCB_IMAGE_FORMAT_Z_PIXMAP, frames->serverSegment(read.frameSegment), 0)
                          .sequence;
      return read;
    }
  }
  if (s.hasShm && bytes >= kShmThreshold && ensureShm(s, bytes)) {
    read.viaShm = true;
    read.sequence = xcb_shm_get_image(s.connection, drawable, rect.x(), rect.y(), rect.width(), rect.height(), ~0u,
                                      XCB_IMAGE_FORMAT_Z_PIXMAP, s.shm.segment, 0)
                        .sequence;
  } else {
    read.sequence = xcb_get_image(s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, rect.x(), rect.y(),
                                  rect.width(), rect.height(), ~0u)
                        .sequence;
  }
  return read;
}

void discardDrawable(X11Session& s, const PendingDrawableRead& read) {
  xcb_discard_reply(s.connection, read.sequence);
  // The server writes the segment before it answers any later read: the next read into it is safe.
  if (read.frames) read.frames->giveBack(read.frameSegment);
}

QImage takeDrawable(X11Session& s, const PendingDrawableRead& read, FrameBufferPool* pool) {
  const PixelLayout layout = layoutFor(s, read.depth, read.visual);
  const QRect& rect = read.rect;
  const int stride = strideOf(layout, rect.width());
  const size_t bytes = static_cast<size_t>(stride) * rect.height();

  if (read.viaShm) {
    xcb_generic_error_t* error = nullptr;
    auto reply = xcbReply(xcb_shm_get_image_reply(s.connection, xcb_shm_get_image_cookie_t{read.sequence}, &error));
    if (reply && read.frames) return read.frames->wrap(read.frameSegment, rect.width(), rect.height(), stride);
    if (reply) {
      return convert(static_cast<const uint8_t*>(s.shm.address), stride, rect.width(),
                     rect.height(), layout, pool);
    }
    if (read.frames) read.frames->giveBack(read.frameSegment);
    free(error);  // the plain read below reports the error in its own words
  }

  xcb_generic_error_t* error = nullptr;
  const xcb_get_image_cookie_t cookie =
      read.viaShm ? xcb_get_image(s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, read.drawable, rect.x(), rect.y(),
                                  rect.width(), rect.height(), ~0u)
                  : xcb_get_image_cookie_t{read.sequence};
  auto reply = xcbReply(xcb_get_image_reply(s.connection, cookie, &error));
  if (!reply) {
    QString text = X11Session::errorText(error);
    free(error);
    throw PlatformError(QStringLiteral("Cannot read the screen's pixels: %1").arg(text));
  }
  const int length = xcb_get_image_data_length(reply.get());
  if (static_cast<size_t>(length) < bytes) {
    throw PlatformError(QStringLiteral("Cannot read the screen's pixels: short reply"));
  }
  return convert(xcb_get_image_data(reply.get()), stride, rect.width(), rect.height(), layout, pool);
}

QImage readDrawable(X11Session& s, xcb_drawable_t drawable, const QRect& rect, uint8_t depth,
                    xcb_visualid_t visual) {
  return takeDrawable(s, requestDrawable(s, drawable, rect, depth, visual), nullptr);
}

QImage readRoot(X11Session& s, const QRect& rect) {
  const QRect rootRect(0, 0, s.screen->width_in_pixels, s.screen->height_in_pixels);
  const QRect inside = rect.intersected(rootRect);
  if (inside == rect) {
    // A frame's buffer is kept for the next capture of its size. Left to the heap, a frame that
    // lands in a thread's second heap goes back to the system as soon as it is freed (glibc
    // hands back a wholly free second heap at once), and every capture faulted its frame in
    // afresh: two thousand page faults at 1080p, a third more processor time a call. A picture
    // larger than the heap keeps (a huge region) is not kept: its buffer would stay for good.
    const bool kept = int64_t(rect.width()) * rect.height() * 4 <= AllocatorPolicy::kLargestHeapBuffer;
    if (kept && (!s.rootFrames || s.rootFrames->size() != rect.size()))
      s.rootFrames = std::make_unique<FrameBufferPool>(rect.size(), QImage::Format_RGB32, 1, 2);
    return takeDrawable(s, requestDrawable(s, s.root, rect, s.screen->root_depth, s.screen->root_visual),
                        kept ? s.rootFrames.get() : nullptr);
  }
  QImage image(rect.size(), QImage::Format_RGB32);
  if (image.isNull()) throw PlatformError(QStringLiteral("Capture rectangle too large"));
  image.fill(Qt::black);
  if (!inside.isEmpty()) {
    QImage part = readDrawable(s, s.root, inside, s.screen->root_depth, s.screen->root_visual);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(inside.topLeft() - rect.topLeft(), part);
  }
  return image;
}

xcb_xfixes_get_cursor_image_cookie_t requestCursor(X11Session& s) {
  if (!s.hasXfixes) return {0};
  return xcb_xfixes_get_cursor_image(s.connection);
}

void takeCursor(X11Session& s, xcb_xfixes_get_cursor_image_cookie_t cookie, QImage& image, QPoint originInRoot) {
  if (cookie.sequence == 0) return;
  auto cursor = xcbReply(xcb_xfixes_get_cursor_image_reply(s.connection, cookie, nullptr));
  if (!cursor || cursor->width == 0 || cursor->height == 0) return;
  // 32-bit premultiplied ARGB words, QImage's own layout for this format.
  QImage picture(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
                 cursor->width, cursor->height, cursor->width * 4,
                 QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.drawImage(QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot) - originInRoot,
                    picture);
}

void drawCursor(X11Session& s, QImage& image, QPoint originInRoot) {
  takeCursor(s, requestCursor(s), image, originInRoot);
}

}  // namespace vm
