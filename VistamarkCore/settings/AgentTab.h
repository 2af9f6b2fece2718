#pragma once
// AI Agent: the command that registers our MCP server with the agent, and whether the host runs.
#include <QWidget>

class QLabel;
class QToolButton;

namespace vm {

class CommandBox;
class ElidedLabel;
class SettingsForm;

class AgentTab : public QWidget {
  Q_OBJECT

 public:
  explicit AgentTab(SettingsForm& form, QWidget* parent = nullptr);
  void sync();

 private:
  SettingsForm& form_;
  CommandBox* command_ = nullptr;
  QToolButton* copy_ = nullptr;
  QLabel* dot_ = nullptr;
  ElidedLabel* status_ = nullptr;
};

}  // namespace vm
