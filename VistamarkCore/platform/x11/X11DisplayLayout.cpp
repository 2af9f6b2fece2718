/*
 * Builds a snapshot of the displays and converts between root pixels and points. read gathers
 * rectangles from RandR monitors, then from outputs, then falls back to the root window itself. It
 * fixes the scale and the origin before it fills the list, because toPoints needs both. Connector
 * names are kept in the session, so they outlive the single snapshot.
 */
#include "platform/x11/X11DisplayLayout.h"

#include <QByteArray>
#include <QList>

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vm {

namespace {

struct RawDisplay {
  uint32_t id = 0;
  QRect rect;
  bool primary = false;
  xcb_randr_output_t output = XCB_NONE;  // for the connector name
};

std::vector<RawDisplay> readMonitors(X11Session& s) {
  std::vector<RawDisplay> result;
  // The argument 1 asks for active monitors only.
  auto reply = xcbReply(xcb_randr_get_monitors_reply(
      s.connection, xcb_randr_get_monitors(s.connection, s.root, 1), nullptr));
  if (!reply) return result;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t* m = it.data;
    if (m->width == 0 || m->height == 0) continue;
    RawDisplay d;
    d.rect = QRect(m->x, m->y, m->width, m->height);
    d.primary = m->primary != 0;
    // The first output's id becomes the display id. A monitor that spans several outputs is
    // therefore known by the first one the server lists.
    if (m->nOutput > 0) {
      d.output = xcb_randr_monitor_info_outputs(m)[0];
      d.id = d.output;
    } else {
      d.id = m->name;  // a monitor set up by hand without an output: its name atom is stable
    }
    result.push_back(d);
  }
  return result;
}

// RandR before 1.5: every connected output driven by a CRTC, mirrored outputs once.
std::vector<RawDisplay> readOutputs(X11Session& s) {
  std::vector<RawDisplay> result;
  auto resources = xcbReply(xcb_randr_get_screen_resources_current_reply(
      s.connection, xcb_randr_get_screen_resources_current(s.connection, s.root), nullptr));
  if (!resources) return result;
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  auto primaryCookie = xcb_randr_get_output_primary(s.connection, s.root);
  // Requests for all outputs are sent before a reply is read, so the wait is about one round trip
  // rather than one per output. infoCookies[i] belongs to outputs[i]; the CRTC requests below are
  // batched the same way, in step with driven.
  std::vector<xcb_randr_get_output_info_cookie_t> infoCookies;
  for (int i = 0; i < count; ++i) {
    infoCookies.push_back(
        xcb_randr_get_output_info(s.connection, outputs[i], resources->config_timestamp));
  }
  auto primary = xcbReply(xcb_randr_get_output_primary_reply(s.connection, primaryCookie, nullptr));
  std::vector<std::pair<xcb_randr_output_t, xcb_randr_crtc_t>> driven;
  for (int i = 0; i < count; ++i) {
    auto info = xcbReply(xcb_randr_get_output_info_reply(s.connection, infoCookies[i], nullptr));
    if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE) {
      continue;
    }
    driven.emplace_back(outputs[i], info->crtc);
  }
  std::vector<xcb_randr_get_crtc_info_cookie_t> crtcCookies;
  for (const auto& [output, crtc] : driven) {
    crtcCookies.push_back(xcb_randr_get_crtc_info(s.connection, crtc, resources->config_timestamp));
  }
  for (size_t i = 0; i < driven.size(); ++i) {
    auto crtc = xcbReply(xcb_randr_get_crtc_info_reply(s.connection, crtcCookies[i], nullptr));
    if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
    QRect rect(crtc->x, crtc->y, crtc->width, crtc->height);
    bool isPrimary = primary && primary->output == driven[i].first;
    auto same = std::find_if(result.begin(), result.end(),
                             [&](const RawDisplay& d) { return d.rect == rect; });
    // Mirrored outputs share a rectangle. The first keeps its id and only takes over the primary
    // mark: with two outputs at 0,0 1920x1080 and the second one primary, the result is one
    // primary display under the first output's id.
    if (same != result.end()) {
      same->primary = same->primary || isPrimary;
      continue;
    }
    result.push_back({driven[i].first, rect, isPrimary, driven[i].first});
  }
  return result;
}

}  // namespace

// Multiplies the two settings, then limits the result to 1 through 8. "Xft.dpi: 144" gives 1.5,
// and QT_SCALE_FACTOR=2 on top of it gives 3. If several valid Xft.dpi lines exist, the last one
// counts; text that is not a positive number is ignored.
double X11DisplayLayout::scaleFromResources(const QByteArray& resourceManager) {
  double scale = 1;
  const QByteArray highDpi = qgetenv("QT_ENABLE_HIGHDPI_SCALING");
  // The value 0 switches off the dpi part only; QT_SCALE_FACTOR below still applies.
  if (highDpi != "0") {
    for (const QByteArray& line : resourceManager.split('\n')) {
      if (!line.startsWith("Xft.dpi:")) continue;
      bool ok = false;
      double dpi = line.mid(8).trimmed().toDouble(&ok);
      if (ok && dpi > 0) scale = dpi / 96.0;
    }
  }
  bool ok = false;
  double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  if (ok && factor > 0) scale *= factor;
  // 72 dpi would give 0.75 and becomes 1. Infinity and NaN become 1 too, so toPoints can divide by
  // the scale.
  if (!std::isfinite(scale) || scale < 1) scale = 1;
  return std::min(scale, 8.0);
}

X11DisplayLayout X11DisplayLayout::read(X11Session& s) {
  X11DisplayLayout layout;
  layout.rootRect_ = QRect(0, 0, s.screen->width_in_pixels, s.screen->height_in_pixels);

  // Sent before the RandR queries and collected after them, so it shares their wait. The length is
  // counted in 4-byte units, which makes 256 KiB the most that is read.
  auto resourcesCookie = xcb_get_property(s.connection, 0, s.root, XCB_ATOM_RESOURCE_MANAGER,
                                          XCB_ATOM_STRING, 0, 65536);
  std::vector<RawDisplay> raw;
  if (s.hasRandrMonitors) raw = readMonitors(s);
  if (raw.empty() && s.hasRandr) raw = readOutputs(s);
  auto resources = xcbReply(xcb_get_property_reply(s.connection, resourcesCookie, nullptr));
  if (resources && resources->format == 8) {
    layout.scale_ = scaleFromResources(QByteArray(
        static_cast<const char*>(xcb_get_property_value(resources.get())),
        xcb_get_property_value_length(resources.get())));
  }
  if (raw.empty()) {
    // No RandR outputs (a bare virtual server): the root is the one display.
    raw.push_back({s.root, layout.rootRect_, true, XCB_NONE});
  }
  auto primary = std::find_if(raw.begin(), raw.end(), [](const RawDisplay& d) { return d.primary; });
  // Brings the primary display to the front and keeps the order of the others: A, B, C with C
  // primary becomes C, A, B. With no primary, the first display listed supplies the origin.
  if (primary != raw.end()) std::rotate(raw.begin(), primary, primary + 1);
  layout.origin_ = raw.front().rect.topLeft();

  // Connector names, for logs. An output keeps its name while the server runs, so each is asked
  // for once per connection: the layout is read several times per capture.
  std::vector<std::optional<xcb_randr_get_output_info_cookie_t>> nameCookies;
  for (const RawDisplay& d : raw) {
    if (d.output != XCB_NONE && s.hasRandr && !s.outputNames.count(d.output)) {
      nameCookies.push_back(xcb_randr_get_output_info(s.connection, d.output, XCB_CURRENT_TIME));
    } else {
      nameCookies.push_back(std::nullopt);
    }
  }
  for (size_t i = 0; i < raw.size(); ++i) {
    X11Display display;
    display.rootPixels = raw[i].rect;
    display.info.id = raw[i].id;
    display.info.pixelSize = raw[i].rect.size();
    display.info.scaleFactor = layout.scale_;
    display.info.frame = layout.toPoints(raw[i].rect);
    // nameCookies runs parallel to raw; an empty slot means the name is already cached or there is
    // no output to ask about. If a lookup fails, nothing is cached and a later read asks again.
    if (nameCookies[i]) {
      auto info = xcbReply(xcb_randr_get_output_info_reply(s.connection, *nameCookies[i], nullptr));
      if (info) {
        s.outputNames[raw[i].output] = QString::fromUtf8(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
            xcb_randr_get_output_info_name_length(info.get()));
      }
    }
    if (auto name = s.outputNames.find(raw[i].output); name != s.outputNames.end()) display.info.name = name->second;
    layout.displays_.push_back(display);
  }
  return layout;
}

// The pointer leads into this layout's own list, so it must not be used after the layout is gone.
// An unknown id gives nullptr.
const X11Display* X11DisplayLayout::find(uint32_t displayId) const {
  for (const X11Display& d : displays_) {
    if (d.info.id == displayId) return &d;
  }
  return nullptr;
}

// Displays left of or above the origin get negative coordinates: with the origin at (1920, 0) and
// scale 2, a 1920x1080 display at (0, 0) becomes (-960, 0) with size 960x540.
QRectF X11DisplayLayout::toPoints(const QRect& rootPixels) const {
  return QRectF((rootPixels.x() - origin_.x()) / scale_, (rootPixels.y() - origin_.y()) / scale_,
                rootPixels.width() / scale_, rootPixels.height() / scale_);
}

QRect X11DisplayLayout::toRootPixels(const QRectF& points) const {
  auto edge = [this](double value, int origin) {
    // The clamp keeps huge or infinite input inside the range of int before the cast.
    return static_cast<int>(std::lround(std::clamp(value * scale_, -1e9, 1e9))) + origin;
  };
  int left = edge(points.left(), origin_.x());
  int top = edge(points.top(), origin_.y());
  // The far edges are rounded themselves instead of rounding the size, so rectangles that touch in
  // points also touch in pixels. At scale 1.5, x 1 with width 1 runs from 1.5 to 3, which rounds
  // to 2 and 3: one pixel wide.
  int right = edge(points.left() + points.width(), origin_.x());
  int bottom = edge(points.top() + points.height(), origin_.y());
  // QRect's corner form includes the bottom-right pixel, hence the -1. Equal edges give an empty
  // rectangle.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace vm
