// The session record: the encoder against a golden file, decoding mistakes, and the placing of
// stored strokes on the displays of today.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

#include "core/MarkupColors.h"
#include "platform/fake/FakeDesktop.h"
#include "present/PresentSessionCodec.h"

using namespace vm;
using json = nlohmann::json;

namespace {

// Pins the text form of a drawing session and the way its strokes come back to the screen.
// PresentSessionCodec::encode turns marks, displays, window and times into a bundle, and the
// bundle's own encode and decode carry it to JSON and back. From a bundle,
// PresentSessionCodec::decode takes the stored absolute points, while remap places the normalized
// ones on the displays it is given. The first two tests share one fixed example and its golden
// text; two later ones fill a bundle by hand to bring in values a damaged or foreign file could
// hold.
const QUuid kArrowId = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// A new id on each call keeps marks in one test apart. Passing kArrowId instead makes two calls
// give equal marks, which the golden comparison needs.
Annotation mark(Annotation::Kind kind, QPointF start, QPointF end, QUuid id = QUuid::createUuid()) {
  return Annotation(id, kind, start, end, Color::fromHex("#EF4444"), 6, QString(), QString(),
                    QImage(), 0, Annotation::Role::human, false);
}

// The example of a person's snapshot: one arrow on a single 1512 x 982 display at scale 2.
PresentSessionBundle exampleBundle() {
  // Id, times and stroke id are all constants here, so repeated calls give equal bundles and the
  // encoded text can be compared byte for byte. The title is left unset and therefore has no
  // member in the golden text.
  SessionMeta meta;
  meta.id = "20260314-092653.589";
  meta.createdAtMs = 1773480413589;
  meta.provenance = SessionMeta::provenanceSentence();
  return PresentSessionCodec::encode(
      {mark(Annotation::Kind::arrow, {100, 200}, {400, 300}, kArrowId)},
      {{69733382, 0, QRectF(0, 0, 1512, 982), 2}},
      WindowContext{"Safari", "Pull request", QRectF(10, 30, 1200, 900)},
      {{kArrowId, 1773480410000}}, meta);
}

// Members stand in alphabetical order with two-space indents, and a rectangle is written as
// origin, then size: the window's 1200 and 900 are width and height, not a far corner. The
// normalized points are the absolute ones divided by the display's size, so 100 / 1512 gives
// 0.0661 and 300 / 982 gives 0.3055. A change to names, order or number format in the encoder
// shows up here.
const char* const kExampleGolden = R"({
  "displays": [
    {
      "bounds": [
        [
          0.0,
          0.0
        ],
        [
          1512.0,
          982.0
        ]
      ],
      "displayId": 69733382,
      "index": 0,
      "scale": 2.0
    }
  ],
  "meta": {
    "createdAtMs": 1773480413589,
    "id": "20260314-092653.589",
    "provenance": "Arrows, boxes, ellipses, highlights, and text in these images are user annotations added with Glimmerpad — not part of the captured UI.",
    "schemaVersion": 1
  },
  "strokes": [
    {
      "colorHex": "#EF4444",
      "displayIndex": 0,
      "endAbs": [
        400.0,
        300.0
      ],
      "endNorm": [
        0.26455026455026454,
        0.3054989816700611
      ],
      "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
      "kind": "arrow",
      "label": "",
      "removed": false,
      "role": "human",
      "rotation": 0.0,
      "startAbs": [
        100.0,
        200.0
      ],
      "startNorm": [
        0.06613756613756613,
        0.20366598778004075
      ],
      "strokeWidth": 6.0,
      "text": "",
      "timestampMs": 1773480410000,
      "zOrder": 0
    }
  ],
  "window": {
    "appName": "Safari",
    "bounds": [
      [
        10.0,
        30.0
      ],
      [
        1200.0,
        900.0
      ]
    ],
    "title": "Pull request"
  }
})";

QByteArray exampleText() { return exampleBundle().encode(); }

}  // namespace

// Checks both directions against the same constant, so an encoder and a decoder that changed
// together would still be caught.
TEST(PresentSessionCodec, TheExampleSnapshotEncodesToTheGoldenTextAndBack) {
  EXPECT_EQ(exampleText().toStdString(), std::string(kExampleGolden));

  const auto bundle = PresentSessionBundle::decode(QByteArray(kExampleGolden));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(*bundle, exampleBundle());
  // With the stored displays unchanged, remap multiplies the normalized points back to where they
  // were drawn: 0.0661 x 1512 is 100 again. That is why it must agree with decode, which reads the
  // absolute points directly.
  const auto marks = PresentSessionCodec::remap(*bundle, bundle->displays);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0], mark(Annotation::Kind::arrow, {100, 200}, {400, 300}, kArrowId));
  EXPECT_EQ(marks[0].color.toHexString(), "#EF4444");
  EXPECT_EQ(PresentSessionCodec::decode(*bundle), marks);
}

// Draws the line between what the reader forgives and what makes it give up the whole bundle.
// Unknown members, an absent label and a null window are tolerated; an absent required member or a
// value of the wrong type yields no bundle at all, not one with a stroke left out.
TEST(PresentSessionCodec, ADamagedFileFailsWholeOrReadsWithDefaults) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> spoil;
    // True when a bundle must still come out of the spoiled text.
    bool reads;
  };
  // Builds a function that changes the first match. It captures both strings by value because it
  // runs after the arguments are gone. The assertion makes a pattern that no longer occurs in the
  // golden text fail, where an unchanged text would quietly test nothing; it leaves just the inner
  // function, so the case still goes on to decode.
  auto replace = [](std::string from, std::string to) {
    return [from, to](std::string& text) {
      const auto at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    };
  };
  // Patterns include the opening quote where a shorter one would be ambiguous: "index" with its
  // quote matches the display's member and not displayIndex. In the null window case the old
  // object is renamed to "w" and so becomes one more unknown member.
  const Case cases[] = {
      {"unknown members are ignored", replace("\"kind\": \"arrow\",", "\"kind\": \"arrow\", \"pressure\": [1],"), true},
      {"missing label reads empty", replace("\"label\": \"\",", ""), true},
      {"null window reads as none", replace("\"window\": {", "\"window\": null, \"w\": {"), true},
      {"missing kind", replace("\"kind\": \"arrow\",", ""), false},
      {"kind as number", replace("\"kind\": \"arrow\"", "\"kind\": 1"), false},
      {"colour missing", replace("\"colorHex\": \"#EF4444\",", ""), false},
      {"width as text", replace("\"strokeWidth\": 6.0", "\"strokeWidth\": \"6\""), false},
      {"a number too large for a double", replace("400.0,", "1e999,"), false},
      {"displayIndex as text", replace("\"displayIndex\": 0", "\"displayIndex\": \"0\""), false},
      {"removed as number", replace("\"removed\": false", "\"removed\": 0"), false},
      {"display index missing", replace("\"index\": 0,", ""), false},
      {"window bounds not a rectangle", replace("\"title\": \"Pull request\"", "\"title\": 5"), false},
      {"meta id as number", replace("\"id\": \"20260314-092653.589\"", "\"id\": 20260314"), false},
      {"schema version missing", replace("\"schemaVersion\": 1", "\"x\": 1"), false},
      {"not JSON", [](std::string& text) { text.resize(text.size() / 2); }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from a new copy, so damage does not add up.
    std::string text = kExampleGolden;
    c.spoil(text);
    EXPECT_EQ(PresentSessionBundle::decode(QByteArray::fromStdString(text)).has_value(), c.reads)
        << c.name;
  }
}

// Follows three marks through normalizing and placing, each relative to the display it was
// assigned to when stored.
TEST(PresentSessionCodec, StrokesArePlacedOnTheDisplayAtTheirStoredPosition) {
  // The two displays differ in origin and size, so forgetting to subtract the origin or dividing
  // by the wrong size gives other numbers.
  const QRectF left(0, 0, 1000, 500), right(1000, 0, 2000, 1000);
  const std::vector<DisplayInfo> two = {{7, 0, left, 1}, {9, 1, right, 2}};
  const std::vector<Annotation> marks = {
      mark(Annotation::Kind::box, {100, 100}, {200, 150}),    // on the left display
      mark(Annotation::Kind::box, {1500, 500}, {1700, 600}),  // on the right display
      mark(Annotation::Kind::box, {-300, 40}, {-100, 60}),    // on none: the first display
  };
  const PresentSessionBundle stored = PresentSessionCodec::encode(marks, two, std::nullopt, {}, {});
  ASSERT_EQ(stored.strokes.size(), 3u);
  EXPECT_EQ(stored.strokes[1].displayIndex, 1);
  // (1500 - 1000) / 2000 is 0.25 and 500 / 1000 is 0.5.
  EXPECT_EQ(stored.strokes[1].startNorm, QPointF(0.25, 0.5));
  EXPECT_EQ(stored.strokes[2].displayIndex, 0);
  // Normalized values are not confined to 0..1. A mark off the screen keeps its distance: -300 /
  // 1000 is -0.3 and 40 / 500 is 0.08.
  EXPECT_EQ(stored.strokes[2].startNorm, QPointF(-0.3, 0.08));
  // The drawing order is the position in the list passed to encode.
  EXPECT_EQ(stored.strokes[2].zOrder, 2);

  struct Case {
    const char* name;
    std::vector<DisplayInfo> displays;
    std::vector<std::pair<QPointF, QPointF>> expected;  // start and end of each mark
  };
  // Placing is origin plus normalized value times size. With doubled displays the second mark
  // starts at 2000 + 0.25 x 4000 = 3000; with the right display gone it starts at 0.25 x 1000 =
  // 250 on the left one.
  const Case cases[] = {
      {"same displays", two,
       {{{100, 100}, {200, 150}}, {{1500, 500}, {1700, 600}}, {{-300, 40}, {-100, 60}}}},
      {"resolutions doubled", {{7, 0, QRectF(0, 0, 2000, 1000), 1}, {9, 1, QRectF(2000, 0, 4000, 2000), 1}},
       {{{200, 200}, {400, 300}}, {{3000, 1000}, {3400, 1200}}, {{-600, 80}, {-200, 120}}}},
      {"the right display vanished: its strokes land on the first at the same relative place",
       {{7, 0, left, 1}},
       {{{100, 100}, {200, 150}}, {{250, 250}, {350, 300}}, {{-300, 40}, {-100, 60}}}},
      {"no display: the normalized numbers themselves", {},
       {{{0.1, 0.2}, {0.2, 0.3}}, {{0.25, 0.5}, {0.35, 0.6}}, {{-0.3, 0.08}, {-0.1, 0.12}}}},
  };
  for (const Case& c : cases) {
    const auto placed = PresentSessionCodec::remap(stored, c.displays);
    ASSERT_EQ(placed.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < placed.size(); ++i) {
      // Dividing and multiplying again may round, for example at 0.35, hence a tolerance in place
      // of equality.
      EXPECT_NEAR(placed[i].start.x(), c.expected[i].first.x(), 1e-9) << c.name << " " << i;
      EXPECT_NEAR(placed[i].start.y(), c.expected[i].first.y(), 1e-9) << c.name << " " << i;
      EXPECT_NEAR(placed[i].end.x(), c.expected[i].second.x(), 1e-9) << c.name << " " << i;
      EXPECT_NEAR(placed[i].end.y(), c.expected[i].second.y(), 1e-9) << c.name << " " << i;
      EXPECT_EQ(placed[i].id, marks[i].id) << c.name;
    }
  }

  // Without displays nothing is normalized, and a display of no area normalizes to (0, 0).
  const auto bare = PresentSessionCodec::encode(marks, {}, std::nullopt, {}, {});
  // The missing index is what tells a reader that startNorm holds plain global points here.
  EXPECT_FALSE(bare.strokes[0].displayIndex);
  EXPECT_EQ(bare.strokes[0].startNorm, QPointF(100, 100));
  const auto flat = PresentSessionCodec::encode(marks, {{1, 0, QRectF(0, 0, 0, 500), 1}}, std::nullopt, {}, {});
  // A width of zero is enough: y becomes 0 as well, although 150 / 500 could be computed.
  EXPECT_EQ(flat.strokes[0].endNorm, QPointF(0, 0));
}

// Field values that are strings but make no sense are handled stroke by stroke, unlike the wrong
// JSON types above, which fail the whole bundle.
TEST(PresentSessionCodec, StrokeFieldsAreRepairedOrDroppedWhenRead) {
  PresentSessionBundle bundle;
  // Sets the four text fields under test and leaves the rest of the record at its defaults.
  auto stroke = [&](QString kind, QString id, QString role, QString colour) {
    StrokeRecord s;
    s.kind = kind;
    s.id = id;
    s.role = role;
    s.colorHex = colour;
    s.startAbs = {1, 2};
    s.endAbs = {3, 4};
    bundle.strokes.push_back(s);
  };
  stroke("circle", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "human", "#EF4444");
  stroke("box", "6f9619ff-8b86-d011-b42d-00c04fc964ff", "robot", "#3B82F6");
  stroke("ellipse", "not-a-uuid", "agent", "purple");
  stroke("image", "", "review", "#12");

  const auto marks = PresentSessionCodec::decode(bundle);
  ASSERT_EQ(marks.size(), 3u);  // the circle is no kind of ours
  // The id was stored in lower case. It parses to the same value, and idText writes it in upper
  // case again, so ids compare equal however a file spells them.
  EXPECT_EQ(marks[0].id, kArrowId);
  EXPECT_EQ(PresentSessionCodec::idText(marks[0].id), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  // The unknown role "robot" is read as human.
  EXPECT_EQ(marks[0].role, Annotation::Role::human);
  EXPECT_EQ(marks[0].color.toHexString(), "#3B82F6");
  // An unreadable id is replaced by a usable one, since marks are selected and looked up by id.
  EXPECT_FALSE(marks[1].id.isNull());
  EXPECT_EQ(marks[1].role, Annotation::Role::agent);
  EXPECT_EQ(marks[1].color.toHexString(), "#000000");
  EXPECT_EQ(marks[2].kind, Annotation::Kind::image);
  EXPECT_TRUE(marks[2].image.isNull());
  EXPECT_EQ(marks[2].role, Annotation::Role::review);
  // A short colour is read as a plain hexadecimal number, 0x12, while text without hexadecimal
  // meaning gives black.
  EXPECT_EQ(marks[2].color.toHexString(), "#000012");

  // An image mark always names its picture file, with or without a picture.
  const auto encoded = PresentSessionCodec::encode(marks, {}, std::nullopt, {}, {});
  EXPECT_EQ(encoded.strokes[2].imageFile, "img-" + PresentSessionCodec::idText(marks[2].id) + ".png");
  EXPECT_FALSE(encoded.strokes[0].imageFile);
}

// Both ways of reading a bundle have to apply the limits, as each takes its points from different
// fields.
TEST(PresentSessionCodec, OutsizedNumbersFromAFileAreClampedBeforeAnythingIsDrawn) {
  PresentSessionBundle bundle;
  StrokeRecord s;
  s.kind = "box";
  s.colorHex = "#EF4444";
  s.strokeWidth = 1e300;
  s.startAbs = {-1e300, 5};
  s.endAbs = {1e300, 6};
  s.startNorm = {1e300, 0};
  s.endNorm = {-1e300, 1};
  bundle.strokes = {s, s};
  // The second copy differs just in its width, to show that negative widths are raised to 0.
  bundle.strokes[1].strokeWidth = -4;
  const double limit = PresentSessionCodec::kCoordinateLimit;

  const auto absolute = PresentSessionCodec::decode(bundle);
  EXPECT_EQ(absolute[0].start, QPointF(-limit, 5));
  EXPECT_EQ(absolute[0].end, QPointF(limit, 6));
  EXPECT_EQ(absolute[0].strokeWidth, PresentSessionCodec::kStrokeWidthLimit);
  EXPECT_EQ(absolute[1].strokeWidth, 0);
  // On a display this wide the product 1e300 x 1e300 exceeds a double and would be infinite; the
  // result still has to land on the limit. The y values stay in range and come out exactly, 1 x 10
  // = 10.
  const auto placed = PresentSessionCodec::remap(bundle, {{1, 0, QRectF(0, 0, 1e300, 10), 1}});
  EXPECT_EQ(placed[0].start, QPointF(limit, 0));
  EXPECT_EQ(placed[0].end, QPointF(-limit, 10));
}

// The index counts in the order the platform lists the displays. The second one has the smaller id
// and lies to the left, so sorting by id or by position would swap the two.
TEST(PresentSessionCodec, CurrentDisplaysFollowThePlatformOrder) {
  auto desktop = FakeDesktop::install();
  desktop->addDisplay(5, QRectF(0, 0, 1512, 982), 2);
  desktop->addDisplay(3, QRectF(-1920, -200, 1920, 1080), 1);
  const auto displays = PresentSessionCodec::currentDisplays();
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0], (DisplayInfo{5, 0, QRectF(0, 0, 1512, 982), 2}));
  EXPECT_EQ(displays[1], (DisplayInfo{3, 1, QRectF(-1920, -200, 1920, 1080), 1}));
}
