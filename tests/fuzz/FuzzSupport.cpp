/*
 * Points the process's home and XDG variables at a fresh temporary folder before constructing Qt,
 * which reads its platform choice at construction.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdlib>
#include <sys/stat.h>
#include <memory>

namespace glimmerpad_fuzz {

void prepareEnvironment() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  QByteArray home = QDir::tempPath().toLocal8Bit() + "/glimmerpad-fuzz-XXXXXX";
  // mkdtemp replaces the X's inside this buffer, so home then holds the real path.
  if (!::mkdtemp(home.data())) std::abort();
  ::setenv("HOME", home.constData(), 1);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    QByteArray dir = home + "/" + QByteArray(variable).toLower();
    QDir().mkpath(QString::fromLocal8Bit(dir));
    ::chmod(dir.constData(), 0700);
    ::setenv(variable, dir.constData(), 1);
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication keeps references to argc and argv, so they must outlive this call.
  static int argc = 1;
  static char name[] = "glimmerpad-fuzz";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);  // lives as long as the process
  (void)app;
}

}  // namespace glimmerpad_fuzz
