#include "platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include <QFile>

#include "platform/PlatformError.h"

namespace vm {
namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The program's arguments and environment as exec takes them, made before fork: nothing is
// allocated in the child.
struct ExecArguments {
  ExecArguments(const QString& program, const QStringList& arguments, const std::optional<QStringList>& environment) {
    storage.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
    for (QByteArray& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (environment) {
      for (const QString& entry : *environment) envStorage.push_back(entry.toLocal8Bit());
      for (QByteArray& e : envStorage) envp.push_back(e.data());
      envp.push_back(nullptr);
    }
  }
  std::vector<QByteArray> storage, envStorage;
  std::vector<char*> argv, envp;
};

// In a child, between fork and exec: only async-signal-safe calls. Standard input on /dev/null,
// `out` and `err` (or /dev/null) as standard output and error, `report` (close-on-exec) as
// descriptor 3, every other descriptor closed, signals as a new program expects them. False
// when a descriptor could not be put in place.
bool prepareChild(int out, int err, int report) {
  const int nullFd = ::open("/dev/null", O_RDWR);
  if (nullFd < 0) return false;
  if (out < 0) out = nullFd;
  if (err < 0) err = nullFd;
  if (::dup2(nullFd, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::dup2(report, 3) < 0) return false;
  ::fcntl(3, F_SETFD, FD_CLOEXEC);
  ::close_range(4, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGCHLD, SIG_DFL);
  return true;
}

// In a prepared child: runs the program, or reports exec's errno on descriptor 3.
[[noreturn]] void execOrReport(ExecArguments& exec) {
  if (!exec.envp.empty()) {
    ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
  } else {
    ::execv(exec.argv[0], exec.argv.data());
  }
  int code = errno;
  (void)!::write(3, &code, sizeof code);
  ::_exit(127);
}

[[noreturn]] void failInChild() {
  int code = errno;
  (void)!::write(3, &code, sizeof code);
  ::_exit(127);
}

// Reads the errno a child wrote before exiting; nothing when the pipe closed on a good exec.
std::optional<int> readExecError(int fd) {
  int code = 0;
  ssize_t got;
  do {
    got = ::read(fd, &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  if (got == ssize_t(sizeof code)) return code;
  return std::nullopt;
}

}  // namespace

ChildProcess::~ChildProcess() {
  closeFd(stdout_);
  closeFd(stderr_);
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGTERM);
    waitForExit();
  }
}

void ChildProcess::start(const QString& program, const QStringList& arguments,
                         const std::optional<QStringList>& environment) {
  if (!program.startsWith(QLatin1Char('/'))) {
    throw PlatformError(QStringLiteral("not an absolute path: ") + program);
  }
  ExecArguments exec(program, arguments, environment);

  int out[2], err[2], report[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw PlatformError(QString::fromLocal8Bit(strerror(errno)));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    int code = errno;
    ::close(out[0]), ::close(out[1]);
    throw PlatformError(QString::fromLocal8Bit(strerror(code)));
  }
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int code = errno;
    ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
    throw PlatformError(QString::fromLocal8Bit(strerror(code)));
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!prepareChild(out[1], err[1], report[1])) failInChild();
    execOrReport(exec);
  }
  int forkError = errno;
  ::close(out[1]);
  ::close(err[1]);
  ::close(report[1]);
  if (pid < 0) {
    ::close(out[0]), ::close(err[0]), ::close(report[0]);
    throw PlatformError(QString::fromLocal8Bit(strerror(forkError)));
  }
  // The report pipe closes on a successful exec; an errno arrives when exec failed.
  const std::optional<int> failed = readExecError(report[0]);
  ::close(report[0]);
  pid_ = pid;
  stdout_ = out[0];
  stderr_ = err[0];
  if (failed) {
    waitForExit();
    closeFd(stdout_);
    closeFd(stderr_);
    throw PlatformError(QString::fromLocal8Bit(strerror(*failed)));
  }
}

bool ChildProcess::startDetached(const QString& program, const QStringList& arguments, const QStringList& environment,
                                 int* exitReport) {
  ExecArguments exec(program, arguments, environment);
  // Without `exitReport` the pipe carries exec's errno and closes on a good exec; with it, the
  // waiting process writes the program's wait status.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t between = ::fork();
  if (between < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (between == 0) {
    ::setsid();
    if (!prepareChild(-1, -1, report[1])) failInChild();
    // What runs on is not our child: no zombie, nothing for us to wait for.
    if (::fork() != 0) ::_exit(0);
    if (!exitReport) execOrReport(exec);
    const pid_t started = ::fork();
    if (started == 0) {
      ::close(3);
      execOrReport(exec);
    }
    int status = 0x7f00;  // as for "not executed"
    if (started > 0) {
      while (::waitpid(started, &status, 0) < 0 && errno == EINTR) {
      }
    }
    (void)!::write(3, &status, sizeof status);
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(between, &status, 0) < 0 && errno == EINTR) {
  }
  if (exitReport) {
    *exitReport = report[0];
    return true;
  }
  const bool failed = readExecError(report[0]).has_value();
  ::close(report[0]);
  return !failed;
}

std::optional<QByteArray> ChildProcess::readSome(int fd,
                                                 std::chrono::steady_clock::time_point deadline) {
  if (fd < 0) return QByteArray();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline is checked on the next turn
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return QByteArray();
    return QByteArray(buffer, int(n));
  }
}

std::pair<QByteArray, QByteArray> ChildProcess::readAllAndWait() {
  QByteArray out, err;
  while (stdout_ >= 0 || stderr_ >= 0) {
    pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    int* owners[2] = {&stdout_, &stderr_};
    QByteArray* sinks[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
      if (*owners[i] < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(*owners[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, int(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeFd(*owners[i]);
      }
    }
  }
  closeFd(stdout_);
  closeFd(stderr_);
  waitForExit();
  return {out, err};
}

void ChildProcess::recordStatus(int status) {
  reaped_ = true;
  if (WIFEXITED(status)) {
    exitStatus_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exitStatus_ = 128 + WTERMSIG(status);
  }
}

int ChildProcess::waitForExit() {
  if (pid_ <= 0 || reaped_) return exitStatus_;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    recordStatus(status);
  } else {
    reaped_ = true;  // not our child any more (reaped elsewhere): nothing left to wait for
  }
  return exitStatus_;
}

bool ChildProcess::isRunning() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  if (done == pid_) {
    recordStatus(status);
  } else {
    reaped_ = true;
  }
  return false;
}

void ChildProcess::terminate() {
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGTERM);
}

void ChildProcess::release() {
  pid_ = -1;
  stdout_ = -1;
  stderr_ = -1;
}

void ChildProcess::closeStandardOutput() { closeFd(stdout_); }
}  // namespace vm
