#pragma once
// Pixels out of the X server: a rectangle of a window or pixmap as a QImage in the right colours,
// through MIT-SHM for large reads when the server shares memory with us, plain GetImage otherwise.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "platform/FrameBufferPool.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ShmFramePool.h"

namespace vm {

// Reads `rect` (which must lie inside the drawable) of a drawable whose pixels have `depth` and
// `visual` (0: the default visual of that depth). Opaque depths give Format_RGB32; depth 32 gives
// Format_ARGB32_Premultiplied. Throws PlatformError with the server's error.
QImage readDrawable(X11Session& s, xcb_drawable_t drawable, const QRect& rect, uint8_t depth,
                    xcb_visualid_t visual);

// A read sent to the server whose answer has not been taken yet. Requests sent between
// requestDrawable and takeDrawable share its round trip: a recording asks for a window's
// geometry and its pixels at once. Every request is taken or discarded, once.
struct PendingDrawableRead {
  xcb_drawable_t drawable = XCB_NONE;
  QRect rect;
  uint8_t depth = 0;
  xcb_visualid_t visual = 0;
  bool viaShm = false;
  unsigned int sequence = 0;
  X11ShmFramePool* frames = nullptr;  // the pool whose segment `frameSegment` the read goes into
  int frameSegment = -1;
};
// With `frames`, an opaque read whose pixels are 32-bit words in the server's and our byte order
// goes straight into one of its segments (when one is free), and the image taken is that segment:
// its fourth byte is the server's (see X11ShmFramePool).
PendingDrawableRead requestDrawable(X11Session& s, xcb_drawable_t drawable, const QRect& rect, uint8_t depth,
                                    xcb_visualid_t visual, X11ShmFramePool* frames = nullptr);
// The pixels of a read; throws PlatformError as readDrawable does. The image's buffer comes from
// `pool` when it holds buffers of the read's size and format (and the read went into no segment).
QImage takeDrawable(X11Session& s, const PendingDrawableRead& read, FrameBufferPool* pool = nullptr);
// Forgets a read whose pixels are no longer wanted.
void discardDrawable(X11Session& s, const PendingDrawableRead& read);

// Reads `rect` of the root window; parts outside the root are black.
QImage readRoot(X11Session& s, const QRect& rect);

// Draws the pointer (XFixes) into an image whose top-left corner sits at `originInRoot`.
void drawCursor(X11Session& s, QImage& image, QPoint originInRoot);
// The same in two steps, so that the pointer's request shares a round trip with others. The
// cookie's sequence is 0 without XFixes.
xcb_xfixes_get_cursor_image_cookie_t requestCursor(X11Session& s);
void takeCursor(X11Session& s, xcb_xfixes_get_cursor_image_cookie_t cookie, QImage& image, QPoint originInRoot);

}  // namespace vm
