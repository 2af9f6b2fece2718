#pragma once
// The applications a result may be pasted into: the built-in chat and AI applications, the ones
// the person added, minus the ones switched off; which one was used last; which run right now.
// Main thread only. Everything but the most-recently-used list is read from the preferences
// afresh on each call.
#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/SendTarget.h"

namespace vm {

class ActivationMonitor;
class Preferences;

class SendTargets {
 public:
  static constexpr int kMaxMru = 8;

  // The application's instance, on the person's preferences.
  static SendTargets& shared();
  // The switches and the custom targets are kept in `preferences`.
  explicit SendTargets(Preferences& preferences) : preferences_(preferences) {}
  ~SendTargets();
  SendTargets(const SendTargets&) = delete;
  SendTargets& operator=(const SendTargets&) = delete;

  // The built-in table; names and identifiers are stored in preferences and History.
  static const std::vector<SendTarget>& defaults();

  bool featureEnabled() const;
  void setFeatureEnabled(bool enabled);
  bool isEnabled(const QString& bundleID) const;
  void setEnabled(bool enabled, const QString& bundleID);

  std::vector<SendTarget> customTargets() const;
  // Ignored when the identifier is already a built-in or a custom target.
  void addCustomTarget(const QString& name, const QString& bundleID);
  // Also forgets that the target was switched off.
  void removeCustomTarget(const QString& bundleID);

  std::vector<SendTarget> allowlist() const;
  // Whether a running application carries the target's identifier or one of its Linux ids.
  static bool isRunning(const SendTarget& target);
  std::vector<SendTarget> runningAllowed() const;
  std::optional<SendTarget> currentTarget() const;
  std::vector<SendTarget> runningTargetsOrdered() const;
  std::optional<SendTarget> defaultTarget() const;
  std::optional<SendTarget> cycleTarget(const std::optional<SendTarget>& after, bool forward) const;

  static std::optional<SendTarget> step(const std::vector<SendTarget>& list,
                                        const std::optional<SendTarget>& after, bool forward);
  static std::optional<SendTarget> match(const std::optional<QString>& bundleID,
                                         const std::vector<SendTarget>& list);
  // The list after the application with `activatedAppId` came to the front. The id may be a
  // target's identifier or one of its Linux ids; the list keeps the target's identifier.
  static QStringList updateMRU(const QStringList& mru, const QString& activatedAppId,
                               const std::vector<SendTarget>& allowlist);

  // Seeds the list from the front application and follows activations from then on.
  void startTracking();
  QStringList mru() const { return mru_; }

  // The icon theme's icon for the target's application; none when the theme has none.
  std::optional<QIcon> icon(const SendTarget& target) const;

 private:
  void saveCustomTargets(const std::vector<SendTarget>& targets);
  QStringList disabledApps() const;
  std::vector<SendTarget> trackedTargets() const;
  void appActivated(int32_t pid);

  Preferences& preferences_;
  QStringList mru_;
  std::shared_ptr<ActivationMonitor> monitor_;
  int subscription_ = 0;
};

}  // namespace vm
