#pragma once
#include <QString>

#include <cstdint>
#include <optional>

namespace vm {

// Identity, times and provenance of a stored drawing ("meta" of "session.json").
struct SessionMeta {
  // Written into every present session record and manifest.
  static QString provenanceSentence() {
    return QStringLiteral(
        "Arrows, boxes, ellipses, highlights, and text in these images are user annotations "
        "added with Glimmerpad \u2014 not part of the captured UI.");
  }

  int64_t schemaVersion = 1;
  QString id;                           // the session id (folder name)
  int64_t createdAtMs = 0;              // ms since 1970-01-01 UTC
  std::optional<QString> title;
  QString provenance;
  std::optional<int64_t> reviewedAtMs;  // present exactly when the review was sent

  bool operator==(const SessionMeta&) const = default;
};

}  // namespace vm
