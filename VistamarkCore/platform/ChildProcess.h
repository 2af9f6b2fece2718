#pragma once
// A child process with its standard output and standard error on pipes and standard input on
// /dev/null. The child inherits no other descriptor of ours (lock files, listening sockets), and
// a program that cannot be started is reported by start() rather than by a silent exit.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace vm {

class ChildProcess {
 public:
  ChildProcess() = default;
  // Terminates and reaps a child that is still ours (see release()).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (an absolute path; the search path is not consulted) with `arguments`.
  // `environment` entries ("NAME=value") replace the child's whole environment when given.
  // Throws PlatformError with the system's reason when the program cannot be executed.
  void start(const QString& program, const QStringList& arguments,
             const std::optional<QStringList>& environment = std::nullopt);

  pid_t pid() const { return pid_; }
  // The read ends of the child's pipes (close-on-exec, blocking), -1 once closed.
  int standardOutput() const { return stdout_; }
  int standardError() const { return stderr_; }

  // Reads what is available on `fd`, waiting at most until `deadline`. Returns the bytes read,
  // an empty array at end of stream, or nullopt when the deadline passed first.
  static std::optional<QByteArray> readSome(int fd, std::chrono::steady_clock::time_point deadline);
  // Reads both pipes to their end (neither can fill up and block the child), then waits for the
  // child. Returns {stdout, stderr}.
  std::pair<QByteArray, QByteArray> readAllAndWait();

  // Waits for the child to exit and returns its exit status (128 + signal when a signal ended it).
  int waitForExit();
  // True while the child has not exited (reaps it when it has).
  bool isRunning();
  void terminate();
  int exitStatus() const { return exitStatus_; }

  // Starts `program` (an absolute path) detached: in a session of its own, its standard streams
  // on /dev/null, with no descriptor of ours and `environment` as its whole environment; it is
  // not our child (a short-lived process in between is reaped here), so nothing waits for it.
  // Without `exitReport`: true when the program was executed. With it, a process of its own
  // waits for the program and writes its wait status (an int) to `*exitReport`, the read end of a
  // close-on-exec pipe that the caller closes; end of file without a status means it could not
  // wait. False when nothing could be started.
  static bool startDetached(const QString& program, const QStringList& arguments, const QStringList& environment,
                            int* exitReport = nullptr);

  // Gives up ownership: the destructor no longer terminates the child, and the caller owns the
  // pipes it took. Used for a daemon that outlives this object.
  void release();
  void closeStandardOutput();

 private:
  void recordStatus(int status);

  pid_t pid_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  bool reaped_ = false;
  int exitStatus_ = -1;
};

}  // namespace vm
