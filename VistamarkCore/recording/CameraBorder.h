#pragma once
// The named ring colours of the camera bubble and of the camera circle painted into recorded
// video. The name is what Settings stores; anything that is not a preset name means no ring.
#include <QColor>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace vm {

class CameraBorder {
 public:
  CameraBorder() = delete;

  // The names in the order Settings shows them.
  static const QStringList& presetOrder();
  // Name → label shown in Settings.
  static const std::map<QString, QString>& displayNames();
  // The ring colour of a preset name (exact, lower case); nothing for "none" and unknown names.
  static std::optional<QColor> color(const QString& name);
};

}  // namespace vm
