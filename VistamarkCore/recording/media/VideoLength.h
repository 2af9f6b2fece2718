#pragma once
// How long the picture of a video file runs, read from its packets: a fragmented MP4 cut off by a
// crash has no total in its header, but every fragment that reached the disk says where it ends.
#include <QString>

#include <optional>

namespace vm {

class VideoLength {
 public:
  VideoLength() = delete;
  // Seconds from the first video packet to the end of the last; none when the file cannot be
  // read or holds no video packet.
  static std::optional<double> seconds(const QString& path);
};

}  // namespace vm
