#pragma once
// The one way into the files of the data folder's sessions. A session file is a regular file
// lying directly in its folder: it is opened relative to the folder, without following a link
// (neither the folder's last component nor the file), without blocking (a FIFO is refused, never
// waited on), checked with fstat after opening, and read only up to a cap that fits the largest
// such file the program writes. Writes create a temporary file in the same folder (O_EXCL) and
// rename it over the name: a link found at the name is replaced, its target never touched.
// The `latest` link is followed only to a real session folder directly inside "sessions".
// Safe on any thread; keeps no state.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace vm {

class SessionFile {
 public:
  // What a file holds decides how much of it is read.
  enum class Kind {
    manifest,  // "SESSION.md"
    record,    // "session.json"
    text,      // "ocr.txt"
    picture,   // PNG frames, crops, layers, placed pictures, thumbnails
  };
  static constexpr int64_t kManifestMaxBytes = 8ll * 1024 * 1024;
  static constexpr int64_t kRecordMaxBytes = 16ll * 1024 * 1024;
  static constexpr int64_t kTextMaxBytes = 8ll * 1024 * 1024;
  static constexpr int64_t kPictureMaxBytes = 64ll * 1024 * 1024;
  // The side the capture tools never exceed; a picture claiming more is not decoded.
  static constexpr int kPictureMaxSide = 16384;
  static int64_t maxBytes(Kind kind);

  enum class Failure {
    none,
    missing,     // nothing there, or the folder cannot be opened as a real folder
    notRegular,  // a link, FIFO, device, socket or folder at the name; or not one plain name
    tooLarge,    // larger than the kind's cap
    unreadable,  // a read error, or a picture that does not decode within its bounds
  };

  class Read {
   public:
    bool ok() const { return failure == Failure::none; }
    explicit operator bool() const { return ok(); }
    const QByteArray& operator*() const { return bytes; }
    const QByteArray* operator->() const { return &bytes; }

    QByteArray bytes;
    Failure failure = Failure::missing;
    int64_t size = 0;   // the file's size when known (for tooLarge: the size found)
    int64_t limit = 0;  // the cap that applied
  };

  // The file `name` (one plain component) directly in `dir`.
  static Read read(const QString& dir, const QString& name, Kind kind);
  // The same as UTF-8 text; invalid sequences are replaced. Nothing on any failure.
  static std::optional<QString> readText(const QString& dir, const QString& name, Kind kind);
  // The regular file at `path`, read as above up to `maxBytes` (a link at its last component is
  // not followed, a FIFO not waited on); for the data folder's own files outside the sessions (the
  // endpoint record), whose folder may be reached through a link.
  static Read readPath(const QString& path, int64_t maxBytes);
  // A picture file decoded: nothing when it cannot be read, is larger than the picture cap,
  // claims a side beyond kPictureMaxSide, or does not decode.
  static std::optional<QImage> readImage(const QString& dir, const QString& name);
  // Picture bytes decoded, when their header claims no side beyond kPictureMaxSide.
  static std::optional<QImage> decodeImage(const QByteArray& bytes);
  // The pixel size a picture's header claims, read without decoding; nothing when none.
  static std::optional<QSize> claimedImageSize(const QByteArray& bytes);

  // A short English text for a failed read of `name`, for tool replies and logs:
  // "SESSION.md is too large (300.0 MB; the limit is 8.0 MB)".
  static QString failureText(const Read& read, const QString& name);

  // Writes `data` as `name` directly in `dir`, replacing what is there (a link is replaced, its
  // target untouched). False, leaving the old file as it was, when anything fails; `error` then
  // gets the system's reason ("No space left on device").
  static bool write(const QString& dir, const QString& name, const QByteArray& data, unsigned mode = 0644,
                    QString* error = nullptr);

  // The session folder `latest` (in `sessionsDir`) names: only a real folder (not a link)
  // directly inside `sessionsDir` whose name is a session id, or such a folder that has been
  // deleted since. The path is `sessionsDir` + name.
  static std::optional<QString> latestSessionDir(const QString& sessionsDir);
};

// A file written in pieces (an exported GIF): the bytes go to a temporary file created in the
// target's folder, and commit() renames it over the target. Dropped uncommitted, the temporary
// file is removed and the target left as it was.
class SessionFileWriter {
 public:
  SessionFileWriter() = default;
  ~SessionFileWriter();
  SessionFileWriter(const SessionFileWriter&) = delete;
  SessionFileWriter& operator=(const SessionFileWriter&) = delete;

  // Opens the temporary file for `name` in `dir`; false when the folder is not a real folder or
  // the file cannot be created.
  bool open(const QString& dir, const QString& name, unsigned mode = 0644);
  bool write(const QByteArray& bytes);
  // Flushes, closes and renames into place; false (and the temporary file removed) on failure.
  bool commit();
  // Drops what was written.
  void cancel();

 private:
  int dirFd_ = -1;
  int fd_ = -1;
  QByteArray tempName_;
  QByteArray name_;
  bool failed_ = false;
};

}  // namespace vm
