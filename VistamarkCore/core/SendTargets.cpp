/*
 * Keeps the applications that may receive a direct send and picks which one to offer. Built-in and
 * stored custom targets form the tracked list; the feature switch and the disabled ids narrow it
 * to the allowlist, and the running applications narrow that again. Activation events maintain
 * `mru_`, most recent first, which decides the current target and is fed only once startTracking
 * has run. Settings are read from Preferences when asked for, so a change counts from the next
 * call.
 */
#include "core/SendTargets.h"

#include <algorithm>

#include "core/Preferences.h"
#include "platform/ActivationMonitor.h"
#include "platform/Workspace.h"

namespace vm {
namespace {

// These keys name stored settings; changing one would leave what people have already saved unread.
const std::string kFeatureKey = "DirectSendEnabled";
const std::string kDisabledKey = "DirectSendDisabledApps";
const std::string kCustomKey = "CustomSendTargets";

// Compares whole targets, so the same id under another name or kind does not count.
bool containsTarget(const std::vector<SendTarget>& list, const SendTarget& target) {
  return std::find(list.begin(), list.end(), target) != list.end();
}

std::optional<QString> appIdOfPid(int32_t pid) {
  // An application without an id is treated as not found, since it could match no target.
  for (const auto& app : Workspace::shared()->runningApplications())
    if (app.pid == pid && !app.appId.isEmpty()) return app.appId;
  return std::nullopt;
}

}  // namespace

SendTargets& SendTargets::shared() {
  // The instance is never deleted, so its destructor does not run at exit.
  static SendTargets* instance = new SendTargets(Preferences::shared());  // lives for the whole process
  return *instance;
}

SendTargets::~SendTargets() {
  // The subscribed callback holds `this`, so it has to be withdrawn before the object goes. The
  // monitor is null when tracking never started.
  if (monitor_) monitor_->unsubscribe(subscription_);
}

const std::vector<SendTarget>& SendTargets::defaults() {
  using K = SendTargetKind;
  static const std::vector<SendTarget> table = {
      {"Claude", "com.anthropic.claudefordesktop", K::ai},
      {"ChatGPT", "com.openai.chat", K::ai},
      {"Gemini", "com.google.GeminiMacOS", K::ai},
      {"Copilot", "com.microsoft.copilot-mac", K::ai},
      {"Cursor", "com.todesktop.230313mzl4w4u92", K::ai},
      {"Windsurf", "com.exafunction.windsurf", K::ai},
      {"Codex", "com.openai.codex", K::ai},
      {"Slack", "com.tinyspeck.slackmacgap", K::comms},
      {"Discord", "com.hnc.Discord", K::comms},
      {"Messages", "com.apple.MobileSMS", K::comms},
      {"Mail", "com.apple.mail", K::comms},
  };
  return table;
}

bool SendTargets::featureEnabled() const {
  // Anything but a stored false leaves the feature on.
  return preferences_.boolValue(kFeatureKey).value_or(true);
}

void SendTargets::setFeatureEnabled(bool enabled) { preferences_.setBool(kFeatureKey, enabled); }

QStringList SendTargets::disabledApps() const {
  return preferences_.stringListValue(kDisabledKey).value_or(QStringList());
}

bool SendTargets::isEnabled(const QString& bundleID) const {
  // Looks only at the disabled list: an id that is no target counts as enabled, and the feature
  // switch is not considered.
  return !disabledApps().contains(bundleID);
}

void SendTargets::setEnabled(bool enabled, const QString& bundleID) {
  QStringList disabled = disabledApps();
  disabled.removeDuplicates();
  // Removing the id first means it is stored at most once, however often it is switched off.
  disabled.removeAll(bundleID);
  if (!enabled) disabled.append(bundleID);
  preferences_.setStringList(kDisabledKey, disabled);
}

std::vector<SendTarget> SendTargets::customTargets() const {
  std::vector<SendTarget> targets;
  auto stored = preferences_.value(kCustomKey);
  // A missing value or one that is not an array reads as no custom targets.
  if (!stored || !stored->is_array()) return targets;
  // One element that is not a map of strings spoils the whole list.
  for (const auto& element : *stored) {
    if (!element.is_object()) return {};
    for (const auto& [key, value] : element.items())
      if (!value.is_string()) return {};
  }
  for (const auto& element : *stored) {
    // An entry lacking either field is skipped alone. The pass above has shown that the values are
    // strings, so the conversions below cannot throw on type.
    if (!element.contains("name") || !element.contains("bundleID")) continue;
    targets.push_back({QString::fromStdString(element["name"].get<std::string>()),
                       QString::fromStdString(element["bundleID"].get<std::string>()),
                       SendTargetKind::custom});
  }
  return targets;
}

void SendTargets::saveCustomTargets(const std::vector<SendTarget>& targets) {
  // Replaces the whole stored list. The kind is not written, because reading gives each entry the
  // custom kind again.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& target : targets)
    list.push_back({{"name", target.name.toStdString()}, {"bundleID", target.bundleID.toStdString()}});
  preferences_.setValue(kCustomKey, list);
}

void SendTargets::addCustomTarget(const QString& name, const QString& bundleID) {
  // An id that is already built in or added leaves the stored list as it was, including the old
  // name. Only the identifier itself is compared, not the Linux ids.
  if (match(bundleID, defaults())) return;
  std::vector<SendTarget> custom = customTargets();
  if (match(bundleID, custom)) return;
  custom.push_back({name, bundleID, SendTargetKind::custom});
  saveCustomTargets(custom);
}

void SendTargets::removeCustomTarget(const QString& bundleID) {
  std::vector<SendTarget> custom = customTargets();
  std::erase_if(custom, [&](const SendTarget& t) { return t.bundleID == bundleID; });
  saveCustomTargets(custom);
  // Also takes the id off the disabled list, so the same application added again later starts
  // switched on.
  setEnabled(true, bundleID);
}

std::vector<SendTarget> SendTargets::trackedTargets() const {
  // Built-ins come first, then custom targets in stored order. Searches that stop at the first
  // match and the cycling order both depend on this.
  std::vector<SendTarget> all = defaults();
  for (auto& target : customTargets()) all.push_back(std::move(target));
  return all;
}

std::vector<SendTarget> SendTargets::allowlist() const {
  // An empty list here also leaves the running, current and default targets empty.
  if (!featureEnabled()) return {};
  QStringList disabled = disabledApps();
  std::vector<SendTarget> allowed;
  for (auto& target : trackedTargets())
    if (!disabled.contains(target.bundleID)) allowed.push_back(std::move(target));
  return allowed;
}

bool SendTargets::isRunning(const SendTarget& target) {
  for (const auto& app : Workspace::shared()->runningApplications())
    if (target.matchesApplicationId(app.appId)) return true;
  return false;
}

std::vector<SendTarget> SendTargets::runningAllowed() const {
  std::vector<SendTarget> running;
  for (auto& target : allowlist())
    if (isRunning(target)) running.push_back(std::move(target));
  return running;
}

std::optional<SendTarget> SendTargets::currentTarget() const {
  std::vector<SendTarget> allowed = allowlist();
  for (const QString& id : mru_) {
    // An exact comparison is enough, because updateMRU stores the target's own identifier even
    // when a Linux id was activated.
    std::optional<SendTarget> target = match(id, allowed);
    // Targets that are not running are passed over, not removed: with Slack before Claude in the
    // order and Slack closed, Claude is returned, and Slack leads again once it runs.
    if (target && isRunning(*target)) return target;
  }
  return std::nullopt;
}

std::vector<SendTarget> SendTargets::runningTargetsOrdered() const {
  std::vector<SendTarget> running = runningAllowed();
  std::optional<SendTarget> current = currentTarget();
  if (!current) return running;
  std::vector<SendTarget> ordered{*current};
  // The others keep their list order: A, B, C with C current gives C, A, B.
  for (auto& target : running)
    if (!(target == *current)) ordered.push_back(std::move(target));
  return ordered;
}

std::optional<SendTarget> SendTargets::defaultTarget() const {
  // With no current target this is the first running one in list order.
  std::vector<SendTarget> ordered = runningTargetsOrdered();
  if (ordered.empty()) return std::nullopt;
  return ordered.front();
}

std::optional<SendTarget> SendTargets::cycleTarget(const std::optional<SendTarget>& after,
                                                   bool forward) const {
  // Steps through the fixed list order rather than the recent one, so activating a target does not
  // reshuffle the cycle.
  return step(runningAllowed(), after, forward);
}

std::optional<SendTarget> SendTargets::step(const std::vector<SendTarget>& list,
                                            const std::optional<SendTarget>& after, bool forward) {
  if (list.empty()) return std::nullopt;
  // With no starting point, or one that has left the list, both directions begin at the front.
  if (!after || !containsTarget(list, *after)) return list.front();
  const auto n = std::ptrdiff_t(list.size());
  const auto i = std::find(list.begin(), list.end(), *after) - list.begin();
  // Wraps at both ends. Going back from index 0 of 3 gives (0 - 1 + 3) % 3 = 2; without the added
  // n it would be -1, a huge index after the cast.
  return list[size_t(forward ? (i + 1) % n : (i - 1 + n) % n)];
}

std::optional<SendTarget> SendTargets::match(const std::optional<QString>& bundleID,
                                             const std::vector<SendTarget>& list) {
  if (!bundleID) return std::nullopt;
  for (const auto& target : list)
    if (target.bundleID == *bundleID) return target;
  return std::nullopt;
}

QStringList SendTargets::updateMRU(const QStringList& mru, const QString& activatedAppId,
                                   const std::vector<SendTarget>& allowlist) {
  // An identifier itself wins over another target's Linux id.
  std::optional<SendTarget> target = match(activatedAppId, allowlist);
  if (!target) {
    // When several targets share a Linux id, the earliest in the list wins.
    for (const auto& candidate : allowlist) {
      if (candidate.matchesApplicationId(activatedAppId)) {
        target = candidate;
        break;
      }
    }
  }
  // Activating an application that is no target leaves the order alone.
  if (!target) return mru;
  QStringList updated = mru;
  // Removed before it is put in front, so each target appears once: A, B, C with C activated gives
  // C, A, B.
  updated.removeAll(target->bundleID);
  updated.prepend(target->bundleID);
  while (updated.size() > kMaxMru) updated.removeLast();
  return updated;
}

void SendTargets::startTracking() {
  // A set monitor means tracking already runs; a second subscription would overwrite the first
  // one's handle.
  if (monitor_) return;
  // Records the application already in front, so the order has a start before the first activation
  // event.
  if (std::optional<int32_t> front = Workspace::shared()->frontmostPid()) appActivated(*front);
  monitor_ = ActivationMonitor::shared();
  subscription_ = monitor_->subscribe([this](int32_t pid) { appActivated(pid); });
}

void SendTargets::appActivated(int32_t pid) {
  // Switched-off targets are tracked too, so switching one on again finds it in order.
  if (std::optional<QString> appId = appIdOfPid(pid)) mru_ = updateMRU(mru_, *appId, trackedTargets());
}

std::optional<QIcon> SendTargets::icon(const SendTarget& target) const {
  // Tries the identifier first, then the Linux ids in their listed order. The theme is asked
  // beforehand because fromTheme gives an empty icon for an unknown name.
  for (const QString& id : target.applicationIds()) {
    if (QIcon::hasThemeIcon(id)) return QIcon::fromTheme(id);
  }
  return std::nullopt;
}

}  // namespace vm
