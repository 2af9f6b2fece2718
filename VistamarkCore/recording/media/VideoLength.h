#pragma once
// How long the picture of a session's video runs, read from its packets: a fragmented MP4 cut off
// by a crash has no total in its header, but every fragment that reached the disk says where it
// ends. The file is opened as the GIF export opens it: only a regular file lying directly in the
// folder (never a link, never waited on), read through the file it opened, by the MP4 demuxer
// alone and over the file protocol alone, so a file that merely carries the name (a playlist, a
// concat list, another container) reaches nothing else and is refused.
#include <QString>

#include <optional>

namespace vm {

class VideoLength {
 public:
  VideoLength() = delete;
  // Seconds from the first video packet of `dir`/`name` to the end of the last; none when the
  // file cannot be opened as said above, is no MP4 or holds no video packet.
  static std::optional<double> seconds(const QString& dir, const QString& name);
};

}  // namespace vm
