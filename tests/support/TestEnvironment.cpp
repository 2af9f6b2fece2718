/*
 * Gives a test run a throwaway home folder, plus helpers for fonts, files, waiting and process
 * signals. The path in currentHome() is the only state kept between calls: resetTestHome() first
 * deletes the folder it names, then creates and records a new one. Environment variables carry the
 * new location to the code under test and to processes started later.
 */
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace glimmerpad_test {
namespace {
QString& currentHome() {
  static QString home;
  return home;
}
}  // namespace

void removeTestHome() {
  // An empty QDir path means the current directory, so without this check a call before any reset
  // would delete the working directory.
  if (!currentHome().isEmpty()) QDir(currentHome()).removeRecursively();
  currentHome().clear();
}

void resetTestHome() {
  removeTestHome();
  QByteArray tmpl = QDir::tempPath().toUtf8() + "/glimmerpad-test-XXXXXX";
  char* made = mkdtemp(tmpl.data());
  if (!made) std::abort();
  // mkdtemp fills in the X characters inside tmpl and returns a pointer into that buffer, so the
  // path is copied here.
  QString root = QString::fromUtf8(made);
  currentHome() = root;
  QDir().mkpath(root + "/home");
  QDir().mkpath(root + "/config");
  QDir().mkpath(root + "/data");
  QDir().mkpath(root + "/cache");
  QDir().mkpath(root + "/runtime");
  chmod((root + "/runtime").toUtf8().constData(), 0700);
  setenv("HOME", (root + "/home").toUtf8().constData(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").toUtf8().constData(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").toUtf8().constData(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").toUtf8().constData(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8().constData(), 1);
}

QString testHome() { return QString::fromUtf8(qgetenv("HOME")); }

void loadTestFonts() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}) {
    if (QFileInfo::exists(path)) QFontDatabase::addApplicationFont(path);
  }
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  while (true) {
    if (condition()) return true;
    // One last check after the deadline, so a condition that came true during the final event
    // processing or sleep still counts.
    if (timer.elapsed() > timeout.count()) return condition();
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

QString artifactsDir() {
  QString dir = QStringLiteral(GLIMMERPAD_BINARY_DIR) + "/artifacts";
  QDir().mkpath(dir);
  return dir;
}

bool signalsHeldOrCaught(long long pid, std::initializer_list<int> wanted) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("SigBlk:") && !line.startsWith("SigCgt:")) continue;
    const qulonglong mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
    bool all = true;
    // Signal n is bit n - 1 of the hexadecimal mask: 15 tests 0x4000. One mask must hold every
    // wanted signal; the blocked and caught masks are not combined.
    for (int signal : wanted) all = all && (mask & (1ull << (signal - 1)));
    if (all) return true;
  }
  return false;
}

}  // namespace glimmerpad_test
