#include "app/AlreadyRunningAlert.h"

#include <QMessageBox>

#include "app/TerminationSignals.h"
#include "core/PlatformStrings.h"

namespace vm {

QString alreadyRunningInformativeText(bool setUpFinished) {
  QString text = PlatformStrings::alreadyRunningInformativeText();
  if (!setUpFinished) text += QStringLiteral("\n\n") + PlatformStrings::alreadyRunningSetUpText();
  return text;
}

void showAlreadyRunningAlert(bool setUpFinished) {
  QMessageBox alert(QMessageBox::Information, QStringLiteral("Glimmerpad"),
                    QStringLiteral("Glimmerpad is already running"), QMessageBox::Ok);
  alert.setInformativeText(alreadyRunningInformativeText(setUpFinished));
  // Nothing else of ours is on screen: bring the alert in front of whatever the person uses.
  alert.setWindowFlag(Qt::WindowStaysOnTopHint);
  alert.show();
  alert.raise();
  alert.activateWindow();
  // Logout, `kill` or Ctrl+C end the wait as OK would (the signals are held until now).
  TerminationSignals endOnSignal([&alert] { alert.done(QMessageBox::Ok); });
  alert.exec();
}

}  // namespace vm
