// Toast layout, placement, window flags and the dismissal timing, headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <functional>

#include "TestEnvironment.h"
#include "core/ToastIcon.h"
#include "widgets/ToastWindow.h"
#include "platform/CompositorInfo.h"
#include "platform/fake/FakeCompositorInfo.h"

using namespace vm;
using glimmerpad_test::waitUntil;

namespace {

// Looks through the application's top-level widgets instead of keeping its own list, so toasts are
// found whichever static call opened them. Hidden ones are left out, which is how a faded toast
// counts as gone here. The order is whatever Qt returns, so tests that need one certain toast
// search by title.
QList<ToastWindow*> openToasts() {
  QList<ToastWindow*> toasts;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<ToastWindow*>(w); t && t->isVisible()) toasts.append(t);
  return toasts;
}

class ToastWindowTest : public ::testing::Test {
 protected:
  // Each test starts with a running compositor. A test may install something else without
  // restoring it, because this runs again before the next one.
  void SetUp() override { FakeCompositorInfo::install(true); }
  // Deletes hidden toasts as well as visible ones. Without this a toast with a long timer, such as
  // the 600 s one below, would still be open in the next test and spoil its counts.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ToastWindow*>(w)) delete w;
  }
};

TEST_F(ToastWindowTest, TitleOnlyLayout) {
  const QString title = "Snapshot saved";
  QFontMetricsF m(ToastWindow::titleFont());
  auto layout = ToastWindow::layoutFor(title, std::nullopt, std::nullopt);
  // The 48 is the 8 of slack that textWidth also has in the subtitle test, plus 40 for the sides,
  // 20 of it left of the title. The 24 in the height is 12 above and 12 below.
  EXPECT_DOUBLE_EQ(layout.size.width(), std::ceil(m.horizontalAdvance(title)) + 48);
  EXPECT_DOUBLE_EQ(layout.size.height(), m.height() + 24);
  EXPECT_EQ(layout.titleRect.topLeft(), QPointF(20, 12));
  EXPECT_FALSE(layout.subtitleRect);
  EXPECT_FALSE(layout.iconRect);
}

TEST_F(ToastWindowTest, IconRules) {
  struct Case {
    const char* name;
    std::optional<QString> icon;
    // Compared with the same toast without an icon. An icon adds its side of 28 and a gap of 10,
    // so 38 in width, and the text moves from 20 to 58.
    double extraWidth;
    double textX;
    bool iconShown;
  };
  const Case cases[] = {
      {"no icon", std::nullopt, 0, 20, false},
      {"an icon we ship", QString("paperplane.fill"), 38, 58, true},
      {"an unknown icon keeps the room but not the offset", QString("no.such.symbol"), 38, 20, false},
  };
  // Same texts as in the loop, so the font's own widths cancel out in the difference and the
  // numbers hold with any font.
  const auto plain = ToastWindow::layoutFor("Sent", QString("Images + metadata pasted"), std::nullopt);
  for (const auto& c : cases) {
    auto layout = ToastWindow::layoutFor("Sent", QString("Images + metadata pasted"), c.icon);
    EXPECT_DOUBLE_EQ(layout.size.width() - plain.size.width(), c.extraWidth) << c.name;
    EXPECT_DOUBLE_EQ(layout.titleRect.x(), c.textX) << c.name;
    EXPECT_DOUBLE_EQ(layout.subtitleRect->x(), c.textX) << c.name;
    EXPECT_EQ(layout.iconRect.has_value(), c.iconShown) << c.name;
    if (layout.iconRect) {
      // Left edge at the side margin, centred in height: in a toast 68 high the icon would start
      // at (68 - 28) / 2 = 20.
      EXPECT_EQ(*layout.iconRect, QRectF(20, (layout.size.height() - 28) / 2, 28, 28)) << c.name;
    }
  }
}

TEST_F(ToastWindowTest, SubtitleSitsBelowTheTitle) {
  QFontMetricsF tm(ToastWindow::titleFont()), sm(ToastWindow::subtitleFont());
  const QString title = "Recording saved", subtitle = "Copied to clipboard, and a longer line";
  auto layout = ToastWindow::layoutFor(title, subtitle, std::nullopt);
  const double H = layout.size.height(), th = tm.height(), sh = sm.height();
  // From the bottom up: 12 of margin, the subtitle, a gap of 4, the title, 12 of margin. That is
  // why the title's lower edge lies sh + 12 + 4 above the bottom.
  EXPECT_DOUBLE_EQ(H, th + 24 + sh + 4);
  // Measured from the bottom edge: title at sh + 16, subtitle at 12.
  EXPECT_DOUBLE_EQ(H - layout.titleRect.bottom(), sh + 16);
  EXPECT_DOUBLE_EQ(H - layout.subtitleRect->bottom(), 12);
  // The wider line decides, each measured in its own font, since the subtitle can be the longer
  // one even in a different font. Rounding up and the 8 of slack keep the text from being cut by a
  // fraction of a pixel.
  EXPECT_DOUBLE_EQ(layout.textWidth,
                   std::ceil(std::max(tm.horizontalAdvance(title), sm.horizontalAdvance(subtitle))) + 8);
}

TEST_F(ToastWindowTest, PlacedAtTopCentreOfEachVisibleFrame) {
  const QSizeF size(200, 40);
  // The frame's own origin counts: (1920 - 200) / 2 = 860 across and 28 + 12 = 40 down. On the
  // second screen it is 1920 + (1280 - 200) / 2 = 2460.
  EXPECT_EQ(ToastWindow::originOn(QRectF(0, 28, 1920, 1052), size), QPointF(860, 40));
  EXPECT_EQ(ToastWindow::originOn(QRectF(1920, 0, 1280, 1024), size), QPointF(2460, 12));
}

TEST_F(ToastWindowTest, ShowsOnEveryScreenWithoutFocusOrInputAndFadesAway) {
  // 0.2 s is short so that the wait at the end sees the whole life of the toast.
  ToastWindow::showRich("Sent 2 region(s) → Claude", QString("Images + metadata pasted"),
                        QString("paperplane.fill"), 0.2);
  auto toasts = openToasts();
  ASSERT_EQ(toasts.size(), QGuiApplication::screens().size());
  for (ToastWindow* toast : toasts) {
    // The flags keep keyboard focus and clicks with the window underneath, and the attribute
    // covers the moment of showing, when a new window would otherwise be activated.
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(toast->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(toast->isActiveWindow());
    QRect screen = toast->screen()->availableGeometry();
    // The drawn box, not the widget's geometry: with a compositor the widget may be larger, to
    // leave room for the shadow.
    QRect box = toast->toastGeometry();
    EXPECT_EQ(box.top(), screen.top() + 12);
    // QRect::center() rounds to whole pixels, so two boxes with the same true centre can differ by
    // one here.
    EXPECT_LE(std::abs(box.center().x() - screen.center().x()), 1);
  }
  // The 60 s is a limit for slow machines, not a delay: the wait ends as soon as no toast is
  // visible.
  EXPECT_TRUE(waitUntil([] { return openToasts().isEmpty(); }, std::chrono::seconds(60)));
}

TEST_F(ToastWindowTest, EachToastKeepsItsOwnTimer) {
  ToastWindow::show("first", 0.3);
  // 600 s is well over the 60 s limit of the wait below, so this toast cannot run out while the
  // first one is awaited.
  ToastWindow::show("second", 600);
  // Two for each screen: a new toast does not replace the one already open.
  ASSERT_EQ(openToasts().size(), 2 * QGuiApplication::screens().size());
  // The first fades out (0.3 s + 0.4 s) while the second stays, however slowly this machine runs.
  ASSERT_TRUE(waitUntil([] {
    auto toasts = openToasts();
    return std::none_of(toasts.begin(), toasts.end(), [](ToastWindow* t) { return t->title() == "first"; });
  }, std::chrono::seconds(60)));
  auto left = openToasts();
  ASSERT_FALSE(left.isEmpty());
  // Just two titles were shown and the first is gone, so whichever toast comes first in the list
  // must be the second.
  EXPECT_EQ(left.front()->title(), "second");
  EXPECT_TRUE(left.front()->dismissTimer() && left.front()->dismissTimer()->isActive());
}

TEST_F(ToastWindowTest, OpaqueShapedFormWithoutCompositor) {
  struct Case {
    const char* name;
    std::function<void()> install;
  };
  // A compositor reported as absent and no information at all must both lead to the opaque form.
  // The second row also shows that a null shared object is accepted.
  const Case cases[] = {
      {"no compositor runs", [] { FakeCompositorInfo::install(false); }},
      {"no compositor information at all", [] { CompositorInfo::setShared(nullptr); }},
  };
  for (const Case& c : cases) {
    c.install();
    // The row's name doubles as the title, because the toast of the row before is still open for
    // its 5 s and must not be picked up.
    ToastWindow::show(c.name, 5);
    ToastWindow* toast = nullptr;
    for (ToastWindow* t : openToasts())
      if (t->title() == c.name) toast = t;
    ASSERT_TRUE(toast) << c.name;
    EXPECT_TRUE(qobject_cast<UnmanagedPanel*>(toast)) << c.name;
    EXPECT_FALSE(toast->isTranslucent()) << c.name;
    EXPECT_FALSE(toast->testAttribute(Qt::WA_TranslucentBackground)) << c.name;
    EXPECT_EQ(toast->geometry(), toast->toastGeometry()) << c.name;  // no shadow room
    EXPECT_FALSE(toast->mask().isEmpty()) << c.name;                  // rounded corners cut by the shape
    // The widget is exactly the toast box here, so (0, 0) is the box's own corner. Corner out and
    // centre in rules out both an empty mask and a plain rectangle.
    EXPECT_FALSE(toast->mask().contains(QPoint(0, 0))) << c.name;
    EXPECT_TRUE(toast->mask().contains(toast->rect().center())) << c.name;
  }

  // After two toasts without a compositor the next one is translucent again, so the form is chosen
  // for each toast and not once for the whole run.
  FakeCompositorInfo::install(true);
  ToastWindow::show("Compositor", 5);
  for (ToastWindow* t : openToasts()) {
    if (t->title() == "Compositor") {
      EXPECT_TRUE(t->isTranslucent());
    }
  }
}

// The icon's colour tells the kind of news as drawn on the screen: a warning or a device that
// cannot be used never shows the green of success.
TEST_F(ToastWindowTest, TheIconIsGreenOnlyForGoodNews) {
  const struct {
    const char* title;
    const char* icon;
    int hueFrom, hueTo;  // degrees, of the strongest colour in the icon's box
  } cases[] = {
      {"Hotkeys in use by another application", "exclamationmark.triangle.fill", 25, 45},
      {"No camera found", "video.slash", 0, 12},
      {"Recording not started", "xmark.circle.fill", 0, 12},
      {"Snapshot saved", "photo.on.rectangle.angled", 120, 150},
  };
  for (const auto& c : cases) {
    ToastWindow::showRich(c.title, QStringLiteral("subtitle"), QString::fromLatin1(c.icon), 5);
    ToastWindow* toast = nullptr;
    for (ToastWindow* t : openToasts())
      if (t->title() == c.title) toast = t;
    ASSERT_TRUE(toast) << c.title;
    const QImage shot = toast->grab().toImage();
    shot.save(glimmerpad_test::artifactsDir() + "/toast-" + QString::fromLatin1(c.icon) + ".png");
    ASSERT_TRUE(toast->layout().iconRect) << c.title;
    // Layout rectangles start at the toast box, while grab() takes the whole widget with any
    // shadow room around the box. The offset moves the icon's rectangle into the widget's
    // coordinates.
    const QPoint offset = toast->toastGeometry().topLeft() - toast->geometry().topLeft();
    const QRect box = toast->layout().iconRect->toAlignedRect().translated(offset);
    QColor strongest;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        // On a scaled screen the grabbed image has more pixels than the widget has units. At a
        // ratio of 2, x = 30 is read from column 60.
        const QColor pixel = shot.pixelColor(x * shot.width() / toast->width(), y * shot.height() / toast->height());
        // Saturation times value favours pixels that are both vivid and bright. White, grey and
        // black have saturation 0 and score 0, so a neutral mark or background does not hide the
        // icon's colour.
        if (!strongest.isValid() || pixel.hsvSaturation() * pixel.value() > strongest.hsvSaturation() * strongest.value())
          strongest = pixel;
      }
    ASSERT_TRUE(strongest.isValid()) << c.title;
    // A colourless pixel has hue -1 in Qt, so an icon drawn in grey fails even the rows that start
    // at 0.
    EXPECT_GE(strongest.hsvHue(), c.hueFrom) << c.title << ": " << strongest.name().toStdString();
    EXPECT_LE(strongest.hsvHue(), c.hueTo) << c.title << ": " << strongest.name().toStdString();
  }
}

// The names are listed by hand, so a symbol that the application starts to use is covered only
// once it is added here.
TEST_F(ToastWindowTest, EveryIconTheSystemNamesIsShipped) {
  const QStringList used = {
      "checkmark.bubble.fill", "checkmark.circle.fill", "doc.on.clipboard.fill",
      "exclamationmark.triangle.fill", "gearshape.arrow.triangle.2.circlepath", "mic.slash",
      "paperplane.fill", "photo.on.rectangle.angled", "scribble.variable", "text.viewfinder",
      "trash", "video.slash", "xmark.circle.fill"};
  for (const QString& name : used) {
    EXPECT_TRUE(ToastIcon::exists(name)) << name.toStdString();
    // Each draws something inside its box.
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory. Without the fill, leftover alpha would count as
    // painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    ToastIcon::paint(p, QRectF(9, 9, 18, 18), name, Qt::green, Qt::black);
    // The painter must let go of the image before its pixels are read.
    p.end();
    int painted = 0;
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x)
        if (qAlpha(image.pixel(x, y)) > 0) {
          ++painted;
          // The box covers pixels 9 to 26. One more on each side, 8 to 27, is allowed for softened
          // edges.
          EXPECT_TRUE(x >= 8 && x < 28 && y >= 8 && y < 28) << name.toStdString() << " spills";
        }
    // More than 20 of the box's 324 pixels, so a stray dot does not pass for an icon.
    EXPECT_GT(painted, 20) << name.toStdString();
  }
}

}  // namespace
