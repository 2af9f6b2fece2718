/*
 * Checks that a PresentSessionBundle survives the trip to JSON and back, and how strict decode is.
 * arrowSnapshot supplies a bundle with known numbers; the tests encode it, inspect or alter the
 * JSON tree, and decode the result. Members with a default may be missing or null, while a missing
 * or mistyped required member rejects the whole file. Each test starts from a fresh bundle, so
 * they share no state.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "present/PresentSessionBundle.h"

using namespace vm;
using json = nlohmann::json;

namespace {

// The snapshot of one arrow on a single 1512 × 982 display at scale 2.
PresentSessionBundle arrowSnapshot() {
  PresentSessionBundle bundle;
  bundle.meta = {1, "20260314-092653.589", 1773480413589, std::nullopt,
                 SessionMeta::provenanceSentence(), std::nullopt};
  bundle.displays = {{69733382, 0, QRectF(0, 0, 1512, 982), 2}};
  bundle.window = WindowContext{"Safari", "Pull request", QRectF(10, 30, 1200, 900)};
  StrokeRecord arrow;
  arrow.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  arrow.kind = "arrow";
  arrow.colorHex = "#EF4444";
  arrow.strokeWidth = 6;
  arrow.startAbs = {100, 200};
  arrow.endAbs = {400, 300};
  // Normalized points are the absolute ones divided by the display size: 100 / 1512 = 0.0661 and
  // 200 / 982 = 0.2037. The scale of 2 does not enter.
  arrow.startNorm = {0.06613756613756613, 0.20366598778004075};
  arrow.endNorm = {0.26455026455026454, 0.3054989816700611};
  arrow.displayIndex = 0;
  arrow.zOrder = 0;
  arrow.timestampMs = 1773480410000;
  bundle.strokes = {arrow};
  return bundle;
}

// nlohmann::json keeps object keys sorted, so this shows which keys exist, not the order they were
// written in.
std::vector<std::string> keys(const json& object) {
  std::vector<std::string> names;
  for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
  return names;
}

// Key order as written in the file (nlohmann::json would sort on parsing anyway).
std::vector<std::string> keysInText(const std::string& text, int depth) {
  std::vector<std::string> names;
  json::parser_callback_t record = [&](int d, json::parse_event_t event, json& parsed) {
    // The parser reports keys in file order. Depth 1 selects those of the root object; nested ones
    // are passed over.
    if (event == json::parse_event_t::key && d == depth) names.push_back(parsed.get<std::string>());
    return true;
  };
  const json parsed = json::parse(text, record);
  EXPECT_FALSE(parsed.is_discarded());
  return names;
}

}  // namespace

TEST(PresentSessionBundle, WritesSortedPrettyJsonThatReadsBackEqual) {
  PresentSessionBundle bundle = arrowSnapshot();
  const QByteArray text = bundle.encode();
  EXPECT_TRUE(text.contains("\n  \"displays\": ["));
  EXPECT_EQ(keysInText(text.toStdString(), 1),
            (std::vector<std::string>{"displays", "meta", "strokes", "window"}));

  const json parsed = json::parse(text.toStdString());
  // Members that the arrow does not set, such as label, text and rotation, are still written with
  // their defaults. Comparing the full list also catches an extra key.
  EXPECT_EQ(keys(parsed["strokes"][0]),
            (std::vector<std::string>{"colorHex", "displayIndex", "endAbs", "endNorm", "id", "kind",
                                      "label", "removed", "role", "rotation", "startAbs",
                                      "startNorm", "strokeWidth", "text", "timestampMs", "zOrder"}));
  EXPECT_EQ(parsed["displays"][0]["bounds"], json::parse("[[0.0, 0.0], [1512.0, 982.0]]"));
  // Compared exactly, so the number must be written with enough digits to read back as the same
  // double.
  EXPECT_EQ(parsed["strokes"][0]["startNorm"][0].get<double>(), 0.06613756613756613);
  // Absent optional members are left out, never null.
  EXPECT_FALSE(parsed["meta"].contains("title"));
  EXPECT_FALSE(parsed["meta"].contains("reviewedAtMs"));
  EXPECT_FALSE(parsed["strokes"][0].contains("imageFile"));
  EXPECT_EQ(parsed["meta"]["provenance"].get<std::string>().size(), 137u);

  // decode returns an optional, and an empty one never equals a bundle, so a failed decode is
  // caught here too.
  EXPECT_EQ(PresentSessionBundle::decode(text), bundle);

  // Reviewed agent drawing: title and review time, no window, image stroke.
  bundle.meta.title = "Checkout";
  bundle.meta.reviewedAtMs = 1773480499999;
  bundle.window.reset();
  bundle.strokes[0].kind = "image";
  bundle.strokes[0].imageFile = "img-" + bundle.strokes[0].id + ".png";
  bundle.strokes[0].role = "review";
  bundle.strokes[0].removed = true;
  bundle.strokes[0].displayIndex.reset();
  const json reviewed = json::parse(bundle.encode().toStdString());
  EXPECT_FALSE(reviewed.contains("window"));
  EXPECT_FALSE(reviewed["strokes"][0].contains("displayIndex"));
  EXPECT_EQ(PresentSessionBundle::decode(bundle.encode()), bundle);
}

TEST(PresentSessionBundle, MissingOrNullDefaultableMembersReadWithTheirDefaults) {
  json file = json::parse(arrowSnapshot().encode().toStdString());
  // A reference into the tree. It stays valid while members are added to the root below, because
  // objects are stored as maps whose nodes do not move.
  json& stroke = file["strokes"][0];
  stroke.erase("label");
  stroke.erase("rotation");
  stroke["role"] = nullptr;
  stroke.erase("removed");
  stroke.erase("id");
  stroke.erase("displayIndex");
  file["window"] = nullptr;
  file["meta"]["title"] = nullptr;
  file["ignored"] = {{"extra", 1}};
  stroke["zOrder"] = 3.0;  // integral numbers may carry a fraction

  auto bundle = PresentSessionBundle::decode(QByteArray::fromStdString(file.dump()));
  ASSERT_TRUE(bundle);
  const StrokeRecord& s = bundle->strokes[0];
  EXPECT_EQ(s.label, "");
  EXPECT_EQ(s.rotation, 0);
  EXPECT_EQ(s.role, "human");
  EXPECT_FALSE(s.removed);
  // A missing id is replaced by a generated one: 32 hexadecimal digits and 4 hyphens make 36
  // characters, in upper case.
  EXPECT_EQ(s.id.size(), 36);
  EXPECT_EQ(s.id, s.id.toUpper());
  EXPECT_FALSE(s.displayIndex);
  EXPECT_EQ(s.zOrder, 3);
  EXPECT_FALSE(bundle->window);
  EXPECT_FALSE(bundle->meta.title);
}

// Defaults cover only a missing or null member: "removed" may be absent, but the text "yes" is an
// error. Likewise a zOrder of 3.0 is accepted in the test above, while 1.5 fails here.
TEST(PresentSessionBundle, AMissingRequiredMemberOrAWrongTypeFailsTheWholeFile) {
  struct Case {
    const char* name;
    std::function<void(json&)> spoil;
  } cases[] = {
      {"stroke without text", [](json& f) { f["strokes"][0].erase("text"); }},
      {"stroke without zOrder", [](json& f) { f["strokes"][0].erase("zOrder"); }},
      {"stroke with null kind", [](json& f) { f["strokes"][0]["kind"] = nullptr; }},
      {"removed as text", [](json& f) { f["strokes"][0]["removed"] = "yes"; }},
      {"point with one number", [](json& f) { f["strokes"][0]["startAbs"] = {1}; }},
      {"fractional zOrder", [](json& f) { f["strokes"][0]["zOrder"] = 1.5; }},
      {"negative display id", [](json& f) { f["displays"][0]["displayId"] = -1; }},
      {"display without scale", [](json& f) { f["displays"][0].erase("scale"); }},
      {"window without title", [](json& f) { f["window"].erase("title"); }},
      {"meta missing", [](json& f) { f.erase("meta"); }},
      {"meta without provenance", [](json& f) { f["meta"].erase("provenance"); }},
      {"strokes not an array", [](json& f) { f["strokes"] = json::object(); }},
      {"root is an array", [](json& f) { f = json::array({f}); }},
  };
  for (const auto& c : cases) {
    // Parsed anew for each case, so that the damage of one does not reach the next.
    json file = json::parse(arrowSnapshot().encode().toStdString());
    c.spoil(file);
    // decode gives its reason through this pointer, which may be left out, as in the last two
    // checks.
    QString error;
    EXPECT_FALSE(PresentSessionBundle::decode(QByteArray::fromStdString(file.dump()), &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
  }
  EXPECT_FALSE(PresentSessionBundle::decode("{\"meta\": "));
  EXPECT_FALSE(PresentSessionBundle::decode(""));
}
