// The wizard's page on connecting an AI agent: the loop the agent and the person go through, and
// the command that registers our MCP server, with a copy button.
#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "onboarding/OnboardingDrawings.h"
#include "onboarding/OnboardingLayout.h"
#include "onboarding/OnboardingSymbol.h"
#include "onboarding/OnboardingTheme.h"
#include "onboarding/OnboardingView.h"
#include "settings/CommandBox.h"
#include "settings/SettingsLayout.h"

namespace vm {

using namespace OnboardingLayout;

// Builds one numbered line of the loop. The row has no parent when returned; it gets one when the
// caller adds it to a layout that belongs to a widget.
QWidget* OnboardingView::loopBeat(int number, const QString& beat) {
  auto* beatRow = new QWidget;
  QBoxLayout* layout = row(beatRow, 12);
  QLabel* badge = text(QString::number(number), 11, QFont::Bold, Qt::white);
  badge->setWordWrap(false);
  badge->setAlignment(Qt::AlignCenter);
  // The fixed square and the 10px radius in the style sheet go together: the radius must stay half
  // the side for the badge to be a circle.
  badge->setFixedSize(20, 20);
  // The colour is written into the style sheet as numbers, so a badge already built keeps it if
  // the accent changes later.
  const QColor accent = accentFill();
  badge->setStyleSheet(QStringLiteral("background: rgb(%1,%2,%3); border-radius: 10px; color: white;")
                           .arg(accent.red()).arg(accent.green()).arg(accent.blue()));
  layout->addWidget(badge, 0, Qt::AlignVCenter);
  layout->addWidget(text(beat, 13, QFont::Normal, {}, false), 1);
  return beatRow;
}

// Builds the page from top to bottom and returns it without a parent, for the caller to place. It
// also sets copyButton_, so a second call would leave that pointing at the newer page's button.
QWidget* OnboardingView::mcpStep() {
  auto* page = new QWidget;
  QBoxLayout* stack = column(page, 14);
  add(stack, new OnboardingSymbol(QStringLiteral("terminal"), 34, OnboardingTheme::accent()), 8, Qt::AlignHCenter);
  add(stack, text(QStringLiteral("Connect your AI agent"), 21, QFont::Bold));
  add(stack, text(QStringLiteral("Your agent can read the regions you pin — and draw its own understanding on your "
                                 "screen for you to confirm or correct, then read your reply."),
                  14, QFont::Normal, secondary()));
  add(stack, new AgentLoopIllustration);

  auto* loop = new QWidget;
  QBoxLayout* beats = column(loop, 9);
  beats->addWidget(loopBeat(1, QStringLiteral("Your agent draws what it understood on your live screen")));
  beats->addWidget(loopBeat(2, QStringLiteral("You confirm or correct it in Review mode")));
  beats->addWidget(loopBeat(3, QStringLiteral("Your agent reads your reply and adjusts")));
  add(stack, loop, 2);

  stack->addSpacing(2);
  add(stack, divider(360), 0, Qt::AlignHCenter);
  stack->addSpacing(2);
  add(stack, text(QStringLiteral("Register Glimmerpad's MCP tools with Claude Code — run this once in your terminal:"),
                  13, QFont::Normal, secondary()));

  // The command whole, wrapped where it must: what a person selects is the real command.
  auto* commandRow = new QWidget;
  QBoxLayout* commandLayout = row(commandRow, 8);
  auto* box = new QWidget;
  // The style rule below selects by this name. Without the selector the background and border
  // would also apply to the widgets inside the box, and the command would get a frame of its own.
  box->setObjectName(QStringLiteral("mcp-command-box"));
  box->setAttribute(Qt::WA_StyledBackground);
  const QColor panel = OnboardingTheme::panel();
  const QColor stroke = OnboardingTheme::stroke();
  // Each arg call fills the lowest-numbered marker left, so the order of the calls matters: the
  // panel's four channels take %1 to %4, then the stroke's take %5 to %8.
  box->setStyleSheet(QStringLiteral("#mcp-command-box { background: rgba(%1,%2,%3,%4); border: 1px solid "
                                    "rgba(%5,%6,%7,%8); border-radius: 8px; }")
                         .arg(panel.red()).arg(panel.green()).arg(panel.blue()).arg(panel.alpha())
                         .arg(stroke.red()).arg(stroke.green()).arg(stroke.blue()).arg(stroke.alpha()));
  QBoxLayout* boxLayout = row(box, 0);
  boxLayout->setContentsMargins(10, 10, 10, 10);
  auto* command = new CommandBox;
  command->setObjectName(QStringLiteral("mcp-command"));
  command->setAccessibleName(QStringLiteral("Registration command"));
  QFont mono = SettingsLayout::monospaceFont();
  mono.setPixelSize(12);
  command->setFont(mono);
  command->setCommand(mcpCommand());
  boxLayout->addWidget(command);
  // The stretch gives the box all the spare width, while the copy button beside it has none and
  // stays at its own size.
  commandLayout->addWidget(box, 1);
  auto* copy = new QToolButton;
  copy->setObjectName(QStringLiteral("copy-command"));
  copy->setToolTip(QStringLiteral("Copy command"));
  // The button shows only an icon, so a screen reader needs this name to announce it.
  copy->setAccessibleName(copy->toolTip());
  copy->setIcon(copyIcon());
  copyButton_ = copy;
  copy->setIconSize(QSize(16, 16));
  copy->setMinimumSize(32, 32);
  // With the view as receiver, Qt drops the connection when either the view or the button is
  // destroyed.
  connect(copy, &QToolButton::clicked, this, &OnboardingView::copyMCPCommand);
  commandLayout->addWidget(copy);
  add(stack, commandRow);

  // A template: arg returns a new string and leaves this one unchanged, so it serves for all three
  // code fragments.
  const QString code = QStringLiteral("<code>%1</code>");
  // Only the executable path is escaped, because it is known only at run time and may hold
  // characters such as an ampersand that rich text would read as markup. The pieces are joined
  // after their own arg calls, so a path containing %1 is not substituted again.
  QLabel* footnote = richText(
      QStringLiteral("The loop runs on two MCP tools: your agent draws with ") + code.arg("annotate_understanding") +
          QStringLiteral(" and reads your reply with ") + code.arg("get_annotation_feedback") +
          QStringLiteral(". Using Cursor or another MCP client? Add ") +
          code.arg((rawExecutablePath() + QStringLiteral(" --mcp")).toHtmlEscaped()) +
          QStringLiteral(" as a stdio server."),
      11, tertiary());
  footnote->setObjectName(QStringLiteral("mcp-footnote"));
  add(stack, footnote, 2);
  return page;
}

}  // namespace vm
