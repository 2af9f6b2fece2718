// The tool handler over the fake desktop, at scale 1 and 2: result shapes, dispatch, argument
// typing, capture files, reduced reply images, texts and errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "TestEnvironment.h"
#include "agent/ToolHandler.h"
#include "core/StorageManager.h"
#include "core/MarkupFonts.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktop.h"

using nlohmann::json;
using vm::ToolHandler;

namespace {

// Sends JSON arguments through ToolHandler::handleToolCall and checks the JSON reply, the files in
// the capture folder and the fake desktop's log. The fixture installs a fake desktop and clock,
// adds a display and three windows, and then builds the handler. Its tests run at scale 1 and at
// scale 2, so expected pixel sizes are multiplied by scale() while sizes in points stay fixed. The
// helpers text() and image() take one item out of a reply, and captureFiles() and captureFile()
// wait for the handler's writes before they read the folder. Tests outside the fixture call static
// functions of ToolHandler and need no desktop.
constexpr uint32_t kFirefoxWindow = 11;
// Any two of these colours differ by at least 170 in some channel, far beyond the tolerance of
// sameColor(), so a pixel taken from the wrong quadrant cannot pass.
const QColor kTopLeft(200, 30, 30), kTopRight(30, 200, 30), kBottomLeft(30, 30, 200),
    kBottomRight(220, 220, 30);

// 800 × 600 points of four coloured quadrants.
QImage quadrants() {
  // QImage leaves its pixels uninitialised here. The four rectangles below cover the whole 800 ×
  // 600 area, so none of them stays undefined.
  QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.fillRect(0, 0, 400, 300, kTopLeft);
  p.fillRect(400, 0, 400, 300, kTopRight);
  p.fillRect(0, 300, 400, 300, kBottomLeft);
  p.fillRect(400, 300, 400, 300, kBottomRight);
  return image;
}

// Black text on white, for text recognition.
QImage blackOnWhite(QSize size, const QString& text, int pixelSize, QPointF at) {
  QImage image(size, QImage::Format_RGB32);
  // The fill has to come before the text, as the new image holds undefined pixels until then.
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::black);
  vm::MarkupFonts::setFont(p, pixelSize, QFont::Normal);
  vm::MarkupFonts::drawText(p, at, text);
  return image;
}

// at() throws when a key or item is missing, so a reply of the wrong shape fails the test instead
// of reading past the content.
QString text(const json& result, size_t item = 0) {
  return QString::fromStdString(result.at("content").at(item).at("text").get<std::string>());
}

// Item 1 is the default because a reply with one picture puts its text first. The diff reply has
// pictures at items 1 and 3.
QImage image(const json& result, size_t item = 1) {
  const json& entry = result.at("content").at(item);
  // These are EXPECT and not ASSERT checks because ASSERT returns without a value, which a
  // function returning QImage does not allow.
  EXPECT_EQ(entry.at("type"), "image");
  EXPECT_EQ(entry.at("mimeType"), "image/png");
  QImage decoded;
  // Data that is not a PNG leaves the image null, with size 0 × 0, so the callers' size and colour
  // checks fail on it.
  decoded.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(entry.at("data").get<std::string>())),
                       "PNG");
  return decoded;
}

// Compares channel by channel with alpha included, so a transparent pixel does not pass for an
// opaque one. With the default tolerance a red of 200 matches 203 but not 204.
bool sameColor(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The test parameter is the display's scale, in pixels per point. GoogleTest makes a new fixture
// object for each test, so changed windows, a moved clock or pending snapshots do not carry over
// in the members.
class ToolHandlerTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The fakes are installed before the handler is constructed, so that it finds them in place
    // from its start.
    desktop_ = vm::FakeDesktop::install();
    clock_ = vm::FakeClock::install();
    desktop_->addDisplay(1, QRectF(0, 0, 1920, 1080), scale());
    // Firefox must be added first. The point (150,100) lies inside all three windows, and the
    // region test expects Firefox's colour there; the listing test also expects Firefox as the
    // first entry.
    addApp(100, "Firefox", kFirefoxWindow, "Docs — Firefox", QRectF(100, 50, 800, 600), quadrants());
    addApp(200, "Terminal", 22, "bash", QRectF(0, 0, 400, 300));
    addApp(300, "Editor", 33, "main.cpp", QRectF(0, 0, 1600, 900));
    handler_ = std::make_unique<ToolHandler>(vm::StorageManager::shared());
  }

  int scale() const { return GetParam(); }

  void addApp(int32_t pid, const QString& name, uint32_t windowId, const QString& title,
              QRectF bounds, QImage content = {}) {
    // A window added without content has no picture of its own. Tests that need a plain colour
    // clear the content and set the window's fill.
    desktop_->addApplicationWindow(pid, name, windowId, title, bounds, content);
  }

  // The default is an empty object and not JSON null, so a call without arguments still passes an
  // object.
  json call(const std::string& name, const json& arguments = json::object()) {
    return handler_->handleToolCall(name, arguments);
  }

  QStringList captureFiles() const {
    // Waits first, so that the listing does not run ahead of the handler's writes. Sorting by name
    // gives the comparisons a fixed order.
    handler_->waitForCaptureFiles();
    return QDir(handler_->captureDir()).entryList(QDir::Files, QDir::Name);
  }
  QImage captureFile(const QString& name) const {
    handler_->waitForCaptureFiles();
    // A file that is missing or unreadable gives a null image, which the callers notice by its
    // size or colour.
    return QImage(handler_->captureDir() + "/" + name);
  }

  std::shared_ptr<vm::FakeDesktop> desktop_;
  std::shared_ptr<vm::FakeClock> clock_;
  // Declared after the fakes and therefore destroyed before them, since members go in reverse
  // order.
  std::unique_ptr<ToolHandler> handler_;
};

// The function names the variants scale1 and scale2, which is how they appear in test output and
// filters.
INSTANTIATE_TEST_SUITE_P(Scales, ToolHandlerTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "scale" + std::to_string(info.param); });

// isError is present on errors and absent on success, and other tests rely on that when they check
// contains("isError"). toolError() adds the "Error: " prefix itself, so its callers pass the bare
// message. The image data goes into the reply as it was given.
TEST(ToolResults, HaveTheirThreeShapes) {
  EXPECT_EQ(ToolHandler::toolResult("hi"), json::parse(R"({"content":[{"type":"text","text":"hi"}]})"));
  EXPECT_EQ(ToolHandler::toolError("bad"),
            json::parse(R"({"content":[{"type":"text","text":"Error: bad"}],"isError":true})"));
  EXPECT_EQ(ToolHandler::toolResultWithImage("QUJD", "t"),
            json::parse(R"({"content":[{"type":"text","text":"t"},{"type":"image","data":"QUJD","mimeType":"image/png"}]})"));
}

// Tool names match exactly: another letter case, an empty name or a trailing space is unknown. The
// valid app_name shows that the tool name alone decides.
TEST_P(ToolHandlerTest, UnknownToolsAreToolErrors) {
  struct Case {
    std::string name;
    QString text;
  };
  const Case cases[] = {
      {"Capture_Window", "Error: Unknown tool: Capture_Window"},
      {"", "Error: Unknown tool: "},
      {"list_windows ", "Error: Unknown tool: list_windows "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json result = call(c.name, {{"app_name", "Firefox"}});
    EXPECT_EQ(result.at("isError"), true);
    EXPECT_EQ(result.at("content").size(), 1u);
    EXPECT_EQ(text(result), c.text);
  }
}

// A value of the wrong type gets the same message as an absent one. Being whole is not enough for
// a number: 18446744073709551615 fits 64 bits unsigned but not signed, and 1e30 is far outside
// both, so the two are refused.
TEST_P(ToolHandlerTest, ArgumentsOfAnotherTypeCountAsMissing) {
  struct Case {
    const char* name;
    const char* tool;
    const char* arguments;
    QString text;
  };
  // One message covers the whole set of fields, so it does not tell which of them was wrong.
  const QString regionRequired = "Error: Invalid arguments: x, y, width, height are all required as integers";
  const QString windowRegionRequired = "Error: Invalid arguments: app_name, x, y, width, height are all required";
  const Case cases[] = {
      {"fraction", "capture_region", R"({"x":1.5,"y":0,"width":10,"height":10})", regionRequired},
      {"numeric text", "capture_region", R"({"x":"10","y":0,"width":10,"height":10})", regionRequired},
      {"boolean", "capture_region", R"({"x":true,"y":0,"width":10,"height":10})", regionRequired},
      {"beyond 64 bits", "capture_region", R"({"x":18446744073709551615,"y":0,"width":10,"height":10})", regionRequired},
      {"huge float", "capture_region", R"({"x":1e30,"y":0,"width":10,"height":10})", regionRequired},
      {"null", "capture_region", R"({"x":null,"y":0,"width":10,"height":10})", regionRequired},
      {"missing", "capture_region", R"({"y":0,"width":10,"height":10})", regionRequired},
      {"fractional width", "capture_window_region", R"({"app_name":"fire","x":0,"y":0,"width":2.5,"height":10})", windowRegionRequired},
      {"app_name a number", "capture_window_region", R"({"app_name":5,"x":0,"y":0,"width":2,"height":10})", windowRegionRequired},
      {"app_name an array", "capture_window", R"({"app_name":["Firefox"]})", "Error: Invalid arguments: app_name is required"},
      {"activate without app_name", "activate_window", R"({})", "Error: app_name is required"},
      {"diff without app_name", "capture_diff", R"({"app":"Firefox"})", "Error: Invalid arguments: app_name is required"},
      {"annotated without app_name", "capture_annotated", R"({"regions":[]})", "Error: Invalid arguments: app_name is required"},
      {"regions an object", "capture_annotated", R"({"app_name":"fire","regions":{}})", "Error: Invalid arguments: regions array is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json result = call(c.tool, json::parse(c.arguments));
    // value() supplies false when the key is absent, so an unexpected success fails this check
    // instead of throwing.
    EXPECT_EQ(result.value("isError", false), true);
    EXPECT_EQ(text(result), c.text);
  }
  // Neither a file nor a capture entry in the log means that arguments are checked before the
  // desktop is asked for a picture.
  EXPECT_TRUE(captureFiles().isEmpty());
  EXPECT_TRUE(desktop_->log().filter("capture").isEmpty());

  // A whole number written with a fraction part is still an integer.
  json accepted = call("capture_region", json::parse(R"({"x":10.0,"y":20,"width":30,"height":40})"));
  EXPECT_FALSE(accepted.contains("isError")) << text(accepted).toStdString();
}

TEST_P(ToolHandlerTest, CaptureWindowRepliesWithTextImageAndFile) {
  // "FIRE" finds Firefox because the match ignores letter case and accepts a part of the
  // application's name.
  json result = call("capture_window", {{"app_name", "FIRE"}});
  ASSERT_FALSE(result.contains("isError")) << text(result).toStdString();
  ASSERT_EQ(result.at("content").size(), 2u);
  const int s = scale();
  // At scale 2 the 1600 × 1200 capture is reduced for the reply.
  const QSize replySize = s == 1 ? QSize(800, 600) : QSize(1024, 768);
  // The longer side sets the factor: 1024 / 1600 = 0.64, and 1200 × 0.64 = 768.
  const QString size = QStringLiteral("%1×%2").arg(replySize.width()).arg(replySize.height());
  // Two sizes are reported on purpose in different units: the returned image in pixels after
  // reduction, and the window in points. At scale 2 these are 1024×768 and 800×600.
  EXPECT_EQ(text(result),
            "Captured Firefox — Docs — Firefox.\n"
            "windowId: 11  (pass to annotate_understanding as frame {\"type\":\"window\",\"windowId\":11})\n"
            "Returned image: " + size + " px — measure any annotation coordinates in THIS image and "
            "pass these as the frame's imageWidth/imageHeight.\n"
            "Native window: 800×600 pt.");
  QImage reply = image(result);
  EXPECT_EQ(reply.size(), replySize);
  // Two opposite corners are checked, so a flipped or cropped picture would be noticed although
  // its size is right.
  EXPECT_TRUE(sameColor(reply.pixelColor(10, 10), kTopLeft));
  EXPECT_TRUE(sameColor(reply.pixelColor(reply.width() - 10, reply.height() - 10), kBottomRight));

  // Named after the app_name text as the agent passed it, at full size.
  EXPECT_EQ(captureFiles(), QStringList{"20260314-092653-FIRE.png"});
  EXPECT_EQ(captureFile("20260314-092653-FIRE.png").size(), QSize(800 * s, 600 * s));
}

TEST_P(ToolHandlerTest, ReplyImagesAreReducedToAtMost1024) {
  json result = call("capture_window", {{"app_name", "editor"}});
  ASSERT_FALSE(result.contains("isError")) << text(result).toStdString();
  // The result does not depend on the scale. At scale 1, 1600 × 900 is multiplied by 0.64; at
  // scale 2, 3200 × 1800 is multiplied by 0.32. Both give 1024 × 576.
  EXPECT_EQ(image(result).size(), QSize(1024, 576));
  EXPECT_TRUE(text(result).contains("Returned image: 1024×576 px — "));
  EXPECT_TRUE(text(result).endsWith("Native window: 1600×900 pt."));
  // Reduction applies to the reply alone; the file keeps the full pixel size.
  EXPECT_EQ(captureFile("20260314-092653-editor.png").size(), QSize(1600 * scale(), 900 * scale()));
}

// Counts the listings of on-screen windows, and answers from the fake desktop.
class CountingWindowServer : public vm::WindowServer {
 public:
  explicit CountingWindowServer(std::shared_ptr<vm::WindowServer> inner) : inner_(std::move(inner)) {}
  std::vector<vm::WindowServerEntry> onScreenWindows() const override {
    ++listings;
    return inner_->onScreenWindows();
  }
  // Looking up the bounds of one known window is passed on without being counted, as it is not a
  // listing.
  std::optional<QRectF> windowBounds(uint32_t windowId) const override {
    return inner_->windowBounds(windowId);
  }
  // Mutable because onScreenWindows() is const and still has to count.
  mutable int listings = 0;

 private:
  std::shared_ptr<vm::WindowServer> inner_;
};

TEST_P(ToolHandlerTest, WindowCapturesListTheWindowsOnce) {
  auto counting = std::make_shared<CountingWindowServer>(desktop_);
  // The handler already exists at this point, so the count reaches 1 only if it asks for the
  // shared window server during the call. A server kept from construction would leave the count at
  // 0.
  vm::WindowServer::setShared(counting);
  for (const char* tool : {"capture_window", "capture_annotated", "capture_diff"}) {
    counting->listings = 0;
    // regions is passed to all three tools to keep one call for the loop. capture_annotated
    // requires the array, and the other two accept a call that has it.
    json result = call(tool, {{"app_name", "fire"}, {"regions", json::array()}});
    ASSERT_FALSE(result.contains("isError")) << tool << ": " << text(result).toStdString();
    EXPECT_EQ(counting->listings, 1) << tool;
  }
}

// At scale 2 the window's picture (6000 x 6000) is larger than Qt's image reader accepts at its
// default allocation limit (128 MiB): reduction and text recognition work from the image.
TEST_P(ToolHandlerTest, HugePicturesAreReducedAndReadLikeAnyOther) {
  // At scale 2 the picture takes 6000 × 6000 × 4 bytes = 144,000,000 bytes, about 137 MiB and so
  // over the limit. At scale 1 it is about 34 MiB and stays below it.
  const QImage words = blackOnWhite({3000, 3000}, "Wide window text", 100, {40, 40});
  addApp(500, "Wide", 55, "wide", QRectF(0, 0, 3000, 3000), words);
  struct Case {
    const char* tool;
    const char* arguments;
    QSize reply;
  } cases[] = {
      {"capture_window", R"({"app_name":"wide"})", {1024, 1024}},
      {"capture_window_region",
       R"({"app_name":"wide","x":0,"y":0,"width":3000,"height":200,"ocr":true})", {1024, 68}},
      {"capture_annotated",
       R"({"app_name":"wide","regions":[{"x":10,"y":10,"width":50,"height":50,"label":"a"}]})",
       {1024, 1024}},
  };
  for (const Case& c : cases) {
    json result = call(c.tool, json::parse(c.arguments));
    ASSERT_FALSE(result.contains("isError")) << c.tool << ": " << text(result).toStdString();
    // For the strip of 3000 × 200 points the height becomes 200 × 1024 / 3000 = 68.3, rounded to
    // 68. The proportion is the same at both scales.
    EXPECT_EQ(image(result).size(), c.reply) << c.tool;
  }
  // The second case is the one that asks for text. It is called again here because the loop checks
  // picture sizes alone.
  json region = call("capture_window_region", json::parse(cases[1].arguments));
  EXPECT_TRUE(text(region).contains("Recognized text:\nWide window text")) << text(region).toStdString();
}

// The fake clock is not advanced between the calls, so both captures get the same time and the
// same file name, and the second replaces the first.
TEST_P(ToolHandlerTest, SameNameInOneSecondLeavesTheLaterFile) {
  call("capture_window", {{"app_name", "Terminal"}});
  // The colour changes between the calls, which makes it possible to tell which capture the
  // remaining file holds.
  desktop_->window(22)->fill = Qt::red;
  call("capture_window", {{"app_name", "Terminal"}});
  ASSERT_EQ(captureFiles(), QStringList{"20260314-092653-Terminal.png"});
  EXPECT_TRUE(sameColor(captureFile("20260314-092653-Terminal.png").pixelColor(5, 5), Qt::red));
}

// capture_window adds the application names in alphabetical order to its error, while capture_diff
// and capture_window_region stop after the name that was not found.
TEST_P(ToolHandlerTest, NoMatchingWindowListsTheApplications) {
  EXPECT_EQ(text(call("capture_window", {{"app_name", "zzz"}})),
            "Error: Invalid arguments: No window found for 'zzz'. Available: Editor, Firefox, Terminal");
  // An empty name is present but matches nothing.
  EXPECT_EQ(text(call("capture_window", {{"app_name", ""}})),
            "Error: Invalid arguments: No window found for ''. Available: Editor, Firefox, Terminal");
  EXPECT_EQ(text(call("capture_diff", {{"app_name", "zzz"}})),
            "Error: Invalid arguments: No window found for 'zzz'");
  EXPECT_EQ(text(call("capture_window_region", {{"app_name", "zzz"}, {"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}})),
            "Error: Invalid arguments: No window found for 'zzz'");

  // With no window left the list is empty, and the message still ends with "Available: " and its
  // trailing space.
  for (uint32_t id : {kFirefoxWindow, 22u, 33u}) desktop_->removeWindow(id);
  EXPECT_EQ(text(call("capture_window", {{"app_name", "fire"}})),
            "Error: Invalid arguments: No window found for 'fire'. Available: ");
}

TEST_P(ToolHandlerTest, CaptureFailuresReachTheAgentWithTheirOwnText) {
  // The failure's own text follows "Error: " directly, without "Invalid arguments: ", since the
  // request itself was well formed.
  desktop_->failCaptures("X server said no");
  EXPECT_EQ(text(call("capture_window", {{"app_name", "fire"}})), "Error: X server said no");
  // The injected failure has to be cleared first; otherwise the next error could come from it and
  // not from the missing display.
  desktop_->clearFailures();
  desktop_->clearDisplays();
  EXPECT_EQ(text(call("capture_region", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}})),
            "Error: No display found for the specified region.");
  EXPECT_TRUE(captureFiles().isEmpty());
}

TEST_P(ToolHandlerTest, CaptureRegionRepliesAndValidatesItsSize) {
  const int s = scale();
  // The region is given in desktop points and lies inside Firefox, which starts at (100,50). The
  // reply repeats the points and gives the image size in pixels, 30x40 and 60×80 at scale 2.
  json result = call("capture_region", {{"x", 150}, {"y", 100}, {"width", 30}, {"height", 40}});
  ASSERT_FALSE(result.contains("isError")) << text(result).toStdString();
  EXPECT_EQ(text(result), QStringLiteral("Captured region (150,100) 30x40. Returned image: %1×%2 px.")
                              .arg(30 * s)
                              .arg(40 * s));
  EXPECT_TRUE(sameColor(image(result).pixelColor(5, 5), kTopLeft));
  EXPECT_EQ(captureFiles(), QStringList{"20260314-092653-region.png"});

  // A side must have 1 to 16384 pixels. The cases are zero, a negative side, one that is too
  // large, and the largest 64-bit value, which would overflow if it were simply multiplied by the
  // scale.
  for (auto [w, h] : {std::pair<int64_t, int64_t>{0, 10}, {10, -1}, {100000, 10}, {10, 9223372036854775807LL}}) {
    json refused = call("capture_region", {{"x", 0}, {"y", 0}, {"width", w}, {"height", h}});
    EXPECT_EQ(refused.value("isError", false), true) << w << "x" << h;
    EXPECT_TRUE(text(refused).startsWith("Error: Invalid arguments: ")) << text(refused).toStdString();
  }
  // The largest width is reported as itself, not wrapped round to a negative figure.
  json widest = call("capture_window_region", {{"app_name", "firefox"}, {"x", 0}, {"y", 0},
                                               {"width", 9223372036854775807LL}, {"height", 80}});
  // At scale 2 the height is reported as 160 pixels, while the width stays at the largest 64-bit
  // value because doubling it is not possible in that type.
  EXPECT_EQ(text(widest), QStringLiteral("Error: Invalid arguments: region 9223372036854775807x%1 is "
                                         "outside 1 to 16384 pixels per side")
                              .arg(80 * s));
}

TEST_P(ToolHandlerTest, CaptureWindowRegionCropsInWindowPoints) {
  const int s = scale();
  // The coordinates count from the window's corner. The quadrants meet at (400,300), so (450,350)
  // is in the bottom right one. Read as a desktop position it would be window point (350,300), in
  // the bottom left one, and the colour checks would fail.
  json result = call("capture_window_region",
                     {{"app_name", "firefox"}, {"x", 450}, {"y", 350}, {"width", 100}, {"height", 50}});
  ASSERT_FALSE(result.contains("isError")) << text(result).toStdString();
  EXPECT_EQ(text(result), QStringLiteral("Captured region (450,350 100x50) of Firefox - Docs — Firefox. "
                                         "Returned image: %1×%2 px.")
                              .arg(100 * s)
                              .arg(50 * s));
  QImage crop = image(result);
  ASSERT_EQ(crop.size(), QSize(100 * s, 50 * s));
  EXPECT_TRUE(sameColor(crop.pixelColor(0, 0), kBottomRight));
  EXPECT_TRUE(sameColor(crop.pixelColor(crop.width() - 1, crop.height() - 1), kBottomRight));
  EXPECT_EQ(captureFiles(), QStringList{"20260314-092653-firefox-region.png"});

  // Partly outside the window: the requested size, transparent where there is no window.
  json outside = call("capture_window_region",
                      {{"app_name", "firefox"}, {"x", 750}, {"y", -20}, {"width", 100}, {"height", 40}});
  QImage partial = image(outside);
  // The crop covers window x 750 to 850 and y -20 to 20, so just its lower left part, 50 × 20
  // points, shows the window. The points checked below are window (760,10), which is inside,
  // (760,-15), which is above it, and (840,10), which is past its right edge at 800.
  ASSERT_EQ(partial.size(), QSize(100 * s, 40 * s));
  EXPECT_TRUE(sameColor(partial.pixelColor(10 * s, 30 * s), kTopRight));
  EXPECT_EQ(partial.pixelColor(10 * s, 5 * s).alpha(), 0);
  EXPECT_EQ(partial.pixelColor(90 * s, 30 * s).alpha(), 0);

  // Far outside, sums beyond 64 bits, or too large: refused or empty, never a crash.
  json far = call("capture_window_region", {{"app_name", "firefox"}, {"x", 9223372036854775807LL},
                                             {"y", 9223372036854775807LL}, {"width", 10}, {"height", 10}});
  // A region wholly outside the window is a valid request and gives a transparent picture. An
  // unusable size, as in the loop below, is refused.
  EXPECT_FALSE(far.contains("isError"));
  EXPECT_EQ(image(far).pixelColor(0, 0).alpha(), 0);
  for (auto [w, h] : {std::pair<int64_t, int64_t>{0, 10}, {-5, 10}, {100000, 10}}) {
    json refused = call("capture_window_region",
                        {{"app_name", "firefox"}, {"x", 0}, {"y", 0}, {"width", w}, {"height", h}});
    EXPECT_TRUE(text(refused).startsWith("Error: Invalid arguments: ")) << text(refused).toStdString();
  }
}

TEST_P(ToolHandlerTest, CaptureFileNamesKeepOnlySafeCharacters) {
  // The application's name contains the separators so that the app_name text with the same
  // characters finds a window and reaches the naming of the file.
  addApp(400, "a/../b\\c", 44, "odd", QRectF(0, 0, 200, 200));
  json result = call("capture_window", {{"app_name", "/../b\\"}});
  ASSERT_FALSE(result.contains("isError")) << text(result).toStdString();
  // Both slashes and the backslash become underscores and the dots stay: "/../b\" turns into
  // "_.._b_". Without separators the dots can no longer lead to another folder.
  EXPECT_EQ(captureFiles(), QStringList{"20260314-092653-_.._b_.png"});
  // Nothing was written beside or above the captures folder.
  QDir base(handler_->captureDir());
  base.cdUp();
  EXPECT_EQ(base.entryList(QDir::Files), QStringList());

  struct Case {
    QString in, out;
  };
  const Case names[] = {
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"Google Chrome", "Google Chrome"},
      {"Café-Ünï_2.0", "Café-Ünï_2.0"},
      {"line\nbreak\ttab\0nul", "line_break_tab"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {QString(200, 'x'), QString(80, 'x')},
  };
  // Letters outside ASCII, spaces, dots, hyphens and underscores are kept. Other characters in
  // these cases become one underscore apiece, and the length is cut to 80: 200 letters give 80.
  for (const Case& c : names) EXPECT_EQ(ToolHandler::safeFileNamePart(c.in), c.out) << c.in.toStdString();
}

TEST_P(ToolHandlerTest, ListWindowsIsTheWindowInfoArray) {
  // A title that cannot become valid UTF-8 as it stands (a lone surrogate) must not break output.
  desktop_->window(22)->title = QString("bad ") + QChar(0xD800) + " title";
  // An argument the tool does not know is ignored, not refused.
  json result = call("list_windows", {{"ignored", true}});
  ASSERT_FALSE(result.contains("isError"));
  // The text item is itself a JSON document and needs a second parse.
  json list = json::parse(text(result).toStdString());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].at("appName"), "Firefox");
  EXPECT_EQ(list[0].at("windowId"), kFirefoxWindow);
  EXPECT_EQ(list[0].at("width"), 800);
  EXPECT_EQ(list[0].at("displayBounds"), "0,0,1920,1080");
  // Keys in the fixed order of a window record.
  EXPECT_EQ(text(result).left(22), R"([{"appName":"Firefox",)");
  // Checks just the part before the surrogate, which leaves open how the invalid character is
  // replaced.
  EXPECT_TRUE(list[1].at("windowTitle").get<std::string>().starts_with("bad "));
}

TEST_P(ToolHandlerTest, ActivateWindowReportsSuccessOrTheMissingApp) {
  json done = call("activate_window", {{"app_name", "term"}});
  EXPECT_EQ(done, ToolHandler::toolResult("Activated Terminal (1 window(s) raised)"));
  json missing = call("activate_window", {{"app_name", "zzz"}});
  // This error has its own wording and lacks the "Invalid arguments: " prefix that the capture
  // tools use for a name without a match.
  EXPECT_EQ(missing, ToolHandler::toolError("App 'zzz' not found. Available: Editor, Firefox, Terminal"));
}

// An empty text is part of any name, so a plain substring search would pick some window. The tools
// have to treat it as matching nothing.
TEST_P(ToolHandlerTest, AnEmptyAppNameMatchesNoWindow) {
  struct Case {
    std::string tool;
    json arguments;
    QString text;
  };
  const QString notFound = "Error: Invalid arguments: No window found for ''";
  const Case cases[] = {
      {"activate_window", {}, "Error: App '' not found. Available: Editor, Firefox, Terminal"},
      {"capture_window", {}, notFound + ". Available: Editor, Firefox, Terminal"},
      {"capture_window_region", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}, notFound},
      {"capture_annotated", {{"regions", json::array()}}, notFound},
      {"capture_diff", {}, notFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // A case written with {} holds JSON null, which is turned into an object before app_name is
    // added.
    json arguments = c.arguments.is_null() ? json::object() : c.arguments;
    arguments["app_name"] = "";
    EXPECT_EQ(text(call(c.tool, arguments)), c.text);
  }
  EXPECT_TRUE(desktop_->log().isEmpty()) << "nothing activated, raised or captured";
  EXPECT_EQ(handler_->pendingDiffCount(), 0u);
  EXPECT_TRUE(captureFiles().isEmpty());
}

TEST_P(ToolHandlerTest, CaptureDiffStoresThenPairs) {
  const QDateTime before(QDate(2026, 12, 13), QTime(23, 37, 52, 400));  // local time
  clock_->set(before);
  json first = call("capture_diff", {{"app_name", "Firefox"}});
  // The first call replies with text and no picture, although it has written its file already.
  EXPECT_EQ(first, ToolHandler::toolResult(
                       "Stored 'before' snapshot of Firefox (800x600). Make your changes, then call "
                       "capture_diff again with the same app_name to get the before/after comparison."));
  EXPECT_EQ(handler_->pendingDiffCount(), 1u);

  // A failed capture neither stores nor consumes.
  desktop_->failCaptures("gone");
  // The name differs from the first call in letter case, so this attempt would complete the pair
  // if the capture had succeeded.
  EXPECT_EQ(text(call("capture_diff", {{"app_name", "firefox"}})), "Error: gone");
  desktop_->clearFailures();
  EXPECT_EQ(handler_->pendingDiffCount(), 1u);

  desktop_->window(kFirefoxWindow)->content = QImage();
  desktop_->window(kFirefoxWindow)->fill = Qt::white;
  // 65000 ms is 1 min 5 s, so 23:37:52 becomes 23:38:57, which is the time in the second file's
  // name.
  clock_->advanceMs(65000);
  json second = call("capture_diff", {{"app_name", "FIREFOX"}});  // letter case does not matter
  // A single key means that content stands alone, without isError.
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(second.at("content").size(), 4u);
  const QDateTime after = before.addMSecs(65000);
  // The reply gives its times in UTC, ending in Z, while the file names below use local time. The
  // two differ wherever the local zone is not UTC.
  EXPECT_EQ(text(second, 0), "BEFORE (" + before.toUTC().toString(Qt::ISODate) + ") and AFTER (" +
                                 after.toUTC().toString(Qt::ISODate) + ") of Firefox (800x600)");
  EXPECT_TRUE(text(second, 0).contains(QRegularExpression(R"(^BEFORE \(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\))")));
  // The before picture still shows the quadrants, so it was kept from the first call and not
  // captured again.
  EXPECT_TRUE(sameColor(image(second, 1).pixelColor(5, 5), kTopLeft));
  EXPECT_EQ(text(second, 2), "--- AFTER ---");
  EXPECT_TRUE(sameColor(image(second, 3).pixelColor(5, 5), Qt::white));
  EXPECT_EQ(handler_->pendingDiffCount(), 0u);
  // Each file name keeps the letter case of its own call, though pairing ignores it. The failed
  // attempt between the two has left no file.
  EXPECT_EQ(captureFiles(), (QStringList{"20261213-233752-Firefox-before.png", "20261213-233857-FIREFOX-after.png"}));

  // A third call starts a new pair.
  EXPECT_EQ(call("capture_diff", {{"app_name", "firefox"}}).at("content").size(), 1u);
}

TEST_P(ToolHandlerTest, CaptureDiffKeepsOnlyTheNewestPendingSnapshots) {
  // Several of these texts find the same window, yet each starts a pair of its own, because
  // snapshots are kept under the app_name text and not under the window.
  const char* keys[] = {"f", "fi", "fir", "fire", "firef", "firefo", "firefox", "e", "x", "o"};
  // Without more keys than the limit nothing would be dropped and the test would prove nothing.
  static_assert(std::size(keys) > ToolHandler::kMaxPendingDiffs);
  for (const char* key : keys) call("capture_diff", {{"app_name", key}});
  EXPECT_EQ(handler_->pendingDiffCount(), ToolHandler::kMaxPendingDiffs);
  // The oldest was dropped (a new pair starts), the newest completes its pair.
  EXPECT_EQ(call("capture_diff", {{"app_name", "f"}}).at("content").size(), 1u);
  // The call with "f" just above has stored a snapshot again and pushed out one more, but "o" is
  // second newest by then and is still there.
  EXPECT_EQ(call("capture_diff", {{"app_name", "o"}}).at("content").size(), 4u);
}

TEST_P(ToolHandlerTest, CaptureAnnotatedDrawsNumberedRegions) {
  const int s = scale();
  // On a plain white window the blended colours can be calculated exactly.
  desktop_->window(kFirefoxWindow)->content = QImage();
  desktop_->window(kFirefoxWindow)->fill = Qt::white;
  json regions = json::array();
  // Nine regions are more than the five colours, so the colours start again. With a step of 85 and
  // a width of 60 there are 25 points between neighbours, and the last one ends at 760, inside the
  // 800 of the window.
  for (int k = 0; k < 9; ++k) {
    regions.push_back({{"x", 20 + 85 * k}, {"y", 100}, {"width", 60}, {"height", 200}, {"label", "r" + std::to_string(k + 1)}});
  }
  // The two unusable entries go between valid ones, to show that they take no number: the region
  // labelled r2 is still number 2.
  regions.insert(regions.begin() + 1, json{{"x", 1.5}, {"y", 0}, {"width", 1}, {"height", 1}, {"label", "dropped"}});
  regions.insert(regions.begin() + 2, json("not an object"));
  json result = call("capture_annotated", {{"app_name", "fire"}, {"regions", regions}});
  ASSERT_FALSE(result.contains("isError")) << text(result).toStdString();
  QString expected = "Captured Firefox - Docs — Firefox (800x600) with 9 annotation(s):\n";
  // %1 stands twice in the pattern, and the first arg() fills both places.
  for (int k = 0; k < 9; ++k) expected += QStringLiteral("  [%1] (%2,100 60x200) r%1\n").arg(k + 1).arg(20 + 85 * k);
  EXPECT_EQ(text(result), expected);

  QImage file = captureFile("20260314-092653-fire-annotated.png");
  ASSERT_EQ(file.size(), QSize(800 * s, 600 * s));
  // Inside each region, away from badge and label: white under the colour at 15 %.
  const QColor colors[] = {QColor(255, 59, 48), QColor(0, 122, 255), QColor(52, 199, 89),
                           QColor(255, 149, 0), QColor(175, 82, 222)};
  for (int k = 0; k < 9; ++k) {
    // The sixth region, k = 5, gets the first colour again.
    QColor c = colors[k % 5];
    // For the first colour (255,59,48) over white this gives (255,226,224): green, for example, is
    // 255 × 0.85 + 59 × 0.15 = 225.6, rounded to 226.
    QColor tinted(qRound(255 * 0.85 + c.red() * 0.15), qRound(255 * 0.85 + c.green() * 0.15),
                  qRound(255 * 0.85 + c.blue() * 0.15));
    // 30 points from the left edge of a region 60 wide, and halfway down between 100 and 300.
    QPoint inside((20 + 85 * k + 30) * s, 200 * s);
    EXPECT_TRUE(sameColor(file.pixelColor(inside), tinted, 4))
        << "region " << k + 1 << " " << file.pixelColor(inside).name().toStdString();
    // The outline is drawn in the region's colour.
    QColor edge = file.pixelColor((20 + 85 * k) * s, 200 * s);
    // The limit allows for an outline pixel that is partly blended, but not for the fill alone.
    // The tint of the first colour is 343 away from it, and the closest of the five tints is still
    // 243 away.
    EXPECT_LT(std::abs(edge.red() - c.red()) + std::abs(edge.green() - c.green()) + std::abs(edge.blue() - c.blue()), 160)
        << "outline " << k + 1;
  }
  // Outside every region the window is untouched.
  EXPECT_TRUE(sameColor(file.pixelColor(400 * s, 500 * s), Qt::white));
  // Writes the reply's picture to the artifacts folder, one file per scale. No check depends on
  // it.
  glimmerpad_test::writeFile(glimmerpad_test::artifactsDir() + QStringLiteral("/capture_annotated_scale%1.png").arg(s),
                             QByteArray::fromBase64(QByteArray::fromStdString(result.at("content").at(1).at("data").get<std::string>())));
}

TEST_P(ToolHandlerTest, CaptureAnnotatedWithoutRegionsIsThePlainCapture) {
  // The array is required but may be empty, and one without a usable entry gives the same result.
  // {"x":1} is dropped because its other values are missing.
  for (const char* regions : {"[]", R"([5, "x", {"x":1}])"}) {
    json result = call("capture_annotated", {{"app_name", "fire"}, {"regions", json::parse(regions)}});
    EXPECT_EQ(text(result), "Captured Firefox - Docs — Firefox (800x600) with 0 annotation(s):\n");
    EXPECT_TRUE(sameColor(image(result).pixelColor(5, 5), kTopLeft));
  }
}

TEST_P(ToolHandlerTest, FarOffRegionsAreDrawnWithoutHarm) {
  // Adding position and size here exceeds 64 bits. Both regions still count as annotations, since
  // their values are valid integers.
  json regions = json::parse(R"([{"x":9223372036854775807,"y":-9223372036854775807,"width":9223372036854775807,"height":9223372036854775807,"label":"far"},
                                 {"x":-100,"y":-100,"width":50,"height":50,"label":"off"}])");
  json result = call("capture_annotated", {{"app_name", "fire"}, {"regions", regions}});
  ASSERT_FALSE(result.contains("isError")) << text(result).toStdString();
  EXPECT_TRUE(text(result).contains("with 2 annotation(s)"));
  // (200,150) is in the top left quadrant at both scales: the quadrants meet at (400,300) in the
  // 800 × 600 reply and at (512,384) in the 1024 × 768 one.
  EXPECT_TRUE(sameColor(image(result).pixelColor(200, 150), kTopLeft));
}

TEST(ToolHandlerRender, AWindowWithoutSizeDoesNotDivideByZero) {
  QImage window(100, 80, QImage::Format_ARGB32_Premultiplied);
  window.fill(Qt::white);
  // The two zeros are the window's size. The output has to keep the picture's size although no
  // ratio between pixels and points can be formed.
  QImage out = ToolHandler::renderAnnotations(window, {{10, 10, 20, 20, "x"}}, 0, 0);
  EXPECT_EQ(out.size(), QSize(100, 80));
}

// The text "true" does not count as true. A null image and a picture without words give no value
// at all rather than an empty text, so a caller has just one case to test.
TEST(ToolHandlerOcr, RecognitionRunsOnlyWhenAskedWithTrue) {
  const QImage words = blackOnWhite({640, 120}, "Glimmer reads text", 48, {20, 30});
  QImage blank(200, 100, QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_FALSE(ToolHandler::recognizedTextIfRequested(json::object(), words));
  EXPECT_FALSE(ToolHandler::recognizedTextIfRequested({{"ocr", "true"}}, words));
  EXPECT_FALSE(ToolHandler::recognizedTextIfRequested({{"ocr", false}}, words));
  EXPECT_FALSE(ToolHandler::recognizedTextIfRequested({{"ocr", true}}, QImage()));
  EXPECT_FALSE(ToolHandler::recognizedTextIfRequested({{"ocr", true}}, blank));
  std::optional<QString> found = ToolHandler::recognizedTextIfRequested({{"ocr", true}}, words);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->contains("Glimmer reads text")) << found->toStdString();
}

TEST_P(ToolHandlerTest, RegionToolsAppendRecognizedText) {
  const QImage words = blackOnWhite({800, 600}, "Hello Glimmerpad", 40, {20, 20});
  desktop_->window(kFirefoxWindow)->content = words;
  json result = call("capture_window_region",
                     {{"app_name", "fire"}, {"x", 0}, {"y", 0}, {"width", 500}, {"height", 100}, {"ocr", true}});
  EXPECT_TRUE(text(result).contains(" px.\n\nRecognized text:\nHello Glimmerpad")) << text(result).toStdString();
  // The same area as in the call above, now in desktop points: the window's corner (0,0) is at
  // (100,50), so both calls read the same words.
  json region = call("capture_region", {{"x", 100}, {"y", 50}, {"width", 500}, {"height", 100}, {"ocr", true}});
  EXPECT_TRUE(text(region).contains(" px.\n\nRecognized text:\nHello Glimmerpad")) << text(region).toStdString();
  // The number 1 is not the boolean true, so the capture is made without text recognition and
  // without an error.
  json plain = call("capture_region", {{"x", 100}, {"y", 50}, {"width", 500}, {"height", 100}, {"ocr", 1}});
  EXPECT_FALSE(text(plain).contains("Recognized"));
}

}  // namespace
