#pragma once
// The History list: the 30 newest stored sessions of every kind, newest first, one card each,
// and the actions the cards run (copy, send, export, rename, delete, reopen, show the folder).
// Sessions are scanned on a worker thread; a poll every 2 seconds, helped by a watch on the
// sessions folder, reloads the list when a session folder was added, removed or changed; the
// poll rests while the list is hidden and looks again as soon as it is shown.
// Main thread only.
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "history/HistoryItem.h"
#include "core/PasteDriver.h"
#include "core/SendTarget.h"
#include "historypanel/PresentSessionLoader.h"

class QFileSystemWatcher;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace vm {

class HistoryRow;
class SendTargets;
class StorageManager;

// Shows a folder in the file manager; calls its second argument, on the main thread, with
// whether that worked.
using FolderOpener = std::function<void(const QString& folder, std::function<void(bool opened)> done)>;

class HistoryView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLimit = 30;
  static constexpr int kRefreshMs = 2000;
  static constexpr int kCopiedMs = 2000;
  static constexpr int kCardWidth = 372;  // 380 less the list's side padding
  static constexpr int64_t kDistantPast = std::numeric_limits<int64_t>::min();

  enum class Page { loading, empty, list };

  // What one pass over the sessions folder finds: the session folders' names (directories, not
  // links, not hidden) and the newest of their modification times, in nanoseconds.
  struct FolderListing {
    QSet<QString> names;
    int64_t newest = kDistantPast;
  };
  // Nothing when the folder cannot be listed.
  static std::optional<FolderListing> listSessionFolders(const QString& sessionsDir);

  // `storage` and `sendTargets` are the application's stores and outlive the list, and any send
  // or export it started.
  HistoryView(StorageManager& storage, SendTargets& sendTargets, QWidget* parent = nullptr);
  ~HistoryView() override;

  // Starts a scan on a worker thread and returns at once; the result replaces the list. While a
  // scan runs, another is only noted and starts when that one has been shown.
  void loadItems();
  // The poll: reloads when the session folders differ from the last scan's.
  void checkForNewItems();

  // These two take their own copy: they refresh or rebuild the cards, which replaces the card
  // action that may hold the caller's item.
  void copyToClipboard(HistoryItem item);
  void copyImageToClipboard(const HistoryItem& item);
  void sendToChatApp(const HistoryItem& item, const SendTarget& target);
  void exportGIF(const HistoryItem& item);
  void renameItem(const HistoryItem& item);
  void deleteItem(HistoryItem item);
  void reopenOnScreen(const HistoryItem& item);
  void openInFileManager(const HistoryItem& item);

  enum class RenameResult { renamed, unchanged, unreadable, writeFailed };
  // Writes `name` (trimmed; an empty name changes nothing) as the session's name line.
  static RenameResult renameSession(const QString& sessionDir, const QString& name);

  const std::vector<HistoryItem>& items() const { return items_; }
  const std::optional<QString>& copiedId() const { return copiedId_; }
  bool isLoading() const { return isLoading_; }
  const QSet<QString>& knownIds() const { return knownIds_; }
  const std::optional<QString>& exportingGIFId() const { return exportingGIFId_; }
  Page page() const;
  // The cards in list order.
  std::vector<HistoryRow*> rows() const;
  int loadsStarted() const { return loadsStarted_; }
  // Whether the newest load started has been shown and no scan is running.
  bool isSettled() const;

  // Called when the running GIF export has ended, either way.
  void exportEnded() { exportingGIFId_.reset(); }

  // Set by the panel: hides it before a send or a reopen takes the screen.
  std::function<void()> hidePanel;
  // Asks the person for a new name; nothing when they cancel. A dialog unless replaced.
  std::function<std::optional<QString>(const HistoryItem&)> askName;
  // The dialog itself: modal, dark like the panel, above it; nothing when cancelled.
  static std::optional<QString> askNameWithDialog(QWidget* parent, const HistoryItem& item);
  // The driver a send pastes through; the desktop's unless replaced.
  std::function<std::shared_ptr<PasteDriver>()> makePasteDriver;
  // Shows a folder in the file manager and tells, later, whether that worked. Given by the panel.
  FolderOpener openFolder;
  // Puts a stored drawing back on the screen; none when present-and-draw is not in the build.
  std::shared_ptr<PresentSessionLoader> presentSessions;

 signals:
  void itemsPublished();
  void sendFinished();
  void exportFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct LoadResult {
    std::vector<HistoryItem> items;
    FolderListing listing;
  };
  static LoadResult scan(const QString& sessionsDir);
  void publish(LoadResult result, int generation);
  void rebuildRows();
  void refreshRowStates();
  void watchSessionsFolder();

  StorageManager& storage_;
  SendTargets& sendTargets_;
  std::vector<HistoryItem> items_;
  std::optional<QString> copiedId_;
  bool isLoading_ = true;
  QSet<QString> knownIds_;
  // Every session folder the last scan saw, listed or not: the poll compares with these, so
  // folders beyond the newest 30 or without a readable manifest do not reload it on every tick.
  QSet<QString> knownFolders_;
  std::optional<QString> exportingGIFId_;
  int64_t newestContentStamp_ = kDistantPast;
  int loadsStarted_ = 0;
  int publishedGeneration_ = 0;

  QList<QFuture<LoadResult>> scans_;  // running scans
  bool scanRunning_ = false;
  bool rescanPending_ = false;  // asked for while a scan ran
  QTimer* refreshTimer_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;
  QStackedLayout* pages_ = nullptr;
  QWidget* listContent_ = nullptr;
  QVBoxLayout* cards_ = nullptr;
  std::map<QString, HistoryRow*> rowsById_;
  std::vector<HistoryRow*> rowOrder_;
};

}  // namespace vm
