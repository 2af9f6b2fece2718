// Pictures of the set-up wizard, the History panel with the rename dialog over it, and the
// recording pill, shown by this process on a light and on a dark desktop palette, written to
// build/artifacts as <what>-<light|dark>-<width>x<height>.png (scripts/screen-pictures takes them
// on a 1366 x 768 and a 1920 x 1080 screen). Each window must fit the screen.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "../../unit/history_panel/HistoryFixture.h"
#include "../../unit/onboarding/OnboardingFixture.h"
#include "DesktopPalettes.h"
#include "ScreenPictures.h"
#include "TestEnvironment.h"
#include "WindowManagerHints.h"
#include "history/HistoryItem.h"
#include "core/SendTargets.h"
#include "core/StorageManager.h"
#include "historypanel/HistoryPanelManager.h"
#include "historypanel/HistoryView.h"
#include "onboarding/OnboardingWindow.h"
#include "recordingwindows/RecordingIndicatorWindow.h"

namespace {

using glimmerpad_test::waitUntil;

void save(const QString& name, const QString& look) {
  const QString path = screen_pictures::picturePath(name + QLatin1Char('-') + look);
  EXPECT_TRUE(screen_pictures::steadyScreen().save(path)) << path.toStdString();
}

bool exposed(QWidget* widget) { return widget->windowHandle() && widget->windowHandle()->isExposed(); }

// The test program's one History panel, kept for the whole run as the application keeps its own.
vm::HistoryPanelManager& historyPanel() {
  static vm::HistoryPanelManager panel(vm::StorageManager::shared(), vm::SendTargets::shared());
  return panel;
}

class ThemedScreenPictures : public onboarding_test::OnboardingFixture {};

TEST_F(ThemedScreenPictures, WizardHistoryRenameAndPillOnLightAndDark) {
  glimmerpad_test::loadTestFonts();
  history_test::snapshot("20260314-100000.000", "Firefox", {1, 2}, 300);
  history_test::recording("20260314-110000.000", "Terminal", true, 200);
  history_test::present("20260314-120000.000", "Slides", 4, 1, 100);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (const auto& look : glimmerpad_test::lightAndDarkDesktops()) {
    glimmerpad_test::PaletteScope scope(look.palette);

    // The wizard, every page; both required permissions granted so Continue leads on.
    probes->screen = true;
    probes->windows = true;
    makeView();
    auto wizard = std::make_unique<vm::OnboardingWindow>(view.release());
    wizard->bringToFront();
    ASSERT_TRUE(waitUntil([&] { return exposed(wizard.get()); }));
    // Of one size: the window manager offers no maximising.
    EXPECT_TRUE(waitUntil([&] { return glimmerpad_test::allowedActions(wizard->winId()).contains("_NET_WM_ACTION_CLOSE"); }));
    EXPECT_EQ(glimmerpad_test::oneSizeControlsFault(wizard->winId()), "") << "the wizard";
    auto* shown = wizard->findChild<vm::OnboardingView*>();
    ASSERT_TRUE(shown);
    for (int page = 0; page <= int(vm::OnboardingStep::ready); ++page) {
      while (int(shown->step()) < page) shown->advance();
      EXPECT_TRUE(screen.contains(wizard->frameGeometry())) << look.name << " page " << page;
      save(QStringLiteral("wizard-page-%1").arg(page + 1, 2, 10, QChar('0')), QString::fromLatin1(look.name));
    }
    wizard.reset();

    // History with a card of each kind, then the rename dialog over it.
    historyPanel().show();
    QWidget* history = historyPanel().window();
    ASSERT_TRUE(waitUntil([&] { return exposed(history); }));
    auto* list = history->findChild<vm::HistoryView*>();
    ASSERT_TRUE(list && waitUntil([&] { return list->rows().size() == 3; }, std::chrono::seconds(10)));
    save("history", QString::fromLatin1(look.name));
    QTimer::singleShot(0, [&] {
      waitUntil([] {
        QWidget* dialog = QApplication::activeModalWidget();
        return dialog && exposed(dialog);
      });
      save("rename-dialog", QString::fromLatin1(look.name));
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    vm::HistoryView::askNameWithDialog(list, list->items().front());
    historyPanel().hide();

    // The recording pill, a minute and a quarter in.
    vm::RecordingIndicatorWindow pill(QStringLiteral("Firefox"), [] { return 75.0; });
    pill.show();
    pill.refreshElapsed();
    ASSERT_TRUE(waitUntil([&] { return exposed(&pill); }));
    save("recording-pill", QString::fromLatin1(look.name));
    pill.stopAndClose();
  }
}

}  // namespace
