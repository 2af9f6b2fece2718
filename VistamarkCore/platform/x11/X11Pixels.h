#pragma once
// Pixels out of the X server: a rectangle of a window or pixmap as a QImage in the right colours,
// through MIT-SHM for large reads when the server shares memory with us, plain GetImage otherwise.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace vm {

// Reads `rect` (which must lie inside the drawable) of a drawable whose pixels have `depth` and
// `visual` (0: the default visual of that depth). Opaque depths give Format_RGB32; depth 32 gives
// Format_ARGB32_Premultiplied. Throws PlatformError with the server's error.
QImage readDrawable(X11Session& s, xcb_drawable_t drawable, const QRect& rect, uint8_t depth,
                    xcb_visualid_t visual);

// Reads `rect` of the root window; parts outside the root are black.
QImage readRoot(X11Session& s, const QRect& rect);

// Draws the pointer (XFixes) into an image whose top-left corner sits at `originInRoot`.
void drawCursor(X11Session& s, QImage& image, QPoint originInRoot);

}  // namespace vm
