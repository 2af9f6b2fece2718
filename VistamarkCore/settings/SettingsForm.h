#pragma once
// The state behind the Settings window and everything its controls do. The widgets only show
// this state and call these methods: every text and rule lives here, so it can be tested
// without a screen. Built afresh for every window; each control writes its preference at once
// (there is no apply step). Main thread only.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/MCPEndpointInfo.h"
#include "core/SendTarget.h"
#include "core/StorageManager.h"

namespace vm {

class CameraAuthorization;
class Clipboard;
class LoginItem;
class Preferences;
class SendTargets;
class Workspace;

// What the form reads and changes: the parts the application built (or a test's fakes).
struct SettingsDependencies {
  StorageManager* storage = nullptr;
  SendTargets* sendTargets = nullptr;
  Preferences* preferences = nullptr;
  std::shared_ptr<LoginItem> loginItem;
  std::shared_ptr<CameraAuthorization> camera;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<Clipboard> clipboard;
  std::function<std::optional<MCPEndpointInfo>()> readEndpoint;
  std::function<void(const QString& title, const std::optional<QString>& subtitle,
                     const std::optional<QString>& icon, double seconds)>
      toast;
  // Hands `url` to the desktop's opener; `done(opened)` says whether an application took it.
  std::function<void(const QUrl& url, std::function<void(bool opened)> done)> openUrl;
  // The running program as the agent should start it; nothing when it is not known.
  std::optional<QString> executablePath;
  // Running applications with this id or process id are this program.
  QString ownAppId = QStringLiteral("glimmerpad");
  int32_t ownPid = 0;

  // The set for this running program around the parts it was handed: its login item, endpoint
  // record, toasts, desktop opener, executable path and process id.
  static SettingsDependencies forThisApplication(StorageManager& storage, SendTargets& sendTargets,
                                                 Preferences& preferences,
                                                 std::shared_ptr<CameraAuthorization> camera,
                                                 std::shared_ptr<Workspace> workspace,
                                                 std::shared_ptr<Clipboard> clipboard);
};

// One entry of the "Add app…" menu.
struct AddableApp {
  QString name;
  QString bundleID;
  bool operator==(const AddableApp&) const = default;
};

struct SettingsChoice {
  QString label;
  QString value;
};

class SettingsForm : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCopiedResetMs = 2000;
  static constexpr int kCleanupMessageMs = 3000;

  explicit SettingsForm(SettingsDependencies dependencies, QObject* parent = nullptr);
  ~SettingsForm() override;

  // Reloads what changes outside the form: usage figures, endpoint record, launch at login.
  void refreshStats();
  // Brings the window back after something else may have taken the focus (set by the window).
  std::function<void()> reclaimWindow;

  // General
  bool launchAtLogin() const { return launchAtLogin_; }
  void setLaunchAtLogin(bool on);

  // Recording
  bool showCursorInRecording() const { return showCursorInRecording_; }
  void setShowCursorInRecording(bool on);
  bool saveRawVideo() const { return saveRawVideo_; }
  void setSaveRawVideo(bool on);
  int videoFps() const { return videoFps_; }
  void setVideoFps(int fps);
  bool enableCamera() const { return enableCamera_; }
  void setEnableCamera(bool on);
  int cameraDiameter() const { return cameraDiameter_; }
  void setCameraDiameter(int diameter);
  QString cameraPosition() const { return cameraPosition_; }
  void setCameraPosition(const QString& position);
  QString cameraBorderColor() const { return cameraBorderColor_; }
  void setCameraBorderColor(const QString& border);
  static const std::vector<SettingsChoice>& cameraPositions();
  static const std::vector<SettingsChoice>& cameraBorders();
  static QString fpsText(int fps) { return QStringLiteral("%1 fps").arg(fps); }
  static QString diameterText(int diameter) { return QStringLiteral("%1px").arg(diameter); }

  // Direct Send
  bool sendEnabled() const { return sendEnabled_; }
  void setSendEnabled(bool on);
  bool appEnabled(const QString& bundleID) const;
  void setAppEnabled(const QString& bundleID, bool on);
  const std::vector<SendTarget>& customTargets() const { return customTargets_; }
  static std::vector<SendTarget> builtInTargets(SendTargetKind kind);
  void removeCustomTarget(const QString& bundleID);
  void addCustomTarget(const AddableApp& app);
  std::vector<AddableApp> addableApps() const;

  // AI Agent
  QString mcpCommand() const;
  void copyMCPCommand();
  bool mcpCopied() const { return mcpCopied_; }
  const std::optional<MCPEndpointInfo>& mcpEndpoint() const { return mcpEndpoint_; }
  QString hostStatusText() const;

  // Storage
  const std::optional<StorageManager::UsageStats>& usageStats() const { return usageStats_; }
  bool isDefaultPath() const { return isDefaultPath_; }
  QString locationText() const;
  QString dataDirectory() const;
  // Both show a toast when no application took the folder or the mail.
  void openDataDirectory();
  void openSupportMail(const QString& subject);
  void resetDirectory();
  // A question to ask before `path` becomes the data folder, when it already holds captures or
  // sessions that are not ours; nothing when it can be taken as it is.
  std::optional<QString> adoptionQuestion(const QString& path) const;
  void chooseDirectory(const QString& path);
  int retentionDays() const { return retentionDays_; }
  void setRetentionDays(int days);
  static QString retentionText(int days) { return QStringLiteral("%1 days").arg(days); }
  void cleanUpNow();
  const std::optional<QString>& cleanupMessage() const { return cleanupMessage_; }

 signals:
  // Any field changed; the widgets sync themselves from the getters.
  void changed();

 private:
  // Opens `url` through the desktop; when nothing takes it, logs and toasts `failure` and `detail`.
  void openOrSay(const QUrl& url, const QString& failure, const QString& detail);
  SettingsDependencies deps_;
  bool saveRawVideo_ = true;
  int videoFps_ = 30;
  bool showCursorInRecording_ = true;
  bool enableCamera_ = false;
  int cameraDiameter_ = 120;
  QString cameraPosition_;
  QString cameraBorderColor_;
  int retentionDays_ = 30;
  std::optional<StorageManager::UsageStats> usageStats_;
  QString customPath_;
  bool isDefaultPath_ = true;
  std::optional<QString> cleanupMessage_;
  bool launchAtLogin_ = false;
  std::optional<MCPEndpointInfo> mcpEndpoint_;
  bool mcpCopied_ = false;
  bool sendEnabled_ = true;
  std::map<QString, bool> sendAppToggles_;
  std::vector<SendTarget> customTargets_;
};

}  // namespace vm
