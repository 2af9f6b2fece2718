#pragma once
// A History list over the test's sessions folder, with the fake clipboard and a record of toasts.
#include <QApplication>

#include "TestEnvironment.h"
#include "core/SendTargets.h"
#include "core/StorageManager.h"
#include "widgets/ToastWindow.h"
#include "historypanel/HistoryRow.h"
#include "historypanel/HistoryView.h"
#include "platform/fake/FakeClipboard.h"

namespace history_test {

inline QList<vm::ToastWindow*> toasts() {
  QList<vm::ToastWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<vm::ToastWindow*>(w)) found.append(t);
  return found;
}

inline bool toastShown(const QString& title, const std::optional<QString>& subtitle = std::nullopt) {
  for (vm::ToastWindow* t : toasts())
    if (t->title() == title && (!subtitle || t->subtitle() == subtitle)) return true;
  return false;
}

inline void closeToasts() {
  for (vm::ToastWindow* t : toasts()) delete t;
}

// Runs `trigger`, then waits for a published load and until the newest load started is shown.
inline bool waitForPublish(vm::HistoryView& view, const std::function<void()>& trigger = {}) {
  bool published = false;
  auto connection = QObject::connect(&view, &vm::HistoryView::itemsPublished, [&] { published = true; });
  if (trigger) trigger();
  const bool ok = glimmerpad_test::waitUntil([&] { return published && view.isSettled(); });
  QObject::disconnect(connection);
  return ok;
}

inline QStringList rowIds(const vm::HistoryView& view) {
  QStringList ids;
  for (vm::HistoryRow* row : view.rows()) ids.append(row->item().id);
  return ids;
}

inline const vm::HistoryItem* itemWithId(const vm::HistoryView& view, const QString& id) {
  for (const vm::HistoryItem& item : view.items())
    if (item.id == id) return &item;
  return nullptr;
}

}  // namespace history_test
