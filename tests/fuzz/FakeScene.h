#pragma once
// The desktop the agent tools see while fuzzed: one display, one application with a window, and
// a capture folder that cannot be written (a file stands where it should be), so a long run
// leaves no files behind.
#include <QDir>
#include <QFile>

#include <memory>

#include "core/StorageManager.h"
#include "platform/fake/FakeDesktop.h"

namespace glimmerpad_fuzz {

inline std::shared_ptr<vm::FakeDesktop> installFakeScene() {
  auto desktop = vm::FakeDesktop::install();
  desktop->addDisplay(1, QRectF(0, 0, 800, 600));
  desktop->addApplication({4242, QStringLiteral("Editor"), true, QStringLiteral("editor")});
  vm::FakeWindow window;
  window.id = 77;
  window.pid = 4242;
  window.ownerName = QStringLiteral("Editor");
  window.title = QStringLiteral("notes.txt");
  window.bounds = QRectF(40, 30, 320, 200);
  window.fill = Qt::darkCyan;
  desktop->addWindow(window);
  const QString captures = vm::StorageManager::shared().capturesDir();
  QDir().mkpath(QFileInfo(captures).absolutePath());
  QFile blocker(captures);
  if (blocker.open(QIODevice::WriteOnly)) blocker.write("not a folder");
  return desktop;
}

}  // namespace glimmerpad_fuzz
