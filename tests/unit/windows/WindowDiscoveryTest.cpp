/*
 * Tests how windows are listed, matched to displays, looked up by application name and activated,
 * all against a fake desktop. Each fixture test fills the desktop with what it needs, calls the
 * static WindowDiscovery functions and checks the results. The front-to-back listing needs no
 * registered application, while the other starts from an application's accessibility windows and
 * borrows each id from a row with a similar frame. The last test needs no desktop and checks
 * WindowInfo's JSON form.
 */
#include <gtest/gtest.h>

#include "core/WindowDiscovery.h"
#include "platform/fake/FakeDesktop.h"

using namespace vm;

namespace {

class WindowDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop = FakeDesktop::install(); }

  // Returns a reference so that a test can set what has no parameter here: role, subrole, onScreen
  // or listedInWorkspace.
  FakeWindow& window(uint32_t id, int32_t pid, std::optional<QString> owner, QRectF bounds,
                     std::optional<QString> title = std::nullopt) {
    FakeWindow w;
    w.id = id;
    w.pid = pid;
    w.ownerName = std::move(owner);
    w.title = std::move(title);
    w.bounds = bounds;
    return desktop->addWindow(w);
  }
  std::shared_ptr<FakeDesktop> desktop;
};

QStringList names(const std::vector<WindowInfo>& list) {
  QStringList out;
  for (const auto& w : list) out << QStringLiteral("%1#%2").arg(w.appName).arg(w.windowId);
  return out;
}

}  // namespace

TEST_F(WindowDiscoveryTest, FrontToBackListFilters) {
  desktop->addDisplay(1, QRectF(0, 0, 1000, 800));
  window(1, 10, QString("Editor"), {0, 0, 300, 300}, QString("main.cpp"));
  // A side of 1 drops a window however long the other side is; the 2 by 2 one below is kept.
  window(2, 11, QString("Thin"), {0, 0, 1, 400});
  window(3, 12, QString("Tiny"), {5, 5, 2, 2});
  // The app's own windows are left out whatever the case of the owner's name.
  window(4, 13, QString("glimmerpad"), {0, 0, 500, 500});
  window(5, 13, QString("Glimmerpad"), {0, 0, 500, 500});
  window(6, 14, std::nullopt, {50, 50, 100, 100});

  auto list = WindowDiscovery::listWindowsByZOrder();
  EXPECT_EQ(names(list), (QStringList{"Editor#1", "Tiny#3", "Unknown#6"}));
  EXPECT_EQ(list[0].windowTitle, "main.cpp");
  EXPECT_EQ(list[2].windowTitle, "");
  EXPECT_EQ(list[0].displayId, 1);
  EXPECT_EQ(list[0].displayBounds, "0,0,1000,800");
}

TEST_F(WindowDiscoveryTest, DisplayOfARectangle) {
  desktop->addDisplay(1, QRectF(0, 0, 1512, 982));
  desktop->addDisplay(2, QRectF(1512, 0, 1920, 1080));
  // The first display ends at x = 1512, where the second begins, so a rectangle 100 wide that
  // starts at 1512 - 60 has 60 by 100 on the first and 40 by 100 on the second, and the larger
  // share wins. One that ends at x = 0 shares an edge but no area, so it has no display.
  struct Case {
    const char* name;
    QRectF rect;
    int64_t id;
    const char* bounds;
  } cases[] = {
      {"60% on the first", {1512 - 60, 0, 100, 100}, 1, "0,0,1512,982"},
      {"40% on the first", {1512 - 40, 0, 100, 100}, 2, "1512,0,1920,1080"},
      {"a tie goes to the earlier display", {1512 - 50, 0, 100, 100}, 1, "0,0,1512,982"},
      {"off every screen", {-500, -500, 100, 100}, 0, "unknown"},
      {"touching only", {-100, 0, 100, 100}, 0, "unknown"},
      {"fractional frame", {2000.7, 10.2, 10.5, 10.5}, 2, "1512,0,1920,1080"},
  };
  for (const auto& c : cases) {
    auto [id, bounds] = WindowDiscovery::findDisplay(c.rect);
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(bounds, QString(c.bounds)) << c.name;
  }
  desktop->clearDisplays();
  EXPECT_EQ(WindowDiscovery::findDisplay({0, 0, 10, 10}).second, "unknown");
}

TEST_F(WindowDiscoveryTest, AccessibilityWindowsMatchRowsWithinTenPoints) {
  desktop->addDisplay(1, QRectF(0, 0, 1920, 1080));
  desktop->addApplication({10, QString("Browser"), true, {}});
  desktop->addApplication({20, QString("Other"), true, {}});

  // Window-server rows of pid 10 (not listed in the workspace) and two workspace windows.
  FakeWindow& rowFirst = window(101, 10, QString("Browser"), {500, 500, 300, 300});
  // This makes the window a row only; left in the workspace it would be listed as well and the
  // count of 3 would not hold.
  rowFirst.listedInWorkspace = false;
  // Against window 201 this row is off by 5, 5, 9 and 9, and against 202 by 4 on each value, so
  // both match. Against 203 x differs by 10, which is too much, so that window takes 101, the
  // first row of pid 10.
  FakeWindow& rowNear = window(102, 10, QString("Browser"), {105, 95, 809, 591});
  rowNear.listedInWorkspace = false;
  FakeWindow& near = window(201, 10, QString("Browser"), {100, 100, 800, 600});
  near.onScreen = false;  // only the accessibility side sees it
  FakeWindow& alsoNear = window(202, 10, QString("Browser"), {101, 99, 805, 595});
  alsoNear.onScreen = false;
  FakeWindow& off = window(203, 10, QString("Browser"), {115, 100, 800, 600});
  off.onScreen = false;

  auto list = WindowDiscovery::listWindows();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].windowId, 102) << "within tolerance";
  EXPECT_EQ(list[1].windowId, 102) << "two windows may share one row";
  EXPECT_EQ(list[2].windowId, 101) << "no match: the process's first row";

  // A process without rows gets id 0 but is still listed.
  FakeWindow& lonely = window(301, 20, QString("Other"), {0, 0, 50, 50});
  // Off screen it provides no row, and pid 20 has no other window to borrow an id from.
  lonely.onScreen = false;
  auto other = WindowDiscovery::findWindows("OTH");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].windowId, 0);
}

TEST_F(WindowDiscoveryTest, DifferenceOfExactlyTenDoesNotMatch) {
  desktop->addApplication({10, QString("App"), true, {}});
  FakeWindow& first = window(1, 10, QString("App"), {0, 0, 10, 10});
  first.listedInWorkspace = false;
  FakeWindow& row = window(2, 10, QString("App"), {110, 100, 800, 600});
  row.listedInWorkspace = false;
  // x is 100 here and 110 in row 2, with all else equal, so the limit alone decides: were 10
  // accepted, the id would be 2 and not the first row's 1.
  FakeWindow& ax = window(3, 10, QString("App"), {100, 100, 800, 600});
  ax.onScreen = false;
  auto list = WindowDiscovery::listWindows();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].windowId, 1);
}

TEST_F(WindowDiscoveryTest, RolesAndApplicationsKept) {
  desktop->addApplication({10, QString("Paint"), true, {}});
  desktop->addApplication({11, QString("Daemon"), false, {}});
  desktop->addApplication({12, std::nullopt, true, {}});
  // Only rows 1 and 4 pass: role AXWindow with a standard or absent subrole. Row 7 belongs to an
  // application registered with false, and row 8 to one without a name.
  struct Row {
    uint32_t id;
    int32_t pid;
    std::optional<QString> role, subrole;
  } rows[] = {
      {1, 10, QString("AXWindow"), QString("AXStandardWindow")},
      {2, 10, QString("AXWindow"), QString("AXFloatingWindow")},
      {3, 10, QString("AXWindow"), QString("AXSystemFloatingWindow")},
      {4, 10, QString("AXWindow"), std::nullopt},
      {5, 10, std::nullopt, std::nullopt},
      {6, 10, QString("AXSheet"), std::nullopt},
      {7, 11, QString("AXWindow"), std::nullopt},
      {8, 12, QString("AXWindow"), std::nullopt},
  };
  for (const auto& r : rows) {
    // Frames 100 apart keep neighbours out of tolerance, so each listed window finds its own row.
    // The owner x is not shown, as the name comes from the application.
    FakeWindow& w = window(r.id, r.pid, QString("x"), {r.id * 100.0, 0, 50, 50});
    w.role = r.role;
    w.subrole = r.subrole;
  }
  auto list = WindowDiscovery::listWindows();
  EXPECT_EQ(names(list), (QStringList{"Paint#1", "Paint#4"}));

  ActivateResult result = WindowDiscovery::activateWindow("aint");
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.message, "Activated Paint (2 window(s) raised)");
  // Windows are raised in reverse of the listing, so the first listed is raised last and ends up
  // in front.
  EXPECT_EQ(desktop->log(), (QStringList{"activate 10", "frontmost 10", "raise 4", "raise 1"}));
}

TEST_F(WindowDiscoveryTest, LookupIgnoresCaseAndNeverMatchesTitles) {
  desktop->addApplication({10, QString("Firefox Web Browser"), true, {}});
  window(1, 10, QString("firefox"), {0, 0, 100, 100}, QString("Terminal tricks"));
  EXPECT_EQ(WindowDiscovery::findWindows("WEB").size(), 1u);
  EXPECT_EQ(WindowDiscovery::findWindows("fox web").size(), 1u);
  EXPECT_TRUE(WindowDiscovery::findWindows("terminal").empty());
}

TEST_F(WindowDiscoveryTest, ActivationFailureListsRegularAppsOnceSorted) {
  desktop->addApplication({1, QString("Zed"), true, {}});
  desktop->addApplication({2, QString("alpha"), true, {}});
  desktop->addApplication({3, QString("Beta"), true, {}});
  desktop->addApplication({4, QString("Beta"), true, {}});
  desktop->addApplication({5, QString("Hidden"), false, {}});
  ActivateResult result = WindowDiscovery::activateWindow("Nope");
  EXPECT_FALSE(result.success);
  // Sorting goes by character code, so capitals come before alpha; the two Betas merge, and
  // Hidden, registered with false, is left out.
  EXPECT_EQ(result.message, "App 'Nope' not found. Available: Beta, Zed, alpha");
  EXPECT_TRUE(desktop->log().isEmpty());
}

TEST_F(WindowDiscoveryTest, AnEmptyNameMatchesNoApplication) {
  desktop->addApplication({1, QString("Zed"), true, {}});
  desktop->addApplication({2, QString("alpha"), true, {}});
  window(1, 1, QString("Zed"), {0, 0, 100, 100});
  window(2, 2, QString("alpha"), {0, 0, 100, 100});
  // A plain substring search would find the empty string in every name, so this case has to be
  // refused explicitly.
  EXPECT_TRUE(WindowDiscovery::findWindows("").empty());
  ActivateResult result = WindowDiscovery::activateWindow("");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, "App '' not found. Available: Zed, alpha");
  EXPECT_TRUE(desktop->log().isEmpty()) << "nothing activated or raised";
}

TEST_F(WindowDiscoveryTest, BoundsOfOneWindow) {
  window(77, 1, QString("A"), {10, 20, 30, 40});
  EXPECT_EQ(WindowDiscovery::bounds(77), QRectF(10, 20, 30, 40));
  EXPECT_FALSE(WindowDiscovery::bounds(78).has_value());
  EXPECT_FALSE(WindowDiscovery::bounds(-1).has_value());
  EXPECT_FALSE(WindowDiscovery::bounds(int64_t(UINT32_MAX) + 77).has_value());
}

TEST(WindowInfoJson, TenKeysInOrderAndStrictDecoding) {
  WindowInfo info{"Editor", "a \"quoted\" title", 42, 7, -10, 20, 300, 200, 3, "0,0,1920,1080"};
  // ordered_json keeps insertion order; the plain json parsed from it below sorts its keys, so
  // decoding has to go by name.
  nlohmann::ordered_json j = info.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"appName", "windowTitle", "pid", "windowId", "x", "y",
                                            "width", "height", "displayId", "displayBounds"}));
  EXPECT_TRUE(j["x"].is_number_integer());

  auto back = WindowInfo::fromJson(nlohmann::json::parse(j.dump()));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, info);

  // Unknown keys are tolerated, but a missing key or a pid sent as text rejects the whole object.
  nlohmann::json extra = nlohmann::json::parse(j.dump());
  extra["somethingElse"] = true;
  EXPECT_TRUE(WindowInfo::fromJson(extra).has_value());
  nlohmann::json missing = nlohmann::json::parse(j.dump());
  missing.erase("displayBounds");
  EXPECT_FALSE(WindowInfo::fromJson(missing).has_value());
  nlohmann::json wrongType = nlohmann::json::parse(j.dump());
  wrongType["pid"] = "42";
  EXPECT_FALSE(WindowInfo::fromJson(wrongType).has_value());
}
