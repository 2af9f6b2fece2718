// The AI Agent tab's registration command: shown whole, wrapped where it must, so that selecting
// it by mouse or keyboard (or pasting the selection with the middle button) gives the real command.
#include <QApplication>
#include <QTextCursor>

#include "SettingsFixture.h"
#include "settings/AgentTab.h"
#include "settings/CommandBox.h"
#include "settings/SettingsForm.h"

namespace {

using settings_test::SettingsFixture;

TEST_F(SettingsFixture, AgentTabShowsTheWholeCommandForSelection) {
  struct Case {
    std::optional<QString> path;
    int minimumLines;
  } cases[] = {
      {QStringLiteral("/usr/bin/glimmerpad"), 1},
      {QStringLiteral("/home/someone/with a rather long/folder name/and more/build/Vistamark/glimmerpad"), 2},
  };
  for (const Case& c : cases) {
    executablePath = c.path;
    auto form = makeForm();
    vm::AgentTab tab(*form);
    tab.resize(560, 300);
    tab.show();
    QCoreApplication::processEvents();
    auto* box = tab.findChild<vm::CommandBox*>("mcp-command");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->command(), form->mcpCommand());
    EXPECT_TRUE(box->command().endsWith(" --mcp"));
    EXPECT_GE(box->lineCount(), c.minimumLines) << c.path->toStdString();
    EXPECT_GE(box->height(), box->lineCount() * box->fontMetrics().lineSpacing()) << "no line hidden";
    box->selectAll();
    EXPECT_EQ(box->textCursor().selectedText(), form->mcpCommand());
  }
}

}  // namespace
