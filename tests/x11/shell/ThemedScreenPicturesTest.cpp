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
#include "TestEnvironment.h"
#include "history/HistoryItem.h"
#include "historypanel/HistoryPanelManager.h"
#include "historypanel/HistoryView.h"
#include "onboarding/OnboardingWindow.h"
#include "recordingwindows/RecordingIndicatorWindow.h"

namespace {

using glimmerpad_test::waitUntil;

QImage steadyScreen() {
  QImage last, shot;
  QElapsedTimer sinceLast;
  waitUntil([&] {
    if (sinceLast.isValid() && sinceLast.elapsed() < 250) return false;
    shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    sinceLast.start();
    const bool same = shot == last;
    last = shot;
    return same;
  }, std::chrono::seconds(5));
  return shot;
}

void save(const QString& name, const QString& look) {
  const QSize size = QGuiApplication::primaryScreen()->size();
  const QString path = QDir(glimmerpad_test::artifactsDir())
                           .filePath(QStringLiteral("%1-%2-%3x%4.png").arg(name, look).arg(size.width()).arg(size.height()));
  EXPECT_TRUE(steadyScreen().save(path)) << path.toStdString();
}

QString allowedActions(WId window) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {"-id", QString::number(window), "_NET_WM_ALLOWED_ACTIONS"});
  xprop.waitForFinished(5000);
  return QString::fromUtf8(xprop.readAllStandardOutput());
}

bool exposed(QWidget* widget) { return widget->windowHandle() && widget->windowHandle()->isExposed(); }

// The test program's one History panel, kept for the whole run as the application keeps its own.
vm::HistoryPanelManager& historyPanel() {
  static vm::HistoryPanelManager panel;
  return panel;
}

QPalette darkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x45, 0x45, 0x45));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::PlaceholderText, QColor(0xee, 0xee, 0xee, 0x80));
  dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
  return dark;
}

class ThemedScreenPictures : public onboarding_test::OnboardingFixture {};

TEST_F(ThemedScreenPictures, WizardHistoryRenameAndPillOnLightAndDark) {
  glimmerpad_test::loadTestFonts();
  history_test::snapshot("20260314-100000.000", "Firefox", {1, 2}, 300);
  history_test::recording("20260314-110000.000", "Terminal", true, 200);
  history_test::present("20260314-120000.000", "Slides", 4, 1, 100);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QPalette saved = QApplication::palette();
  struct Look {
    QString name;
    QPalette palette;
  };
  for (const Look& look : {Look{"light", QApplication::style()->standardPalette()}, Look{"dark", darkPalette()}}) {
    QApplication::setPalette(look.palette);

    // The wizard, every page; both required permissions granted so Continue leads on.
    probes->screen = true;
    probes->windows = true;
    makeView();
    auto wizard = std::make_unique<vm::OnboardingWindow>(view.release());
    wizard->bringToFront();
    ASSERT_TRUE(waitUntil([&] { return exposed(wizard.get()); }));
    // Of one size: the window manager offers no maximising.
    EXPECT_TRUE(waitUntil([&] { return allowedActions(wizard->winId()).contains("_NET_WM_ACTION_CLOSE"); }));
    EXPECT_FALSE(allowedActions(wizard->winId()).contains("MAXIMIZE")) << allowedActions(wizard->winId()).toStdString();
    auto* shown = wizard->findChild<vm::OnboardingView*>();
    ASSERT_TRUE(shown);
    for (int page = 0; page <= int(vm::OnboardingStep::ready); ++page) {
      while (int(shown->step()) < page) shown->advance();
      EXPECT_TRUE(screen.contains(wizard->frameGeometry())) << look.name.toStdString() << " page " << page;
      save(QStringLiteral("wizard-page-%1").arg(page + 1, 2, 10, QChar('0')), look.name);
    }
    wizard.reset();

    // History with a card of each kind, then the rename dialog over it.
    historyPanel().show();
    QWidget* history = historyPanel().window();
    ASSERT_TRUE(waitUntil([&] { return exposed(history); }));
    auto* list = history->findChild<vm::HistoryView*>();
    ASSERT_TRUE(list && waitUntil([&] { return list->rows().size() == 3; }, std::chrono::seconds(10)));
    save("history", look.name);
    QTimer::singleShot(0, [&] {
      waitUntil([] {
        QWidget* dialog = QApplication::activeModalWidget();
        return dialog && exposed(dialog);
      });
      save("rename-dialog", look.name);
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    vm::HistoryView::askNameWithDialog(list, list->items().front());
    historyPanel().hide();

    // The recording pill, a minute and a quarter in.
    vm::RecordingIndicatorWindow pill(QStringLiteral("Firefox"), [] { return 75.0; });
    pill.show();
    pill.refreshElapsed();
    ASSERT_TRUE(waitUntil([&] { return exposed(&pill); }));
    save("recording-pill", look.name);
    pill.stopAndClose();
  }
  QApplication::setPalette(saved);
}

}  // namespace
