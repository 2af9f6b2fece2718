#pragma once
// The application's log on disk, where a person finds what a process started in the background
// (by an agent's launcher, at login) had to say: "glimmerpad.log" under
// $XDG_STATE_HOME/glimmerpad/ (~/.local/state/glimmerpad/ by default), private to the user
// (folder 0700, file 0600). It holds at most `maxBytes`; past that it becomes "glimmerpad.log.1"
// (replacing the older copy) and a new file starts. Each line starts with its UTC time.
// Several processes append to it (the application, agents' launchers): a rotation by one is
// followed by the others, and one of them rotates at a time. A file or folder that another user
// owns is never written (a state folder others can write to): that is said once on standard
// error.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vm {

class LogFile {
 public:
  static constexpr int64_t kDefaultMaxBytes = 1024 * 1024;

  // Where the log lives in this environment.
  static QString defaultPath();

  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens `path` for appending, making its folders; false (and nothing written later) when it
  // cannot be opened or is not the user's own. A link at the file's name is not followed.
  bool open(const QString& path, int64_t maxBytes = kDefaultMaxBytes);
  bool isOpen() const { return fd_ >= 0; }
  // Appends the line (without its line feed) with its time; best effort.
  void write(const QString& line);

 private:
  bool openFile();
  // Opens the file again when another process has rotated it since it was opened here.
  void followRotation();
  void rotate();

  QByteArray path_;
  int64_t maxBytes_ = kDefaultMaxBytes;
  int64_t size_ = 0;
  int fd_ = -1;
};

}  // namespace vm
