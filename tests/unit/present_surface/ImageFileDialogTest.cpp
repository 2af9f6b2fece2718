// The image panel: its message, and what a choice, a cancel or a file that is no image deliver.
#include <QDir>
#include <QFileDialog>
#include <QLabel>

#include "PresentSurfaceFixture.h"
#include "present/ImageFileDialog.h"

namespace present_surface_test {
namespace {

// Drives the image panel through its embedded file dialog and checks that the callback runs
// exactly once for each outcome, with a null image for a cancel or an unreadable file, and that
// the panel then deletes itself.
TEST(ImageFileDialogTest, DeliversTheChosenImageOrNoneOnce) {
  const QString dir = glimmerpad_test::testHome() + "/pictures";
  ASSERT_TRUE(QDir().mkpath(dir));
  QImage picture(30, 20, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(dir + "/logo.png"));
  // The ending is that of an image, so the failure comes from the content and not from the name.
  ASSERT_TRUE(glimmerpad_test::writeFile(dir + "/notes.png", "not an image"));

  struct Case {
    const char* name;
    QString file;  // empty: cancel
    QSize delivered;  // 0 x 0: a null image
  };
  for (const Case& c : std::vector<Case>{{"an image", "logo.png", {30, 20}},
                                         {"a file that is no image", "notes.png", {0, 0}},
                                         {"cancelled", {}, {0, 0}}}) {
    SCOPED_TRACE(c.name);
    std::vector<QImage> delivered;
    QPointer<ImageFileDialog> panel = ImageFileDialog::open(
        PresentDrawController::imageDialogMessage(),
        [&](QImage image) { delivered.push_back(image); });
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_EQ(panel->findChild<QLabel*>()->text(), QStringLiteral("Choose an image to place on screen"));
    QFileDialog* files = panel->fileDialog();
    files->setDirectory(dir);
    if (c.file.isEmpty()) {
      files->reject();
    } else {
      files->selectFile(dir + "/" + c.file);
      // accept is protected in QFileDialog, so it is called by name.
      QMetaObject::invokeMethod(files, "accept");  // as the Open button does
    }
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].size(), c.delivered);
    // Deferred deletion normally waits for an event loop, which this test does not run. Sending
    // the events by hand lets the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
  }
}

}  // namespace
}  // namespace present_surface_test
