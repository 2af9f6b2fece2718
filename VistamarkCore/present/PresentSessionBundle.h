#pragma once
// The record of a present session, stored as "session.json": pretty-printed JSON with the
// members of every object sorted by key. Points are [x, y], rectangles [[x, y], [w, h]].
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "present/DisplayInfo.h"
#include "present/SessionMeta.h"
#include "present/StrokeRecord.h"
#include "present/WindowContext.h"

namespace vm {

struct PresentSessionBundle {
  SessionMeta meta;
  std::vector<DisplayInfo> displays;
  std::optional<WindowContext> window;
  std::vector<StrokeRecord> strokes;  // bottom to top

  bool operator==(const PresentSessionBundle&) const = default;

  // Reads "session.json". A missing required member, a null one, or any member of the wrong
  // JSON type fails the whole record: nothing, with the reason in `error` when given.
  static std::optional<PresentSessionBundle> decode(const QByteArray& json, QString* error = nullptr);
  // The file's text: indented, members sorted, optional members left out when absent.
  QByteArray encode() const;
};

}  // namespace vm
