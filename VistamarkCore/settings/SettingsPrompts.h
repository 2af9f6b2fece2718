#pragma once
// The questions Settings asks with a dialog of its own; tests answer them instead.
#include <QString>

#include <optional>

class QWidget;

namespace vm {

class SettingsPrompts {
 public:
  virtual ~SettingsPrompts() = default;
  // A folder for the data, or nothing when the person cancelled.
  virtual std::optional<QString> chooseDirectory(QWidget* parent) = 0;
  // Whether the person agreed to `question`; `action` names the button that agrees.
  virtual bool confirm(QWidget* parent, const QString& title, const QString& question,
                       const QString& action) = 0;
};

// The desktop's folder chooser and a warning box.
class DialogSettingsPrompts : public SettingsPrompts {
 public:
  std::optional<QString> chooseDirectory(QWidget* parent) override;
  bool confirm(QWidget* parent, const QString& title, const QString& question, const QString& action) override;
};

}  // namespace vm
