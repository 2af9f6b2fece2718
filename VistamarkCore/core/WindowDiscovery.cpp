/*
 * Lists on-screen windows, finds them by application name or id, and brings an application's
 * windows to the front. There are two listings: one takes the window server's rows as they come,
 * the other walks running applications through accessibility and then looks up a server id for
 * each window. Both build their entries through makeInfo, which also records the display each
 * window lies on. Name searches use the accessibility listing, while on-screen frames come from
 * the server listing.
 */
#include "core/WindowDiscovery.h"

#include <algorithm>
#include <QStringList>

#include <cmath>

#include "core/AccessibilityElement.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace vm {
namespace {

// Accessibility windows are matched to window-server rows within this many points per edge.
constexpr double kMatchTolerance = 10.0;

// The display of most of `rect` among `displays`: its id and bounds text ("unknown" for none).
std::pair<int64_t, QString> displayOf(const QRectF& rect, const std::vector<PlatformDisplay>& displays) {
  const PlatformDisplay* best = nullptr;
  double bestArea = 0;
  for (const auto& display : displays) {
    double area = overlapArea(rect, display.frame);
    // The strict comparison means a display without overlap is not chosen, and on a tie the
    // earlier one stays. A window with 600 points of its width on one display and 200 on the next
    // belongs to the first.
    if (area > bestArea) {
      bestArea = area;
      best = &display;
    }
  }
  if (!best) return {0, QStringLiteral("unknown")};
  const QRectF& f = best->frame;
  return {int64_t(best->id), QStringLiteral("%1,%2,%3,%4")
                                 .arg(truncToInt(f.x()))
                                 .arg(truncToInt(f.y()))
                                 .arg(truncToInt(f.width()))
                                 .arg(truncToInt(f.height()))};
}

// The displays are read once per listing and passed to each window: every read asks the server.
WindowInfo makeInfo(const QString& appName, const QString& title, int32_t pid, int64_t windowId,
                    const QRectF& frame, const std::vector<PlatformDisplay>& displays) {
  WindowInfo info;
  info.appName = appName;
  info.windowTitle = title;
  info.pid = pid;
  info.windowId = windowId;
  // Fractions are cut off, so these whole numbers can differ from the real frame by less than one
  // point.
  info.x = truncToInt(frame.x());
  info.y = truncToInt(frame.y());
  info.width = truncToInt(frame.width());
  info.height = truncToInt(frame.height());
  auto [displayId, bounds] = displayOf(frame, displays);
  info.displayId = displayId;
  info.displayBounds = bounds;
  return info;
}

bool isOwnWindow(const QString& owner) {
  return owner == QLatin1String("glimmerpad") || owner == QLatin1String("Glimmerpad");
}

// Accessibility windows are paired with server ids by process and frame. Differences must stay
// below the tolerance on x, y, width and height alike: 9.9 passes, 10 does not.
int64_t matchWindowId(int32_t pid, const QRectF& frame, const std::vector<WindowServerEntry>& rows) {
  for (const auto& row : rows) {
    if (row.pid != pid) continue;
    if (std::abs(row.bounds.x() - frame.x()) < kMatchTolerance &&
        std::abs(row.bounds.y() - frame.y()) < kMatchTolerance &&
        std::abs(row.bounds.width() - frame.width()) < kMatchTolerance &&
        std::abs(row.bounds.height() - frame.height()) < kMatchTolerance) {
      return row.windowId;
    }
  }
  // With no frame close enough, the first row of the same process stands in, so the id may belong
  // to another window of that application. 0 means the process has no row.
  for (const auto& row : rows) {
    if (row.pid == pid) return row.windowId;
  }
  return 0;
}

}  // namespace

// The ordered type keeps keys in the order they are added here, so rearranging these lines changes
// the output.
nlohmann::ordered_json WindowInfo::toJson() const {
  nlohmann::ordered_json j;
  j["appName"] = appName.toStdString();
  j["windowTitle"] = windowTitle.toStdString();
  j["pid"] = pid;
  j["windowId"] = windowId;
  j["x"] = x;
  j["y"] = y;
  j["width"] = width;
  j["height"] = height;
  j["displayId"] = displayId;
  j["displayBounds"] = displayBounds.toStdString();
  return j;
}

// All or nothing: one missing key or wrong type rejects the whole object, and extra keys are
// ignored. Numbers must be stored as integers, so 5.0 is refused.
std::optional<WindowInfo> WindowInfo::fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<QString> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  auto integer = [&](const char* key) -> std::optional<int64_t> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    // Checked before the conversion, which would turn a value above INT64_MAX into a wrong signed
    // one.
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
    return it->get<int64_t>();
  };
  WindowInfo info;
  auto appName = text("appName"), title = text("windowTitle"), bounds = text("displayBounds");
  auto pid = integer("pid"), windowId = integer("windowId"), x = integer("x"), y = integer("y"),
       width = integer("width"), height = integer("height"), displayId = integer("displayId");
  if (!appName || !title || !bounds || !pid || !windowId || !x || !y || !width || !height ||
      !displayId)
    return std::nullopt;
  // The pid is read as 64 bits and must fit in 32 before it is narrowed below.
  if (*pid < INT32_MIN || *pid > INT32_MAX) return std::nullopt;
  info.appName = *appName;
  info.windowTitle = *title;
  info.displayBounds = *bounds;
  info.pid = int32_t(*pid);
  info.windowId = *windowId;
  info.x = *x;
  info.y = *y;
  info.width = *width;
  info.height = *height;
  info.displayId = *displayId;
  return info;
}

std::pair<int64_t, QString> WindowDiscovery::findDisplay(const QRectF& rect) {
  return displayOf(rect, DisplayProvider::shared()->displays());
}

std::vector<WindowInfo> WindowDiscovery::listWindowsByZOrder() {
  std::vector<WindowInfo> out;
  const auto displays = DisplayProvider::shared()->displays();
  for (const auto& row : WindowServer::shared()->onScreenWindows()) {
    // Windows of one point or less in either direction are skipped; written in this negated form,
    // the test also drops sizes that are not numbers.
    if (!(row.bounds.width() > 1 && row.bounds.height() > 1)) continue;
    QString owner = row.ownerName.value_or(QStringLiteral("Unknown"));
    if (isOwnWindow(owner)) continue;
    out.push_back(makeInfo(owner, row.title.value_or(QString()), row.pid, row.windowId, row.bounds, displays));
  }
  return out;
}

std::vector<WindowInfo> WindowDiscovery::listWindows() {
  std::vector<WindowInfo> out;
  // Read once for the whole listing, so each window is matched against the same snapshot.
  const auto rows = WindowServer::shared()->onScreenWindows();
  const auto displays = DisplayProvider::shared()->displays();
  for (const auto& app : Workspace::shared()->runningApplications()) {
    // Applications that are not regular or have no name are left out, so this listing can hold
    // fewer windows than the server's.
    if (!app.regular || !app.name) continue;
    for (const auto& element : AccessibilityElement::application(app.pid).getWindows()) {
      if (!element.isListableWindow()) continue;
      const AppWindow& w = *element.window();
      if (!w.position || !w.size) continue;
      QRectF frame(*w.position, *w.size);
      out.push_back(makeInfo(*app.name, w.title.value_or(QString()), app.pid,
                             matchWindowId(app.pid, frame, rows), frame, displays));
    }
  }
  return out;
}

// Matches any part of the name, ignoring case: "saf" finds "Safari". Several applications may
// match, and the windows of each are returned.
std::vector<WindowInfo> WindowDiscovery::findWindows(const QString& appName) {
  const QString query = appName.toLower();
  std::vector<WindowInfo> out;
  // QString::contains finds "" in every name; an empty name names no application.
  if (query.isEmpty()) return out;
  for (auto& info : listWindows()) {
    if (info.appName.toLower().contains(query)) out.push_back(std::move(info));
  }
  return out;
}

ActivateResult WindowDiscovery::activateWindow(const QString& appName) {
  const QString query = appName.toLower();
  auto workspace = Workspace::shared();
  // Kept in a local for the whole call because `target` points into it.
  const auto apps = workspace->runningApplications();
  const RunningApplication* target = nullptr;
  for (const auto& app : apps) {
    // QString::contains finds "" in every name; an empty name names no application.
    if (!query.isEmpty() && app.regular && app.name && app.name->toLower().contains(query)) {
      // The first match in the workspace's order wins, even if a later name fits the query
      // exactly.
      target = &app;
      break;
    }
  }
  if (!target) {
    QStringList names;
    for (const auto& app : apps) {
      // Two running copies of an application give one entry in the list of suggestions.
      if (app.regular && app.name && !names.contains(*app.name)) names.append(*app.name);
    }
    std::sort(names.begin(), names.end());
    return {false, QStringLiteral("App '%1' not found. Available: %2").arg(appName, names.join(", "))};
  }

  workspace->activate(target->pid);
  auto element = AccessibilityElement::application(target->pid);
  element.setFrontmost();
  std::vector<AccessibilityElement> kept;
  for (auto& w : element.getWindows()) {
    // Windows are collected before any is raised, so raising cannot disturb the list being walked.
    // The count reported below is of windows asked to rise; the outcome of raise() is not checked.
    if (w.isListableWindow()) kept.push_back(w);
  }
  // Last to first, so the application's first window ends on top.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) it->raise();

  QString name = target->name.value_or(appName);
  return {true, QStringLiteral("Activated ") + name + QStringLiteral(" (") +
                    QString::number(kept.size()) + QStringLiteral(" window(s) raised)")};
}

// Built on the server listing, so it finds nothing for this application's own windows or those of
// one point, and the frame is in truncated whole points.
std::optional<QRectF> WindowDiscovery::onScreenFrame(int64_t windowId) {
  for (const WindowInfo& window : listWindowsByZOrder()) {
    if (window.windowId == windowId) return QRectF(window.x, window.y, window.width, window.height);
  }
  return std::nullopt;
}

std::optional<QRectF> WindowDiscovery::bounds(int64_t windowId) {
  // Window ids on the server side are 32-bit. Without this check the cast below would wrap, and
  // 4294967296 would ask for window 0.
  if (windowId < 0 || windowId > int64_t(UINT32_MAX)) return std::nullopt;
  return WindowServer::shared()->windowBounds(uint32_t(windowId));
}

}  // namespace vm
