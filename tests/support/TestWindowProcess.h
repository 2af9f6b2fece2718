#pragma once
// Starts tests/tools/glimmerpad-test-window as another application and waits until its window is
// mapped. The process is stopped when the object goes away.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>

namespace glimmerpad_test {

class TestWindowProcess {
 public:
  TestWindowProcess();
  ~TestWindowProcess();
  TestWindowProcess(const TestWindowProcess&) = delete;
  TestWindowProcess& operator=(const TestWindowProcess&) = delete;

  // Path of the test-window program in the build tree.
  static QString programPath();

  // Starts the program with `arguments` (see the program's header for the options) and waits
  // until it prints "ready <window id>". False when it did not start or did not get ready in time.
  bool start(const QStringList& arguments,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  // Stops the process (terminate, then kill) and waits for it.
  void stop();

  uint32_t windowId() const { return windowId_; }
  int32_t pid() const;
  bool running() const;

  // Every line printed on standard output so far (reads what is pending).
  QStringList outputLines();
  // Waits until a line equal to `line` has been printed.
  bool waitForLine(const QString& line,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

 private:
  std::unique_ptr<QProcess> process_;
  QStringList lines_;
  QByteArray pending_;
  uint32_t windowId_ = 0;
};

}  // namespace glimmerpad_test
