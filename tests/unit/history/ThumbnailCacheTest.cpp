/*
 * Checks that ThumbnailCache turns a source image into a thumbnail 400 pixels wide inside a
 * session folder, keeps it until it is invalidated, and treats a damaged one as absent. A test
 * paints a red-over-blue PNG under the test home, passes it to generate, then reads the result
 * back through load or as raw bytes. The two colours make orientation, cropping and stale content
 * visible in single pixels. sessionFolder returns the same path at each call, so a second
 * thumbnail in one test needs invalidate or a damaged file first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "TestEnvironment.h"
#include "core/ThumbnailCache.h"

using namespace vm;
using glimmerpad_test::readFile;
using glimmerpad_test::testHome;
using glimmerpad_test::writeFile;

namespace {

QString sessionFolder() {
  const QString dir = testHome() + "/session";
  QDir().mkpath(dir);
  return dir;
}

// A PNG whose top `redRows` rows are red and the rest blue.
QString writeSource(const QString& name, QSize size, int redRows) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // Clamped to the image height, so a redRows larger than the image paints it all red instead of
  // addressing rows outside it.
  for (int y = 0; y < std::min(redRows, size.height()); ++y) {
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  }
  const QString path = testHome() + "/" + name;
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

}  // namespace

TEST(ThumbnailCache, IsFourHundredWideWithTheSourceProportions) {
  struct Case {
    const char* name;
    QSize source;
    QSize thumbnail;
  } cases[] = {
      {"wide display", {3024, 1964}, {400, 260}},   // 259.8 rounded
      {"narrow source is enlarged", {200, 800}, {400, 1600}},
      {"one pixel wide is capped", {1, 900}, {400, ThumbnailCache::kMaxHeight}},
      {"one pixel high keeps a row", {3000, 1}, {400, 1}},
  };
  for (const auto& c : cases) {
    const QString dir = sessionFolder();
    // The cases share one folder, and generate returns false while a good thumbnail is there, so
    // the second case would fail without this.
    ThumbnailCache::invalidate(dir);
    EXPECT_TRUE(ThumbnailCache::generate(writeSource("source.png", c.source, c.source.height() / 2), dir))
        << c.name;
    auto thumbnail = ThumbnailCache::load(dir);
    ASSERT_TRUE(thumbnail) << c.name;
    EXPECT_EQ(thumbnail->size(), c.thumbnail) << c.name;
  }
}

TEST(ThumbnailCache, ShowsTheSourceUprightAndPastTheCapItsTop) {
  const QString dir = sessionFolder();
  ThumbnailCache::generate(writeSource("half.png", {300, 200}, 100), dir);
  auto upright = ThumbnailCache::load(dir);
  ASSERT_TRUE(upright);
  // 300 × 200 becomes 400 × 267, with the colour change near row 133. Rows 20 and 247 lie far from
  // it, so smoothing at the edge cannot affect them.
  EXPECT_EQ(upright->pixel(200, 20), qRgb(255, 0, 0));
  EXPECT_EQ(upright->pixel(200, upright->height() - 20), qRgb(0, 0, 255));

  // 2 × 400 source: proportional height 80,000, capped at 4,000 = the top 20 source rows.
  ThumbnailCache::invalidate(dir);
  ThumbnailCache::generate(writeSource("sliver.png", {2, 400}, 20), dir);
  auto capped = ThumbnailCache::load(dir);
  ASSERT_TRUE(capped);
  // At 200 output rows per source row, rows 1000 and 3000 show source rows 5 and 15, both red. Had
  // all 400 rows been squeezed into 4,000, they would show rows 100 and 300, which are blue.
  EXPECT_EQ(capped->pixel(200, 1000), qRgb(255, 0, 0));
  EXPECT_EQ(capped->pixel(200, 3000), qRgb(255, 0, 0));
}

TEST(ThumbnailCache, IsWrittenOnceUntilInvalidated) {
  const QString dir = sessionFolder();
  const QString red = writeSource("red.png", {400, 100}, 100);
  const QString blue = writeSource("blue.png", {400, 100}, 0);

  EXPECT_TRUE(ThumbnailCache::generate(red, dir));
  const QByteArray first = readFile(ThumbnailCache::thumbnailPath(dir));
  // A different source does not count as a reason to write again; the byte comparison below shows
  // that the file was not touched.
  EXPECT_FALSE(ThumbnailCache::generate(blue, dir));
  EXPECT_EQ(readFile(ThumbnailCache::thumbnailPath(dir)), first);

  ThumbnailCache::invalidate(dir);
  EXPECT_FALSE(ThumbnailCache::load(dir));
  EXPECT_TRUE(ThumbnailCache::generate(blue, dir));
  EXPECT_EQ(ThumbnailCache::load(dir)->pixel(10, 10), qRgb(0, 0, 255));
  // Only the thumbnail is there: no temporary file left behind.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"thumbnail.png"});

  ThumbnailCache::invalidate(dir);
  ThumbnailCache::invalidate(dir);  // nothing to remove: fine
  EXPECT_FALSE(QFile::exists(ThumbnailCache::thumbnailPath(dir)));
}

TEST(ThumbnailCache, ATruncatedThumbnailCountsAsMissingAndIsMadeAgain) {
  const QString dir = sessionFolder();
  const QString source = writeSource("source.png", {800, 600}, 300);
  ASSERT_TRUE(ThumbnailCache::generate(source, dir));
  const QByteArray whole = readFile(ThumbnailCache::thumbnailPath(dir));
  ASSERT_TRUE(writeFile(ThumbnailCache::thumbnailPath(dir), whole.left(whole.size() / 2)));

  EXPECT_FALSE(ThumbnailCache::load(dir));
  // Succeeds without invalidate: the half file still exists, so generate must judge it by whether
  // it decodes, not by its presence.
  EXPECT_TRUE(ThumbnailCache::generate(source, dir));
  auto repaired = ThumbnailCache::load(dir);
  ASSERT_TRUE(repaired);
  EXPECT_EQ(repaired->size(), QSize(400, 300));
}

TEST(ThumbnailCache, GivesUpSilentlyWithoutASourceOrAFolder) {
  const QString dir = sessionFolder();
  ASSERT_TRUE(writeFile(testHome() + "/broken.png", "not a png"));
  EXPECT_FALSE(ThumbnailCache::generate(testHome() + "/broken.png", dir));
  EXPECT_FALSE(ThumbnailCache::generate(testHome() + "/missing.png", dir));
  EXPECT_FALSE(QFile::exists(ThumbnailCache::thumbnailPath(dir)));

  // A plain file where the session folder should be.
  ASSERT_TRUE(writeFile(testHome() + "/not-a-folder", "x"));
  EXPECT_FALSE(ThumbnailCache::generate(writeSource("s.png", {10, 10}, 5), testHome() + "/not-a-folder"));
  EXPECT_FALSE(ThumbnailCache::load(testHome() + "/not-a-folder"));
}
