// Two real monitors side by side (scripts/run-with-display --monitors 2: Xorg with the dummy
// driver), seen from outside the processes as a person and an agent see them: the annotate overlay
// of the running application, and the MCP tools of `glimmerpad --mcp`.
//
// The layout is read from RandR here, not assumed, so the same tests run with the second monitor
// at any offset (scripts/run-tests runs them with it to the right,
// tops aligned, then lower on the right, then lower on the left).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "../shell/ShellProcess.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"

using glimmerpad_test::TestWindowProcess;
using glimmerpad_test::waitUntil;
using nlohmann::json;
using shell_test::AppProcess;
using shell_test::visibleWindowsOf;
using shell_test::xdotool;

namespace {

struct Monitor {
  QRect root;  // in root-window pixels
  bool primary = false;
};

// The monitors as RandR lists them: " 0: +*DUMMY0 1920/508x1080/286+0+0  DUMMY0".
std::vector<Monitor> monitors() {
  QProcess xrandr;
  xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
  xrandr.waitForFinished(10000);
  static const QRegularExpression line(
      R"(^\s*\d+:\s+\+(\*?)\S+\s+(\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+))");
  std::vector<Monitor> result;
  for (const QString& text : QString::fromUtf8(xrandr.readAllStandardOutput()).split('\n')) {
    const auto m = line.match(text);
    if (!m.hasMatch()) continue;
    result.push_back({QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                            m.captured(3).toInt()),
                      !m.captured(1).isEmpty()});
  }
  return result;
}

// A window's area in root pixels (its border left out), or nothing when it is gone.
std::optional<QRect> rootGeometry(uint32_t window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closer(c, &xcb_disconnect);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &free);
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr),
      &free);
  if (!geometry || !origin) return std::nullopt;
  return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

std::vector<QRect> visibleWindowRects(qint64 pid) {
  std::vector<QRect> rects;
  for (const QString& id : visibleWindowsOf(pid)) {
    if (auto rect = rootGeometry(id.toUInt())) rects.push_back(*rect);
  }
  return rects;
}

bool near(QRgb pixel, QColor expected) {
  return qAbs(qRed(pixel) - expected.red()) < 8 && qAbs(qGreen(pixel) - expected.green()) < 8 &&
         qAbs(qBlue(pixel) - expected.blue()) < 8;
}

QString hex(QRgb pixel) { return QString::number(pixel & 0xffffff, 16); }

class TwoMonitors : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto all = monitors();
    ASSERT_EQ(all.size(), 2u) << "run under scripts/run-with-display --monitors 2";
    primary = all[0].primary ? all[0] : all[1];
    second = all[0].primary ? all[1] : all[0];
    ASSERT_TRUE(primary.primary);
    ASSERT_EQ(primary.root.size(), QSize(1920, 1080));
    ASSERT_EQ(second.root.size(), QSize(1280, 800));
    ASSERT_FALSE(primary.root.intersects(second.root));
  }
  // Global points: the primary monitor's top-left is the origin (one point is one pixel here).
  QRect global(const QRect& root) const { return root.translated(-primary.root.topLeft()); }
  static QString geometryArgument(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
  }

  Monitor primary, second;
};

TEST_F(TwoMonitors, OverlayCoversEachScreenAndCropsARegionFromTheSecondDisplay) {
  // Quadrants of 200 × 150 on the second monitor: red, green / blue, yellow.
  const QRect target(second.root.topLeft() + QPoint(200, 150), QSize(400, 300));
  TestWindowProcess window;
  ASSERT_TRUE(window.start({"--pattern", "quadrants", "--title", "Second Screen",
                            "--geometry", geometryArgument(target)}));
  ASSERT_EQ(rootGeometry(window.windowId()), target) << "the window manager moved the test window";

  AppProcess app;
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();
  xdotool({"key", "--clearmodifiers", "ctrl+super+p"});

  // One panel per screen, each exactly the screen.
  auto panels = [&] {
    std::vector<QRect> large;
    for (const QRect& r : visibleWindowRects(app.pid()))
      if (r.width() >= 1000 && r.height() >= 700) large.push_back(r);
    return large;
  };
  ASSERT_TRUE(waitUntil([&] { return panels().size() == 2; }, std::chrono::seconds(15)))
      << app.standardError().data();
  ASSERT_TRUE(waitUntil([&] {
    const auto now = panels();
    return now.size() == 2 && std::count(now.begin(), now.end(), primary.root) == 1 &&
           std::count(now.begin(), now.end(), second.root) == 1;
  })) << "panels: " << [&] {
    QStringList out;
    for (const QRect& r : panels()) out << geometryArgument(r);
    return out.join(' ').toStdString();
  }();

  // A region over the quadrants' centre: 300 × 200 from 50, 50 into the window.
  const QPoint from = target.topLeft() + QPoint(50, 50), to = from + QPoint(300, 200);
  xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y())});
  xdotool({"mousedown", "1"});
  for (int step = 1; step <= 8; ++step) {
    const QPoint p = from + (to - from) * step / 8;
    xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
  }
  xdotool({"mouseup", "1"});

  // The region is made (its log line), and its label popover, which floats inside the canvas,
  // opens with the keyboard at once; its label and Return, then Return submits.
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: convert viewRect=")) << "no region";
  // The note is on the second screen's panel, which asks the X server for the keyboard: typing
  // starts once the server has given it.
  ASSERT_TRUE(waitUntil([&] {
    return shell_test::windowGeometry(xdotool({"getwindowfocus", "-f"})) == second.root;
  })) << "the second screen's panel takes the keyboard";
  xdotool({"type", "--delay", "20", "right screen"});
  xdotool({"key", "Return"});
  xdotool({"key", "Return"});

  const QString sessions = glimmerpad_test::testHome() + "/.glimmerpad/sessions";
  QString session;
  ASSERT_TRUE(waitUntil([&] {
    const auto dirs = QDir(sessions).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (dirs.isEmpty()) return false;
    session = dirs.back().absoluteFilePath();
    return QFileInfo::exists(session + "/SESSION.md");
  }, std::chrono::seconds(30))) << app.standardError().data();

  const QImage crop(session + "/region-1.png");
  ASSERT_EQ(crop.size(), QSize(300, 200));
  // The window's quadrants meet at 200, 150 of the window: 150, 100 of the crop.
  struct Probe {
    QPoint at;
    QColor colour;
  } probes[] = {{{10, 10}, QColor(0xff, 0, 0)},    {{140, 90}, QColor(0xff, 0, 0)},
                {{160, 10}, QColor(0, 0xff, 0)},   {{290, 90}, QColor(0, 0xff, 0)},
                {{10, 110}, QColor(0, 0, 0xff)},   {{140, 190}, QColor(0, 0, 0xff)},
                {{160, 110}, QColor(0xff, 0xff, 0)}, {{290, 190}, QColor(0xff, 0xff, 0)}};
  for (const Probe& p : probes) {
    EXPECT_TRUE(near(crop.pixel(p.at), p.colour))
        << p.at.x() << "," << p.at.y() << ": " << hex(crop.pixel(p.at)).toStdString();
  }
  const QString manifest = QString::fromUtf8(glimmerpad_test::readFile(session + "/SESSION.md"));
  EXPECT_TRUE(manifest.contains("right screen")) << manifest.toStdString();
  // Attributed to the second display, in its own points and in global ones.
  const QRect secondGlobal = global(second.root);
  EXPECT_TRUE(manifest.contains(QString::fromUtf8("(1280×800)"))) << manifest.toStdString();
  EXPECT_TRUE(manifest.contains(QString::fromUtf8("(250, 200), 300×200 px (region-1.png)")));
  EXPECT_TRUE(manifest.contains(QStringLiteral("global desktop origin (%1, %2)")
                                    .arg(QString::number(secondGlobal.x()), QString::number(secondGlobal.y()))));
}

// `glimmerpad --mcp` answering a list of tool calls, one reply line each.
std::vector<json> mcpReplies(const std::vector<json>& calls) {
  // The app the launcher may start is set up already: no wizard over the screens.
  vm::StorageManager::shared().setHasOnboarded(true);
  QProcess process;
  process.start(shell_test::glimmerpadPath(), {"--mcp"});
  EXPECT_TRUE(process.waitForStarted(10000));
  QByteArray input =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
      "\n";
  int id = 0;
  for (const json& call : calls) {
    json request = {{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "tools/call"}, {"params", call}};
    input += QByteArray::fromStdString(request.dump()) + '\n';
  }
  process.write(input);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(30000));
  std::vector<json> replies;
  for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
    if (line.isEmpty()) continue;
    json reply = json::parse(line.toStdString());
    if (reply.value("id", 0) > 0) replies.push_back(reply.at("result"));
  }
  return replies;
}

TEST_F(TwoMonitors, AgentToolsSeeBothDisplays) {
  // Two windows that meet at the monitors' shared edge, level with each other.
  const bool secondOnTheRight = second.root.left() >= primary.root.right();
  const Monitor& left = secondOnTheRight ? primary : second;
  const Monitor& right = secondOnTheRight ? second : primary;
  const int edge = right.root.left();
  const int top = std::max(left.root.top(), right.root.top()) + 100;
  const QRect leftRect(edge - 200, top, 200, 200), rightRect(edge, top, 200, 200);
  TestWindowProcess red, blue;
  ASSERT_TRUE(red.start({"--color", "#ff0000", "--title", "Left Half", "--geometry",
                         geometryArgument(leftRect)}));
  ASSERT_TRUE(blue.start({"--color", "#0000ff", "--title", "Right Half", "--geometry",
                          geometryArgument(rightRect)}));
  ASSERT_EQ(rootGeometry(red.windowId()), leftRect);
  ASSERT_EQ(rootGeometry(blue.windowId()), rightRect);

  // 100 points on each side of the edge.
  const QRect region = global(QRect(edge - 100, top + 50, 200, 100));
  const auto replies = mcpReplies(
      {{{"name", "capture_region"},
        {"arguments",
         {{"x", region.x()}, {"y", region.y()}, {"width", region.width()}, {"height", region.height()}}}},
       {{"name", "list_windows"}, {"arguments", json::object()}}});
  ASSERT_EQ(replies.size(), 2u);

  const json& capture = replies[0];
  ASSERT_FALSE(capture.value("isError", false)) << capture.dump();
  QImage image;
  image.loadFromData(QByteArray::fromBase64(
                         QByteArray::fromStdString(capture.at("content").at(1).at("data").get<std::string>())),
                     "PNG");
  ASSERT_EQ(image.size(), QSize(200, 100));
  for (int y : {2, 50, 97}) {
    for (int x : {2, 50, 98}) EXPECT_TRUE(near(image.pixel(x, y), Qt::red)) << x << "," << y << " " << hex(image.pixel(x, y)).toStdString();
    for (int x : {101, 150, 197}) EXPECT_TRUE(near(image.pixel(x, y), Qt::blue)) << x << "," << y << " " << hex(image.pixel(x, y)).toStdString();
  }

  // Each window on its own display, with that display's frame in global points.
  const json windows = json::parse(replies[1].at("content").at(0).at("text").get<std::string>());
  auto entryOf = [&](const TestWindowProcess& process) -> json {
    for (const json& w : windows)
      if (w.at("pid") == process.pid()) return w;
    return json();
  };
  auto boundsText = [&](const Monitor& m) {
    const QRect g = global(m.root);
    return QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString();
  };
  const json leftEntry = entryOf(red), rightEntry = entryOf(blue);
  ASSERT_TRUE(leftEntry.is_object()) << windows.dump();
  ASSERT_TRUE(rightEntry.is_object()) << windows.dump();
  EXPECT_EQ(leftEntry.at("displayBounds"), boundsText(left));
  EXPECT_EQ(rightEntry.at("displayBounds"), boundsText(right));
  EXPECT_NE(leftEntry.at("displayId"), 0);
  EXPECT_NE(rightEntry.at("displayId"), 0);
  EXPECT_NE(leftEntry.at("displayId"), rightEntry.at("displayId"));
}

}  // namespace
