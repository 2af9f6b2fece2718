#include "settings/SupportContact.h"

#ifndef GLIMMERPAD_SUPPORT_EMAIL
#define GLIMMERPAD_SUPPORT_EMAIL "support@glimmerpad.app"
#endif
#ifndef GLIMMERPAD_BUILD_NUMBER
#define GLIMMERPAD_BUILD_NUMBER ""
#endif

namespace vm {

QString SupportContact::email() { return QStringLiteral(GLIMMERPAD_SUPPORT_EMAIL); }

QUrl SupportContact::mailUrl(const std::optional<QString>& subject) {
  QString text = QStringLiteral("mailto:") + email();
  if (subject) {
    // Everything outside the unreserved set is encoded, so a space becomes %20 and a "&" or "#"
    // in a subject cannot end it early.
    text += QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(*subject));
  }
  return QUrl(text, QUrl::StrictMode);
}

std::optional<QString> SupportContact::appVersion(const QString& shortVersion, const QString& buildVersion) {
  if (shortVersion.isEmpty()) return std::nullopt;
  if (buildVersion.isEmpty()) return QStringLiteral("v") + shortVersion;
  return QStringLiteral("v%1 (%2)").arg(shortVersion, buildVersion);
}

std::optional<QString> SupportContact::appVersion() {
#ifdef GLIMMERPAD_VERSION
  return appVersion(QStringLiteral(GLIMMERPAD_VERSION), QStringLiteral(GLIMMERPAD_BUILD_NUMBER));
#else
  return std::nullopt;
#endif
}

}  // namespace vm
