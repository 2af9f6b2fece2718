#pragma once
// A picture of the screen that must not show this program's windows (a present snapshot's clean
// picture). With a compositing manager the screen is what the compositor painted last, and it
// paints a little after windows change: our windows first show nothing, and the picture is
// taken once the compositor has shown the screen without them (seen on the screen itself, within
// a bound). Our see-through panels stay on the screen, drawing nothing, so the keyboard stays
// where it is and no other window turns active meanwhile; other panels leave it, and managed
// windows turn see-through. Without a compositor nothing is done (the capture itself leaves our
// windows out). All come back as they were on restore() or destruction. Main thread only.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <utility>
#include <vector>

namespace vm {

class OwnWindowsOffScreen : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kBound{2000};

  OwnWindowsOffScreen() = default;
  ~OwnWindowsOffScreen() override { restore(); }

  // True once the screen is seen to show none of our windows; false without a compositor
  // (nothing was done) or when the compositor did not show it within `bound`.
  QCoro::Task<bool> take(std::chrono::milliseconds bound = kBound);
  void restore();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QPointer<QWidget>> blank_;     // see-through panels drawing nothing
  std::vector<QPointer<QWidget>> filled_;    // their parts that fill their background, for now not
  std::vector<QPointer<QWidget>> unmapped_;  // opaque panels taken off the screen
  std::vector<std::pair<QPointer<QWidget>, qreal>> seeThrough_;  // managed windows, their opacity
};

}  // namespace vm
