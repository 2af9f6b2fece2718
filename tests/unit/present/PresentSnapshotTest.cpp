// The person's snapshot of a drawing: captures without our windows, the session folder, its
// manifest, the clipboard and the toast; baking strokes into a capture.
#include <QCoro/QCoroTask>

#include "PresentFixture.h"
#include "present/PresentSessionBundle.h"
#include "present/PresentSessionFiles.h"

using namespace present_test;

namespace {

// Runs complete snapshots against a fake desktop and checks all they leave behind: the session
// folder, its manifest and JSON, the clipboard, the toast and the latest target. A test sets up
// displays, windows and focus first, then calls save, and then reads the results back through the
// fixture. The last part calls two building blocks of a snapshot directly: bakedImage, which draws
// marks into a capture, and frontmostWindowContext, which chooses the application named in the
// session.
class PresentSnapshotTest : public PresentFixture {
 protected:
  // Blocks until the snapshot's coroutine has finished, so files, clipboard and toasts can be
  // checked right after the call. The result is empty when the snapshot failed.
  std::optional<SnapshotResult> save(const std::vector<Annotation>& marks, TimestampMap times = {},
                                     uint32_t fallback = 1) {
    return QCoro::waitFor(PresentSnapshot::save(StorageManager::shared(), marks, times, fallback));
  }
};

// Taken from SessionMeta so that the manifest checks follow its wording; the codec's golden text
// is where the sentence itself is spelled out.
const QString kProvenance = SessionMeta::provenanceSentence();

}  // namespace

// Follows one snapshot through all its outputs. The window layout is chosen so that single pixels
// tell whether our toolbar was left out of the capture.
TEST_F(PresentSnapshotTest, OneDisplayWritesTheFolderCopiesTheImageAndLeavesOurWindowsOut) {
  desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1);
  // Our own toolbar is front-most and has the focus; the editor below it is the context.
  addWindow(10, ownPid(), "glimmerpad", QRectF(0, 250, 400, 50), Qt::magenta, "Toolbar");
  // An application name from outside that tries to start a manifest line of its own.
  addWindow(11, 4242, "Editor\n**Type:** recording", QRectF(0, 0, 200, 300), Qt::darkGreen,
            "main.cpp\nline two");
  // With the focus on ourselves, the focused process cannot supply the context, so the next window
  // behind has to.
  desktop->setFrontmostPid(ownPid());

  // Lies to the right of the editor, which ends at x 200, and above the toolbar, so its pixels are
  // compared with plain background.
  const Annotation arrow = mark(Annotation::Kind::box, {250, 50}, {350, 150});
  const auto result = save({arrow}, {{arrow.id, 1773480410000}});
  ASSERT_TRUE(result);
  // The result and session.json keep the name as the system gave it. The manifest is read line by
  // line, so there the line break becomes a space and cannot begin a second Type line.
  EXPECT_EQ(result->appName, "Editor\n**Type:** recording");
  const QString dir = result->dir;
  EXPECT_EQ(QFileInfo(dir).dir().path(), sessionsDir());
  EXPECT_EQ(files(dir), (std::set<std::string>{"SESSION.md", "baked.png", "clean.png", "session.json"}));
  EXPECT_EQ(text(dir + "/SESSION.md"),
            "# Glimmerpad Present / Draw Snapshot\n\n**Type:** present\n"
            "**App:** Editor **Type:** recording\n**Strokes:** 1\n**Displays:** 1\n\n" + kProvenance + "\n\n"
            "- Annotated screenshot: baked.png\n- Stroke metadata: session.json");

  const QImage clean = image(dir + "/clean.png");
  ASSERT_EQ(clean.size(), QSize(400, 300));
  EXPECT_EQ(clean.pixelColor(300, 270), kBackground);  // where our toolbar is on screen
  // This point is covered by the toolbar too. Green means that the window behind it was captured,
  // not that the toolbar's area was blanked.
  EXPECT_EQ(clean.pixelColor(100, 270), QColor(Qt::darkGreen));
  const QImage baked = image(dir + "/baked.png");
  EXPECT_EQ(baked.pixelColor(250, 100), QColor(0xEF, 0x44, 0x44));  // the box's left edge
  // The middle of the box: a box is an outline and leaves the picture inside it visible.
  EXPECT_EQ(baked.pixelColor(300, 100), kBackground);

  EXPECT_EQ(clipboard->log(), (QStringList{"clear", "image 400x300"}));
  // QImage compares unequal when the pixel formats differ, so the clipboard's image is converted
  // before the comparison.
  EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_RGB32), baked);
  EXPECT_EQ(toasts(), (std::vector<ToastSeen>{{"Snapshot saved", "Image copied · " + displayPath(dir),
                                               "photo.on.rectangle.angled"}}));
  EXPECT_EQ(latestTarget(), dir);

  const auto bundle = PresentSessionBundle::decode(glimmerpad_test::readFile(dir + "/session.json"));
  ASSERT_TRUE(bundle);
  // The folder name doubles as the session's id, so the two must stay the same.
  EXPECT_EQ(bundle->meta.id, QFileInfo(dir).fileName());
  EXPECT_EQ(bundle->meta.createdAtMs, clock->now().toMSecsSinceEpoch());
  EXPECT_FALSE(bundle->meta.title);
  EXPECT_EQ(bundle->window, (WindowContext{"Editor\n**Type:** recording", "main.cpp\nline two", QRectF(0, 0, 200, 300)}));
  ASSERT_EQ(bundle->strokes.size(), 1u);
  // The time comes from the map passed to save and not from the clock that dated the session.
  EXPECT_EQ(bundle->strokes[0].timestampMs, 1773480410000);
}

// File names, manifest, toast and clipboard follow the number of displays captured, not the number
// attached. One picture goes to the clipboard as an image; two are described as text with their
// paths.
TEST_F(PresentSnapshotTest, SeveralDisplaysAndAFailedOneNameTheirFilesAndTheClipboardAccordingly) {
  struct Case {
    const char* name;
    QRectF secondFrame;  // wider than a capture may be: its capture fails
    std::set<std::string> files;
    QString manifestTail;
    // Selects which of the two clipboard forms is checked at the end of the loop.
    bool textOnClipboard;
  };
  const Case cases[] = {
      {"two displays", QRectF(400, 0, 300, 200),
       {"SESSION.md", "baked-1.png", "baked-2.png", "clean-1.png", "clean-2.png", "session.json"},
       "**Displays:** 2\n\n" + kProvenance +
           "\n\n- Annotated screenshot: baked-1.png\n- Annotated screenshot: baked-2.png\n"
           "- Stroke metadata: session.json",
       true},
      {"the second display fails", QRectF(400, 0, 9000, 200),
       {"SESSION.md", "baked.png", "clean.png", "session.json"},
       "**Displays:** 1\n\n" + kProvenance +
           "\n\n- Annotated screenshot: baked.png\n- Stroke metadata: session.json",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test runner has already set the fixture up once and will tear it down once more at the
    // end, so both methods must bear being repeated. Doing it per case gives each one an empty
    // desktop, clipboard and sessions folder.
    SetUp();
    desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1);
    desktop->addDisplay(2, c.secondFrame, 2);
    // The arrow lies on the second display. When that capture fails the arrow is in no picture,
    // yet the manifest still counts three strokes, as it does the text that is on no display.
    const std::vector<Annotation> marks = {
        mark(Annotation::Kind::box, {10, 10}, {50, 50}),
        mark(Annotation::Kind::arrow, {450, 20}, {500, 80}),
        mark(Annotation::Kind::text, {-500, -500}, {-400, -480}),  // on no display
    };
    const auto result = save(marks);
    ASSERT_TRUE(result);
    const QString dir = result->dir;
    // Numbers are added to the names just when there are two pictures; a single one is plain
    // baked.png even though two displays were attached.
    EXPECT_EQ(files(dir), c.files);
    EXPECT_EQ(text(dir + "/SESSION.md"),
              "# Glimmerpad Present / Draw Snapshot\n\n**Type:** present\n**App:** Screen\n"
              "**Strokes:** 3\n" + c.manifestTail);
    // No window was added, so there is no application to name and the manifest says Screen.
    EXPECT_FALSE(result->appName);
    const QString shown = displayPath(dir);
    if (c.textOnClipboard) {
      EXPECT_EQ(clipboard->text(),
                "[Glimmerpad] 3 annotation(s) on screen (present/draw)\n"
                "Screenshot: " + shown + "/baked-1.png\nScreenshot: " + shown + "/baked-2.png\n"
                "Manifest: " + shown + "/session.json\n");
      EXPECT_EQ(toasts(), (std::vector<ToastSeen>{{"Snapshot saved", "3 marks · 2 displays · " + shown,
                                                   "photo.on.rectangle.angled"}}));
      // Captures are in pixels: 300 x 200 points at scale 2.
      EXPECT_EQ(image(dir + "/clean-2.png").size(), QSize(600, 400));
    } else {
      EXPECT_EQ(clipboard->image().size(), QSize(400, 300));
    }
    TearDown();
  }
}

TEST_F(PresentSnapshotTest, WithoutMarksTheFallbackDisplayIsCaptured) {
  desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1);
  desktop->addDisplay(2, QRectF(400, 0, 200, 100), 1);
  // There is no mark to choose a display by, so the third argument does. Display 2 has a size of
  // its own, which shows that it was taken and not the first.
  const auto result = save({}, {}, 2);
  ASSERT_TRUE(result);
  EXPECT_EQ(files(result->dir), (std::set<std::string>{"SESSION.md", "baked.png", "clean.png", "session.json"}));
  // Both files are written even when nothing was drawn, so a reader of the folder finds the same
  // names.
  EXPECT_EQ(image(result->dir + "/baked.png"), image(result->dir + "/clean.png"));
  EXPECT_EQ(image(result->dir + "/clean.png").size(), QSize(200, 100));
  EXPECT_TRUE(text(result->dir + "/SESSION.md").contains("\n**Strokes:** 0\n"));
  const auto bundle = PresentSessionBundle::decode(glimmerpad_test::readFile(result->dir + "/session.json"));
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->strokes.empty());
  EXPECT_FALSE(bundle->window);
  EXPECT_EQ(clipboard->log(), (QStringList{"clear", "image 200x100"}));
}

// The two failures happen at different stages and have different toasts, but both return nothing
// and must not look like a saved session.
TEST_F(PresentSnapshotTest, NothingCapturedOrNothingWrittenIsReportedAndLeavesNoSession) {
  desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1);
  const std::vector<Annotation> marks = {mark(Annotation::Kind::box, {10, 10}, {50, 50})};

  desktop->failCaptures("screen is gone");
  EXPECT_FALSE(save(marks));
  EXPECT_EQ(toasts(), (std::vector<ToastSeen>{{"Snapshot failed: capture error", std::nullopt, std::nullopt}}));
  // The folder may or may not have been created by then; what counts is that no session is in it.
  EXPECT_FALSE(QFileInfo::exists(sessionsDir()) && !QDir(sessionsDir()).isEmpty());
  // The second half puts a plain file at the sessions path, so whatever the first half left there
  // has to be gone. The desktop and its display are used again afterwards.
  TearDown();

  // A file where the sessions folder belongs: nothing can be written.
  desktop->clearFailures();
  ASSERT_TRUE(glimmerpad_test::writeFile(sessionsDir(), "not a folder"));
  EXPECT_FALSE(save(marks));
  EXPECT_EQ(toasts(), (std::vector<ToastSeen>{{"Snapshot failed: write error", std::nullopt, std::nullopt}}));
  // Not even the clearing has happened: a snapshot that cannot be written leaves the user's
  // clipboard as it was.
  EXPECT_TRUE(clipboard->log().isEmpty());
}

// The removed flag affects the picture alone. The stroke keeps its place in the manifest's count
// and in session.json, where its flag tells a reader why it is not to be seen.
TEST_F(PresentSnapshotTest, AMarkDeletedInReviewIsRecordedButNotBaked) {
  desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1);
  const Annotation gone = mark(Annotation::Kind::box, {100, 100}, {200, 200}, Annotation::Role::agent, true);
  const auto result = save({gone});
  ASSERT_TRUE(result);
  EXPECT_EQ(image(result->dir + "/baked.png"), image(result->dir + "/clean.png"));
  EXPECT_TRUE(text(result->dir + "/SESSION.md").contains("\n**Strokes:** 1\n"));
  const auto bundle = PresentSessionBundle::decode(glimmerpad_test::readFile(result->dir + "/session.json"));
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->strokes.size(), 1u);
  EXPECT_TRUE(bundle->strokes[0].removed);
}

TEST_F(PresentSnapshotTest, BakingMapsGlobalPointsToThePixelsOfAnOffsetDisplayAtScaleTwo) {
  // 400 x 300 points on an image of 800 x 600 pixels make the scale 2. A global point maps to
  // (point - origin) x 2, so x -700 becomes (-700 + 800) x 2 = 200.
  const QRectF bounds(-800, -600, 400, 300);
  QImage clean(800, 600, QImage::Format_RGB32);
  clean.fill(kPaper);
  // A box 100 points square, 100 points in from the display's corner, 4 points wide.
  const Annotation box = mark(Annotation::Kind::box, {-700, -500}, {-600, -400});
  const auto baked = PresentSnapshot::bakedImage(clean, {box}, bounds);
  ASSERT_TRUE(baked);
  ASSERT_EQ(baked->size(), QSize(800, 600));
  const QColor red(0xEF, 0x44, 0x44);
  struct Probe {
    QPoint pixel;
    bool red;
  };
  // The 4-point line becomes 8 pixels, centred on x 200 and so reaching from 196 to 204. The
  // probes at 197 and 203 would miss a line whose width was not scaled, as that would end at 198
  // and 202; 191 and 209 would be hit by one drawn too wide.
  const Probe probes[] = {
      {{200, 300}, true},  {{203, 300}, true},  {{197, 300}, true},  // left edge, 8 pixels wide
      {{191, 300}, false}, {{209, 300}, false}, {{300, 300}, false}, // outside the line, inside
      {{300, 200}, true},  {{300, 400}, true},  {{400, 250}, true},  // top, bottom, right edges
      {{600, 500}, false},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(baked->pixelColor(p.pixel) == red, p.red) << p.pixel.x() << "," << p.pixel.y();
  }

  // A display that has vanished (no area) is not baked: no division by zero.
  EXPECT_FALSE(PresentSnapshot::bakedImage(clean, {box}, QRectF(0, 0, 0, 300)));
  // An empty capture likewise gives no picture.
  EXPECT_FALSE(PresentSnapshot::bakedImage(QImage(), {box}, bounds));
}

// The focused process is used when it is an ordinary application; otherwise the frontmost window
// that belongs to one decides.
TEST_F(PresentSnapshotTest, TheFrontWindowContextSkipsThisProcess) {
  struct Case {
    const char* name;
    std::optional<int32_t> frontmost;
    std::optional<WindowContext> expected;
  };
  desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1);
  // Front to back: our toolbar, a panel (a dock window, above every application), the drawing
  // another Glimmerpad shows for an agent, then the applications.
  addWindow(10, ownPid(), "glimmerpad", QRectF(0, 0, 400, 50), Qt::magenta, "Toolbar");
  // addWindow returns the entry it added, which allows the layer to be changed before anything
  // reads it.
  addWindow(13, 800, "trayer", QRectF(300, 280, 100, 20), Qt::gray, "panel").layer = WindowServerEntry::kPanelLayer;
  // Has another process id than ours, so comparing ids alone would take it for an application.
  addWindow(14, 900, "glimmerpad", QRectF(0, 0, 400, 300), Qt::transparent, "Present");
  addWindow(11, 500, "Terminal", QRectF(5, 6, 70, 80), Qt::black, "bash");
  addWindow(12, 600, "Browser", QRectF(1, 2, 300, 200), Qt::white);
  desktop->addApplication({700, std::nullopt, true, "nameless"});
  const WindowContext terminal{"Terminal", "bash", QRectF(5, 6, 70, 80)};
  // Browser wins when it has the focus although Terminal lies in front of it. Process 700 counts
  // as an application too: it gets the name App and an empty rectangle, and the search does not
  // move on to Terminal.
  const Case cases[] = {
      {"another application in front", 600, WindowContext{"Browser", "", QRectF(1, 2, 300, 200)}},
      {"our toolbar has the focus", ownPid(), terminal},
      {"nothing has the focus", std::nullopt, terminal},
      {"the panel has the focus", 800, terminal},
      {"another Glimmerpad has the focus", 900, terminal},
      {"an application without a name or a window", 700, WindowContext{"App", "", QRectF()}},
  };
  for (const Case& c : cases) {
    desktop->setFrontmostPid(c.frontmost);
    EXPECT_EQ(PresentSnapshot::frontmostWindowContext(), c.expected) << c.name;
  }
}

// When nothing is left after skipping, the answer is no context, not the panel and not ourselves.
TEST_F(PresentSnapshotTest, OnlyPanelsAndOurWindowsOnScreenMeanNoFrontApplication) {
  desktop->addDisplay(1, QRectF(0, 0, 400, 300), 1);
  addWindow(10, ownPid(), "glimmerpad", QRectF(0, 0, 400, 50), Qt::magenta, "Toolbar");
  addWindow(13, 800, "trayer", QRectF(300, 280, 100, 20), Qt::gray).layer = WindowServerEntry::kPanelLayer;
  desktop->setFrontmostPid(ownPid());
  EXPECT_EQ(PresentSnapshot::frontmostWindowContext(), std::nullopt);
  const Annotation box = mark(Annotation::Kind::box, {50, 50}, {150, 150});
  // The snapshot still succeeds without a context; the application is merely not named.
  const auto result = save({box}, {{box.id, 1773480410000}});
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->appName);
  EXPECT_TRUE(text(result->dir + "/SESSION.md").contains("\n**App:** Screen\n"));
}
