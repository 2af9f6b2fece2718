#pragma once
// The application's own keys in its regular windows (Settings, the set-up wizard): Ctrl+Q quits
// at once, without the status menu's quit sequence. The editing keys (Ctrl+X, C, V, A) are the
// text fields' own. Overlays, panels, popups and toasts are not regular windows: Ctrl+Q there
// belongs to them.
#include <QObject>

#include <functional>

class QWidget;

namespace vm {

class MainMenu : public QObject {
  Q_OBJECT

 public:
  // Listens to every window of the application; `terminate` ends it.
  explicit MainMenu(std::function<void()> terminate, QObject* parent = nullptr);
  ~MainMenu() override;

  static bool isRegularWindow(const QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> terminate_;
};

}  // namespace vm
