#pragma once
// Reading a session folder's files for an agent, through SessionFile: only regular files lying
// directly in the folder, named by one plain component, each bounded by its kind's cap; and the
// images of one reply bounded together, so the reply stays below what the launcher relays.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

#include "core/SessionFile.h"

namespace vm::tool_files {

// A file sent unchanged (it does not need reducing, or does not decode) is at most this large;
// a larger one that decodes is encoded again, one that does not is not sent.
constexpr qsizetype kUnchangedImageMaxBytes = 8 * 1024 * 1024;
// One reply's items together, text and base64 images: the launcher relays replies of 64 MiB at
// most, and the rest is room for the JSON-RPC envelope.
constexpr qsizetype kReplyImagesMaxBytes = 48 * 1024 * 1024;

QString joinPath(const QString& dir, const QString& name);
// A PNG file (a name ending in ".png") of the folder, read as a picture.
SessionFile::Read readImage(const QString& dir, const QString& name);
// The file as an image item: reduced to at most 1024 pixels a side when it is larger; a small
// file, or one that does not decode, goes out as it is. Nothing when it cannot be sent within
// kUnchangedImageMaxBytes or claims a side beyond the capture limit.
std::optional<nlohmann::json> reducedImageItem(const QByteArray& png);

// Image items of one reply, counted against kReplyImagesMaxBytes together with what the reply
// already holds.
class ReplyImages {
 public:
  explicit ReplyImages(const nlohmann::json& contentSoFar);
  // Adds the item when it still fits; false when it does not (it is then left out).
  bool fits(const nlohmann::json& item);
  int leftOut() const { return leftOut_; }
  // "(<n> more image(s) left out: the reply would pass its size limit)"; empty when none.
  QString leftOutNote() const;

 private:
  qsizetype used_ = 0;
  int leftOut_ = 0;
};

}  // namespace vm::tool_files
