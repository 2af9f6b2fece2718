// A display without a window manager: windows come from the root's children, activation restacks
// and focuses by itself. Runs in a child process on an X server of its own (started here), since
// the connection is shared by the whole process and the test display has a window manager.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

#include "X11Scene.h"
#include "platform/ScreenGrabber.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Connection.h"

namespace glimmerpad_test {
namespace {

using vm::ScreenGrabber;
using vm::WindowServer;
using vm::Workspace;

// The checks, on the bare server (the child process).
void checkBareDisplay() {
  TestWindowProcess alpha, beta;
  ASSERT_TRUE(alpha.start({"--class", "AlphaApp", "--title", "Alpha One", "--geometry",
                           "400x300+100+120", "--pattern", "quadrants"}));
  ASSERT_TRUE(beta.start({"--class", "BetaApp", "--title", "Beta Two", "--geometry",
                          "400x360+300+100", "--color", "#336699", "--no-pid"}));

  // Listed from the root's children, top first, only what is visible.
  auto windows = WindowServer::shared()->onScreenWindows();
  int a = stackIndex(alpha.windowId()), b = stackIndex(beta.windowId());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_LT(b, a);
  EXPECT_EQ(windows[a].bounds, QRectF(kAlphaRect));
  EXPECT_EQ(windows[a].pid, alpha.pid());
  EXPECT_EQ(windows[b].pid, beta.pid());
  EXPECT_EQ(windows[b].ownerName, QString("BetaApp"));

  auto apps = Workspace::shared()->runningApplications();
  bool alphaRegular = false;
  for (const auto& app : apps) {
    if (app.pid == alpha.pid()) alphaRegular = app.regular;
  }
  EXPECT_TRUE(alphaRegular);

  // Covered pixels are still the window's own.
  EXPECT_TRUE(waitUntil([&] {
    QImage image = ScreenGrabber::shared()->captureWindow(alpha.windowId(), QSize(400, 300), false);
    return mismatches(image, [](int x, int y) { return quadrantColour(x, y, 400, 300); }) == 0;
  }));

  // Without a manager the workspace restacks and focuses by itself.
  ASSERT_TRUE(Workspace::shared()->activate(alpha.pid()));
  EXPECT_TRUE(waitUntil([&] { return stackIndex(alpha.windowId()) < stackIndex(beta.windowId()); }));
  EXPECT_EQ(Workspace::shared()->frontmostPid(), alpha.pid());

  // A screen of 192 dpi has two pixels per point; frames and bounds are in points.
  {
    auto session = vm::X11Connection::shared().acquire();
    const char resources[] = "Xft.dpi:\t192\n";
    xcb_change_property(session->connection, XCB_PROP_MODE_REPLACE, session->root,
                        XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8, std::strlen(resources),
                        resources);
    session->sync();
  }
  auto displays = vm::DisplayProvider::shared()->displays();
  ASSERT_FALSE(displays.empty());
  EXPECT_EQ(displays[0].scaleFactor, 2.0);
  EXPECT_EQ(displays[0].frame, QRectF(0, 0, 400, 300));
  EXPECT_EQ(displays[0].pixelSize, QSize(800, 600));
  EXPECT_EQ(WindowServer::shared()->windowBounds(alpha.windowId()), QRectF(50, 60, 200, 150));
  // A region in points is read at the pixels it covers: Alpha's top-left red quadrant.
  QImage red = ScreenGrabber::shared()->captureDisplayRect(displays[0].id, QRectF(60, 70, 20, 10),
                                                           QSize(40, 20), false);
  EXPECT_EQ(mismatches(red, [](int, int) { return QColor(0xff, 0, 0); }), 0);
}

TEST(X11BareDisplay, WindowsListActivationAndScaleWithoutAWindowManager) {
  if (qEnvironmentVariableIsSet("GLIMMERPAD_TEST_BARE_DISPLAY")) {
    checkBareDisplay();
    return;
  }
  // A private server; it writes its display number to descriptor 3.
  QTemporaryDir folder;
  const QString numberFile = folder.filePath("display");
  QProcess server;
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server.start("sh", {"-c",
                      "exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp "
                      "+extension COMPOSITE +extension RANDR 3>\"$0\" 2>/dev/null",
                      numberFile});
  ASSERT_TRUE(server.waitForStarted());
  QString number;
  ASSERT_TRUE(waitUntil([&] {
    QFile file(numberFile);
    if (file.open(QIODevice::ReadOnly)) number = QString::fromLatin1(file.readAll()).trimmed();
    return !number.isEmpty();
  }, std::chrono::milliseconds(10000)));

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", ":" + number);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("GLIMMERPAD_TEST_BARE_DISPLAY", "1");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=X11BareDisplay.WindowsListActivationAndScaleWithoutAWindowManager"});
  EXPECT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);

  server.terminate();
  if (!server.waitForFinished(5000)) {
    server.kill();
    server.waitForFinished(5000);
  }
}

}  // namespace
}  // namespace glimmerpad_test
