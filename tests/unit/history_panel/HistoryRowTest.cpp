// The card: its badges, its context menu by kind, and its copied look.
#include <gtest/gtest.h>

#include <QMenu>

#include "HistoryFixture.h"
#include "HistoryPanelSupport.h"

using namespace vm;
using namespace history_test;
using Type = HistoryItem::ItemType;

namespace {

// `count` fills regionCount for all kinds; the badges read it as pins for a snapshot and as marks
// for a present session.
HistoryItem item(Type type, int64_t count, int64_t review = 0, std::optional<QString> ocr = std::nullopt) {
  HistoryItem result;
  result.id = "s";
  result.type = type;
  result.regionCount = count;
  result.reviewCount = review;
  result.ocrText = ocr;
  result.appName = "Safari";
  return result;
}

// The badges come from a static function of the item, so no widget has to be made to check them.
QStringList badgeTexts(const HistoryItem& i) {
  QStringList texts;
  for (const auto& badge : HistoryRow::badges(i)) texts.append(badge.text);
  return texts;
}

// The menu's entries, "-" for a divider and "Sub > entry" for submenu entries.
QStringList menuEntries(const HistoryRow& row) {
  // The menu is built without a parent, so nothing else would delete it; the unique_ptr owns it
  // until the texts have been copied out.
  std::unique_ptr<QMenu> menu(row.buildMenu(nullptr));
  QStringList entries;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      entries.append("-");
    } else if (action->menu()) {
      // A submenu contributes its entries, each prefixed with the submenu's title, and no line of
      // its own. An empty submenu would therefore leave no trace in the list.
      for (QAction* sub : action->menu()->actions()) entries.append(action->text() + " > " + sub->text());
    } else {
      entries.append(action->text());
    }
  }
  return entries;
}

// The menu leaves out entries whose callback is missing, so all of these are set to do nothing.
// sendTargets stays unset, which keeps the send submenu out of the menus that are compared by
// kind.
HistoryRow::Actions allActions() {
  HistoryRow::Actions a;
  a.onTap = a.onRightClick = a.onExportGIF = a.onDelete = a.onCopyImage = a.onRename = a.onReopen = [] {};
  a.onSend = [](const SendTarget&) {};
  return a;
}

}  // namespace

TEST(HistoryRow, BadgesSayWhatKindOfSessionItIs) {
  struct Case {
    HistoryItem item;
    QStringList badges;
  };
  // The singular is used for exactly 1, so 0 gives "0 pins". An OCR text that is present but empty
  // still earns its badge, because having a value is what counts. The review count shows on a
  // present session when above zero, and a recording ignores it, as the last case does with 5.
  const Case cases[] = {
      {item(Type::snapshot, 1), {"1 pin"}},
      {item(Type::snapshot, 0), {"0 pins"}},
      {item(Type::snapshot, 3, 0, QString("")), {"OCR", "3 pins"}},
      {item(Type::present, 12, 2), {"Draw · 12 marks", "Review · 2"}},
      {item(Type::present, 1, 0), {"Draw · 1 mark"}},
      {item(Type::recording, 0, 5, QString("text")), {"OCR", "Recording"}},
  };
  for (const Case& c : cases) EXPECT_EQ(badgeTexts(c.item), c.badges) << c.badges.join(",").toStdString();
}

TEST(HistoryRow, MenuOffersTheActionsOfEachKind) {
  HistoryItem withVideo = item(Type::recording, 0);
  // Export as GIF needs this flag as well as its callback: the plain recording below has the same
  // callbacks and does not offer it.
  withVideo.hasMP4 = true;
  struct Case {
    HistoryItem item;
    QStringList entries;
  };
  const QString open = "Open in File Manager", copy = "Copy data (paths + manifest)";
  const Case cases[] = {
      {item(Type::snapshot, 2), {open, copy, "Copy image", "Rename…", "-", "Move to Trash"}},
      {item(Type::present, 2), {open, copy, "Copy image", "Rename…", "-", "Reopen on screen", "-", "Move to Trash"}},
      {item(Type::recording, 0), {open, copy, "Rename…", "-", "Move to Trash"}},
      {withVideo, {open, copy, "Rename…", "-", "Export as GIF", "-", "Move to Trash"}},
  };
  for (const Case& c : cases) {
    HistoryRow row(c.item, false, allActions());
    EXPECT_EQ(menuEntries(row), c.entries) << c.entries.join(",").toStdString();
  }

  // The send menu lists the targets the actions say run now, in their order, when the menu
  // opens; a snapshot without regions offers none.
  std::vector<SendTarget> running;
  HistoryRow::Actions withTargets = allActions();
  // The lambda refers to `running` itself, so changing the vector later changes what the same row
  // offers the next time its menu is built.
  withTargets.sendTargets = [&running] { return running; };
  HistoryRow withRegions(item(Type::snapshot, 2), false, withTargets);
  // With no target running, the submenu and its divider are both absent, so no two dividers end up
  // side by side.
  EXPECT_EQ(menuEntries(withRegions), (QStringList{open, copy, "Copy image", "Rename…", "-", "Move to Trash"}));
  running = {{"Slack", "slack", SendTargetKind::comms}, {"Claude", "claude", SendTargetKind::ai}};
  EXPECT_EQ(menuEntries(withRegions), (QStringList{open, copy, "Copy image", "Rename…", "-", "Send to app > Slack",
                                                   "Send to app > Claude", "-", "Move to Trash"}));
  // Two targets are running by now, so the missing submenu here is due to the region count of 0
  // and not to an empty target list.
  HistoryRow noRegions(item(Type::snapshot, 0), false, withTargets);
  EXPECT_FALSE(menuEntries(noRegions).join("|").contains("Send to app"));

  // Actions that are not given leave their entries out.
  HistoryRow::Actions onlyTargets;
  onlyTargets.sendTargets = withTargets.sendTargets;
  // Open and copy appear although no callback was given for them, so they do not depend on the
  // actions. The list also ends without a divider, since no entry follows the send submenu.
  HistoryRow bare(item(Type::snapshot, 2), false, onlyTargets);
  EXPECT_EQ(menuEntries(bare), (QStringList{open, copy, "-", "Send to app > Slack", "Send to app > Claude"}));
}

TEST(HistoryRow, CardKeepsItsSizeAndPaintsWithAndWithoutThumbnail) {
  HistoryItem plain = item(Type::snapshot, 1);
  // A name far too long for the card must not make it taller: the expected height is still the sum
  // of the two constants.
  plain.name = QString(300, QChar('x'));
  HistoryRow placeholder(plain, true, {});
  EXPECT_EQ(placeholder.heightForWidth(372), HistoryRow::kPlaceholderHeight + HistoryRow::kInfoHeight);
  HistoryItem tall = plain;
  // Scaled to a card width of 372 this picture would be 1860 high (2000 * 372 / 400), so the
  // height expected below shows that the limit applies.
  tall.thumbnail = QImage(400, 2000, QImage::Format_RGB32);
  tall.thumbnail->fill(Qt::gray);
  HistoryRow thumb(tall, false, {});
  EXPECT_EQ(thumb.heightForWidth(372), HistoryRow::kMaxThumbnailHeight + HistoryRow::kInfoHeight);
  for (HistoryRow* row : {&placeholder, &thumb}) {
    // The height depends on the width, so it is asked for at the same 372 that the row is given.
    // Grabbing then runs the paint code for both looks without showing a window.
    row->resize(372, row->heightForWidth(372));
    EXPECT_FALSE(row->grab().isNull());
  }
}

// The picture stays inside its frame (at most 180 high): nothing of it covers the name and age
// below it, whatever its shape.
TEST(HistoryRow, ThumbnailIsClippedToItsFrameAboveTheNameLine) {
  const QSize shapes[] = {{372, 209} /* 16:9 at card width */, {372, 223} /* 500 x 300 */, {200, 120}, {372, 100}};
  for (const QSize& shape : shapes) {
    HistoryItem shot = item(Type::snapshot, 1);
    shot.thumbnail = QImage(shape, QImage::Format_RGB32);
    // Pure white is the marker for the picture's pixels in the counts below. The card must not use
    // that exact colour for its own text or background under the frame, or the count would no
    // longer be zero.
    shot.thumbnail->fill(Qt::white);
    HistoryRow row(shot, false, {});
    row.resize(372, row.heightForWidth(372));
    // The info strip has a fixed height at the bottom, so what remains above it is the picture's
    // frame. It may be lower than the limit for wide pictures.
    const int frame = row.height() - HistoryRow::kInfoHeight;
    EXPECT_LE(frame, HistoryRow::kMaxThumbnailHeight);
    const QImage painted = row.grab().toImage();
    int white = 0;
    for (int y = frame; y < painted.height(); ++y)
      for (int x = 0; x < painted.width(); ++x) white += painted.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_EQ(white, 0) << shape.width() << "x" << shape.height();
    // 186 is the middle of the 372 wide card. Without this check a row that painted no picture at
    // all would pass the count above.
    EXPECT_EQ(painted.pixel(186, frame / 2), qRgb(255, 255, 255)) << "the picture fills its frame";
  }
}
