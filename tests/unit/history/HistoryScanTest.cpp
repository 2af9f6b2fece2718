/*
 * Builds session folders on disk, gives each a fixed modification time and checks what
 * HistoryItem::loadAll reports for them. The manifest helpers return SESSION.md text, a Fixture
 * joins it with a folder's other files, and build writes them out. The scan sorts by folder time,
 * so a fixture's age decides its expected position. Most tests use the shared storage and expect
 * exact list sizes, so each of these needs a sessions folder that starts out missing or empty.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FifoGuard.h"
#include "RootedStorage.h"
#include "TestEnvironment.h"
#include "history/HistoryItem.h"
#include "history/SavedPresentDrawings.h"
#include "core/SessionFile.h"
#include "core/StorageManager.h"
#include "core/ThumbnailCache.h"
#include "platform/fake/FakeClock.h"
#include "present/PresentSessionBundle.h"

using namespace vm;
using glimmerpad_test::writeFile;
using Type = HistoryItem::ItemType;

namespace {

const qint64 kBaseSeconds = 1773480000;  // 2026-03-14

QString sessions() { return StorageManager::shared().sessionsDir(); }

// One flat color lets a test tell from a single thumbnail pixel which source picture the scan
// chose.
void writePng(const QString& path, QColor color, QSize size = {64, 48}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QDir().mkpath(QFileInfo(path).absolutePath());
  ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Sets a folder's modification time `ageSeconds` before the base time, to the nanosecond.
void setAge(const QString& path, qint64 ageSeconds, long nanoseconds = 0) {
  // The access time comes first and is left alone by UTIME_OMIT; the second entry is the
  // modification time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(kBaseSeconds - ageSeconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct timespec modified(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mtim;
}

// The application stands only in the region heading, with no App line in the header. The
// recognized text lands in a fence below "## Annotations", so a test can put field-like lines
// there and check that they are not taken for header fields.
QString snapshotManifest(const QString& app, const QString& recognized) {
  return "# Glimmerpad Session\n\n- **Session ID:** x\n- **Timestamp:** 2026-03-14T08:26:53Z\n"
         "- **Type:** snapshot\n- **Annotated screenshot:** display-annotated.png\n"
         "- **Coordinates:** per-display, top-left origin\n\n## Annotations\n\n"
         "### [1] " + app + "\n\n**Description:** Login\n\n**Region image:** region-1.png\n\n"
         "**Recognized text:**\n\n```\n" + recognized + "\n```\n\n---\n\n## Files\n";
}

QString recordingManifest(const QString& app) {
  return "# Glimmerpad Session\n\n- **Session ID:** x\n- **Timestamp:** t\n- **Type:** recording\n"
         "- **Source:** human\n- **App:** " + app + "\n- **Duration:** 4.2s\n\n## Timeline\n\n";
}

// The stroke count is text, so that a test can pass values such as "many" or "+3".
QString presentManifest(const QString& title, const QString& app, const QString& strokes) {
  return "# " + title + "\n\n**Type:** present\n**App:** " + app + "\n**Strokes:** " + strokes + "\n";
}

// sessionJson(2, 1, 2) gives S0 and S1 as review, S2 as a removed review, S3 and S4 as agent. The
// scan is expected to report 2 reviews for it, so removed and agent strokes do not count.
QByteArray sessionJson(int review, int reviewRemoved, int agent) {
  PresentSessionBundle bundle;
  bundle.meta = {1, "x", 1, std::nullopt, SessionMeta::provenanceSentence(), std::nullopt};
  auto add = [&](const char* role, bool removed) {
    StrokeRecord s;
    s.id = QString("S%1").arg(bundle.strokes.size());
    s.kind = "box";
    s.colorHex = "#EF4444";
    s.strokeWidth = 3;
    s.role = role;
    s.removed = removed;
    s.zOrder = int64_t(bundle.strokes.size());
    bundle.strokes.push_back(s);
  };
  for (int i = 0; i < review; ++i) add("review", false);
  for (int i = 0; i < reviewRemoved; ++i) add("review", true);
  for (int i = 0; i < agent; ++i) add("agent", false);
  return bundle.encode();
}

struct Fixture {
  const char* folder;
  QString manifest;                 // empty: no SESSION.md
  std::vector<const char*> files;   // empty files
  std::vector<std::pair<const char*, QColor>> images;
  std::optional<QByteArray> json;   // session.json
  qint64 age;                       // seconds before the base time
};

// Stamps the folder last, because adding an entry to a folder updates its modification time. A
// test that adds files after build needs another setAge if the time matters.
void build(const Fixture& f, const QString& sessionsDir = sessions()) {
  const QString dir = sessionsDir + "/" + f.folder;
  QDir().mkpath(dir);
  // The check is isNull, not isEmpty: QString() writes no manifest, while "" would write an empty
  // one.
  if (!f.manifest.isNull()) {
    ASSERT_TRUE(writeFile(dir + "/SESSION.md", f.manifest.toUtf8()));
  }
  for (const char* name : f.files) ASSERT_TRUE(writeFile(dir + "/" + name, "x"));
  for (const auto& [name, color] : f.images) writePng(dir + "/" + name, color);
  if (f.json) {
    ASSERT_TRUE(writeFile(dir + "/session.json", *f.json));
  }
  setAge(dir, f.age);
}

}  // namespace

// Regions come from the region-N.png files for a snapshot (3 here) but from the Strokes line for a
// present session: "7" gives 7, "+3" gives 3, and "many" gives 0 even beside a region-1.png. For a
// present session's picture, baked_review-1.png goes ahead of baked.png, and baked.png ahead of
// display-annotated.png.
TEST(HistoryScan, ListsEachKindOfSessionNewestFirst) {
  // Ages fall from 500 to 30 through the listed fixtures, so the expected list is this one
  // reversed. With both a bare present line and a dashed recording line, 20260306 counts as a
  // recording; without a Type line, 20260307 counts as a snapshot. The cut-off session.json of
  // 20260305 leaves its review count at 0 but not the session out.
  const Fixture fixtures[] = {
      {"20260301-100000.000",
       snapshotManifest("Firefox", "Sign in\n**Type:** recording\n- **Type:** present"),
       {"region-1.png", "region-2.png", "region-3.png", "ocr.txt"},
       {{"display-annotated.png", Qt::green}}, std::nullopt, 500},
      {"20260302-100000.000", recordingManifest("Terminal"), {"recording.mp4"},
       {{"frame-000-start.png", Qt::yellow}}, std::nullopt, 400},
      {"20260303-100000.000", presentManifest("Glimmerpad Present / Draw Snapshot", "Figma", "7"),
       {}, {{"baked.png", Qt::red}, {"display-annotated.png", Qt::green}}, sessionJson(2, 1, 2), 300},
      {"20260304-100000.000", presentManifest("Glimmerpad Agent Annotation", "Agent", "many"),
       {"region-1.png"}, {{"baked-2.png", Qt::blue}}, std::nullopt, 200},
      {"20260305-100000.000",
       presentManifest("Glimmerpad Agent Annotation (reviewed)", "Agent", "+3") + "**Name:** Checkout\n",
       {}, {{"baked_review-1.png", Qt::cyan}, {"baked.png", Qt::red}}, QByteArray("{\"meta\": {"), 100},
      {"20260306-100000.000", "# Odd\n\n**Type:** present\n- **Type:** recording\n", {}, {}, std::nullopt, 50},
      {"20260307-100000.000", "# Glimmerpad Session\n\n## Annotations\n\n### [1] Unknown\n", {}, {},
       std::nullopt, 40},
      {"20260308-100000.000", "# Glimmerpad Session\n\n- **Type:** snapshot\n", {}, {}, std::nullopt, 30},
      // Never listed: hidden, no manifest.
      {".hidden", recordingManifest("Secret"), {}, {}, std::nullopt, 1},
      {"20260309-100000.000", QString(), {"region-1.png"}, {}, std::nullopt, 1},
  };
  for (const auto& f : fixtures) build(f);
  ASSERT_TRUE(writeFile(sessions() + "/notes.txt", "**Type:** recording"));
  // The bytes 0xFF 0xFE are not valid UTF-8, so this manifest cannot be read as text and its
  // session is left out.
  ASSERT_TRUE(writeFile(sessions() + "/20260310-100000.000/SESSION.md", QByteArray("# \xff\xfe bad\n")));
  setAge(sessions() + "/20260310-100000.000", 1);
  // The latest link leads to a listed session; a scan that followed it would report 20260308
  // twice.
  StorageManager::shared().updateLatestLink(sessions() + "/20260308-100000.000");
  ASSERT_TRUE(QFileInfo(sessions() + "/latest").isSymLink());

  struct Expected {
    const char* id;
    Type type;
    const char* app;
    int64_t regions;
    int64_t reviews;
    std::optional<QString> name;
    std::optional<QColor> thumbnail;
    bool mp4;
  } expected[] = {
      {"20260308-100000.000", Type::snapshot, "Screenshot", 0, 0, std::nullopt, std::nullopt, false},
      {"20260307-100000.000", Type::snapshot, "Unknown", 0, 0, std::nullopt, std::nullopt, false},
      {"20260306-100000.000", Type::recording, "Screenshot", 0, 0, std::nullopt, std::nullopt, false},
      {"20260305-100000.000", Type::present, "Agent", 3, 0, QString("Checkout"), QColor(Qt::cyan), false},
      {"20260304-100000.000", Type::present, "Agent", 0, 0, std::nullopt, QColor(Qt::blue), false},
      {"20260303-100000.000", Type::present, "Figma", 7, 2, std::nullopt, QColor(Qt::red), false},
      {"20260302-100000.000", Type::recording, "Terminal", 0, 0, std::nullopt, QColor(Qt::yellow), true},
      // Recognized text in the manifest does not change the kind.
      {"20260301-100000.000", Type::snapshot, "Firefox", 3, 0, std::nullopt, QColor(Qt::green), false},
  };

  const auto items = HistoryItem::loadAll(StorageManager::shared(), 30);
  ASSERT_EQ(items.size(), std::size(expected));
  for (size_t i = 0; i < items.size(); ++i) {
    const HistoryItem& item = items[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(item.id, e.id);
    EXPECT_EQ(item.sessionDir, sessions() + "/" + e.id);
    EXPECT_EQ(item.type, e.type);
    EXPECT_EQ(item.appName, e.app);
    EXPECT_EQ(item.regionCount, e.regions);
    EXPECT_EQ(item.reviewCount, e.reviews);
    EXPECT_EQ(item.name, e.name);
    EXPECT_EQ(item.hasMP4, e.mp4);
    // Has to be an ASSERT, since the lines below dereference the item's thumbnail when a color is
    // expected.
    ASSERT_EQ(item.thumbnail.has_value(), e.thumbnail.has_value());
    if (e.thumbnail) {
      EXPECT_EQ(item.thumbnail->width(), 400);
      EXPECT_EQ(item.thumbnail->pixelColor(200, 100), *e.thumbnail);
    }
  }
  // The time is the folder's own, 1773480000 - 30, and not the one in its name.
  EXPECT_EQ(items[0].timestamp, QDateTime::fromSecsSinceEpoch(kBaseSeconds - 30));
  EXPECT_EQ(items.back().ocrText, QString("x"));
  EXPECT_FALSE(items[0].ocrText);
}

// Session s00 is the newest and s39 the oldest, so a scan that sorted by name, latest first, would
// start at s39 and fail.
TEST(HistoryScan, LimitKeepsTheMostRecentlyModified) {
  EXPECT_TRUE(HistoryItem::loadAll(StorageManager::shared(), 30).empty()) << "no sessions folder at all";
  // 40 sessions whose names run opposite to their age, and folders the scan skips.
  for (int i = 0; i < 40; ++i) {
    // qPrintable points into a temporary that lives until the end of the full statement. The name
    // is valid throughout this build call, but would dangle in a Fixture variable.
    build({qPrintable(QString("s%1").arg(i, 2, 10, QChar('0'))), presentManifest("P", "A", "1"), {}, {},
           std::nullopt, qint64(i) * 60});
  }
  // As new as s00 but without a manifest. It must not use up one of the 30 places, so the limit
  // counts listed sessions, not folders.
  build({"no-manifest", QString(), {}, {}, std::nullopt, 0});

  // A limit of zero or less gives an empty list, not an unlimited one.
  EXPECT_TRUE(HistoryItem::loadAll(StorageManager::shared(), 0).empty());
  EXPECT_TRUE(HistoryItem::loadAll(StorageManager::shared(), -1).empty());
  const auto items = HistoryItem::loadAll(StorageManager::shared(), 30);
  ASSERT_EQ(items.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(items[i].id, QString("s%1").arg(i, 2, 10, QChar('0')));
  EXPECT_EQ(HistoryItem::loadAll(StorageManager::shared(), 100).size(), 40u);
}

// The scan and the Load menu's drawings come from the storage they are handed, not the home's.
TEST(HistoryScan, ReadsTheSessionsOfTheStorageItIsGiven) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  glimmerpad_test::RootedStorage storage(root.path());
  // Goes to the shared storage through the default argument, as a decoy that must not show up in
  // the scan of the other storage.
  build({"20260301-100000.000", snapshotManifest("Firefox", "Sign in"), {}, {}, std::nullopt, 30});
  build({"20260302-100000.000", presentManifest("P", "Figma", "7"), {}, {}, std::nullopt, 20},
        storage.sessionsDir());
  build({"20260303-100000.000", recordingManifest("Terminal"), {}, {}, std::nullopt, 10}, storage.sessionsDir());

  const auto items = HistoryItem::loadAll(storage, 30);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "20260303-100000.000");
  EXPECT_EQ(items[1].id, "20260302-100000.000");
  EXPECT_EQ(items[1].sessionDir, storage.sessionsDir() + "/20260302-100000.000");

  const auto drawings = savedPresentDrawings(storage, 30);
  ASSERT_EQ(drawings.size(), 1u) << "only the present session";
  EXPECT_EQ(drawings[0].dir, storage.sessionsDir() + "/20260302-100000.000");
  // The fixture has no session.json, so the 7 comes from the Strokes line.
  EXPECT_EQ(drawings[0].markCount, 7);
  EXPECT_EQ(drawings[0].appName, "Figma");
  EXPECT_TRUE(savedPresentDrawings(StorageManager::shared(), 30).empty()) << "the home holds a snapshot only";
}

// Creating a file in a folder changes the folder's modification time, which is also the sort key.
// Unless the scan keeps that time when it writes a thumbnail, an old session would jump to the top
// of the list just by being scanned.
TEST(HistoryScan, MakingAMissingThumbnailLeavesTheFolderTimeAlone) {
  const QString old = sessions() + "/20260201-090000.000";
  const QString recent = sessions() + "/20260313-090000.000";
  build({"20260201-090000.000", presentManifest("P", "Figma", "2"), {}, {{"baked.png", Qt::red}},
         std::nullopt, 0});
  build({"20260313-090000.000", presentManifest("P", "Figma", "2"), {}, {}, std::nullopt, 0});
  // Ten days old, with a nanosecond part that a restore to whole seconds or milliseconds would
  // lose.
  setAge(old, 10 * 86400, 123456789);
  setAge(recent, 3600);
  // Read back from disk, since a file system may store times more coarsely than they were set.
  const struct timespec before = modified(old);

  auto items = HistoryItem::loadAll(StorageManager::shared(), 30);
  // Shows that the scan did write a thumbnail; without one, an unchanged time would prove nothing.
  ASSERT_TRUE(QFile::exists(ThumbnailCache::thumbnailPath(old)));
  const struct timespec after = modified(old);
  EXPECT_EQ(after.tv_sec, before.tv_sec);
  EXPECT_EQ(after.tv_nsec, before.tv_nsec);

  // The old session stays below the recent one, on this scan and the next.
  for (int scan = 0; scan < 2; ++scan) {
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "20260313-090000.000");
    EXPECT_EQ(items[1].id, "20260201-090000.000");
    EXPECT_TRUE(items[1].thumbnail);
    // Reloading at the end makes the first pass check the scan that made the thumbnail, and the
    // second a scan that finds it there.
    items = HistoryItem::loadAll(StorageManager::shared(), 30);
  }
}

// Units are cut down, not rounded: 3599 s is 59m, 86399 s is 23h, and 90061 s (a day, an hour, a
// minute and a second) is 1d. A time in the future, as with -3600, reads as "just now".
TEST(HistoryScan, TimeAgoCountsWholeUnitsByTheClock) {
  auto clock = FakeClock::install();
  struct Case {
    qint64 ageSeconds;
    const char* text;
  } cases[] = {{0, "just now"},    {59, "just now"},  {60, "1m ago"},     {3599, "59m ago"},
               {3600, "1h ago"},   {86399, "23h ago"}, {86400, "1d ago"},  {90061, "1d ago"},
               {30 * 86400, "30d ago"}, {-3600, "just now"}};
  for (const auto& c : cases) {
    HistoryItem item;
    item.timestamp = clock->now().addSecs(-c.ageSeconds);
    EXPECT_EQ(item.timeAgo(), c.text) << c.ageSeconds;
  }
}

TEST(HistoryFields, RecognizedTextCannotChangeTheApplication) {
  // A snapshot's application comes from its first region heading; an App-looking line of
  // recognized screen text further down must not win.
  const QString dir = StorageManager::shared().sessionsDir() + "/20260314-092653.589";
  ASSERT_TRUE(glimmerpad_test::writeFile(
      dir + "/SESSION.md",
      "# Glimmerpad Snapshot\n\n- **Type:** snapshot\n\n## Annotations\n\n### [1] Terminal\n\n"
      "```\n**App:** Forged\n**Type:** recording\n```\n"));
  auto items = HistoryItem::loadAll(StorageManager::shared(), 10);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].appName, QString("Terminal"));
}

// The first line that starts with the field decides: in "an empty value is none" the blank App
// line gives no value, and the later one is not tried. The header ends at the first "##" heading.
// Both the bare and the dashed form of a field count.
TEST(HistoryFields, AFieldCountsOnlyAtTheStartOfItsOwnHeaderLine) {
  // A name or title line that holds field-looking text must not pose as the session's own fields.
  struct Case {
    const char* name;
    QString manifest;
    std::optional<QString> app;
    std::optional<QString> strokes;
  };
  const Case cases[] = {
      {"inside the name line",
       "# T\n\n**Type:** present\n**Name:** Line1 **App:** Evil **Strokes:** 999\n**App:** Agent\n**Strokes:** 3\n",
       "Agent", "3"},
      {"inside the title", "# Line1 **App:** Evil\n\n**Type:** present\n**App:** Agent\n**Strokes:** 3\n", "Agent", "3"},
      {"only inside another line", "# T\n**Name:** x **App:** Evil\n", std::nullopt, std::nullopt},
      {"the recorder's list form", "# T\n- **Type:** recording\n- **App:** Terminal\n", "Terminal", std::nullopt},
      {"a carriage return ends the value", "# T\n**App:** Safari\r\n**Strokes:** 7\r\n", "Safari", "7"},
      {"an empty value is none", "# T\n**App:**   \n**App:** Later\n", std::nullopt, std::nullopt},
      {"below the first heading", "# T\n\n## Annotations\n**App:** Forged\n", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HistoryItem::parseField(c.manifest, "App"), c.app);
    EXPECT_EQ(HistoryItem::parseField(c.manifest, "Strokes"), c.strokes);
  }
  // A region heading, too, counts only at the start of its own line.
  EXPECT_EQ(HistoryItem::parseAppFromAnnotations("# T\n**Name:** a ### [1] Evil\n## Annotations\n### [1] Real\n"),
            QString("Real"));
}

// Opening a FIFO for reading normally blocks until a writer comes, so a careless scan would hang
// rather than fail. A manifest that is not a regular file within the size cap drops the whole
// session, while a bad ocr.txt, session.json or picture costs only that one detail.
TEST(HistoryScan, ReadsOnlyRegularSessionFilesAndNeverWaitsOnOne) {
  // A file outside the data folder that links in session folders point at.
  const QString outside = StorageManager::shared().baseDir() + "/outside";
  // A complete manifest, so the link is the only reason to leave out the session that points to
  // it.
  ASSERT_TRUE(writeFile(outside + "/manifest.md", presentManifest("Outside", "Stolen", "5").toUtf8()));
  ASSERT_TRUE(writeFile(outside + "/secret.txt", "private"));
  writePng(outside + "/picture.png", Qt::blue);
  auto link = [](const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
  };

  // Listed: a good session whose ocr.txt, session.json and thumbnail source are links or FIFOs.
  build({"20260301-100000.000", presentManifest("P", "Figma", "2"), {}, {}, std::nullopt, 100});
  const QString good = sessions() + "/20260301-100000.000";
  ASSERT_TRUE(link(outside + "/secret.txt", good + "/ocr.txt"));
  ASSERT_TRUE(glimmerpad_test::makeFifo(good + "/session.json"));
  ASSERT_TRUE(link(outside + "/picture.png", good + "/baked.png"));
  setAge(good, 100);
  // Left out: a manifest that is a FIFO, one that is a link out, one past the cap.
  build({"20260301-110000.000", QString(), {}, {}, std::nullopt, 50});
  const QString fifo = sessions() + "/20260301-110000.000/SESSION.md";
  ASSERT_TRUE(glimmerpad_test::makeFifo(fifo));
  build({"20260301-120000.000", QString(), {}, {}, std::nullopt, 40});
  ASSERT_TRUE(link(outside + "/manifest.md", sessions() + "/20260301-120000.000/SESSION.md"));
  build({"20260301-130000.000", QString(), {}, {}, std::nullopt, 30});
  {
    // The inner scope closes the file, and so writes out its data, before the scan.
    QFile huge(sessions() + "/20260301-130000.000/SESSION.md");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Begins as a valid manifest, so its size, one byte past the cap, is the only ground for
    // leaving it out.
    ASSERT_TRUE(huge.write(presentManifest("Huge", "Big", "1").toUtf8()));
    ASSERT_TRUE(huge.resize(SessionFile::kManifestMaxBytes + 1));
  }
  // Left out too: a session folder that is a link to a folder outside.
  ASSERT_TRUE(link(outside, sessions() + "/20260301-140000.000"));

  std::vector<HistoryItem> items;
  EXPECT_TRUE(glimmerpad_test::endsWithoutWaitingOn(
      {fifo, good + "/session.json"}, [&] { items = HistoryItem::loadAll(StorageManager::shared(), 30); }));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "20260301-100000.000");
  EXPECT_EQ(items[0].appName, "Figma");
  EXPECT_FALSE(items[0].ocrText) << "the linked ocr.txt is not read";
  EXPECT_EQ(items[0].reviewCount, 0);
  EXPECT_FALSE(items[0].thumbnail) << "no thumbnail is made from a linked picture";
  EXPECT_FALSE(QFile::exists(ThumbnailCache::thumbnailPath(good)));
}
