/*
 * Shows the command that registers the MCP tools, a button that copies it, and a dot with a line
 * of text for the host's state. The constructor builds the widgets once; sync() fills them from
 * the form, which holds the state. Changes of the form are not listened for here, so sync() has to
 * be called again after one. A click on the button goes straight to the form.
 */
#include "settings/AgentTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/CommandBox.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsLayout.h"

namespace vm {
namespace {

// Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap is 16 by 16
// pixels and still shows as 8 by 8. The half-pixel margin keeps the smoothed edge from being cut
// off.
QPixmap statusDot(const QColor& colour, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(8, 8) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(0.5, 0.5, 7, 7));
  return pixmap;
}

}  // namespace

AgentTab::AgentTab(SettingsForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  auto* layout = new QVBoxLayout(this);
  QVBoxLayout* section = nullptr;
  layout->addWidget(SettingsLayout::section(QStringLiteral("AI Agent (MCP)"), &section));
  layout->addStretch(1);

  section->addWidget(SettingsLayout::caption(
      QStringLiteral("Register Glimmerpad's MCP tools with Claude Code (run once):"), 0));
  auto* commandRow = new QHBoxLayout;
  // Whole, wrapped where it must: a shortened or scrolled-away command would be copied broken.
  command_ = new CommandBox;
  command_->setObjectName(QStringLiteral("mcp-command"));
  command_->setFont(SettingsLayout::monospaceFont(-1));
  command_->setBoxed();
  command_->setAccessibleName(QStringLiteral("Registration command"));
  copy_ = new QToolButton;
  copy_->setObjectName(QStringLiteral("copy-command"));
  copy_->setToolTip(QStringLiteral("Copy command"));
  copy_->setAccessibleName(copy_->toolTip());
  commandRow->addWidget(command_, 1);
  commandRow->addWidget(copy_);
  section->addLayout(commandRow);

  auto* statusRow = new QHBoxLayout;
  dot_ = new QLabel;
  status_ = new ElidedLabel;
  status_->setObjectName(QStringLiteral("host-status"));
  status_->setForegroundRole(QPalette::PlaceholderText);
  statusRow->addWidget(dot_);
  statusRow->addWidget(status_, 1);
  section->addLayout(statusRow);

  sync();
  connect(copy_, &QToolButton::clicked, &form_, &SettingsForm::copyMCPCommand);
}

void AgentTab::sync() {
  QString command = form_.mcpCommand();
  command_->setCommand(command);
  copy_->setIcon(SettingsLayout::icon(form_.mcpCopied() ? QStringLiteral("checkmark")
                                                        : QStringLiteral("doc.on.doc")));
  bool running = form_.mcpEndpoint().has_value();
  dot_->setPixmap(statusDot(running ? QColor(0x2e, 0xa0, 0x43) : palette().color(QPalette::PlaceholderText),
                            devicePixelRatioF()));
  // Both cases set a font, so that a host that stops does not leave its text in monospace.
  status_->setFont(running ? SettingsLayout::monospaceFont(-1) : font());
  status_->setFullText(form_.hostStatusText());
}

}  // namespace vm
