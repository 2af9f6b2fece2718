// The History panel and the dialogs of the app under a window manager: a modal dialog (Settings'
// folder chooser, a confirmation, History's rename) stands above History while it is open, the
// rename dialog is dark like the panel, and the fixed-size windows offer no maximise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "TestEnvironment.h"
#include "WindowManagerHints.h"
#include "history/HistoryItem.h"
#include "core/SendTargets.h"
#include "core/StorageManager.h"
#include "historypanel/HistoryPanelManager.h"
#include "historypanel/HistoryView.h"
#include "settings/SettingsPrompts.h"

using glimmerpad_test::waitUntil;

namespace {

QString xprop(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xprop"), arguments);
  process.waitForFinished(5000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The managed windows bottom to top, as the window manager stacks them.
std::vector<WId> stacking() {
  std::vector<WId> windows;
  const QString line = xprop({"-root", "_NET_CLIENT_LIST_STACKING"});
  for (const auto& match : QRegularExpression("0x[0-9a-fA-F]+").globalMatch(line))
    windows.push_back(WId(match.captured().toULongLong(nullptr, 16)));
  return windows;
}

int stackIndex(WId window) {
  const auto all = stacking();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == window) return int(i);
  return -1;
}

// The test program's one History panel, kept for the whole run as the application keeps its own.
vm::HistoryPanelManager& historyPanel() {
  static vm::HistoryPanelManager panel(vm::StorageManager::shared(), vm::SendTargets::shared());
  return panel;
}

QWidget* openHistory() {
  historyPanel().show();
  QWidget* panel = historyPanel().window();
  EXPECT_TRUE(panel && waitUntil([&] { return stackIndex(panel->winId()) >= 0; })) << "History is not managed";
  return panel;
}

// Runs `whileOpen` once the app's modal dialog is managed, then closes the dialog; `open` blocks
// until then. False when no dialog showed within the bound.
bool withModalDialog(const std::function<void()>& open, const std::function<void(QWidget&)>& whileOpen) {
  bool seen = false;
  QElapsedTimer since;
  since.start();
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (since.elapsed() > 10000) {
      if (dialog) dialog->close();
      return;
    }
    if (!dialog || seen || stackIndex(dialog->winId()) < 0) return;
    seen = true;
    whileOpen(*dialog);
    if (auto* asDialog = qobject_cast<QDialog*>(dialog)) asDialog->reject();
  });
  poll.start();
  open();
  return seen;
}

}  // namespace

TEST(PanelsAndDialogsX11, AModalDialogOfTheAppStandsAboveHistory) {
  QWidget* history = openHistory();
  ASSERT_TRUE(history);
  QWidget settings;
  settings.setWindowTitle("Glimmerpad Settings");
  settings.resize(520, 600);
  settings.show();
  ASSERT_TRUE(waitUntil([&] { return stackIndex(settings.winId()) >= 0; }));
  historyPanel().show();  // History over Settings, as when the person had it open
  vm::DialogSettingsPrompts prompts;

  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"the data folder chooser", [&] { prompts.chooseDirectory(&settings); }},
      {"a confirmation", [&] { prompts.confirm(&settings, "Clear History", "Delete every session?", "Delete"); }},
      {"History's rename dialog",
       [&] {
         vm::HistoryItem item;
         item.appName = "Firefox";
         vm::HistoryView::askNameWithDialog(history, item);
       }},
  };
  for (const Case& c : cases) {
    // The person clicks in Settings (History stays above it) and the dialog opens.
    settings.activateWindow();
    waitUntil([&] { return settings.isActiveWindow(); });
    int dialogAt = -1, historyAt = -1;
    ASSERT_TRUE(withModalDialog(c.open, [&](QWidget& dialog) {
      waitUntil([&] { return stackIndex(dialog.winId()) > stackIndex(history->winId()); }, std::chrono::seconds(3));
      dialogAt = stackIndex(dialog.winId());
      historyAt = stackIndex(history->winId());
    })) << c.name << " did not open";
    EXPECT_GT(dialogAt, historyAt) << c.name << " opened under History (" << dialogAt << " vs " << historyAt << ")";
  }
  historyPanel().hide();
}

TEST(PanelsAndDialogsX11, TheRenameDialogIsDarkLikeThePanelAndNoFixedWindowMaximises) {
  QWidget* history = openHistory();
  ASSERT_TRUE(history);
  EXPECT_EQ(glimmerpad_test::oneSizeControlsFault(history->winId()), "") << "History";
  QColor renameBackground;
  std::string renameControls = "not read";
  vm::HistoryItem item;
  item.appName = "Firefox";
  ASSERT_TRUE(withModalDialog([&] { vm::HistoryView::askNameWithDialog(history, item); },
                              [&](QWidget& dialog) {
                                renameBackground = dialog.grab().toImage().pixelColor(2, dialog.height() / 2);
                                renameControls = glimmerpad_test::oneSizeControlsFault(dialog.winId());
                              }));
  EXPECT_LT(renameBackground.lightness(), 80) << renameBackground.name().toStdString();
  EXPECT_EQ(renameControls, "") << "the rename dialog";
  historyPanel().hide();
}
