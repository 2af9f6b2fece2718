// The one helper every session-file reader and writer goes through: what it reads (regular files
// directly in their folder, within a cap), what it refuses (links, FIFOs, folders, paths, files
// past the cap) without waiting, how it writes (never through a link), and where `latest` leads.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FifoGuard.h"
#include "TestEnvironment.h"
#include "core/PngEncoder.h"
#include "core/SessionFile.h"

using vm::SessionFile;

namespace {

// Every test gets a fresh tree with one session folder inside `sessions`, and an `outside` folder
// beside it whose `secret` must come through unread and unchanged. The tree goes away with root_,
// so none of these paths outlives its test.
class SessionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests may take the
    // folders for granted.
    ASSERT_TRUE(root_.isValid());
    sessions_ = root_.path() + "/sessions";
    session_ = sessions_ + "/20260101-101010.000";
    outside_ = root_.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(session_));
    ASSERT_TRUE(QDir().mkpath(outside_));
    ASSERT_TRUE(glimmerpad_test::writeFile(outside_ + "/secret", "private key"));
  }
  // symlink() stores the target text as given, so a link may be relative or lead to nothing, as
  // the `latest` cases need. It fails when the name is already taken.
  static bool link(const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
  }
  // A file of `size` bytes that takes no room on disk.
  static bool sparse(const QString& path, off_t size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Growing an empty file this way leaves a hole that reads as zeros, so a size past a cap costs
    // no writing.
    const bool ok = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
  }

  QTemporaryDir root_;
  QString sessions_, session_, outside_;
};

}  // namespace

TEST_F(SessionFileTest, ReadsOnlyRegularFilesDirectlyInTheFolderWithinTheCap) {
  ASSERT_TRUE(glimmerpad_test::writeFile(session_ + "/SESSION.md", "# Session\n"));
  ASSERT_TRUE(link(outside_ + "/secret", session_ + "/linked.md"));
  ASSERT_TRUE(glimmerpad_test::makeFifo(session_ + "/fifo.md"));
  ASSERT_TRUE(QDir().mkpath(session_ + "/folder.md"));
  // The pair around the cap fixes it as inclusive: the exact size is read, one byte more is
  // tooLarge.
  ASSERT_TRUE(sparse(session_ + "/huge.md", SessionFile::kManifestMaxBytes + 1));
  ASSERT_TRUE(sparse(session_ + "/at-cap.md", SessionFile::kManifestMaxBytes));
  ASSERT_TRUE(link(outside_, sessions_ + "/20260101-111111.000"));
  // A real SESSION.md lies behind the linked folder, so the `missing` expected for that case comes
  // from refusing the link and not from an absent file.
  ASSERT_TRUE(glimmerpad_test::writeFile(outside_ + "/SESSION.md", "outside"));

  struct Case {
    const char* what;
    QString dir;
    QString name;
    SessionFile::Failure failure;
  };
  const Case cases[] = {
      {"a regular file", session_, "SESSION.md", SessionFile::Failure::none},
      {"exactly at the cap", session_, "at-cap.md", SessionFile::Failure::none},
      {"a link to a file outside", session_, "linked.md", SessionFile::Failure::notRegular},
      {"a FIFO", session_, "fifo.md", SessionFile::Failure::notRegular},
      {"a folder", session_, "folder.md", SessionFile::Failure::notRegular},
      {"one byte past the cap", session_, "huge.md", SessionFile::Failure::tooLarge},
      {"nothing there", session_, "absent.md", SessionFile::Failure::missing},
      {"a path up and out", session_, "../../outside/secret", SessionFile::Failure::notRegular},
      {"a nested path", sessions_, "20260101-101010.000/SESSION.md", SessionFile::Failure::notRegular},
      {"a folder that is a link", sessions_ + "/20260101-111111.000", "SESSION.md", SessionFile::Failure::missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionFile::Read read;
    // A plain open of a FIFO for reading waits until a writer turns up, so the reads run under a
    // guard on that FIFO.
    ASSERT_TRUE(glimmerpad_test::endsWithoutWaitingOn(
        session_ + "/fifo.md", [&] { read = SessionFile::read(c.dir, c.name, SessionFile::Kind::manifest); }));
    EXPECT_EQ(read.failure, c.failure);
    if (c.failure != SessionFile::Failure::none) {
      // A refused read hands over no partial content, not even the part that would have fitted
      // under the cap.
      EXPECT_TRUE(read.bytes.isEmpty());
    }
  }
  EXPECT_EQ(SessionFile::read(session_, "SESSION.md", SessionFile::Kind::manifest).bytes, "# Session\n");

  // 300 × 1024 × 1024 bytes must be shown as 300.0 MB, so a MB in the message is 1,048,576 bytes.
  // The file name in the text is the one passed to failureText, not the name that was read.
  ASSERT_TRUE(sparse(session_ + "/300mb.md", 300ll * 1024 * 1024));
  const SessionFile::Read huge = SessionFile::read(session_, "300mb.md", SessionFile::Kind::manifest);
  EXPECT_EQ(SessionFile::failureText(huge, "SESSION.md"), "SESSION.md is too large (300.0 MB; the limit is 8.0 MB)");
  // The same size is well within a picture's cap.
  EXPECT_EQ(SessionFile::read(session_, "huge.md", SessionFile::Kind::picture).failure, SessionFile::Failure::none);
}

TEST_F(SessionFileTest, PicturesClaimingMoreThanACaptureSideAreNotDecoded) {
  // 1-bit pictures: a large claimed size in a small file.
  QImage wide(SessionFile::kPictureMaxSide + 1, 2, QImage::Format_Mono);
  // QImage leaves new pixels uninitialised; filling them makes the saved pictures the same on
  // every run.
  wide.fill(0);
  QImage fits(SessionFile::kPictureMaxSide, 2, QImage::Format_Mono);
  fits.fill(0);
  ASSERT_TRUE(wide.save(session_ + "/wide.png", "PNG"));
  ASSERT_TRUE(fits.save(session_ + "/fits.png", "PNG"));
  ASSERT_TRUE(glimmerpad_test::writeFile(session_ + "/text.png", "not a picture"));
  EXPECT_FALSE(SessionFile::readImage(session_, "wide.png"));
  EXPECT_FALSE(SessionFile::readImage(session_, "text.png"));
  const std::optional<QImage> read = SessionFile::readImage(session_, "fits.png");
  ASSERT_TRUE(read);
  // The side limit is inclusive, and a picture exactly at it comes back at full size, not scaled
  // down.
  EXPECT_EQ(read->size(), fits.size());
}

TEST_F(SessionFileTest, WritesReplaceALinkAtTheNameAndNeverItsTarget) {
  ASSERT_TRUE(link(outside_ + "/secret", session_ + "/recording.gif"));
  ASSERT_TRUE(SessionFile::write(session_, "recording.gif", "GIF89a"));
  EXPECT_EQ(glimmerpad_test::readFile(outside_ + "/secret"), "private key");
  struct stat st {};
  // lstat looks at the entry itself. stat would follow a surviving link to `secret` and report a
  // regular file, hiding the failure.
  ASSERT_EQ(::lstat(QFile::encodeName(session_ + "/recording.gif").constData(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(glimmerpad_test::readFile(session_ + "/recording.gif"), "GIF89a");

  // Nothing is written into a folder reached through a link, nor under a name that is a path.
  ASSERT_TRUE(link(outside_, sessions_ + "/20260101-111111.000"));
  EXPECT_FALSE(SessionFile::write(sessions_ + "/20260101-111111.000", "SESSION.md", "x"));
  EXPECT_FALSE(SessionFile::write(session_, "../escaped", "x"));
  // These are the two places where the refused writes would have landed: behind the linked folder,
  // and one level above the session.
  EXPECT_FALSE(QFile::exists(outside_ + "/SESSION.md"));
  EXPECT_FALSE(QFile::exists(sessions_ + "/escaped"));

  // A writer dropped before commit leaves the old file and no temporary one.
  {
    // The inner block ends the writer's life without a commit, after it has already taken some
    // bytes.
    vm::SessionFileWriter writer;
    ASSERT_TRUE(writer.open(session_, "recording.gif"));
    ASSERT_TRUE(writer.write("half a GIF"));
  }
  EXPECT_EQ(glimmerpad_test::readFile(session_ + "/recording.gif"), "GIF89a");
  // Hidden entries are listed as well, so a leftover temporary file shows up even under a dotted
  // name.
  EXPECT_EQ(QDir(session_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"recording.gif"});
}

TEST_F(SessionFileTest, LatestLeadsOnlyToARealSessionFolderInsideSessions) {
  ASSERT_TRUE(QDir().mkpath(outside_ + "/20260101-121212.000"));
  ASSERT_TRUE(QDir().mkpath(sessions_ + "/notes"));
  ASSERT_TRUE(link(outside_ + "/20260101-121212.000", sessions_ + "/20260101-131313.000"));
  ASSERT_TRUE(glimmerpad_test::writeFile(sessions_ + "/20260101-141414.000", "a file"));

  struct Case {
    const char* what;
    QString target;  // what `latest` holds; empty: a real folder named "latest"
    std::optional<QString> leadsTo;
  };
  // A relative target is resolved from the sessions folder, and the answer has `.` steps removed.
  // A target that no longer exists still gives its path, while an existing file or link under a
  // session name gives nothing.
  const Case cases[] = {
      {"a session folder, absolute", session_, session_},
      {"a session folder, relative", "20260101-101010.000", session_},
      {"a session folder by a longer path", sessions_ + "/./20260101-101010.000", session_},
      {"a deleted session folder", sessions_ + "/20260101-151515.000", sessions_ + "/20260101-151515.000"},
      {"a session-named folder outside", outside_ + "/20260101-121212.000", std::nullopt},
      {"up and out", "../outside/20260101-121212.000", std::nullopt},
      {"a folder inside not named by an id", sessions_ + "/notes", std::nullopt},
      {"a session-named link inside leading out", sessions_ + "/20260101-131313.000", std::nullopt},
      {"a session-named file", sessions_ + "/20260101-141414.000", std::nullopt},
      {"the sessions folder itself", sessions_, std::nullopt},
      {"a real folder, not a link", QString(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString latest = sessions_ + "/latest";
    // The link has to go first: removeRecursively on a link to a folder would delete what is
    // inside that folder, here the session itself. For a real folder the first call fails and the
    // second one clears it.
    QFile::remove(latest);
    QDir(latest).removeRecursively();
    if (c.target.isEmpty()) ASSERT_TRUE(QDir().mkpath(latest + "/x"));
    else ASSERT_TRUE(link(c.target, latest));
    EXPECT_EQ(SessionFile::latestSessionDir(sessions_), c.leadsTo);
  }

  // The sessions folder may itself be a link to another disk; its session folders still count.
  const QString moved = root_.path() + "/other-disk-sessions";
  ASSERT_TRUE(QDir().rename(sessions_, moved));
  ASSERT_TRUE(link(moved, sessions_));
  // The last case left `latest` as a real folder, which the rename carried along; it must go
  // before a link can take the name.
  QFile::remove(moved + "/latest");
  QDir(moved + "/latest").removeRecursively();
  ASSERT_TRUE(link(session_, sessions_ + "/latest"));
  // The answer keeps the path through the linked sessions folder and is not rewritten to the place
  // on the other disk.
  EXPECT_EQ(SessionFile::latestSessionDir(sessions_), session_);
  // Only the session folder itself may not be a link. One higher up in the path is accepted, so
  // reading still works after the move.
  ASSERT_TRUE(glimmerpad_test::writeFile(session_ + "/SESSION.md", "# Moved\n"));
  EXPECT_EQ(SessionFile::read(session_, "SESSION.md", SessionFile::Kind::manifest).bytes, "# Moved\n");
}
