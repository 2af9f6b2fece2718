#pragma once
// A lock on a file held by another program of this user (perl), optionally handed over to a child.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace glimmerpad_test {

// A program of this user holding the lock on `path`, as perl does it: `handOver` takes the lock,
// starts a child that inherits the descriptor and keeps it, and closes its own: the kernel still
// names the taker (alive, this user's) though only the child holds the lock now, as when an
// instance ended and its id went to another process. Ended (the child too) when the object goes.
class PerlLockHolder {
 public:
  PerlLockHolder(const QString& path, bool handOver) {
    // The handler is in place before the lock is taken: the end of the object kills and waits for
    // the child, so the lock is free once the destructor returns.
    const std::string script =
        std::string("use Fcntl ':flock'; my $c; $SIG{TERM} = sub { if ($c) { kill 'KILL', $c; waitpid($c, 0) } exit 0 }; "
                    "open(my $f, '>>', $ARGV[0]) or die; flock($f, LOCK_EX) or die; ") +
        (handOver ? "$c = fork(); if ($c == 0) { $SIG{TERM} = 'DEFAULT'; sleep 60; exit 0 } close($f); " : "") +
        "sleep 60;";
    const QByteArray file = QFile::encodeName(path);
    const char* args[] = {"/usr/bin/perl", "-e", script.c_str(), file.constData(), nullptr};
    ::posix_spawn(&pid_, args[0], nullptr, nullptr, const_cast<char**>(args), environ);
  }
  ~PerlLockHolder() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace glimmerpad_test
