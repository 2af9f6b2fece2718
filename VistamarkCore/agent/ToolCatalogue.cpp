/*
 * Builds the array of tool descriptions from which an agent picks a tool and forms its arguments.
 * Small helpers compose it from the inside out: property() makes one argument, schema() wraps
 * arguments into an object schema, and tool() adds the name and description. buildCatalogue()
 * appends the entries, and toolDefinitions() runs it once and keeps the result, which toolNames()
 * reads. Nothing here checks or runs a call, so names, argument keys and types have to agree with
 * the code that handles them.
 */
#include "agent/ToolCatalogue.h"

#include "core/PlatformStrings.h"

namespace vm {
namespace {

using nlohmann::json;

// Gives only the two keys a plain argument needs; callers add others to the returned object, such
// as items for an array. The type is not checked, so it has to be a valid JSON Schema type name.
json property(const char* type, const char* description) {
  return json{{"type", type}, {"description", description}};
}

// The properties have to be a JSON object: a tool without arguments passes json::object(), since a
// default json value would be published as null. Required names are not checked against the
// properties, so a misspelt one would demand an argument that is described nowhere.
json schema(json properties, std::vector<std::string> required = {}) {
  json result{{"type", "object"}, {"properties", std::move(properties)}};
  // Leaves the key out when nothing is required, so get_annotations, whose one argument is
  // optional, publishes no empty array.
  if (!required.empty()) result["required"] = std::move(required);
  return result;
}

// Both strings are copied into the JSON, so they need to last only for the call, but must not be
// null.
json tool(const char* name, const char* description, json inputSchema) {
  return json{{"name", name}, {"description", description}, {"inputSchema", std::move(inputSchema)}};
}

const char* const kOcrDescription =
    "If true, also OCR the region and include recognized text in the result (default false)";

// Built on its own: its stroke schema nests three levels deep.
json annotateUnderstandingTool() {
  // Copied into both start and end of a stroke below, so a change here alters both. The number
  // type admits fractions such as 12.5.
  json point = schema({{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}}, {"x", "y"});

  // Only type is required, because the other keys depend on it: windowId goes with window,
  // displayId with display, and x, y, width and height with region. That link stands only in the
  // descriptions, so a frame with type region and nothing else still fits the schema. imageWidth
  // and imageHeight give the scale of the measured image: x 512 on an image 1024 wide is its
  // middle, whatever the frame's own width.
  json frame = schema(
      {{"type", {{"type", "string"}, {"enum", {"window", "display", "region"}}}},
       {"windowId", property("integer", "type=window: the window id from list_windows.")},
       {"displayId", property("integer", "type=display: the display id from list_windows.")},
       {"x", property("number", "type=region: region left in screen pixels.")},
       {"y", property("number", "type=region: region top in screen pixels.")},
       {"width", property("number", "type=region: region width in screen pixels.")},
       {"height", property("number", "type=region: region height in screen pixels.")},
       {"imageWidth",
        property("number",
                 "Width of the image you MEASURED these coordinates on, in its own pixels "
                 "(capture tools report this as 'Returned image: W×H px'). OMIT "
                 "imageWidth/imageHeight to instead pass coordinates directly in the frame's "
                 "units (window-relative points for window; screen points for display/region) — "
                 "often simpler.")},
       {"imageHeight",
        property("number",
                 "Height of the image you measured these coordinates on, in its own pixels. Omit "
                 "alongside imageWidth.")}},
      {"type"});
  frame["description"] = "The coordinate frame the pixel coords are authored in.";

  // Every kind needs start and end, text and image included. The text and imageBase64 keys matter
  // to one kind each, which a flat list of required keys cannot express, so their descriptions
  // carry the condition.
  json stroke = schema(
      {{"kind",
        {{"type", "string"},
         {"enum", {"box", "arrow", "ellipse", "highlight", "text", "image"}},
         {"description", "Shape type."}}},
       {"frame", std::move(frame)},
       {"start", point},
       {"end", point},
       {"label", property("string",
                          "Your meaning for this shape (e.g. 'primary CTA'); shown as a tag on it.")},
       {"color", property("string", "Hex color like #EF4444 (default red).")},
       {"strokeWidth", property("number", "Line/border width (default 6).")},
       {"text", property("string", "kind=text: the text content.")},
       {"imageBase64",
        property("string", "kind=image: base64-encoded PNG/JPEG of a reference image to place.")}},
      {"kind", "frame", "start", "end"});

  // property() knows nothing of elements, so the stroke schema is attached as items; without it an
  // agent would see an array of unspecified values. No minimum length is set, so an empty array
  // fits the schema.
  json strokes = property("array", "The shapes to draw onto the live screen.");
  strokes["items"] = std::move(stroke);

  return tool(
      "annotate_understanding",
      "Draw YOUR understanding/intent onto the user's LIVE screen as labeled shapes "
      "(boxes/arrows/ellipses/highlights/text) and reference images, so the human can confirm or "
      "correct it before you act. Each stroke declares the frame it was authored against — a "
      "window (from list_windows/capture_window), a display, or a screen region (from "
      "capture_region) — plus pixel coords within the image you reasoned over. Strokes appear on "
      "a present/draw overlay as EDITABLE shapes the human can move, relabel, or delete. Use it "
      "to show 'this is the primary CTA I'll restyle', 'I read this value as $69.23', or 'make "
      "it look like this <image>'. This is the agent→human half of the feedback loop; its "
      "inverse is get_annotations (read what the human marked). Returns a JSON result block with "
      "sessionId/name/path.",
      schema({{"title", property("string",
                                 "Short name for this annotation set (shown to the human in "
                                 "History as the session Name).")},
              {"strokes", std::move(strokes)}},
             {"strokes"}));
}

// Tools are published, and listed by toolNames(), in the order of these push_back calls.
// Descriptions contain characters beyond ASCII, such as arrows and dashes, so the literals have to
// be compiled as UTF-8, which JSON text requires.
json buildCatalogue() {
  json tools = json::array();

  tools.push_back(tool(
      "list_windows",
      "List all visible application windows with their app name, title, position, and dimensions.",
      schema(json::object())));

  tools.push_back(tool(
      "capture_window",
      "Capture a screenshot of a specific application window. Returns the image as base64 PNG. "
      "Use list_windows first to find the app name.",
      schema({{"app_name",
               property("string",
                        "Name of the application (case-insensitive substring match, e.g. "
                        "'chrome', 'terminal')")}},
             {"app_name"})));

  // ToolArguments::integer() reads 10.0 as 10 but treats 10.5 as absent, just as if a required
  // coordinate had been left out.
  tools.push_back(tool(
      "capture_region",
      "Capture a screenshot of a specific screen region in pixel coordinates. Pass ocr:true to "
      "also return text recognized in the region.",
      schema({{"x", property("integer", "Left edge X coordinate in pixels")},
              {"y", property("integer", "Top edge Y coordinate in pixels")},
              {"width", property("integer", "Width in pixels")},
              {"height", property("integer", "Height in pixels")},
              {"ocr", property("boolean", kOcrDescription)}},
             {"x", "y", "width", "height"})));

  tools.push_back(tool(
      "activate_window",
      "Bring an application's windows to the front. Call this before capture_window if other "
      "windows might be blocking the target. Returns the number of windows raised.",
      schema({{"app_name",
               property("string",
                        "Name of the application to bring to front (case-insensitive substring "
                        "match)")}},
             {"app_name"})));

  // Shares its argument names with capture_region but not the origin: for a window whose corner is
  // at screen (200, 100), the screen point (250, 130) is x 50, y 30 here. The x and y descriptions
  // repeat the origin because mixing the two would select another area.
  tools.push_back(tool(
      "capture_window_region",
      "Capture a specific region within a window at readable resolution. Coordinates are "
      "relative to the window (not the screen). The cropped area is returned at up to 1024px — "
      "great for reading text, UI details, or small elements. Use this instead of capture_region "
      "when you know which window you want and need to zoom into a part of it. Pass ocr:true to "
      "also return recognized text.",
      schema({{"app_name", property("string", "Name of the application")},
              {"x", property("integer", "Left edge X in pixels, relative to window top-left")},
              {"y", property("integer", "Top edge Y in pixels, relative to window top-left")},
              {"width", property("integer", "Width in pixels")},
              {"height", property("integer", "Height in pixels")},
              {"ocr", property("boolean", kOcrDescription)}},
             {"app_name", "x", "y", "width", "height"})));

  json region = schema(
      {{"x", property("integer", "Region left X in pixels (relative to window)")},
       {"y", property("integer", "Region top Y in pixels (relative to window)")},
       {"width", property("integer", "Region width in pixels")},
       {"height", property("integer", "Region height in pixels")},
       {"label", property("string", "Description of what's in this region or what's wrong")}},
      {"x", "y", "width", "height", "label"});
  json regions = property("array", "Regions to highlight on the screenshot");
  regions["items"] = std::move(region);
  tools.push_back(tool(
      "capture_annotated",
      "Capture a full window screenshot with highlighted regions. The regions are rendered as "
      "colored overlay markers on the screenshot, so the LLM sees both the full context and the "
      "specific areas of interest. This is the primary tool for visual debugging — it solves the "
      "'zoomed-in loses context, zoomed-out dilutes signal' problem.",
      schema({{"app_name", property("string", "Name of the application")},
              {"regions", std::move(regions)}},
             {"app_name", "regions"})));

  // The same call means "before" the first time and "after" the second, with no argument to tell
  // them apart, so the description is where an agent learns of it.
  tools.push_back(tool(
      "capture_diff",
      "Capture before/after screenshots of a window. First call stores 'before' state. Second "
      "call with same app returns both 'before' and 'after' images with timestamps. Use this to "
      "show what changed after an action.",
      schema({{"app_name", property("string", "Name of the application")}}, {"app_name"})));

  tools.push_back(tool(
      "start_recording",
      "Start recording visual changes of an application window. Captures at ~1fps and detects "
      "which screen regions changed using grid-based diff. Saves start frame, end frame, and "
      "crops of changed regions. Returns the session ID.",
      schema({{"app_name", property("string", "Name of the application to record")},
              {"interval_ms", property("integer", "Capture interval in milliseconds (default: 1000)")}},
             {"app_name"})));

  // Neither this tool nor poll_recording takes a session id: both act on the recording in
  // progress.
  tools.push_back(tool(
      "stop_recording",
      "Stop the current recording session. Saves end frame and writes SESSION.md with the full "
      "timeline of visual changes. Returns the session ID and path.",
      schema(json::object())));

  tools.push_back(tool(
      "poll_recording",
      "Poll for new visual change events during an active recording. Returns text-only event "
      "list with frame filenames (no images). Use this to check what changed, then use "
      "read_frame on specific frames if needed.",
      schema(json::object())));

  // Takes a filename that poll_recording lists, so images are fetched singly after text-only
  // polling. The key is session_id here but sessionId in get_annotation_feedback; ToolArguments
  // matches keys exactly, so the two are not interchangeable.
  tools.push_back(tool(
      "read_frame",
      "Return a raw recording frame as an image. Use to visually inspect recording frames. "
      "Note: puts the image into your context window.",
      schema({{"frame",
               property("string", "Frame filename (e.g. 'change-001.png', 'frame-000-start.png')")},
              {"session_id", property("string", "Session ID (default: latest)")}},
             {"frame"})));

  // The keys named as this desktop names them: an agent repeats them to the person.
  const std::string annotationsDescription =
      "Read what the HUMAN marked — the latest session data, either annotations from the "
      "interactive overlay (" +
      PlatformStrings::globalHotkeyCombination(QStringLiteral("P")).toStdString() +
      ") or human-initiated recordings (" +
      PlatformStrings::globalHotkeyCombination(QStringLiteral("R")).toStdString() +
      "). Returns "
      "SESSION.md content with timeline, key area readings, and region images. Use when the user "
      "says they've annotated, recorded, or captured something. This is the human→agent half of "
      "the feedback loop; its inverse is annotate_understanding (you draw for the human). Human "
      "recordings include Source: human in the metadata. Pass ocr:true to also OCR each region "
      "and include recognized text.";
  // Passing c_str() is enough because tool() copies the text before the string goes out of scope.
  // As the catalogue is built once, the hotkey names stay as they were at the first call.
  tools.push_back(tool(
      "get_annotations",
      annotationsDescription.c_str(),
      schema({{"ocr", property("boolean",
                               "If true, OCR each region image and include recognized text "
                               "(default false)")}})));

  tools.push_back(annotateUnderstandingTool());

  // Meant for repeated calls: "pending" is a normal answer, not a failure. The sessionId is
  // required, without the default to the latest session that read_frame describes.
  tools.push_back(tool(
      "get_annotation_feedback",
      "Read the human's review of a drawing you presented with annotate_understanding. Poll this "
      "with the sessionId from that call. Returns status ('pending' until the human submits, then "
      "'submitted'), the human's `comments` (their feedback marks — the actual signal: what they "
      "typed and where it points, with displayIndex + normalized x/y), and your own "
      "`agentStrokes` with their state (removed:true means the human cleared that mark — treat as "
      "context, NOT as a rejection verdict). Interpret meaning from the comments and the "
      "conversation, not from which marks were removed. A composited image is also returned, but "
      "it covers only the PRIMARY display — comments on a secondary monitor appear in `comments` "
      "(with their displayIndex) but not in the image; capture_region that display if you need "
      "to see it.",
      schema({{"sessionId", property("string", "The sessionId returned by annotate_understanding.")}},
             {"sessionId"})));

  return tools;
}

}  // namespace

// A function-local static is initialised once even when several threads arrive together, so they
// share one finished array that does not change afterwards. The first call pays for the build.
const nlohmann::json& ToolCatalogue::toolDefinitions() {
  static const json catalogue = buildCatalogue();
  return catalogue;
}

// Derived from the catalogue, so the list cannot drift from what is published. at() would throw
// for an entry without a name, which tool() rules out.
std::vector<std::string> ToolCatalogue::toolNames() {
  std::vector<std::string> names;
  for (const json& entry : toolDefinitions()) names.push_back(entry.at("name").get<std::string>());
  return names;
}

}  // namespace vm
