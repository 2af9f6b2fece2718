#pragma once
// The card of one stored session in the History list: thumbnail (or a placeholder) with badges
// saying what kind of session it is, the session's name and age, a click that copies the
// session's data and a context menu with every other action. Keeps no state of its own.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

#include "history/HistoryItem.h"
#include "core/SendTarget.h"

class QMenu;

namespace vm {

class HistoryRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxThumbnailHeight = 180;
  static constexpr int kPlaceholderHeight = 120;
  static constexpr int kInfoHeight = 28;
  static constexpr int kCardWidth = 372;  // the list's width less its side padding

  struct Badge {
    QString text;
    QColor color;
    friend bool operator==(const Badge&, const Badge&) = default;
  };

  // What the card's click and menu run. Absent actions leave their menu entries out.
  struct Actions {
    std::function<void()> onTap;
    std::function<void()> onRightClick;  // open the session folder in the file manager
    std::function<void()> onExportGIF;
    std::function<void()> onDelete;
    std::function<void(const SendTarget&)> onSend;
    std::function<void()> onCopyImage;
    std::function<void()> onRename;
    std::function<void()> onReopen;
    // The send targets running now, in menu order; none (or absent) leaves "Send to app" out.
    std::function<std::vector<SendTarget>()> sendTargets;
  };

  HistoryRow(HistoryItem item, bool isCopied, Actions actions, QWidget* parent = nullptr);

  // Replaces what the card shows; the card itself (and its place in the list) stays.
  void update(HistoryItem item, bool isCopied, Actions actions);
  const HistoryItem& item() const { return item_; }
  bool isCopied() const { return isCopied_; }

  static std::vector<Badge> badges(const HistoryItem& item);
  // The context menu as it would open now (asks the actions which send targets are running).
  QMenu* buildMenu(QWidget* parent) const;
  // The name shown: the given name, else the application's.
  static QString displayName(const HistoryItem& item) { return item.name.value_or(item.appName); }

  QSize sizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int thumbnailHeight(int width) const;

  HistoryItem item_;
  bool isCopied_ = false;
  Actions actions_;
};

}  // namespace vm
