#pragma once
// What the screen-picture tests share: the screen once it has settled, and where a picture of it
// goes (build/artifacts, the screen's size in the name).
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>

#include "TestEnvironment.h"

namespace screen_pictures {

// The whole screen once two grabs a quarter of a second apart agree: a page's fade (0.2 s) and
// the repaints have ended.
inline QImage steadyScreen() {
  QImage last, shot;
  QElapsedTimer sinceLast;
  glimmerpad_test::waitUntil([&] {
    if (sinceLast.isValid() && sinceLast.elapsed() < 250) return false;
    shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    sinceLast.start();
    const bool same = shot == last;
    last = shot;
    return same;
  }, std::chrono::seconds(5));
  return shot;
}

// build/artifacts/<name>-<width>x<height>.png
inline QString picturePath(const QString& name) {
  const QSize size = QGuiApplication::primaryScreen()->size();
  return QDir(glimmerpad_test::artifactsDir())
      .filePath(QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
}

}  // namespace screen_pictures
