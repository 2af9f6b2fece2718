/*
 * Converts a session record to JSON text and back. Reading first parses the whole text into a
 * tree, then walks it with one reader per record type, each passing down the path of the member it
 * is at. The first bad member throws, and the single handler in PresentSessionBundle::decode turns
 * that into an empty result with a message. Writing builds the same tree through the toJson
 * overloads and prints it. Readers and writers are tied only by their key strings, so a new member
 * has to be added on both sides.
 */
#include "present/PresentSessionBundle.h"

#include <QUuid>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace vm {
namespace {

using json = nlohmann::json;

// Derives from a standard exception so that one handler covers both these errors and those of the
// JSON library; decode lets neither out.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds messages such as "session.strokes[2].kind: missing". Being marked as not returning lets
// asInteger end in a call to it without a return value.
[[noreturn]] void fail(const std::string& path, const char* problem) {
  throw DecodeError(path + ": " + problem);
}

// A member that is absent or null reads as missing.
const json* optionalMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// The reference points into the parsed tree and is valid only as long as that tree lives, which in
// decode is until the bundle is complete.
const json& requiredMember(const json& object, const char* key, const std::string& path) {
  const json* value = optionalMember(object, key);
  if (!value) fail(path + "." + key, "missing");
  return *value;
}

// Readers call this before looking up members, so that a value of the wrong type is reported as
// such and not as an object with a missing member.
void expectObject(const json& value, const std::string& path) {
  if (!value.is_object()) fail(path, "expected an object");
}

QString asString(const json& value, const std::string& path) {
  if (!value.is_string()) fail(path, "expected a string");
  return QString::fromStdString(value.get_ref<const std::string&>());
}

// Strict on purpose of the format: 0, 1 and "true" are refused, not converted.
bool asBool(const json& value, const std::string& path) {
  if (!value.is_boolean()) fail(path, "expected a boolean");
  return value.get<bool>();
}

// Numbers too large for a double (1e999) would read as infinity: refused like a wrong type.
double asNumber(const json& value, const std::string& path) {
  // Integers pass this test too, so a scale written as 2 is read as 2.0.
  if (!value.is_number()) fail(path, "expected a number");
  const double number = value.get<double>();
  if (!std::isfinite(number)) fail(path, "expected a finite number");
  return number;
}

// Integers may be written with a fraction of zero (6.0); anything else is not an integer.
int64_t asInteger(const json& value, const std::string& path) {
  // The parser stores whole numbers without a minus sign as unsigned, and is_number_integer is
  // true for these as well. This case must therefore come first, or 9223372036854775808 would turn
  // negative instead of being refused.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) fail(path, "out of range");
    return int64_t(value.get<uint64_t>());
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The limits lie just inside the int64_t range of about 9.223e18, because converting a double
    // outside that range is undefined. So 6.0 gives 6, while 6.5 and 2e19 fall through to the
    // failure below.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) return int64_t(d);
  }
  fail(path, "expected an integer");
}

// The range is checked before narrowing, which would otherwise turn 4294967296 into display 0 and
// -1 into 4294967295.
uint32_t asDisplayId(const json& value, const std::string& path) {
  const int64_t id = asInteger(value, path);
  if (id < 0 || id > int64_t(std::numeric_limits<uint32_t>::max())) fail(path, "out of range");
  return uint32_t(id);
}

// Elements after the second are ignored: [3, 4, 5] reads as (3, 4).
QPointF asPoint(const json& value, const std::string& path) {
  if (!value.is_array() || value.size() < 2) fail(path, "expected a point [x, y]");
  return QPointF(asNumber(value[0], path + "[0]"), asNumber(value[1], path + "[1]"));
}

// The second pair is a size, not a corner: [[10, 20], [300, 200]] spans x from 10 to 310 and y
// from 20 to 220. Negative sizes are not refused here.
QRectF asRect(const json& value, const std::string& path) {
  if (!value.is_array() || value.size() < 2) fail(path, "expected a rectangle [[x, y], [w, h]]");
  const QPointF origin = asPoint(value[0], path + "[0]");
  const QPointF size = asPoint(value[1], path + "[1]");
  return QRectF(origin.x(), origin.y(), size.x(), size.y());
}

// The schema version is stored as read and not compared with anything. The title and the review
// time stay at their defaults when missing.
SessionMeta metaFromJson(const json& object, const std::string& path) {
  expectObject(object, path);
  SessionMeta meta;
  meta.schemaVersion = asInteger(requiredMember(object, "schemaVersion", path), path + ".schemaVersion");
  meta.id = asString(requiredMember(object, "id", path), path + ".id");
  meta.createdAtMs = asInteger(requiredMember(object, "createdAtMs", path), path + ".createdAtMs");
  if (const json* title = optionalMember(object, "title")) meta.title = asString(*title, path + ".title");
  meta.provenance = asString(requiredMember(object, "provenance", path), path + ".provenance");
  if (const json* reviewed = optionalMember(object, "reviewedAtMs")) {
    meta.reviewedAtMs = asInteger(*reviewed, path + ".reviewedAtMs");
  }
  return meta;
}

// The index is taken as written and not compared with the entry's position in the array.
DisplayInfo displayFromJson(const json& object, const std::string& path) {
  expectObject(object, path);
  DisplayInfo display;
  display.displayId = asDisplayId(requiredMember(object, "displayId", path), path + ".displayId");
  display.index = asInteger(requiredMember(object, "index", path), path + ".index");
  display.bounds = asRect(requiredMember(object, "bounds", path), path + ".bounds");
  display.scale = asNumber(requiredMember(object, "scale", path), path + ".scale");
  return display;
}

// The window as a whole may be missing, but once present it needs all its members; an incomplete
// one fails the entire record.
WindowContext windowFromJson(const json& object, const std::string& path) {
  expectObject(object, path);
  WindowContext window;
  window.appName = asString(requiredMember(object, "appName", path), path + ".appName");
  window.title = asString(requiredMember(object, "title", path), path + ".title");
  window.bounds = asRect(requiredMember(object, "bounds", path), path + ".bounds");
  return window;
}

// Checks JSON types only. Whether a kind, role or colour means anything is settled later in
// PresentSessionCodec, so an unknown kind passes here and costs one stroke there, not the whole
// record.
StrokeRecord strokeFromJson(const json& object, const std::string& path) {
  expectObject(object, path);
  auto req = [&](const char* key) -> const json& { return requiredMember(object, key, path); };
  auto at = [&](const char* key) { return path + "." + key; };
  StrokeRecord stroke;
  // Members a reader can do without get their defaults when missing.
  if (const json* id = optionalMember(object, "id")) {
    stroke.id = asString(*id, at("id"));
  } else {
    // The new id has the same form as PresentSessionCodec::idText. It is random, so decoding the
    // same text twice gives such a stroke two different ids.
    stroke.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  }
  stroke.kind = asString(req("kind"), at("kind"));
  stroke.colorHex = asString(req("colorHex"), at("colorHex"));
  stroke.strokeWidth = asNumber(req("strokeWidth"), at("strokeWidth"));
  stroke.text = asString(req("text"), at("text"));
  if (const json* label = optionalMember(object, "label")) stroke.label = asString(*label, at("label"));
  if (const json* file = optionalMember(object, "imageFile")) stroke.imageFile = asString(*file, at("imageFile"));
  if (const json* rotation = optionalMember(object, "rotation")) stroke.rotation = asNumber(*rotation, at("rotation"));
  if (const json* role = optionalMember(object, "role")) stroke.role = asString(*role, at("role"));
  if (const json* removed = optionalMember(object, "removed")) stroke.removed = asBool(*removed, at("removed"));
  stroke.startAbs = asPoint(req("startAbs"), at("startAbs"));
  stroke.endAbs = asPoint(req("endAbs"), at("endAbs"));
  stroke.startNorm = asPoint(req("startNorm"), at("startNorm"));
  stroke.endNorm = asPoint(req("endNorm"), at("endNorm"));
  // A negative or too large index is let through; PresentSessionCodec::remap then falls back to
  // the first display.
  if (const json* index = optionalMember(object, "displayIndex")) {
    stroke.displayIndex = asInteger(*index, at("displayIndex"));
  }
  stroke.zOrder = asInteger(req("zOrder"), at("zOrder"));
  if (const json* time = optionalMember(object, "timestampMs")) stroke.timestampMs = asInteger(*time, at("timestampMs"));
  return stroke;
}

std::string utf8(const QString& text) { return text.toStdString(); }
json point(QPointF p) { return json::array({p.x(), p.y()}); }
// The counterpart of asRect: origin first, then size.
json rect(const QRectF& r) {
  return json::array({json::array({r.x(), r.y()}), json::array({r.width(), r.height()})});
}

// nlohmann::json keeps object members in a sorted map: the file's members come out sorted.
json toJson(const SessionMeta& meta) {
  json object = {{"schemaVersion", meta.schemaVersion},
                 {"id", utf8(meta.id)},
                 {"createdAtMs", meta.createdAtMs},
                 {"provenance", utf8(meta.provenance)}};
  // Left out when unset, so that reading the file back leaves them unset too.
  if (meta.title) object["title"] = utf8(*meta.title);
  if (meta.reviewedAtMs) object["reviewedAtMs"] = *meta.reviewedAtMs;
  return object;
}

json toJson(const DisplayInfo& display) {
  return {{"displayId", display.displayId},
          {"index", display.index},
          {"bounds", rect(display.bounds)},
          {"scale", display.scale}};
}

json toJson(const WindowContext& window) {
  return {{"appName", utf8(window.appName)}, {"title", utf8(window.title)}, {"bounds", rect(window.bounds)}};
}

// Label, rotation, role and removed are written even at their defaults, although strokeFromJson
// can do without them. The members added below appear only when they hold a value.
json toJson(const StrokeRecord& stroke) {
  json object = {{"id", utf8(stroke.id)},
                 {"kind", utf8(stroke.kind)},
                 {"colorHex", utf8(stroke.colorHex)},
                 {"strokeWidth", stroke.strokeWidth},
                 {"text", utf8(stroke.text)},
                 {"label", utf8(stroke.label)},
                 {"rotation", stroke.rotation},
                 {"role", utf8(stroke.role)},
                 {"removed", stroke.removed},
                 {"startAbs", point(stroke.startAbs)},
                 {"endAbs", point(stroke.endAbs)},
                 {"startNorm", point(stroke.startNorm)},
                 {"endNorm", point(stroke.endNorm)},
                 {"zOrder", stroke.zOrder}};
  if (stroke.imageFile) object["imageFile"] = utf8(*stroke.imageFile);
  if (stroke.displayIndex) object["displayIndex"] = *stroke.displayIndex;
  if (stroke.timestampMs) object["timestampMs"] = *stroke.timestampMs;
  return object;
}

}  // namespace

// All or nothing: one bad stroke rejects the whole record and no partly filled bundle gets out. On
// success the error text is left untouched.
std::optional<PresentSessionBundle> PresentSessionBundle::decode(const QByteArray& text, QString* error) {
  try {
    // Throws on malformed or empty text, and also when something follows the first JSON value.
    const json root = json::parse(text.constBegin(), text.constEnd());
    const std::string path = "session";
    expectObject(root, path);
    PresentSessionBundle bundle;
    bundle.meta = metaFromJson(requiredMember(root, "meta", path), path + ".meta");
    // Must be present even when there is nothing to list: [] is accepted, a missing or null member
    // is not.
    const json& displays = requiredMember(root, "displays", path);
    if (!displays.is_array()) fail(path + ".displays", "expected an array");
    for (size_t i = 0; i < displays.size(); ++i) {
      bundle.displays.push_back(displayFromJson(displays[i], path + ".displays[" + std::to_string(i) + "]"));
    }
    if (const json* window = optionalMember(root, "window")) {
      bundle.window = windowFromJson(*window, path + ".window");
    }
    const json& strokes = requiredMember(root, "strokes", path);
    if (!strokes.is_array()) fail(path + ".strokes", "expected an array");
    for (size_t i = 0; i < strokes.size(); ++i) {
      bundle.strokes.push_back(strokeFromJson(strokes[i], path + ".strokes[" + std::to_string(i) + "]"));
    }
    return bundle;
  } catch (const std::exception& e) {  // DecodeError, or nlohmann's parse error
    if (error) *error = QString::fromStdString(e.what());
    return std::nullopt;
  }
}

// Numbers should be finite: the library prints NaN and infinity as null, which decode then
// refuses.
QByteArray PresentSessionBundle::encode() const {
  json root = json::object();
  root["meta"] = toJson(meta);
  // Created as an array up front so that an empty list is written as []. Without this it would be
  // left out, and decode requires it; the same goes for the strokes.
  root["displays"] = json::array();
  for (const auto& display : displays) root["displays"].push_back(toJson(display));
  if (window) root["window"] = toJson(*window);
  root["strokes"] = json::array();
  for (const auto& stroke : strokes) root["strokes"].push_back(toJson(stroke));
  // Bytes that are not valid UTF-8 are replaced by the Unicode replacement character; the
  // library's default handling would throw out of this method. Other characters beyond ASCII are
  // written as they are, not escaped.
  const std::string text = root.dump(2, ' ', false, json::error_handler_t::replace);
  return QByteArray::fromStdString(text);
}

}  // namespace vm
