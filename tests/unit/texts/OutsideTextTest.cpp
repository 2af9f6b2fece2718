// Texts that agents and people read keep outside text (application names, titles, labels, agent
// strings, paths) exactly as it came, even when it looks like a QString::arg placeholder: a
// chained arg() would fill the "%2" inside a name with the next value.
#include <gtest/gtest.h>

#include <QImage>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "agent/ToolHandler.h"
#include "core/StorageManager.h"
#include "annotate/ResultDelivery.h"
#include "annotate/SnapshotManifest.h"
#include "core/DirectSend.h"
#include "core/WindowDiscovery.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktop.h"

using nlohmann::json;
using namespace vm;

namespace {

// Each text carries a marker that a later arg() would fill. With the pattern Activated %1 (%2
// window(s) raised), arg(kApp) followed by arg(1) replaces both %2 marks and yields Activated
// Pct1App (1 window(s) raised); handing over both values as strings in one arg() call leaves the
// name alone.
const QString kApp = QStringLiteral("Pct%2App");
const QString kTitle = QStringLiteral("T%1tle %2");
const QString kLabel = QStringLiteral("%2 then %1");
const QString kPath = QStringLiteral("/home/%1/s");

class OutsideTextTest : public ::testing::Test {
 protected:
  // The fakes go in before the handler is built, and the window belongs to the application through
  // process id 100. Its 300 by 200 bounds are the size the expected texts name.
  void SetUp() override {
    desktop = FakeDesktop::install();
    clock = FakeClock::install();
    desktop->addDisplay(1, QRectF(0, 0, 1920, 1080));
    desktop->addApplication({100, kApp, true, {}});
    FakeWindow window;
    window.id = 11;
    window.pid = 100;
    window.ownerName = kApp;
    window.title = kTitle;
    window.bounds = QRectF(100, 50, 300, 200);
    window.fill = Qt::white;
    desktop->addWindow(window);
    handler = std::make_unique<ToolHandler>(vm::StorageManager::shared());
  }

  // Returns the first content item's text. at() throws when a reply lacks one, which fails the
  // test at once.
  QString tool(const std::string& name, const json& arguments) {
    json result = handler->handleToolCall(name, arguments);
    return QString::fromStdString(result.at("content").at(0).at("text").get<std::string>());
  }

  // Both captures hold the same marker while allMarkers lists it once, in line with the 1
  // annotation the clipboard text reports. The second capture is a copy, told apart by display 2.
  SubmitResult submitResult() const {
    Marker m;
    m.index = 1;
    m.label = kLabel;
    m.windowAppName = kApp;
    m.displayId = 1;
    CaptureWithMarkers capture;
    capture.appName = kApp;
    capture.windowTitle = QStringLiteral("Display 1");
    capture.displayId = 1;
    capture.width = 1920;
    capture.height = 1080;
    capture.markers = {m};
    SubmitResult r;
    r.captures = {capture, capture};
    r.captures[1].displayId = 2;
    r.allMarkers = {m};
    return r;
  }

  std::shared_ptr<FakeDesktop> desktop;
  std::shared_ptr<FakeClock> clock;
  std::unique_ptr<ToolHandler> handler;
};

TEST_F(OutsideTextTest, PlaceholdersInOutsideTextStayAsTheyCame) {
  const SendTarget target{kApp, QStringLiteral("pct.app"), SendTargetKind::ai};
  struct Case {
    const char* name;
    // Run inside the loop, under the case's trace, so a failure names its case and calls that
    // change stored state happen in table order.
    std::function<QString()> text;
    QString expected;  // a part of the text
  };
  // The lower-case queries also rely on a lookup that ignores case and accepts part of a name:
  // pct%2 has to find Pct%2App. Where nothing matches, the query itself is outside text and must
  // come back whole.
  const Case cases[] = {
      {"activation", [] { return WindowDiscovery::activateWindow(QStringLiteral("pct%2")).message; },
       "Activated Pct%2App (1 window(s) raised)"},
      {"activation not found", [] { return WindowDiscovery::activateWindow(QStringLiteral("%1x")).message; },
       "App '%1x' not found. Available: Pct%2App"},
      {"activate_window", [&] { return tool("activate_window", {{"app_name", "%2app"}}); },
       "Activated Pct%2App (1 window(s) raised)"},
      {"capture_window", [&] { return tool("capture_window", {{"app_name", "pct"}}); },
       "Captured Pct%2App — T%1tle %2.\n"},
      {"capture_window not found", [&] { return tool("capture_window", {{"app_name", "%1"}}); },
       "No window found for '%1'. Available: Pct%2App"},
      {"capture_window_region",
       [&] {
         return tool("capture_window_region",
                     {{"app_name", "pct"}, {"x", 1}, {"y", 2}, {"width", 30}, {"height", 40}});
       },
       "Captured region (1,2 30x40) of Pct%2App - T%1tle %2. Returned image: "},
      {"capture_annotated",
       [&] {
         return tool("capture_annotated",
                     {{"app_name", "pct"},
                      {"regions", json::array({{{"x", 5}, {"y", 6}, {"width", 7}, {"height", 8},
                                                {"label", kLabel.toStdString()}}})}});
       },
       "Captured Pct%2App - T%1tle %2 (300x200) with 1 annotation(s):\n  [1] (5,6 7x8) %2 then %1\n"},
      {"capture_diff",
       [&] {
         // The expected part is the reply of the call that stores the snapshot; the second call's
         // reply follows after the bar.
         const QString before = tool("capture_diff", {{"app_name", "pct"}});
         return before + QLatin1Char('|') + tool("capture_diff", {{"app_name", "pct"}});
       },
       "Stored 'before' snapshot of Pct%2App (300x200)."},
      {"capture_diff pair",
       [&] {
         // Two calls again, keeping the second reply. The storing message has no closing bracket
         // before "of", so the row passes just when the second call went on to compare.
         tool("capture_diff", {{"app_name", "pct"}});
         return tool("capture_diff", {{"app_name", "pct"}});
       },
       ") of Pct%2App "},
      {"resend metadata",
       [&] { return DirectSend::resendMetadataText({kLabel}, {kApp}, kPath, {"x.png"}, target); },
       "[Glimmerpad] 1 region(s) sent as images → Pct%2App\nAttached images, in order:\n"
       "  [0] %2 then %1\nFull screenshot (not attached): {/home/%1/s/x.png}\n"},
      {"unlabelled region",
       [] { return DirectSend::regionLabel(QString(), kApp); }, "region in Pct%2App"},
      {"clipboard summary",
       [&] { return ResultDelivery::normalClipboardText(submitResult(), kPath, false); },
       "[Glimmerpad] 1 annotation(s) on Pct%2App\nScreenshot (Pct%2App): /home/%1/s/"},
      {"direct send metadata",
       [&] { return ResultDelivery::directSendMetadataText(submitResult(), kPath, target); },
       "sent as images → Pct%2App\nAttached images, in order:\n  [0] %2 then %1\n"},
      {"manifest",
       [&] {
         // The time is the real one, which does not matter because the row looks for the label
         // alone.
         return SnapshotManifest::manifestText(submitResult(), QStringLiteral("s%1"),
                                               QDateTime::currentDateTimeUtc(), false,
                                               desktop->displays());
       },
       "%2 then %1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = c.text();
    // EXPECT, not ASSERT, so one failing row does not hide the rest.
    EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
  }
}

}  // namespace
