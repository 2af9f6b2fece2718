#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "core/ThumbnailCache.h"
#include "history/ThumbnailMemo.h"

using namespace vm;

namespace {

void writeThumbnail(const QString& dir, QColor colour, int width = 400) {
  QImage image(width, 200, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(ThumbnailCache::thumbnailPath(dir), "PNG"));
}

}  // namespace

// Reloads every couple of seconds while a recording runs: only a thumbnail whose file changed is
// decoded again; the kept image is the prepared one.
TEST(ThumbnailMemo, DecodesAThumbnailOncePerFileStamp) {
  QTemporaryDir a, b;
  writeThumbnail(a.path(), Qt::red);
  writeThumbnail(b.path(), Qt::blue);
  ThumbnailMemo memo([](const QImage& image) { return image.scaledToWidth(100); });

  for (int reload = 0; reload < 3; ++reload) {
    ASSERT_TRUE(memo.load(a.path()));
    ASSERT_TRUE(memo.load(b.path()));
  }
  EXPECT_EQ(memo.decodes(), 2);
  EXPECT_EQ(memo.load(a.path())->width(), 100);
  EXPECT_EQ(memo.load(a.path())->pixelColor(5, 5), QColor(Qt::red));

  // Made again (same size, maybe the same second): another file, so decoded again.
  ASSERT_TRUE(QFile::remove(ThumbnailCache::thumbnailPath(a.path())));
  writeThumbnail(a.path(), Qt::green);
  EXPECT_EQ(memo.load(a.path())->pixelColor(5, 5), QColor(Qt::green));
  EXPECT_EQ(memo.decodes(), 3);

  // Gone, or no longer an image: nothing.
  ASSERT_TRUE(QFile::remove(ThumbnailCache::thumbnailPath(a.path())));
  EXPECT_FALSE(memo.load(a.path()));
  QFile broken(ThumbnailCache::thumbnailPath(b.path()));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  EXPECT_FALSE(memo.load(b.path()));

  // A folder the list no longer shows is forgotten.
  writeThumbnail(a.path(), Qt::red);
  ASSERT_TRUE(memo.load(a.path()));
  const int before = memo.decodes();
  memo.keepOnly({});
  ASSERT_TRUE(memo.load(a.path()));
  EXPECT_EQ(memo.decodes(), before + 1);
}
