// Turning an agent's strokes into marks: frames onto displays, windows and regions, pixel scaling,
// defaults, colours, pictures, and the refusal of numbers that are not finite or out of range.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "TestEnvironment.h"
#include "agent/AgentAnnotate.h"
#include "core/Color.h"
#include "platform/fake/FakeDesktop.h"

using nlohmann::json;
using vm::AgentAnnotate;
using vm::Annotation;

namespace {

constexpr uint32_t kMain = 1;
// Cases below depend on this being 2: the display id 2.9 must reach the side display, which shows
// that the fraction is cut off, since rounding would give 3, an id no display has.
constexpr uint32_t kSide = 2;
constexpr uint32_t kWindow = 77;

// Each test gets a new desktop with two displays side by side. The main one starts at (0, 0), so
// an unscaled mark on it keeps its pixel numbers, while one on the side display is shifted right
// by 1512. That makes the chosen display readable from the coordinates.
class AgentAnnotateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = vm::FakeDesktop::install();
    desktop_->addDisplay(kMain, QRectF(0, 0, 1512, 982));
    desktop_->addDisplay(kSide, QRectF(1512, 0, 1920, 1080));
    // The corner at (200, 100) is the offset a window frame adds, so pixel (10, 20) is expected at
    // (210, 120).
    desktop_->addApplicationWindow(300, "Editor", kWindow, "Doc", QRectF(200, 100, 640, 480), QImage());
  }

  // The one mark made of a single stroke; fails the test when it is skipped.
  static Annotation only(const json& stroke) {
    // The stroke is wrapped in an array because convert takes the whole list.
    const auto marks = AgentAnnotate::convert(json::array({stroke})).annotations;
    // ASSERT macros cannot be used in a function that returns a value, so a wrong count is
    // recorded here and the placeholder below keeps front() from being called on an empty list.
    EXPECT_EQ(marks.size(), 1u) << stroke.dump();
    return marks.empty() ? Annotation(QUuid(), Annotation::Kind::box, {}, {}, vm::Color(), 0, {}, {}, {}, 0,
                                      Annotation::Role::human, false)
                         : marks.front();
  }

  std::shared_ptr<vm::FakeDesktop> desktop_;
};

TEST_F(AgentAnnotateTest, MapsImagePixelsIntoTheFrame) {
  // Both axes scale by 1.875 (1920/1024 and 1080/576): 512 becomes 960 and, with the frame's left
  // edge at 1512, lands at 2472; 288 becomes 540.
  EXPECT_EQ(AgentAnnotate::mapPixelToScreen({512, 288}, {1024, 576}, QRectF(1512, 0, 1920, 1080)),
            QPointF(2472, 540));
  // A frame smaller than its image shrinks by 0.5: 80 becomes 40 plus 100, and 60 becomes 30 plus
  // 200.
  EXPECT_EQ(AgentAnnotate::mapPixelToScreen({80, 60}, {800, 600}, QRectF(100, 200, 400, 300)), QPointF(140, 230));
  // Scale 1 on an axis whose image size is not above 0; a negative width scales by its size.
  EXPECT_EQ(AgentAnnotate::mapPixelToScreen({10, 20}, {0, 600}, QRectF(100, 200, 400, 300)), QPointF(110, 210));
  // Neither image size is above 0, so both axes just add the frame's origin: 10 + 100 and 20 +
  // 200.
  EXPECT_EQ(AgentAnnotate::mapPixelToScreen({10, 20}, {-5, 0}, QRectF(100, 200, 400, 300)), QPointF(110, 220));
  // The x scale is 400/20 = 20 despite the negative width, giving 10 * 20 + 100 = 300. The sign is
  // dropped, so the point moves right from the frame's x.
  EXPECT_EQ(AgentAnnotate::mapPixelToScreen({10, 0}, {20, 0}, QRectF(100, 200, -400, 300)), QPointF(300, 200));
}

TEST_F(AgentAnnotateTest, FramesResolveToDisplaysWindowsAndRegions) {
  struct Case {
    const char* what;
    json frame;
    QPointF expectedStart;  // of pixel (10, 20)
  };
  // Display frames that name no usable display fall back to the main one, seen as an unchanged
  // (10, 20). Scaled rows multiply first and then add the origin: the side display at half size
  // gives 10 * 2 + 1512 = 1532, and the 400 by 300 region gives 10 * 0.5 + 100 = 105. With a zero
  // image width only x loses its scale, while y still doubles to 40.
  const Case cases[] = {
      {"no frame fields", json::object(), {10, 20}},
      {"type not text", {{"type", 5}}, {10, 20}},
      {"side display", {{"type", "display"}, {"displayId", kSide}}, {1522, 20}},
      {"display id as float", {{"displayId", 2.9}}, {1522, 20}},
      {"display id beyond 32 bits", {{"displayId", 4294967296LL}}, {10, 20}},
      {"negative display id", {{"displayId", -1}}, {10, 20}},
      {"disconnected display", {{"displayId", 9}}, {10, 20}},
      {"scaled display", {{"displayId", kSide}, {"imageWidth", 960}, {"imageHeight", 540}}, {1532, 40}},
      {"window", {{"type", "window"}, {"windowId", kWindow}}, {210, 120}},
      {"region", {{"type", "region"}, {"x", 100}, {"y", 200}, {"w", 400}, {"h", 300}, {"imageWidth", 800}, {"imageHeight", 600}}, {105, 210}},
      {"region w wins over width", {{"type", "region"}, {"x", 0}, {"y", 0}, {"w", 100}, {"width", 999}, {"height", 50}, {"imageWidth", 50}, {"imageHeight", 50}}, {20, 20}},
      {"zero image width", {{"type", "region"}, {"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}, {"imageWidth", 0}, {"imageHeight", 50}}, {10, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Annotation mark = only({{"kind", "box"}, {"frame", c.frame}, {"start", {{"x", 10}, {"y", 20}}}});
    EXPECT_EQ(mark.start, c.expectedStart);
    EXPECT_EQ(mark.end, mark.start);  // no end: a zero-length shape at the start
  }
}

TEST_F(AgentAnnotateTest, SkipsStrokesWithoutKindOrResolvableFrame) {
  // All these go through one call, so a single accepted stroke would make the result non-empty.
  // Kinds are matched by exact case. An unknown window drops the stroke, unlike an unknown
  // display, which falls back to the main one. A w that is text is not replaced by a valid width,
  // and a region lacking y does not resolve.
  const json skipped = json::array({
      json::object(),
      {{"start", {{"x", 1}, {"y", 1}}}},
      {{"kind", "Arrow"}},
      {{"kind", 3}},
      {{"kind", "circle"}},
      {{"kind", "box"}, {"frame", {{"type", "screen"}}}},
      {{"kind", "box"}, {"frame", {{"type", "window"}, {"windowId", 12345}}}},
      {{"kind", "box"}, {"frame", {{"type", "window"}, {"windowId", -5}}}},
      {{"kind", "box"}, {"frame", {{"type", "window"}}}},
      {{"kind", "box"}, {"frame", {{"type", "region"}, {"x", 0}, {"y", 0}, {"w", "100"}, {"width", 100}, {"h", 10}}}},
      {{"kind", "box"}, {"frame", {{"type", "region"}, {"x", 0}, {"w", 10}, {"h", 10}}}},
  });
  EXPECT_TRUE(AgentAnnotate::convert(skipped).annotations.empty());
}

TEST_F(AgentAnnotateTest, EveryKindWithItsDefaultsAndGivenValues) {
  // The order matters: the kinds array and the indexed checks below refer to these strokes by
  // position.
  const json strokes = json::array({
      {{"kind", "arrow"}, {"start", {{"x", 1}, {"y", 2}}}, {"end", {{"x", 30}, {"y", 40}}}},
      {{"kind", "box"}, {"color", "#00ff00"}, {"strokeWidth", 0.5}, {"label", "Save"}},
      {{"kind", "ellipse"}, {"color", 7}, {"strokeWidth", "wide"}},
      {{"kind", "highlight"}, {"color", "#12345"}},
      {{"kind", "text"}, {"text", "This button"}, {"start", {{"x", 5}}}},
      {{"kind", "image"}},
  });
  const auto marks = AgentAnnotate::convert(strokes).annotations;
  // Stops the test on a wrong count, because the lines below index up to marks[5].
  ASSERT_EQ(marks.size(), 6u);
  const Annotation::Kind kinds[] = {Annotation::Kind::arrow, Annotation::Kind::box, Annotation::Kind::ellipse,
                                    Annotation::Kind::highlight, Annotation::Kind::text, Annotation::Kind::image};
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i].kind, kinds[i]);
    EXPECT_EQ(marks[i].role, Annotation::Role::agent);
    EXPECT_FALSE(marks[i].removed);
    EXPECT_EQ(marks[i].rotation, 0);
    // The display is left unset even though the coordinates were resolved against one.
    EXPECT_FALSE(marks[i].displayId);
  }
  EXPECT_EQ(marks[0].end, QPointF(30, 40));
  EXPECT_EQ(marks[0].color.toHexString(), "#EF4444");
  EXPECT_EQ(marks[0].strokeWidth, 6);
  EXPECT_EQ(marks[1].color.toHexString(), "#00FF00");
  // 0.5 is exact in binary, so comparing for equality is sound here and shows that widths below 1
  // are not raised.
  EXPECT_EQ(marks[1].strokeWidth, 0.5);
  EXPECT_EQ(marks[1].label, "Save");
  // With no start given, the mark sits at the origin of its frame, here the main display's corner.
  EXPECT_EQ(marks[1].start, QPointF(0, 0));
  EXPECT_EQ(marks[2].color.toHexString(), "#EF4444");  // not text: the default
  EXPECT_EQ(marks[2].strokeWidth, 6);
  // Read by the one colour parser, as every colour text is.
  EXPECT_EQ(marks[3].color, vm::Color::fromHex("#12345"));
  EXPECT_EQ(marks[4].text, "This button");
  EXPECT_EQ(marks[4].start, QPointF(0, 0));  // a point needs both x and y
  // An image stroke without a picture is still kept as a mark.
  EXPECT_TRUE(marks[5].image.isNull());
  EXPECT_NE(marks[0].id, marks[1].id);
}

TEST_F(AgentAnnotateTest, ImagePicturesDecodeStrictly) {
  // Width and height differ so that swapping them would show in the size checks.
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  const std::string base64 = png.toBase64().toStdString();
  // The line break falls inside otherwise valid base64. A lenient decoder would skip it and still
  // produce the picture, so the null result expected below proves that decoding is strict.
  const std::string broken = base64.substr(0, 8) + "\n" + base64.substr(8);

  EXPECT_EQ(AgentAnnotate::decodePicture(QString::fromStdString(base64)).size(), QSize(4, 3));
  EXPECT_EQ(AgentAnnotate::decodePicture(QString::fromStdString("data:image/png;base64," + base64)).size(), QSize(4, 3));
  EXPECT_TRUE(AgentAnnotate::decodePicture(QString::fromStdString(broken)).isNull());
  EXPECT_TRUE(AgentAnnotate::decodePicture(QStringLiteral("bm90IGFuIGltYWdl")).isNull());  // "not an image"

  // A broken picture leaves the stroke in the drawing without one; other kinds never read it.
  const auto marks = AgentAnnotate::convert(json::array({{{"kind", "image"}, {"imageBase64", broken}},
                                                         {{"kind", "image"}, {"imageBase64", base64}},
                                                         {{"kind", "box"}, {"imageBase64", base64}}}))
                         .annotations;
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_TRUE(marks[0].image.isNull());
  EXPECT_EQ(marks[1].image.size(), QSize(4, 3));
  EXPECT_TRUE(marks[2].image.isNull());
}

TEST_F(AgentAnnotateTest, RefusesNumbersThatAreNotFiniteOrOutOfRange) {
  // These values are placed straight into json objects, as JSON text has no way to write infinity
  // or NaN.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    json stroke;
    const char* field;
  };
  const Case cases[] = {
      {"infinite x", {{"kind", "box"}, {"start", {{"x", inf}, {"y", 0}}}}, "strokes[1].start.x"},
      {"NaN y", {{"kind", "box"}, {"end", {{"x", 0}, {"y", nan}}}}, "strokes[1].end.y"},
      {"huge x", {{"kind", "arrow"}, {"start", {{"x", 1e300}, {"y", 0}}}}, "strokes[1].start.x"},
      {"zero width", {{"kind", "box"}, {"strokeWidth", 0}}, "strokes[1].strokeWidth"},
      {"negative width", {{"kind", "box"}, {"strokeWidth", -3}}, "strokes[1].strokeWidth"},
      {"huge width", {{"kind", "box"}, {"strokeWidth", 1e9}}, "strokes[1].strokeWidth"},
      {"infinite image width", {{"kind", "box"}, {"frame", {{"imageWidth", inf}}}}, "strokes[1].frame.imageWidth"},
      {"huge region", {{"kind", "box"}, {"frame", {{"type", "region"}, {"x", 0}, {"y", -5e6}, {"w", 1}, {"h", 1}}}}, "strokes[1].frame.y"},
      {"scaled far away", {{"kind", "box"}, {"frame", {{"imageWidth", 1e-6}}}, {"start", {{"x", 1000}, {"y", 0}}}}, "strokes[1].start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // A valid box goes first so that the bad stroke has index 1; the error must name the
      // stroke's own position in the list.
      AgentAnnotate::convert(json::array({{{"kind", "box"}}, c.stroke}));
      // Reached only when nothing was thrown. Another exception type is not caught below and fails
      // the test too.
      ADD_FAILURE() << "accepted " << c.stroke.dump();
    } catch (const AgentAnnotate::InvalidNumber& error) {
      // The added space makes the field name match in full: "strokes[1].start" does not match a
      // message about "strokes[1].start.x". The last row needs this, as its x of 1000 is fine
      // alone but scales to 1512 / 1e-6 * 1000, about 1.5e12, so the whole point is blamed.
      EXPECT_TRUE(error.text().startsWith(QString::fromLatin1(c.field) + " ")) << error.text().toStdString();
    }
  }
  // The limits themselves are fine.
  EXPECT_EQ(AgentAnnotate::convert(json::array({{{"kind", "box"}, {"strokeWidth", 1000}, {"start", {{"x", -1e6}, {"y", 1e6}}}}}))
                .annotations.size(),
            1u);
}

TEST_F(AgentAnnotateTest, ManifestAndNameKeepTheTitleOnOneLine) {
  EXPECT_EQ(AgentAnnotate::drawingName(std::nullopt), "Agent annotation");
  EXPECT_EQ(AgentAnnotate::drawingName(QString()), "Agent annotation");
  // A title of whitespace alone counts as no title.
  EXPECT_EQ(AgentAnnotate::drawingName(QStringLiteral("\n\t")), "Agent annotation");
  // The line break becomes a space, so text in a title cannot begin a line that reads as another
  // field of the manifest.
  EXPECT_EQ(AgentAnnotate::drawingName(QStringLiteral("Login\n**App:** Evil")), "Login **App:** Evil");
  // The stroke count is the caller's number, written as given.
  EXPECT_EQ(AgentAnnotate::manifest(QStringLiteral("Login form"), 3),
            "# Glimmerpad Agent Annotation\n\n**Type:** present\n**Name:** Login form\n**App:** Agent\n"
            "**Strokes:** 3\n\n" +
                vm::SessionMeta::provenanceSentence() + "\n\n- Stroke metadata: session.json");
}

}  // namespace
