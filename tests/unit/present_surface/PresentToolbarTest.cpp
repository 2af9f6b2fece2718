// The toolbar: button titles from the state, its keys, the Save flash, and the Load menu built
// from the sessions folder.
#include <QDir>
#include <QMenu>

#include <algorithm>
#include <set>

#include <utime.h>

#include "PresentSurfaceFixture.h"
#include "ReadableLabels.h"
#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "widgets/MarkupPalette.h"
#include "platform/fake/FakeHotkeys.h"
#include "present/PresentSessionFiles.h"

namespace present_surface_test {
namespace {

// Its tests start with the mode already open, so toggle() closes it here. The helpers write
// session folders to disk for the Load menu to find.
class PresentToolbarTest : public PresentSurfaceFixture {
 protected:
  void SetUp() override {
    // The base has to run first, as it creates the controller that is opened here.
    PresentSurfaceFixture::SetUp();
    controller->toggle();
  }
  // A stored session folder as present mode writes it (manifest and record).
  // The folder's modification time, which orders the sessions, is `modified` (seconds).
  QString writeSession(const QString& id, const QString& manifest, const QByteArray& record,
                       time_t modified) {
    const QString dir = StorageManager::shared().sessionsDir() + "/" + id;
    EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/SESSION.md", manifest.toUtf8()));
    // A null record means that no session.json is written, as for a session of another type. An
    // empty but non-null array would still create the file.
    if (!record.isNull()) {
      EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/session.json", record));
    }
    // Set after the files are written, because creating a file in a folder changes the folder's
    // modification time.
    const struct utimbuf times {modified, modified};
    EXPECT_EQ(::utime(QFile::encodeName(dir).constData(), &times), 0);
    return dir;
  }
  // The stroke count is given by the caller and not taken from a record, so a test can make the
  // two differ and see which one is shown.
  static QString presentManifest(const QString& app, int strokes) {
    return "# Present\n\n**Type:** present\n**App:** " + app + "\n**Strokes:** " +
           QString::number(strokes) + "\n";
  }
  // Encodes for the fake displays that are installed now, so loading on the same displays gives
  // back the same points. Without a title the field stays unset.
  static QByteArray recordOf(const std::vector<Annotation>& marks, const QString& title = {}) {
    SessionMeta meta;
    if (!title.isEmpty()) meta.title = title;
    return PresentSessionCodec::encode(marks, PresentSessionCodec::currentDisplays(), std::nullopt,
                                       {}, meta)
        .encode();
  }
  std::vector<QString> menuTitles(QMenu* menu) {
    std::vector<QString> titles;
    for (QAction* a : menu->actions()) titles.push_back(a->text());
    return titles;
  }
};

// The mode decides whether key hints are shown on Save and Exit. Save turns into Send when there
// is both a review and a folder; either alone is not enough.
TEST_F(PresentToolbarTest, ButtonTitlesFollowModeReviewAndSession) {
  struct Case {
    const char* name;
    bool drawing, reviewing, hasFolder;
    QString mode, review, save, exit;
  };
  const QString hint = " (Super+Ctrl+A)";  // the default mode switch, written the Linux way
  const std::vector<Case> cases = {
      {"drawing", true, false, false, "Drawing" + hint, "Review", "Save (⏎)", "Exit (Esc)"},
      {"click-through", false, false, false, "Click-through" + hint, "Review", "Save", "Exit"},
      {"review without a folder saves", true, true, false, "Drawing" + hint, "Reviewing", "Save (⏎)", "Exit (Esc)"},
      {"review with a folder sends", true, true, true, "Drawing" + hint, "Reviewing", "Send (⏎)", "Exit (Esc)"},
      {"sending in click-through", false, true, true, "Click-through" + hint, "Reviewing", "Send", "Exit"},
  };
  PresentSessionBundle bundle;
  bundle.meta.title = QStringLiteral("Checkout flow");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading gives the drawing a folder, and clearing takes away the one from an earlier row.
    // This comes before mode and review are set, since both calls can change the review state.
    if (c.hasFolder) controller->load(bundle, QStringLiteral("/sessions/a"), false);
    else controller->clearStrokes();
    model().setMode(c.drawing ? DrawMode::draw : DrawMode::passThrough);
    model().setReviewing(c.reviewing);
    // The state was written straight into the model, so the buttons are brought up to date by
    // hand.
    controller->refreshToolbar();
    EXPECT_EQ(toolbar()->modeButton()->text(), c.mode);
    EXPECT_EQ(toolbar()->reviewButton()->text(), c.review);
    EXPECT_EQ(toolbar()->saveButton()->text(), c.save);
    EXPECT_EQ(toolbar()->exitButton()->text(), c.exit);
    // Drawing is lit in blue, reviewing in orange.
    const QColor modeFill = toolbar()->modeButton()->look().background;
    // Compared with c.drawing rather than just expected, so the row also fails if click-through is
    // lit. A colour without a hue reports -1 and falls outside the range.
    EXPECT_EQ(modeFill.alpha() == 255 && modeFill.hsvHue() > 200 && modeFill.hsvHue() < 220, c.drawing);
    const QColor reviewTitle = toolbar()->reviewButton()->look().contentTint;
    // The saturation bound keeps a nearly grey title from passing by its hue alone.
    EXPECT_EQ(reviewTitle.hsvSaturation() > 128 && reviewTitle.hsvHue() > 25 && reviewTitle.hsvHue() < 45, c.reviewing);
    if (c.reviewing && c.hasFolder)
      EXPECT_EQ(toolbar()->saveButton()->toolTip(),
                "Send feedback — updates 'Checkout flow' in place and returns it to the agent.");
    else
      EXPECT_TRUE(toolbar()->saveButton()->toolTip().isEmpty());
  }
}

TEST_F(PresentToolbarTest, WithNoShortcutTheModeButtonReadsJustTheMode) {
  // Installed before the shortcut changes, so clearing and setting it do not touch real
  // system-wide hotkeys.
  FakeHotkeys::install();
  const ShortcutName& name = HotkeyNames::togglePresentMode();
  ASSERT_TRUE(KeyboardShortcuts::shared().clearShortcut(name));
  controller->refreshToolbar();
  EXPECT_EQ(toolbar()->modeButton()->text(), QStringLiteral("Drawing"));
  controller->toggleMode();
  EXPECT_EQ(toolbar()->modeButton()->text(), QStringLiteral("Click-through"));
  // KeyboardShortcuts is shared by the whole process, so the default is put back for later tests
  // that expect the hint in the title.
  KeyboardShortcuts::shared().setShortcut(name, *name.defaultShortcut);
}

// Clicks each button once in a single run, where each step starts from the state the one before it
// left.
TEST_F(PresentToolbarTest, ButtonsDriveTheController) {
  model().addAnnotation(mark(Annotation::Kind::box, {10, 10}, {50, 50}));
  toolbar()->modeButton()->click();
  EXPECT_EQ(model().mode(), DrawMode::passThrough);
  toolbar()->reviewButton()->click();
  EXPECT_TRUE(model().isReviewing());
  EXPECT_EQ(toolbar()->reviewButton()->text(), QStringLiteral("Reviewing"));
  // The palette's tool buttons write the model and retitle nothing else.
  toolbar()->palette()->toolButtons().at(AnnotationTool::ellipse)->click();
  EXPECT_EQ(model().currentTool(), AnnotationTool::ellipse);
  // A review is on, but the drawing has no folder yet, so the click saves a session and does not
  // send feedback.
  toolbar()->saveButton()->click();
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
  EXPECT_EQ(savedMarks.size(), 1u);
  toolbar()->clearButton()->click();
  EXPECT_TRUE(model().annotations().empty());
  EXPECT_FALSE(model().isReviewing());
  toolbar()->exitButton()->click();
  EXPECT_FALSE(controller->isActive());
}

TEST_F(PresentToolbarTest, PaletteOffersTheDrawingToolsWithoutRegions) {
  std::vector<AnnotationTool> tools;
  for (const auto& [tool, symbol] : toolbar()->palette()->tools()) tools.push_back(tool);
  // The order matters as well as the content, since it is the order of the buttons.
  EXPECT_EQ(tools, (std::vector<AnnotationTool>{AnnotationTool::select, AnnotationTool::arrow,
                                                AnnotationTool::box, AnnotationTool::ellipse,
                                                AnnotationTool::highlight, AnnotationTool::text,
                                                AnnotationTool::image}));
  // The palette keeps its own width and the rest of the toolbar adds a fixed 650.
  EXPECT_EQ(toolbar()->width(), toolbar()->palette()->width() + 650);
}

// Click-through affects the mouse on the canvases and not the keyboard, so the table runs once per
// mode with the same results.
TEST_F(PresentToolbarTest, KeysActInBothModes) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int saves;
    size_t marksLeft;
    bool open;
  };
  // Each row starts with two marks: saving keeps both, a delete key takes one, and Escape closes
  // the mode and so leaves none.
  const std::vector<Case> cases = {
      {"Return saves", Qt::Key_Return, {}, 1, 2, true},
      {"keypad Enter saves", Qt::Key_Enter, Qt::KeypadModifier, 1, 2, true},
      {"Ctrl+S saves", Qt::Key_S, Qt::ControlModifier, 1, 2, true},
      {"Ctrl+Shift+S saves", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 1, 2, true},
      {"a plain s does nothing", Qt::Key_S, {}, 0, 2, true},
      {"Backspace deletes", Qt::Key_Backspace, {}, 0, 1, true},
      {"Delete deletes", Qt::Key_Delete, {}, 0, 1, true},
      {"Escape exits", Qt::Key_Escape, {}, 0, 0, false},
  };
  for (DrawMode mode : {DrawMode::draw, DrawMode::passThrough}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == DrawMode::draw ? " drawing" : " click-through"));
      // The Escape row leaves the mode closed. It is reopened before the mode is compared, because
      // opening resets it to drawing and would undo an earlier switch to click-through.
      if (!controller->isActive()) controller->toggle();
      if (model().mode() != mode) controller->toggleMode();
      model().setAnnotations({mark(Annotation::Kind::box, {10, 10}, {50, 50}),
                              mark(Annotation::Kind::box, {60, 10}, {90, 50})});
      // Clears the count from the row before. The first save already gave the drawing a folder,
      // but no review is on, so later rows still save instead of sending.
      savedMarks.clear();
      key(c.key, c.modifiers);
      // Passes at once for keys that start no save, and the count below then shows that none was
      // made.
      ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return !controller->isSaving(); }));
      EXPECT_EQ(int(savedMarks.size()), c.saves);
      EXPECT_EQ(model().annotations().size(), c.marksLeft);
      EXPECT_EQ(controller->isActive(), c.open);
    }
  }
}

TEST_F(PresentToolbarTest, SaveFlashesAndReturnsToItsTitle) {
  model().addAnnotation(mark(Annotation::Kind::box, {10, 10}, {50, 50}));
  // Review is turned on before the save, so that the title which returns after the flash differs
  // from the one before it.
  controller->toggleReview();
  controller->saveSnapshot();
  // Can be read right after the call because the fixture's saver finishes without waiting.
  EXPECT_EQ(toolbar()->saveButton()->text(), QStringLiteral("Saved ✓"));
  EXPECT_GE(toolbar()->saveButton()->look().background.hsvHue(), 100) << "green while it says saved";
  EXPECT_LE(toolbar()->saveButton()->look().background.hsvHue(), 150);
  // Saved, so the drawing now has a folder: the title comes back as Send.
  ASSERT_TRUE(glimmerpad_test::waitUntil(
      [&] { return toolbar()->saveButton()->text() == QStringLiteral("Send (⏎)"); },
      std::chrono::milliseconds(3000)));
  // The green fill has to go together with the title, or the button would still look as if it had
  // just saved.
  EXPECT_EQ(toolbar()->saveButton()->look().background, QColor(Qt::transparent));
}

// Every title of the toolbar's buttons reads at 4.5:1 where it is drawn, in each state that
// colours one (drawing, click-through, reviewing, the Save flash), over a white and a black
// desktop showing through the see-through toolbar.
TEST_F(PresentToolbarTest, EveryButtonTitleReadsInEveryState) {
  struct State {
    const char* name;
    std::function<void()> enter;
  };
  // The states build on each other, so their order matters. Reviewing first switches back from
  // click-through, and saved starts from that review with no folder yet, so it makes a session and
  // shows the flash.
  const State states[] = {
      {"drawing", [] {}},
      {"click-through", [&] { controller->toggleMode(); }},
      {"reviewing", [&] {
         controller->toggleMode();
         controller->toggleReview();
       }},
      {"saved", [&] { controller->saveSnapshot(); }},
  };
  std::set<QString> measured;
  for (const State& state : states) {
    state.enter();
    QWidget* panel = toolbar();
    // Taken once per state and kept with its alpha, so the same picture can be laid over both
    // backgrounds.
    const QImage grabbed = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The colour hides the fixture's member of the same name inside this loop.
    for (const QColor desktop : {QColor(Qt::white), QColor(Qt::black)}) {
      QImage shot(grabbed.size(), QImage::Format_RGB32);
      shot.fill(desktop);
      {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are measured.
        QPainter painter(&shot);
        painter.drawImage(0, 0, grabbed);
      }
      // Pixels of the picture per point of the panel, which is 2 on a display with a device pixel
      // ratio of 2. Button positions are in points and have to be scaled before they are used on
      // the picture.
      const double scale = shot.width() / double(panel->width());
      for (FirstMouseButton* button : panel->findChildren<FirstMouseButton*>()) {
        if (button->text().isEmpty() || !button->isVisible()) continue;
        const QSize textSize = QFontMetrics(button->font()).boundingRect(button->text()).size();
        // Measures just the area of the text in the middle of the button, cut to the button's
        // size, so that its border and the toolbar around it do not count as the title's
        // background.
        QRect area(QPoint(), textSize.boundedTo(button->size()));
        area.moveCenter(QRect(button->mapTo(panel, QPoint(0, 0)), button->size()).center());
        area = QRect((QPointF(area.topLeft()) * scale).toPoint(), area.size() * scale);
        const auto contrast = glimmerpad_test::measureText(shot, area, button->text().toStdString(),
                                                           QFontInfo(button->font()).pixelSize(), button->look().contentTint);
        EXPECT_TRUE(contrast.readable()) << state.name << " over " << desktop.name().toStdString() << ": \""
                                         << contrast.text << "\" drawn at " << contrast.drawnWith
                                         << ":1, strongest pixel " << contrast.inked << ":1 on "
                                         << contrast.background.name().toStdString();
        measured.insert(button->text());
      }
    }
  }
  // Guards the loop itself: a state that was not entered or a hidden button would be skipped
  // without a failure. Titles are compared by their beginning because the mode button adds its
  // shortcut.
  for (const char* expected : {"Drawing", "Click-through", "Reviewing", "Saved ✓"}) {
    EXPECT_TRUE(std::any_of(measured.begin(), measured.end(), [&](const QString& t) { return t.startsWith(expected); }))
        << expected << " was not measured";
  }
}

TEST_F(PresentToolbarTest, LoadMenuListsTheNewestPresentSessions) {
  {
    // With no session on disk the menu still has one entry, disabled, so it can be opened but
    // nothing can be chosen.
    QMenu* menu = toolbar()->buildLoadMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("No saved drawings yet"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
  }
  writeSession("20260301-100000.000", presentManifest("Editor", 1), recordOf({}), 1000);
  writeSession("20260302-100000.000", presentManifest("Browser", 0), recordOf({}), 2000);
  // The newest folder of the three, but a snapshot, so it must be left out although it would come
  // first.
  writeSession("20260303-100000.000",
               "# Glimmerpad Session\n\n- **Type:** snapshot\n", QByteArray(), 3000);
  QMenu* menu = toolbar()->buildLoadMenu();
  const auto titles = menuTitles(menu);
  ASSERT_EQ(titles.size(), 2u);
  // Newest first, by the folder time of 2000 against 1000.
  EXPECT_TRUE(titles[0].endsWith(QStringLiteral(" · 0 marks · Browser"))) << titles[0].toStdString();
  // The record holds no marks, so the 1 comes from the manifest: the menu can be built without
  // decoding the drawings. One mark is written in the singular.
  EXPECT_TRUE(titles[1].endsWith(QStringLiteral(" · 1 mark · Editor"))) << titles[1].toStdString();
}

// The limit is applied before the sessions are filtered by type. Thirty newer snapshots use it up,
// and the present session behind them is not found although it is the one that would fit.
TEST_F(PresentToolbarTest, OnlyTheThirtyNewestSessionsAreLookedAt) {
  writeSession("20260101-100000.000", presentManifest("Editor", 2), recordOf({}), 1000);
  // The index is padded to four digits, so 7 gives 20260201-100007.000, and the folder times run
  // from 2000 to 2029, all newer than 1000.
  for (int i = 0; i < 30; ++i)
    writeSession(QStringLiteral("20260201-10%1.000").arg(i, 4, 10, QChar('0')),
                 "# Glimmerpad Session\n\n- **Type:** snapshot\n", QByteArray(), 2000 + i);
  EXPECT_EQ(menuTitles(toolbar()->buildLoadMenu()),
            std::vector<QString>{QStringLiteral("No saved drawings yet")});
}

TEST_F(PresentToolbarTest, PickingADrawingFromTheMenuPutsItOnTheScreen) {
  // Lies on the second display, so the load also shows that points beyond the first screen come
  // back unchanged.
  const Annotation arrow = mark(Annotation::Kind::arrow, {1700, 150}, {1850, 300});
  const QString dir =
      writeSession("20260301-100000.000", presentManifest("Editor", 1), recordOf({arrow}, "Plan"), 1000);
  // The manifest is valid and the record is not, so the session is listed and fails when it is
  // picked.
  writeSession("20260302-100000.000", presentManifest("Editor", 1), "{nope", 2000);

  QMenu* menu = toolbar()->buildLoadMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  menu->actions()[0]->trigger();  // the broken one is newer
  EXPECT_EQ(toastTitles(), std::vector<QString>{QStringLiteral("Couldn't open that session for drawing")});
  EXPECT_TRUE(model().annotations().empty());
  // A failed load must not link the canvas to the broken folder, or later feedback could be
  // written there.
  EXPECT_FALSE(controller->loadedSessionDir());

  model().setCurrentTool(AnnotationTool::box);
  // The menu is built again, and index 1 is the older, readable session.
  toolbar()->buildLoadMenu()->actions()[1]->trigger();
  const auto marks = model().annotations();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].id, arrow.id);
  EXPECT_EQ(marks[0].start, arrow.start);
  EXPECT_EQ(marks[0].end, arrow.end);
  EXPECT_EQ(controller->loadedSessionDir(), dir);
  // The name comes from the title in the record and not from the app in the manifest, which is
  // Editor.
  EXPECT_EQ(controller->reviewName(), QStringLiteral("Plan"));
  EXPECT_FALSE(model().isReviewing());
  EXPECT_EQ(model().currentTool(), AnnotationTool::box);  // kept outside review
}

// Loading for review opens the mode when it is closed, and completes the marks from two places:
// pixels from the picture files in the folder and times from the record.
TEST_F(PresentToolbarTest, LoadingForReviewPicksTheTextToolAndFillsPicturesAndTimes) {
  Annotation picture = mark(Annotation::Kind::image, {100, 100}, {200, 200}, Annotation::Role::agent);
  QImage pixels(8, 8, QImage::Format_ARGB32);
  pixels.fill(Qt::red);
  auto bundle = PresentSessionCodec::encode({picture}, PresentSessionCodec::currentDisplays(),
                                            std::nullopt, {{picture.id, 1773480410000}}, SessionMeta());
  const QString dir = glimmerpad_test::testHome() + "/agent";
  ASSERT_TRUE(QDir().mkpath(dir));
  // The picture is stored under a name made from the mark's id, which is how the load finds the
  // file for each image mark.
  ASSERT_TRUE(pixels.save(dir + "/" + PresentSessionFiles::picture(picture.id)));
  // SetUp opened the mode, so it is closed first to show that load() opens it.
  controller->exit();
  controller->load(bundle, dir, true);
  EXPECT_TRUE(controller->isActive());
  EXPECT_TRUE(model().isReviewing());
  EXPECT_EQ(model().currentTool(), AnnotationTool::text);
  EXPECT_EQ(toolbar()->reviewButton()->text(), QStringLiteral("Reviewing"));
  EXPECT_EQ(toolbar()->saveButton()->text(), QStringLiteral("Send (⏎)"));
  const auto marks = model().annotations();
  ASSERT_EQ(marks.size(), 1u);
  // The mark was created with a null image, so a size of 8 by 8 can come just from the file in the
  // folder.
  EXPECT_EQ(marks[0].image.size(), QSize(8, 8));
  EXPECT_EQ(model().timestampsMs().at(picture.id), 1773480410000);
}

}  // namespace
}  // namespace present_surface_test
