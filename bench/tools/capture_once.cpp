// One capture of the first display to a PNG file, as a screenshot command makes it: the program
// bench_capture races against maim and scrot, process against process. It links only what a
// capture needs (the X11 backends and the core), as such a command would.
//
//   glimmerpad-capture-once FILE
#include <QByteArray>
#include <QFile>

#include <cstdio>

#include "core/ScreenCapture.h"
#include "platform/DisplayProvider.h"
#include "platform/x11/X11Backends.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glimmerpad-capture-once FILE\n");
    return 2;
  }
  vm::installX11Backends();
  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) {
    std::fprintf(stderr, "glimmerpad-capture-once: no X display\n");
    return 1;
  }
  const QByteArray png = vm::ScreenCapture::encodePng(vm::ScreenCapture::captureDisplay(displays.front().id, false).image);
  QFile file(QString::fromLocal8Bit(argv[1]));
  return !png.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(png) == png.size() ? 0 : 1;
}
