// A submit goes on past every failure once its folder exists: a display that cannot be
// captured, files that cannot be written, a manifest that cannot be saved.
#include <QFileInfo>

#include "SubmitFixture.h"
#include "core/ThumbnailCache.h"
#include "platform/PlatformError.h"

namespace engine_test {
namespace {

// The fake desktop's pixels, except for one display that cannot be captured.
class OneDisplayFails : public ScreenGrabber {
 public:
  OneDisplayFails(std::shared_ptr<FakeDesktop> desktop, uint32_t failing)
      : desktop_(std::move(desktop)), failing_(failing) {}
  QImage captureDisplay(uint32_t id, QSize pixels, bool cursor) override {
    if (id == failing_) throw PlatformError(QStringLiteral("display %1 is gone").arg(id));
    return desktop_->captureDisplay(id, pixels, cursor);
  }
  QImage captureDisplayRect(uint32_t id, const QRectF& r, QSize p, bool c) override {
    return desktop_->captureDisplayRect(id, r, p, c);
  }
  QImage captureWindow(uint32_t id, QSize p, bool c) override { return desktop_->captureWindow(id, p, c); }
  std::optional<QRectF> windowContentRect(uint32_t id) override { return desktop_->windowContentRect(id); }
  QImage captureDisplayExcludingPid(uint32_t id, QSize p, int32_t pid) override {
    return desktop_->captureDisplayExcludingPid(id, p, pid);
  }

 private:
  std::shared_ptr<FakeDesktop> desktop_;
  uint32_t failing_;
};

using SubmitFailureTest = SubmitFixture;

TEST_F(SubmitFailureTest, FailedCaptureOfOneDisplayLeavesTheOtherWithItsOwnName) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  addTiledDisplay(2, {200, 0, 200, 100}, 1.0);
  ScreenGrabber::setShared(std::make_shared<OneDisplayFails>(desktop, 1));
  manager.addMarker({10, 10, 30, 30}, QString());
  manager.addMarker({210, 10, 30, 30}, QString());

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  EXPECT_TRUE(log.contains("glimmerpad: display capture error: display 1 is gone"));
  ASSERT_EQ(result->captures.size(), 1u);
  EXPECT_EQ(result->captures[0].displayId, 2u);
  EXPECT_EQ(sessionFiles(*result), QStringList({"SESSION.md", "display-annotated-2.png", "region-2.png"}));
  EXPECT_TRUE(readText(*result, "SESSION.md").contains("- **Annotated screenshot:** display-annotated-2.png\n"));
  // The thumbnail is made in the background from the display image that exists.
  EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return ThumbnailCache::load(sessionDir(*result)).has_value(); }));
  EXPECT_TRUE(log.contains(QStringLiteral("glimmerpad: session %1 saved (1 capture(s), 2 region(s))")
                               .arg(result->sessionId)));
}

TEST_F(SubmitFailureTest, FilesThatCannotBeWrittenAreLoggedAndTheRestGoesOn) {
  addTiledDisplay(1, {0, 0, 200, 100}, 1.0);
  manager.setOcrMode(true);
  manager.addMarker({10, 10, 30, 30}, QString());
  manager.addMarker({60, 10, 30, 30}, QString());
  recognizer->answer = [](const QImage&, int) { return QStringLiteral("text"); };
  // Folders where the crop, the text and the manifest should go.
  hider->onHide = [&] {
    const QStringList sessions = sessionFolders();
    ASSERT_EQ(sessions.size(), 1);
    QDir session(QDir(StorageManager::shared().sessionsDir()).filePath(sessions[0]));
    for (const char* name : {"region-1.png", "ocr.txt", "SESSION.md"})
      ASSERT_TRUE(session.mkdir(QString::fromLatin1(name)));
    ASSERT_TRUE(glimmerpad_test::writeFile(session.filePath("SESSION.md/keep"), "x"));
  };

  const auto result = runSubmit();
  ASSERT_TRUE(result);
  auto hasLineStarting = [&](const QString& prefix) {
    for (const QString& line : log.lines()) {
      if (line.startsWith(prefix)) return true;
    }
    return false;
  };
  EXPECT_TRUE(hasLineStarting("glimmerpad: save error region-1.png: "));
  EXPECT_TRUE(hasLineStarting("glimmerpad: save error ocr.txt: "));
  EXPECT_FALSE(hasLineStarting("glimmerpad: SESSION.md saved to "));
  // The crop size is known although its file is not there; the text still reaches the clipboard.
  EXPECT_EQ(result->cropPixels.at(1), (CropPixels{30, 30}));
  EXPECT_TRUE(QFileInfo(sessionFile(*result, "region-2.png")).isFile());
  EXPECT_EQ(result->copiedOcrText, QString("[1]\ntext\n\n[2]\ntext"));
  EXPECT_EQ(clipboard->text(), result->copiedOcrText);
  EXPECT_EQ(StorageManager::shared().latestSessionDir(), QFileInfo(sessionDir(*result)).canonicalFilePath());
}

}  // namespace
}  // namespace engine_test
