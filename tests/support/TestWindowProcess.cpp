/*
 * Runs the test window program as a child process and follows it through its standard output.
 * outputLines() does all the reading, and start() and waitForLine() poll it through waitUntil().
 * Lines pile up until stop(), which start() calls first, so a new run sees no earlier lines or
 * window id.
 */
#include "TestWindowProcess.h"

#include "TestEnvironment.h"

namespace glimmerpad_test {

TestWindowProcess::TestWindowProcess() = default;

TestWindowProcess::~TestWindowProcess() { stop(); }

QString TestWindowProcess::programPath() {
  return QStringLiteral(GLIMMERPAD_BINARY_DIR) + "/tests/tools/glimmerpad-test-window";
}

bool TestWindowProcess::start(const QStringList& arguments, std::chrono::milliseconds timeout) {
  stop();
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start(programPath(), arguments);
  if (!process_->waitForStarted(static_cast<int>(timeout.count()))) return false;
  bool ready = waitUntil(
      [this] {
        for (const QString& line : outputLines()) {
          if (line.startsWith(QLatin1String("ready "))) {
            windowId_ = line.mid(6).toUInt();
            return true;
          }
        }
        // A process that has exited ends the wait early; windowId_ is then still 0, which makes
        // start() return false.
        return !running();
      },
      timeout);
  return ready && windowId_ != 0;
}

void TestWindowProcess::stop() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(3000)) {
      process_->kill();
      process_->waitForFinished(3000);
    }
  }
  process_.reset();
  windowId_ = 0;
  lines_.clear();
  pending_.clear();
}

int32_t TestWindowProcess::pid() const {
  return process_ ? static_cast<int32_t>(process_->processId()) : 0;
}

bool TestWindowProcess::running() const {
  return process_ && process_->state() == QProcess::Running;
}

QStringList TestWindowProcess::outputLines() {
  if (process_) {
    process_->waitForReadyRead(0);
    pending_ += process_->readAllStandardOutput();
    int newline;
    // Only complete lines are taken: "ready 12\nblo" yields "ready 12" and leaves "blo" in
    // pending_ for the next call.
    while ((newline = pending_.indexOf('\n')) >= 0) {
      lines_ << QString::fromUtf8(pending_.left(newline));
      pending_.remove(0, newline + 1);
    }
  }
  return lines_;
}

bool TestWindowProcess::waitForLine(const QString& line, std::chrono::milliseconds timeout) {
  // Searches all lines since start, so one printed before this call matches at once.
  return waitUntil([&] { return outputLines().contains(line); }, timeout);
}

}  // namespace glimmerpad_test
