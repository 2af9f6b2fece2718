// The cards' actions over fixture sessions: copy, send, rename, trash, reopen, export, show.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "FifoGuard.h"
#include "HistoryFixture.h"
#include "HistoryPanelSupport.h"
#include "agent/AppLauncher.h"
#include "core/Preferences.h"
#include "core/SendTargets.h"
#include "core/SessionNaming.h"
#include "historypanel/HistorySessionFiles.h"
#include "platform/fake/FakeActivationMonitor.h"
#include "platform/fake/FakeDesktop.h"

using namespace vm;
using namespace history_test;

namespace {

const SendTarget kClaude{"Claude", "com.anthropic.claudefordesktop", SendTargetKind::ai};
const SendTarget kSlack{"Slack", "com.tinyspeck.slackmacgap", SendTargetKind::comms};

// Records the paste sequence; activation answers `running`.
class ScriptedDriver : public PasteDriver {
 public:
  // The answer is fixed for the driver's lifetime: true plays a target that comes to the front,
  // false one that cannot be reached.
  explicit ScriptedDriver(bool running) : running_(running) {}
  QCoro::Task<bool> activate(const QString& bundleID) override {
    calls.append("activate " + bundleID);
    co_return running_;
  }
  // Logs the width alone, which is enough to tell regions apart: region n of the fixture is n + 10
  // pixels wide, so "image 12" means region 2.
  void writeImage(const QImage& image) override { calls.append(QString("image %1").arg(image.width())); }
  // Focus never leaves the target here, so what these tests see of a failed send comes from
  // activate.
  bool targetHasFocus() override { return true; }
  void paste() override { calls.append("paste"); }
  void writeText(const QString& text) override { calls.append("text " + text); }
  // Returns at once, so a send runs through its steps without real pauses between the pastes.
  QCoro::Task<> settle() override { co_return; }

  QStringList calls;

 private:
  bool running_;
};

// Gives each test a HistoryView over the shared storage, a fake clipboard in place of the real
// one, and a count of how often the view asked for its panel to be hidden. Tests first write
// fixture sessions, then call listed, because the view knows a session only after a load.
class HistoryActions : public ::testing::Test {
 protected:
  void SetUp() override {
    clipboard = FakeClipboard::install();
    view = std::make_unique<HistoryView>(StorageManager::shared(), sendTargets);
    view->hidePanel = [this] { ++hides; };
  }
  void TearDown() override {
    // The view goes before the toasts are closed, so it can raise no further toast that would leak
    // into the next test.
    view.reset();
    closeToasts();
  }
  // Loads the list and returns the listed item with this id.
  HistoryItem listed(const QString& id) {
    EXPECT_TRUE(waitForPublish(*view, [&] { view->loadItems(); }));
    const HistoryItem* item = itemWithId(*view, id);
    EXPECT_NE(item, nullptr) << id.toStdString();
    // Handed back by value, so a test can keep the item across later reloads. After a failed
    // lookup an empty item avoids dereferencing null, and the expectation above has already marked
    // the test as failed.
    return item ? *item : HistoryItem{};
  }
  // Sends through a scripted driver and waits for the send to end.
  std::shared_ptr<ScriptedDriver> send(const HistoryItem& item, const SendTarget& target, bool running = true) {
    auto driver = std::make_shared<ScriptedDriver>(running);
    view->makePasteDriver = [driver] { return driver; };
    bool finished = false;
    // Connected before the send starts, so a send that finishes inside the call is noticed too.
    auto c = QObject::connect(view.get(), &HistoryView::sendFinished, [&] { finished = true; });
    view->sendToChatApp(item, target);
    EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return finished; }));
    // The lambda refers to the local flag, so it must be gone before this function returns; a
    // later send would otherwise write to a dead variable.
    QObject::disconnect(c);
    return driver;
  }

  std::shared_ptr<FakeClipboard> clipboard;
  SendTargets sendTargets{Preferences::shared()};  // outlives the list
  std::unique_ptr<HistoryView> view;
  int hides = 0;
};

}  // namespace

TEST_F(HistoryActions, TextCopyMarksTheCardForTwoSecondsAndALaterCopyKeepsItsOwnMark) {
  snapshot("a", "Safari", {1}, 20);
  snapshot("b", "Mail", {1}, 10);
  const HistoryItem a = listed("a"), b = listed("b");
  view->copyToClipboard(a);
  EXPECT_EQ(clipboard->text(), HistorySessionFiles::copyText(a, StorageManager::shared()));
  EXPECT_EQ(view->copiedId(), "a");
  // The second copy comes while the first card's two seconds are still running, so the mark has to
  // move from a to b at once.
  view->copyToClipboard(b);
  EXPECT_EQ(view->copiedId(), "b");
  for (HistoryRow* row : view->rows()) EXPECT_EQ(row->isCopied(), row->item().id == "b");

  // The copied mark follows the session across a reload.
  ASSERT_TRUE(waitForPublish(*view, [&] { view->loadItems(); }));
  for (HistoryRow* row : view->rows()) EXPECT_EQ(row->isCopied(), row->item().id == "b");
  // Four seconds is twice the life of the mark, which leaves room for the reload above and a slow
  // machine.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !view->copiedId(); }, std::chrono::seconds(4)));
  EXPECT_TRUE(toasts().isEmpty()) << "a text copy shows no toast";
}

TEST_F(HistoryActions, ImageCopyPutsTheChosenImageOnTheClipboardOrDoesNothing) {
  snapshot("snap", "Safari", {1, 2, 10});
  recording("rec", "Terminal", false);
  const HistoryItem snap = listed("snap"), rec = listed("rec");
  view->copyImageToClipboard(snap);
  // Regions 1, 2 and 10 are 11, 12 and 20 pixels wide, so the width proves that the one with the
  // highest index was chosen.
  EXPECT_EQ(clipboard->image().width(), 20) << "region-10.png is 20 pixels wide";
  EXPECT_TRUE(toastShown("Image copied", "Ctrl+V to paste anywhere"));
  closeToasts();

  clipboard->log();
  // The clipboard still holds the earlier image, so its content could not show a repeated write;
  // the length of the log can.
  const qsizetype writes = clipboard->log().size();
  view->copyImageToClipboard(rec);
  EXPECT_EQ(clipboard->log().size(), writes);
  EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(HistoryActions, SendPastesRegionsInIndexOrderAndMetadataOnlyToAiTargets) {
  // Created out of order on purpose. By number the order is 1, 2, 10, while sorting the file names
  // as text would put region-10 before region-2.
  snapshot("snap", "Safari", {10, 1, 2});
  const HistoryItem item = listed("snap");

  auto ai = send(item, kClaude);
  // Activation, three pairs of image and paste, then the text make eight entries. Stopping here
  // when there are fewer keeps the at(7) below within the list.
  ASSERT_GE(ai->calls.size(), 8);
  EXPECT_EQ(ai->calls.mid(0, 7), (QStringList{"activate " + kClaude.bundleID, "image 11", "paste", "image 12",
                                               "paste", "image 20", "paste"}));
  const QString metadata = ai->calls.at(7);
  EXPECT_TRUE(metadata.startsWith("text [Glimmerpad] 3 region(s) sent as images → Claude")) << metadata.toStdString();
  // The number in brackets is the position among the pasted images, counted from 0, and not the
  // region's own index: region 10 is listed as [2].
  EXPECT_TRUE(metadata.contains("[0] label 1\n  [1] label 2\n  [2] label 10\n")) << metadata.toStdString();
  EXPECT_TRUE(metadata.contains("/snap/display-annotated.png}"));
  EXPECT_TRUE(toastShown("Sent 3 region(s) → Claude", "Images + metadata pasted"));
  // One send hides the panel once, however many regions it pastes.
  EXPECT_EQ(hides, 1);
  closeToasts();

  auto comms = send(item, kSlack);
  EXPECT_FALSE(comms->calls.join("|").contains("text ")) << "no metadata for a chat application";
  EXPECT_TRUE(toastShown("Sent 3 region(s) → Slack", "Image(s) pasted"));
}

// A region that cannot be read is left out, and so is its label: the labels name the images sent.
TEST_F(HistoryActions, SendSkipsAnUnreadableRegionWithItsLabel) {
  const QString dir = snapshot("snap", "Safari", {1, 2, 3});
  ASSERT_TRUE(QFile::remove(dir + "/region-2.png"));
  ASSERT_TRUE(QDir().mkpath(dir + "/region-2.png"));  // a folder in its place cannot be read
  auto driver = send(listed("snap"), kClaude);
  EXPECT_EQ(driver->calls.filter("image ").size(), 2);
  ASSERT_EQ(driver->calls.filter("text ").size(), 1);
  const QString metadata = driver->calls.filter("text ").first();
  // Both the count and the positions follow the images that were sent: with region 2 left out,
  // region 3 moves up to [1].
  EXPECT_TRUE(metadata.contains("2 region(s)")) << metadata.toStdString();
  EXPECT_TRUE(metadata.contains("[0] label 1\n  [1] label 3\n")) << metadata.toStdString();
}

TEST_F(HistoryActions, SendToATargetThatIsNotRunningLeavesTheDataOnTheClipboard) {
  snapshot("snap", "Safari", {1, 2});
  const HistoryItem item = listed("snap");
  // Activation answers false, so the data must be left where the person can paste it by hand. For
  // an AI target that is the metadata text.
  send(item, kClaude, false);
  ASSERT_TRUE(clipboard->text());
  EXPECT_TRUE(clipboard->text()->startsWith("[Glimmerpad] 2 region(s)"));
  EXPECT_TRUE(toastShown("Couldn't reach Claude", "Metadata on clipboard"));
  closeToasts();

  // A chat application gets no metadata, so its fallback is an image. The clipboard keeps a single
  // one, and width 11 identifies region 1.
  send(item, kSlack, false);
  EXPECT_EQ(clipboard->image().width(), 11) << "the first region";
  EXPECT_TRUE(toastShown("Couldn't reach Slack", "Image on clipboard"));
}

TEST_F(HistoryActions, SendOfASessionWithoutRegionsDoesNothing) {
  present("draw", "Keynote", 2, 0);
  const HistoryItem item = listed("draw");
  auto driver = std::make_shared<ScriptedDriver>(true);
  view->makePasteDriver = [driver] { return driver; };
  // Called directly, since the send helper insists on a sendFinished signal and this test makes no
  // claim that an empty send emits one.
  view->sendToChatApp(item, kClaude);
  // Lets work that was queued by the call run, so that a late paste would still show up in the
  // driver's list.
  QCoreApplication::processEvents();
  EXPECT_TRUE(driver->calls.isEmpty());
  EXPECT_EQ(hides, 0) << "the panel stays open";
}

TEST_F(HistoryActions, RenameStoresOneTrimmedNameLine) {
  const QString dir = snapshot("snap", "Safari", {1});
  const QString manifest = dir + "/SESSION.md";
  HistoryItem item = listed("snap");

  // Each row is typed into the name prompt in turn, against the same manifest. The blank row must
  // leave the bytes alone, and the last one holds a line break followed by a manifest field, which
  // has to end up inside the name.
  struct Case {
    QString typed;
    std::optional<QString> stored;  // the name read back; nothing when the file must stay as it was
  };
  const Case cases[] = {
      {"  Login bug  ", "Login bug"},
      {"   \n\t ", std::nullopt},
      {"Two\n**Type:** recording", "Two **Type:** recording"},
  };
  for (const Case& c : cases) {
    // Read again for each row, because the earlier rows have already changed the manifest.
    const QByteArray before = glimmerpad_test::readFile(manifest);
    view->askName = [&](const HistoryItem&) { return std::optional<QString>(c.typed); };
    view->renameItem(item);
    const QString after = QString::fromUtf8(glimmerpad_test::readFile(manifest));
    if (!c.stored) {
      EXPECT_EQ(after.toUtf8(), before);
      continue;
    }
    EXPECT_EQ(SessionNaming::parseName(after), c.stored);
    // The third row renames a session that already has a name, so a count of 1 shows that the old
    // line is replaced and not joined by a second one.
    EXPECT_EQ(after.count("**Name:**"), 1);
    // No load is requested here: the rename itself must lead to a new list, and the checks below
    // look at that list.
    ASSERT_TRUE(waitForPublish(*view));
    EXPECT_EQ(itemWithId(*view, "snap")->name, c.stored);
    // Had the line break survived, "**Type:** recording" would stand on a line of its own and
    // could turn the snapshot into a recording when the manifest is read.
    EXPECT_EQ(itemWithId(*view, "snap")->type, HistoryItem::ItemType::snapshot) << "no forged type line";
  }

  // Cancelling changes nothing; a session without a manifest is left alone.
  view->askName = [](const HistoryItem&) { return std::nullopt; };
  const QByteArray before = glimmerpad_test::readFile(manifest);
  view->renameItem(item);
  EXPECT_EQ(glimmerpad_test::readFile(manifest), before);
  // Calls the renaming step without a view, to see the result value; a missing manifest is
  // reported and, as checked next, not created.
  EXPECT_EQ(HistoryView::renameSession(sessionsDir() + "/missing", "x"), HistoryView::RenameResult::unreadable);
  EXPECT_FALSE(QFileInfo::exists(sessionsDir() + "/missing/SESSION.md"));
}

// A manifest that is a link, or a FIFO, is not the session's: rename reads neither, copies nothing
// of the target into the folder and never waits; the link's target stays as it was.
TEST_F(HistoryActions, RenameReadsOnlyTheSessionsOwnManifest) {
  const QString dir = sessionsDir() + "/20260314-100000.000";
  const QString outside = vm::StorageManager::shared().baseDir() + "/private.md";
  ASSERT_TRUE(glimmerpad_test::writeFile(outside, "# Private\n**App:** Secret\n"));
  QDir().mkpath(dir);
  ASSERT_TRUE(QFile::link(outside, dir + "/SESSION.md"));
  EXPECT_EQ(HistoryView::renameSession(dir, "Mine"), HistoryView::RenameResult::unreadable);
  EXPECT_EQ(glimmerpad_test::readFile(outside), "# Private\n**App:** Secret\n");
  // Still a link: the rename did not put a regular file with the target's text in its place.
  EXPECT_TRUE(QFileInfo(dir + "/SESSION.md").isSymLink());

  ASSERT_TRUE(QFile::remove(dir + "/SESSION.md"));
  ASSERT_TRUE(glimmerpad_test::makeFifo(dir + "/SESSION.md"));
  // Starts with the opposite of the expected value, so the comparison below passes only if the
  // call really ran and stored its answer.
  HistoryView::RenameResult result = HistoryView::RenameResult::renamed;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here. The helper reports whether the rename came back by itself.
  EXPECT_TRUE(glimmerpad_test::endsWithoutWaitingOn(dir + "/SESSION.md",
                                                    [&] { result = HistoryView::renameSession(dir, "Mine"); }));
  EXPECT_EQ(result, HistoryView::RenameResult::unreadable);
  // The FIFO is still in place, so this also covers the region parser: it has to return with
  // nothing found and not wait for a writer.
  EXPECT_TRUE(HistorySessionFiles::parseRegionInfo(dir).empty());
}

TEST_F(HistoryActions, TrashMovesTheFolderToTheTrashAndDropsTheCard) {
  snapshot("keep", "Mail", {1}, 10);
  const QString dir = snapshot("gone", "Safari", {1}, 0);
  const HistoryItem item = listed("gone");
  view->deleteItem(item);
  EXPECT_FALSE(QFileInfo::exists(dir));
  // The desktop trash keeps deleted items under Trash/files in the data directory; finding the
  // manifest there shows that the folder was moved with its content.
  EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/gone/SESSION.md"));
  EXPECT_EQ(rowIds(*view), QStringList{"keep"});
  // The id has to leave the known set together with the card, or the two would disagree about
  // which sessions exist.
  EXPECT_FALSE(view->knownIds().contains("gone"));
  EXPECT_TRUE(toastShown("Moved to Trash", "Safari"));
  closeToasts();

  // Removed meanwhile by someone else: the card stays and the person is told.
  const HistoryItem keep = *itemWithId(*view, "keep");
  ASSERT_TRUE(QDir(keep.sessionDir).removeRecursively());
  view->deleteItem(keep);
  // The failed delete leaves the list as it was, even though the folder is gone; deleteItem does
  // not reload to find that out.
  EXPECT_EQ(rowIds(*view), QStringList{"keep"});
  EXPECT_TRUE(toastShown("Couldn't delete", "The item may have already been removed"));
  closeToasts();

  // A Trash that cannot be made (its place is taken by a file): the folder and its card stay.
  const QString kept = snapshot("kept", "Notes", {1}, 5);
  // The new session was written after the last load, so without this the lookup further down would
  // return null.
  ASSERT_TRUE(waitForPublish(*view, [&] { view->loadItems(); }));
  ASSERT_TRUE(QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash").removeRecursively());
  // A plain file with this name prevents the Trash directory from being created, which makes the
  // move fail while the session itself is intact.
  glimmerpad_test::writeFile(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash", "not a folder");
  view->deleteItem(*itemWithId(*view, "kept"));
  EXPECT_TRUE(QFileInfo(kept + "/SESSION.md").isFile());
  EXPECT_TRUE(rowIds(*view).contains("kept"));
  EXPECT_TRUE(toastShown("Couldn't delete", "It could not be moved to the Trash"));
}

// A click on a card runs the card's own stored action, which the copy replaces while it runs;
// the copied mark must still clear for the card that was clicked, and the next click must work.
TEST_F(HistoryActions, RepeatedCardClicksCopyEachCardAndTheMarkClears) {
  snapshot("a", "Safari", {1}, 30);
  recording("b", "Terminal", false, 20);
  present("c", "Preview", 2, 0, 10);
  listed("a");
  ASSERT_EQ(view->rows().size(), 3u);
  // Two rounds over three cards give six clicks. The second round returns to cards whose stored
  // action has already run once, which shows that it was put back.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < 3; ++i) {
      HistoryRow* row = view->rows()[i];
      // Taken before the click, so the expected text and id come from the card as it was when the
      // person clicked.
      const HistoryItem clicked = row->item();
      QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
      EXPECT_EQ(clipboard->text(), HistorySessionFiles::copyText(clicked, StorageManager::shared()));
      EXPECT_EQ(view->copiedId(), clicked.id);
      for (HistoryRow* other : view->rows()) EXPECT_EQ(other->isCopied(), other == row);
    }
  }
  // Each click moves the mark on, so what expires here is the mark of the sixth click; the marks
  // before it were replaced, not timed out.
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !view->copiedId(); }, std::chrono::seconds(5)))
      << "the mark of the last card clicked clears";
  for (HistoryRow* row : view->rows()) EXPECT_FALSE(row->isCopied());
}

// A card's "Send to app" offers the send targets running when its menu opens, none while
// sending is switched off.
TEST_F(HistoryActions, CardMenuOffersTheRunningSendTargetsWhileSendingIsOn) {
  auto desktop = FakeDesktop::install();
  auto monitor = FakeActivationMonitor::install();
  snapshot("a", "Safari", {1}, 0);
  listed("a");
  ASSERT_EQ(view->rows().size(), 1u);
  HistoryRow* row = view->rows().front();
  // Builds a fresh menu on each call, as opening it would, because the targets are looked up at
  // that moment. Entries of submenus are flattened to "parent > child", so an empty list means
  // that no submenu offers anything.
  auto sendEntries = [row] {
    std::unique_ptr<QMenu> menu(row->buildMenu(nullptr));
    QStringList entries;
    for (QAction* action : menu->actions())
      if (action->menu())
        for (QAction* sub : action->menu()->actions()) entries.append(action->text() + " > " + sub->text());
    return entries;
  };
  // The fake desktop has no applications yet, so there is nothing to offer although sending is on.
  EXPECT_EQ(sendEntries(), QStringList{});
  desktop->addApplication({4242, QString("Slack"), true, QString("slack")});
  EXPECT_EQ(sendEntries(), QStringList{"Send to app > Slack"});
  sendTargets.setFeatureEnabled(false);
  EXPECT_EQ(sendEntries(), QStringList{});
  // sendTargets works on the shared Preferences object, which outlives this test, so the switch is
  // turned back on before leaving.
  sendTargets.setFeatureEnabled(true);
}

// "Move to Trash" from the card's own menu: the card, its menu and the entry are replaced only
// after the entry's signal has been delivered.
TEST_F(HistoryActions, MoveToTrashFromTheCardMenuDropsTheCardSafely) {
  snapshot("keep", "Mail", {1}, 10);
  const QString dir = snapshot("gone", "Safari", {1}, 0);
  listed("gone");
  // A QPointer becomes null when its object is destroyed, so the test can watch the row and the
  // menu disappear without touching freed memory.
  QPointer<HistoryRow> row = view->rows().front();
  ASSERT_EQ(row->item().id, "gone");
  QPointer<QMenu> menu = row->buildMenu(row);
  QAction* trash = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == "Move to Trash") trash = action;
  ASSERT_NE(trash, nullptr);
  // Connected after the menu's own handler: runs at the end of the same delivery.
  bool aliveThroughDelivery = false;
  // Direct connections run in the order they were made, so this sees the state after the delete
  // action. Destroying the row or menu any earlier would pull the sender away in the middle of its
  // own signal.
  QObject::connect(trash, &QAction::triggered, [&] { aliveThroughDelivery = row && menu; });
  trash->trigger();
  EXPECT_TRUE(aliveThroughDelivery);
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] {
    // Objects released with deleteLater go away through DeferredDelete events, which a loop that
    // merely processes events may leave pending. Sending them explicitly lets the wait end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !row && !menu;
  }));
  EXPECT_FALSE(QFileInfo::exists(dir));
  EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/gone/SESSION.md"));
  EXPECT_EQ(rowIds(*view), QStringList{"keep"});
  EXPECT_TRUE(toastShown("Moved to Trash", "Safari"));
}

namespace {

class RecordingLoader : public PresentSessionLoader {
 public:
  void load(const PresentSessionBundle& bundle, const QString& imageBaseDir, bool enterReview) override {
    // The bundle is a reference that belongs to the caller, so its stroke count is stored instead
    // of the bundle.
    loads.push_back({bundle.strokes.size(), imageBaseDir, enterReview});
  }
  struct Load {
    size_t strokes;
    QString dir;
    bool review;
  };
  std::vector<Load> loads;
};

}  // namespace

TEST_F(HistoryActions, ReopenHandsTheDrawingToPresentModeOrRefuses) {
  const QString good = present("good", "Keynote", 3, 2, 30);
  const QString damaged = present("damaged", "Keynote", 1, 0, 20);
  // Broken JSON: the card can still be listed, and the damage comes to light when the drawing is
  // opened.
  glimmerpad_test::writeFile(damaged + "/session.json", "{ not json");
  const QString escaping = present("escaping", "Keynote", 1, 0, 10);
  // This record parses but names an image in a neighbouring session's folder. It must be refused,
  // because a record may refer only to images below its own folder.
  glimmerpad_test::writeFile(escaping + "/session.json", presentRecord(0, QString("../good/baked.png")));

  // Without present-and-draw in the build the person is told so.
  view->reopenOnScreen(listed("good"));
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(toastShown("Couldn't open that session for drawing", "Present and draw is not part of this build"));
  closeToasts();

  auto loader = std::make_shared<RecordingLoader>();
  view->presentSessions = loader;
  view->reopenOnScreen(listed("good"));
  ASSERT_EQ(loader->loads.size(), 1u);
  EXPECT_EQ(loader->loads[0].strokes, 3u);
  EXPECT_EQ(loader->loads[0].dir, good);
  EXPECT_FALSE(loader->loads[0].review);

  for (const QString id : {"damaged", "escaping"}) {
    view->reopenOnScreen(listed(id));
    // The count stays at the one good load: a refused session never reaches the loader, not even
    // with part of its data.
    EXPECT_EQ(loader->loads.size(), 1u) << id.toStdString();
    EXPECT_TRUE(toastShown("Couldn't open that session for drawing")) << id.toStdString();
    closeToasts();
  }
  // Four calls, four hides: one without a loader, one that loaded and two that were refused. The
  // panel closes before the outcome is known.
  EXPECT_EQ(hides, 4);
}

TEST_F(HistoryActions, GifExportCopiesThePathOrReportsTheFailure) {
  const QString broken = recording("broken", "Terminal", true, 10);
  ASSERT_TRUE(QFile::remove(broken + "/recording.mp4"));
  const QString good = recording("good", "Terminal", false, 0);
  ASSERT_TRUE(writeVideo(good));
  HistoryItem brokenItem = listed("broken");
  brokenItem.hasMP4 = true;  // the video went away after the list was loaded
  const HistoryItem goodItem = listed("good");

  // Starts an export and, while it runs, asks for one of the other item. The second request must
  // be turned down with a toast and leave the first one's id in place; after the end signal the id
  // must be empty again.
  auto exportAndWait = [&](const HistoryItem& item) {
    bool finished = false;
    auto c = QObject::connect(view.get(), &HistoryView::exportFinished, [&] { finished = true; });
    view->exportGIF(item);
    // Set as soon as the call returns, so the export goes on in the background and a second
    // request can be refused from the first moment.
    EXPECT_EQ(view->exportingGIFId(), item.id);
    view->exportGIF(item.id == "good" ? brokenItem : goodItem);  // refused while one runs
    EXPECT_EQ(view->exportingGIFId(), item.id);
    EXPECT_TRUE(toastShown("A GIF export is already running", "Try again when it has finished"));
    EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return finished; }, std::chrono::seconds(20)));
    QObject::disconnect(c);
    EXPECT_FALSE(view->exportingGIFId());
  };

  // The failing export goes first: the good one after it can start only if a failure also clears
  // the running id.
  exportAndWait(brokenItem);
  EXPECT_TRUE(toastShown("GIF export failed", "No recording.mp4 found in session"));
  closeToasts();

  exportAndWait(goodItem);
  EXPECT_EQ(clipboard->text(), StorageManager::shared().displayPath(good + "/recording.gif"));
  EXPECT_TRUE(clipboard->text()->startsWith("~/"));
  EXPECT_TRUE(QFileInfo::exists(good + "/recording.gif"));
  bool exported = false;
  // The title goes on with text that varies after the bracket, so its beginning is compared and
  // the subtitle in full.
  for (ToastWindow* t : toasts())
    exported |= t->title().startsWith("GIF exported (") && t->subtitle() == "Path copied to clipboard";
  EXPECT_TRUE(exported);
  closeToasts();

  // Quitting cancels a running export: it ends without a file and without a toast.
  ASSERT_TRUE(QFile::remove(good + "/recording.gif"));
  bool finished = false;
  auto c = QObject::connect(view.get(), &HistoryView::exportFinished, [&] { finished = true; });
  view->exportGIF(goodItem);
  // Emits the signal by name without ending the test program. The direct connection runs the
  // handlers inside this call, so the cancel request is made before the wait starts.
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  // A cancelled export still has to emit exportFinished, otherwise whoever waits for the end would
  // hang.
  EXPECT_TRUE(glimmerpad_test::waitUntil([&] { return finished; }, std::chrono::seconds(20)));
  QObject::disconnect(c);
  EXPECT_FALSE(QFileInfo::exists(good + "/recording.gif"));
  // The prefix matches both "GIF exported (" and "GIF export failed", so neither success nor
  // failure may be announced while quitting.
  for (ToastWindow* t : toasts()) EXPECT_FALSE(t->title().startsWith("GIF export")) << t->title().toStdString();
}

// "Open in File Manager" hands the session folder itself to the opener and says so when no file
// manager took it; the application's opener runs xdg-open detached, with no descriptor of ours,
// and reports its exit status.
TEST_F(HistoryActions, OpenInFileManagerOpensTheSessionFolderOrSaysItCouldNot) {
  const QString dir = snapshot("snap", "Safari", {1});
  QStringList opened;
  bool answer = true;
  // Stands in for the desktop's opener: it notes the folder and answers at once with whatever
  // answer holds at that time.
  view->openFolder = [&](const QString& folder, std::function<void(bool)> done) {
    opened.append(folder);
    done(answer);
  };
  view->openInFileManager(listed("snap"));
  EXPECT_EQ(opened, QStringList{dir});
  EXPECT_TRUE(toasts().isEmpty());

  answer = false;
  view->openInFileManager(listed("snap"));
  EXPECT_TRUE(toastShown("Couldn't open the file manager", StorageManager::shared().displayPath(dir)));
  closeToasts();
  // Without an opener there is nobody to call back, so the view itself must report the failure and
  // not call an empty function.
  view->openFolder = nullptr;
  view->openInFileManager(listed("snap"));
  EXPECT_TRUE(toastShown("Couldn't open the file manager"));
  closeToasts();

  const QString script = glimmerpad_test::testHome() + "/bin/xdg-open";
  const QString record = glimmerpad_test::testHome() + "/opened";
  glimmerpad_test::writeFile(script, ("#!/bin/sh\nls /proc/self/fd | wc -l > '" + record +
                                      ".fds'\nprintf '%s' \"$1\" > '" + record + "'\nexit \"$2\"\n").toUtf8());
  // The file was just written as plain data; without the execute bit the launcher could not start
  // it.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  struct Case {
    QStringList arguments;
    bool succeeded;
  } cases[] = {{{dir, "0"}, true}, {{dir, "3"}, false}};  // xdg-open: 3 = no tool to open with
  for (const Case& c : cases) {
    // Empty until the callback runs, so the wait can tell "not reported yet" from a reported
    // false.
    std::optional<bool> reported;
    QObject context;
    AppLauncher::spawnDetachedReporting(script, c.arguments, &context, [&](bool ok) { reported = ok; });
    ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return reported.has_value(); })) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(*reported, c.succeeded) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(QString::fromUtf8(glimmerpad_test::readFile(record)), dir);
    // stdin, stdout, stderr and the descriptor `ls` opens: nothing of ours.
    EXPECT_LE(glimmerpad_test::readFile(record + ".fds").trimmed().toInt(), 4);
  }
  std::optional<bool> missing;
  QObject context;
  // No program exists at this path, so there is no exit status to collect. The callback must come
  // all the same, with false, or the person would never hear of the failure.
  AppLauncher::spawnDetachedReporting(glimmerpad_test::testHome() + "/bin/none", {}, &context,
                                      [&](bool ok) { missing = ok; });
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return missing.has_value(); }));
  EXPECT_FALSE(*missing);
}
