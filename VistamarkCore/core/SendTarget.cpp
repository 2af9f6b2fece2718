#include "core/SendTarget.h"

#include <map>

namespace vm {
namespace {

// What the built-in targets' applications are called on Linux. The built-in identifiers stay
// as stored preferences and History know them; these ids are what our workspace reports.
const std::map<QString, QStringList>& linuxAliases() {
  static const std::map<QString, QStringList> table = {
      {"com.anthropic.claudefordesktop", {"claude", "claude-desktop"}},
      {"com.openai.chat", {"chatgpt", "chatgpt-desktop"}},
      {"com.google.GeminiMacOS", {"gemini"}},
      {"com.microsoft.copilot-mac", {"copilot", "microsoft-copilot"}},
      {"com.todesktop.230313mzl4w4u92", {"cursor", "co.anysphere.cursor"}},
      {"com.exafunction.windsurf", {"windsurf"}},
      {"com.openai.codex", {"codex"}},
      {"com.tinyspeck.slackmacgap", {"slack", "com.slack.Slack"}},
      {"com.hnc.Discord", {"discord", "com.discordapp.Discord"}},
      {"com.apple.MobileSMS", {}},
      // The desktop's own mail clients stand in for the system mail application.
      {"com.apple.mail",
       {"thunderbird", "org.mozilla.thunderbird", "evolution", "org.gnome.Evolution", "geary",
        "org.gnome.Geary"}},
  };
  return table;
}

}  // namespace

QStringList SendTarget::applicationIds(const QString& bundleID) {
  QStringList ids{bundleID};
  auto it = linuxAliases().find(bundleID);
  if (it != linuxAliases().end()) ids += it->second;
  return ids;
}

bool SendTarget::matchesApplicationId(const QString& appId) const {
  return !appId.isEmpty() && applicationIds().contains(appId);
}

}  // namespace vm
