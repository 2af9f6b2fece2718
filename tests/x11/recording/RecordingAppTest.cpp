// The app's recorder behind its MCP host: an agent starts a recording through the host, and
// quitting the app finishes it (end frame and manifest) before the app ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <csignal>

#include "../shell/ShellProcess.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "agent/MCPEndpoint.h"
#include "agent/MCPLauncher.h"

namespace {

using glimmerpad_test::waitUntil;

TEST(RecordingApp, AnAgentRecordingThroughTheHostIsFinishedAtQuit) {
  // The block keeps moving, which gives the recorder the changes that the wait for change-*.png
  // below depends on.
  glimmerpad_test::TestWindowProcess window;
  ASSERT_TRUE(window.start({"--class", "MoverApp", "--title", "Mover", "--geometry", "400x300+120+140",
                            "--moving-block", "300"}));
  shell_test::AppProcess app;
  // The endpoint file is read once, without polling, so the app has to report that it is running
  // first.
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();
  const QString home = glimmerpad_test::testHome() + "/.glimmerpad";
  std::optional<vm::MCPEndpointInfo> record = vm::MCPEndpoint::readFile(home + "/mcp-endpoint.json");
  ASSERT_TRUE(record);

  const std::optional<std::string> reply = vm::MCPLauncher::forward(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"start_recording","arguments":{"app_name":"moverapp","interval_ms":100}}})",
      *record, std::chrono::seconds(10));
  ASSERT_TRUE(reply);
  const nlohmann::json result = nlohmann::json::parse(*reply).at("result");
  // A tool that fails still answers with a result, marked isError, so having a reply is not
  // enough.
  ASSERT_FALSE(result.contains("isError")) << *reply;
  const std::string text = result.at("content").at(0).at("text");
  const std::string idLine = "Session ID: ";
  const size_t at = text.find(idLine);
  ASSERT_NE(at, std::string::npos);
  // The id runs from the end of the label to the end of its line: with the 12-character label at
  // 10 and the newline at 30, it is the 8 characters from 22. Without a newline the count is huge
  // and substr stops at the end of the text.
  const QString id = QString::fromStdString(text.substr(at + idLine.size(), text.find('\n', at) - at - idLine.size()));
  const QString dir = home + "/sessions/" + id;
  // A change frame on disk proves that the recording is under way when the signal arrives.
  ASSERT_TRUE(waitUntil([&] { return !QDir(dir).entryList({"change-*.png"}, QDir::Files).isEmpty(); }));

  ::kill(pid_t(app.pid()), SIGTERM);
  // The manifest is read only after the process has ended, so whatever it lacks by then was not
  // written before the exit.
  ASSERT_TRUE(app.waitForExit());
  EXPECT_TRUE(app.exitedWithStatus(0));
  const QString manifest = QString::fromUtf8(glimmerpad_test::readFile(dir + "/SESSION.md"));
  EXPECT_TRUE(manifest.contains("- **Source:** mcp\n")) << manifest.toStdString();
  EXPECT_TRUE(manifest.contains("- **End frame:** frame-")) << manifest.toStdString();
  EXPECT_TRUE(app.standardError().contains("glimmerpad: recording stopped (session " + id.toUtf8() + ")"));
}

}  // namespace
