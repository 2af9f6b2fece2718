#pragma once
// An application that may receive a direct send.
#include <QString>
#include <QStringList>

namespace vm {

enum class SendTargetKind {
  ai,      // AI assistant or AI coding application: receives the metadata text as well
  comms,   // messaging or mail application
  custom,  // added by the person
};

struct SendTarget {
  QString name;      // shown to the person
  QString bundleID;  // the application id; built-ins keep their historic identifiers
  SendTargetKind kind = SendTargetKind::custom;

  friend bool operator==(const SendTarget&, const SendTarget&) = default;

  // The ids a running application may carry to count as this target: the identifier itself,
  // then the Linux ids (WM_CLASS in lower case, desktop ids) of a built-in target's application.
  QStringList applicationIds() const { return applicationIds(bundleID); }
  static QStringList applicationIds(const QString& bundleID);
  bool matchesApplicationId(const QString& appId) const;
};

}  // namespace vm
