#include "app/AlreadyRunningAlert.h"

#include <QMessageBox>

#include "core/PlatformStrings.h"

namespace vm {

void showAlreadyRunningAlert() {
  QMessageBox alert(QMessageBox::Information, QStringLiteral("Glimmerpad"),
                    QStringLiteral("Glimmerpad is already running"), QMessageBox::Ok);
  alert.setInformativeText(PlatformStrings::alreadyRunningInformativeText());
  // Nothing else of ours is on screen: bring the alert in front of whatever the person uses.
  alert.setWindowFlag(Qt::WindowStaysOnTopHint);
  alert.show();
  alert.raise();
  alert.activateWindow();
  alert.exec();
}

}  // namespace vm
