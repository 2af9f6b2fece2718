/*
 * Keeps the ring presets in one table, from which the order, the labels and the colours are all
 * read, so a new row reaches every lookup. The two lists are built once, on first use, and handed
 * out by reference; a colour is built anew for each request.
 */
#include "recording/CameraBorder.h"

#include "core/SystemColors.h"

namespace vm {
namespace {

struct Preset {
  const char* name;
  const char* label;
  // Builds the colour; null for "none".
  QColor (*color)();
};

QColor withAlpha(const Color& color, double alpha) { return color.withAlpha(alpha).toQColor(); }

const Preset kPresets[] = {
    {"none", "None", nullptr},
    {"white", "White", [] { return withAlpha(SystemColors::white(), 0.95); }},
    {"black", "Black", [] { return withAlpha(Color::fromRgb(0, 0, 0), 0.9); }},
    {"blue", "Blue", [] { return withAlpha(SystemColors::blue(), 0.95); }},
    {"red", "Red", [] { return withAlpha(SystemColors::red(), 0.95); }},
    {"green", "Green", [] { return withAlpha(SystemColors::green(), 0.95); }},
    {"yellow", "Yellow", [] { return withAlpha(SystemColors::yellow(), 0.95); }},
};

}  // namespace

const QStringList& CameraBorder::presetOrder() {
  static const QStringList order = [] {
    QStringList names;
    for (const Preset& preset : kPresets) names << QString::fromLatin1(preset.name);
    return names;
  }();
  return order;
}

const std::map<QString, QString>& CameraBorder::displayNames() {
  // The map sorts by name (black, blue, green, none and so on), so the order to show comes from
  // presetOrder().
  static const std::map<QString, QString> names = [] {
    std::map<QString, QString> map;
    for (const Preset& preset : kPresets) {
      map.emplace(QString::fromLatin1(preset.name), QString::fromLatin1(preset.label));
    }
    return map;
  }();
  return names;
}

std::optional<QColor> CameraBorder::color(const QString& name) {
  for (const Preset& preset : kPresets) {
    if (name == QLatin1String(preset.name)) {
      // A known name without a colour function; calling the null pointer would crash.
      if (!preset.color) return std::nullopt;
      return preset.color();
    }
  }
  return std::nullopt;
}

}  // namespace vm
