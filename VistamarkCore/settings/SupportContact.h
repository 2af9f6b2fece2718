#pragma once
// How to reach the makers: the support address (a build setting) and a new mail to it.
#include <QString>
#include <QUrl>

#include <optional>

namespace vm {

struct SupportContact {
  static QString email();
  // "mailto:" + the address, with "?subject=" and the percent-encoded subject when one is given.
  static QUrl mailUrl(const std::optional<QString>& subject);
  // "v1.2.0", or "v1.2.0 (42)" when the build carries a build number; nothing without a version.
  static std::optional<QString> appVersion(const QString& shortVersion, const QString& buildVersion);
  static std::optional<QString> appVersion();
};

}  // namespace vm
