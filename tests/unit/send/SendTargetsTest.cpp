// The list of send targets: preferences, the running check, the most-recently-used order,
// cycling and the person's own targets.
#include <gtest/gtest.h>

#include "core/Preferences.h"
#include "core/SendTargets.h"
#include "platform/fake/FakeActivationMonitor.h"
#include "platform/fake/FakeDesktop.h"

using namespace vm;

namespace {

// Checks which applications can receive a send and in what order they are offered. A test starts
// fake applications with run(), reports activations through the fake monitor, and reads the result
// from a SendTargets object backed by the shared preferences. Three things decide a choice: the
// allowlist (built-in table, then custom targets, minus those switched off), the set of running
// applications, and the most-recently-used identifiers, which are collected once startTracking()
// has been called. The static helpers isRunning, updateMRU, step and match are also tested on
// their own with tables of cases.
const SendTarget kClaude{"Claude", "com.anthropic.claudefordesktop", SendTargetKind::ai};
const SendTarget kChatGPT{"ChatGPT", "com.openai.chat", SendTargetKind::ai};
const SendTarget kCursor{"Cursor", "com.todesktop.230313mzl4w4u92", SendTargetKind::ai};
const SendTarget kSlack{"Slack", "com.tinyspeck.slackmacgap", SendTargetKind::comms};
const SendTarget kDiscord{"Discord", "com.hnc.Discord", SendTargetKind::comms};
const SendTarget kMail{"Mail", "com.apple.mail", SendTargetKind::comms};

// Keeps the order of the list, so one comparison covers both membership and order. Identifiers and
// kinds are not compared here.
QStringList names(const std::vector<SendTarget>& targets) {
  QStringList out;
  for (const auto& t : targets) out.append(t.name);
  return out;
}

// Turns an absent target into "none", so that tables of cases can state both results as a plain
// string.
QString nameOf(const std::optional<SendTarget>& target) { return target ? target->name : "none"; }

class SendTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop = FakeDesktop::install();
    monitor = FakeActivationMonitor::install();
  }
  // A running application with this application id.
  int32_t run(const QString& appId) {
    int32_t pid = nextPid++;
    desktop->addApplication({pid, appId, true, appId});
    return pid;
  }
  void quit(int32_t pid) {
    // FakeDesktop has no removal: rebuild without that application.
    auto apps = desktop->runningApplications();
    desktop = FakeDesktop::install();
    for (const auto& a : apps)
      if (a.pid != pid) desktop->addApplication({a.pid, a.name, a.regular, a.appId});
  }

  std::shared_ptr<FakeDesktop> desktop;
  std::shared_ptr<FakeActivationMonitor> monitor;
  SendTargets targets{Preferences::shared()};
  int32_t nextPid = 100;
};

TEST_F(SendTargetsTest, BuiltInTableKeepsItsNamesIdentifiersAndOrder) {
  // The order is part of the contract: the allowlist, cycling and the default target follow it.
  // The identifiers are also what the preferences store for switched-off targets, so changing one
  // would lose that setting.
  const std::vector<std::tuple<QString, QString, SendTargetKind>> expected = {
      {"Claude", "com.anthropic.claudefordesktop", SendTargetKind::ai},
      {"ChatGPT", "com.openai.chat", SendTargetKind::ai},
      {"Gemini", "com.google.GeminiMacOS", SendTargetKind::ai},
      {"Copilot", "com.microsoft.copilot-mac", SendTargetKind::ai},
      {"Cursor", "com.todesktop.230313mzl4w4u92", SendTargetKind::ai},
      {"Windsurf", "com.exafunction.windsurf", SendTargetKind::ai},
      {"Codex", "com.openai.codex", SendTargetKind::ai},
      {"Slack", "com.tinyspeck.slackmacgap", SendTargetKind::comms},
      {"Discord", "com.hnc.Discord", SendTargetKind::comms},
      {"Messages", "com.apple.MobileSMS", SendTargetKind::comms},
      {"Mail", "com.apple.mail", SendTargetKind::comms},
  };
  // Must be an assertion, as the loop below indexes both lists by the same position.
  ASSERT_EQ(SendTargets::defaults().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, id, kind] = expected[i];
    EXPECT_EQ(SendTargets::defaults()[i], (SendTarget{name, id, kind})) << name.toStdString();
  }
}

TEST_F(SendTargetsTest, FeatureSwitchReadsOnUnlessStoredFalse) {
  struct Case {
    const char* name;
    // An empty optional means the key is not there at all, which is different from a stored value
    // of the wrong type.
    std::optional<nlohmann::json> stored;
    bool enabled;
  };
  // A stored boolean false is the one value that turns the feature off. The string "no" and the
  // number 0 are not booleans and leave it on, so there is no conversion to a truth value.
  const Case cases[] = {
      {"absent", std::nullopt, true},
      {"true", true, true},
      {"false", false, false},
      {"a string", "no", true},
      {"a number", 0, true},
  };
  for (const auto& c : cases) {
    // Clears what the previous row stored; without it the "absent" row would depend on its place
    // in the table.
    Preferences::shared().remove("DirectSendEnabled");
    if (c.stored) Preferences::shared().setValue("DirectSendEnabled", *c.stored);
    EXPECT_EQ(targets.featureEnabled(), c.enabled) << c.name;
  }
  targets.setFeatureEnabled(false);
  EXPECT_EQ(Preferences::shared().boolValue("DirectSendEnabled"), false);
}

TEST_F(SendTargetsTest, FeatureOffEmptiesEveryChoiceButKeepsTrackingActivations) {
  targets.setFeatureEnabled(false);
  int32_t claude = run("claude");
  run("slack");
  targets.startTracking();
  monitor->activate(claude);

  EXPECT_TRUE(targets.allowlist().empty());
  EXPECT_TRUE(targets.runningAllowed().empty());
  EXPECT_TRUE(targets.runningTargetsOrdered().empty());
  EXPECT_FALSE(targets.currentTarget());
  EXPECT_FALSE(targets.defaultTarget());
  EXPECT_FALSE(targets.cycleTarget(kClaude, true));
  // The order is still kept up to date while the feature is off, so it is current when the person
  // turns the feature on again. The process runs as "claude", but what is stored is the identifier
  // from the table.
  EXPECT_EQ(targets.mru(), QStringList{kClaude.bundleID});
}

TEST_F(SendTargetsTest, AllowlistIsBuiltInsThenCustomWithoutSwitchedOff) {
  // Custom targets go to the end, after the built-ins, whenever they are added.
  targets.addCustomTarget("Pad", "glimmerpad-test-window");
  targets.setEnabled(false, kChatGPT.bundleID);
  targets.setEnabled(false, "com.apple.MobileSMS");
  EXPECT_EQ(names(targets.allowlist()),
            QStringList({"Claude", "Gemini", "Copilot", "Cursor", "Windsurf", "Codex", "Slack",
                         "Discord", "Mail", "Pad"}));
  // Switching one target back on must leave the others as they are: Messages stays off.
  targets.setEnabled(true, kChatGPT.bundleID);
  EXPECT_TRUE(targets.isEnabled(kChatGPT.bundleID));
  EXPECT_FALSE(targets.isEnabled("com.apple.MobileSMS"));
}

TEST_F(SendTargetsTest, RunningCheckMatchesIdentifierOrLinuxIds) {
  struct Case {
    const char* name;
    QString appId;
    SendTarget target;
    bool running;
  };
  const SendTarget custom{"Pad", "glimmerpad-test-window", SendTargetKind::custom};
  // Matching is exact: "Slack" fails on its capital letter and "slackware" on its extra letters. A
  // built-in target is known by its identifier or by a set of Linux ids, of which Slack has at
  // least two. A custom target has just the id the person gave, so "glimmerpad" does not find
  // "glimmerpad-test-window".
  const Case cases[] = {
      {"identifier itself", "com.tinyspeck.slackmacgap", kSlack, true},
      {"WM_CLASS in lower case", "slack", kSlack, true},
      {"flatpak id", "com.slack.Slack", kSlack, true},
      {"WM_CLASS of Discord", "discord", kDiscord, true},
      {"WM_CLASS of Cursor", "cursor", kCursor, true},
      {"a desktop mail client for Mail", "thunderbird", kMail, true},
      {"case differs", "Slack", kSlack, false},
      {"longer name", "slackware", kSlack, false},
      {"another target's id", "discord", kSlack, false},
      {"custom target by its id", "glimmerpad-test-window", custom, true},
      {"custom target has no aliases", "glimmerpad", custom, false},
  };
  for (const auto& c : cases) {
    // A new desktop for each row, so that one application runs at a time and an earlier row cannot
    // make a later one match.
    desktop = FakeDesktop::install();
    run(c.appId);
    EXPECT_EQ(SendTargets::isRunning(c.target), c.running) << c.name;
  }
}

TEST_F(SendTargetsTest, RunningAllowedFollowsAllowlistOrder) {
  run("slack");
  run("chatgpt");
  run("com.anthropic.claudefordesktop");
  run("gedit");
  // The applications were started in a different order, and gedit is no target, so the result
  // shows both the sorting by the table and the filtering. Identifiers and Linux ids are mixed to
  // show that either will do.
  EXPECT_EQ(names(targets.runningAllowed()), QStringList({"Claude", "ChatGPT", "Slack"}));
}

TEST_F(SendTargetsTest, UpdateMruRules) {
  struct Case {
    const char* name;
    QStringList before;
    QString activated;
    QStringList after;
  };
  const QString slack = kSlack.bundleID, claude = kClaude.bundleID, discord = kDiscord.bundleID;
  // An activation puts the target's identifier at the front and removes its older entry, so the
  // list has no duplicates. An id that matches no target returns the list unchanged. A Linux id is
  // translated first: "slack" with {discord, slack} gives {slack, discord}, not a third entry.
  const Case cases[] = {
      {"first activation", {}, slack, {slack}},
      {"moves to the front, once", {claude, slack}, slack, {slack, claude}},
      {"not a target", {slack}, "org.gnome.Terminal", {slack}},
      {"Linux id stores the identifier", {slack}, "discord", {discord, slack}},
      {"Linux id of one already listed", {discord, slack}, "slack", {slack, discord}},
  };
  const auto& list = SendTargets::defaults();
  for (const auto& c : cases)
    EXPECT_EQ(SendTargets::updateMRU(c.before, c.activated, list), c.after) << c.name;

  QStringList mru;
  // Activates the eleven built-ins in table order, which leaves them reversed with the newest
  // first. The list is cut to eight entries, so the oldest three are dropped from the end.
  for (const auto& target : SendTargets::defaults()) mru = SendTargets::updateMRU(mru, target.bundleID, list);
  ASSERT_EQ(mru.size(), 8);
  EXPECT_EQ(mru.front(), kMail.bundleID);
  EXPECT_EQ(mru.back(), "com.microsoft.copilot-mac");  // Claude, ChatGPT and Gemini fell off
}

TEST_F(SendTargetsTest, TrackingSeedsFromFrontAndFollowsTargetActivations) {
  int32_t slack = run("slack");
  int32_t claude = run("claude");
  int32_t terminal = run("xterm");
  // Has to be set before tracking starts: the application already in front sends no activation, so
  // startTracking() reads it once to seed the order.
  desktop->setFrontmostPid(slack);
  targets.startTracking();
  EXPECT_EQ(targets.mru(), QStringList{kSlack.bundleID});

  monitor->activate(claude);
  // The order is {Slack} after the seed, {Claude, Slack} after the first activation and {Slack,
  // Claude} after this one.
  monitor->activate(slack);
  EXPECT_EQ(targets.mru(), QStringList({kSlack.bundleID, kClaude.bundleID}));
  monitor->activate(terminal);  // our own process or any non-target leaves the order alone
  monitor->activate(999);       // a process that is not (or no longer) known
  EXPECT_EQ(targets.mru(), QStringList({kSlack.bundleID, kClaude.bundleID}));

  // Switched-off targets are tracked too.
  targets.setEnabled(false, kClaude.bundleID);
  monitor->activate(claude);
  // Keeping the position of a switched-off target means it returns to its proper place when it is
  // switched on again. Until then the choices have to filter it out, as the test of the current
  // target shows.
  EXPECT_EQ(targets.mru().front(), kClaude.bundleID);

  targets.startTracking();  // a second start does not subscribe twice
  EXPECT_EQ(monitor->subscriberCount(), 1u);
}

TEST_F(SendTargetsTest, TrackingFollowsCustomTargets) {
  // Tracking matches against the custom targets as well as the built-in table; otherwise
  // activating this window would leave no current target.
  targets.addCustomTarget("Pad", "glimmerpad-test-window");
  int32_t pad = run("glimmerpad-test-window");
  targets.startTracking();
  monitor->activate(pad);
  EXPECT_EQ(nameOf(targets.currentTarget()), "Pad");
}

TEST_F(SendTargetsTest, CurrentTargetSkipsSwitchedOffAndQuitTargets) {
  int32_t slack = run("slack");
  int32_t claude = run("claude");
  int32_t chatgpt = run("chatgpt");
  targets.startTracking();
  monitor->activate(slack);
  monitor->activate(claude);
  monitor->activate(chatgpt);  // mru: ChatGPT, Claude, Slack

  EXPECT_EQ(nameOf(targets.currentTarget()), "ChatGPT");
  EXPECT_EQ(names(targets.runningTargetsOrdered()), QStringList({"ChatGPT", "Claude", "Slack"}));

  // Claude takes over with no new activation: the current target is the first entry of the order
  // that is both allowed and running, worked out again on each call.
  targets.setEnabled(false, kChatGPT.bundleID);
  EXPECT_EQ(nameOf(targets.currentTarget()), "Claude");
  targets.setEnabled(true, kChatGPT.bundleID);

  quit(chatgpt);
  EXPECT_EQ(nameOf(targets.currentTarget()), "Claude");
  quit(claude);
  quit(slack);
  // Discord is started before Cursor, so the results below cannot come from the order of starting.
  // Neither was activated, so neither is in the most-recently-used order.
  run("discord");
  run("cursor");
  // Nothing of the list runs: no current target, the default is the first in table order.
  EXPECT_EQ(nameOf(targets.currentTarget()), "none");
  // The default falls back to table order when there is no current target, and Cursor stands
  // before Discord there. The ordered list does the same for running targets that were not
  // activated.
  EXPECT_EQ(nameOf(targets.defaultTarget()), "Cursor");
  EXPECT_EQ(names(targets.runningTargetsOrdered()), QStringList({"Cursor", "Discord"}));
}

TEST_F(SendTargetsTest, StepRules) {
  struct Case {
    const char* name;
    std::vector<SendTarget> list;
    std::optional<SendTarget> after;
    bool forward;
    QString expected;
  };
  const std::vector<SendTarget> three{kClaude, kChatGPT, kSlack};
  const SendTarget slackRenamed{"Slack 2", kSlack.bundleID, SendTargetKind::comms};
  // Stepping wraps at both ends: forward from Slack, the last entry, gives Claude, and backward
  // from Claude gives Slack. With no current target, or one that is not in the list, the result is
  // the first entry whatever the direction. A single entry steps to itself, and an empty list
  // gives nothing.
  const Case cases[] = {
      {"empty list", {}, kClaude, true, "none"},
      {"no current", three, std::nullopt, true, "Claude"},
      {"forward", three, kClaude, true, "ChatGPT"},
      {"forward wraps", three, kSlack, true, "Claude"},
      {"backward", three, kChatGPT, false, "Claude"},
      {"backward wraps", three, kClaude, false, "Slack"},
      {"not in the list", three, kDiscord, false, "Claude"},
      {"equal only by all fields", three, slackRenamed, true, "Claude"},
      {"one entry", {kSlack}, kSlack, true, "Slack"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nameOf(SendTargets::step(c.list, c.after, c.forward)), c.expected) << c.name;
}

TEST_F(SendTargetsTest, CycleRunsOverRunningAllowedInTableOrder) {
  int32_t slack = run("slack");
  run("claude");
  targets.startTracking();
  monitor->activate(slack);  // mru order must not matter for cycling
  EXPECT_EQ(nameOf(targets.cycleTarget(kClaude, true)), "Slack");
  EXPECT_EQ(nameOf(targets.cycleTarget(kSlack, true)), "Claude");
  // This line settles which order is used. With two targets running, a step from one gives the
  // other in either order, but a start outside the list gives its first entry: Claude by the
  // table, where the most-recently-used order would give Slack.
  EXPECT_EQ(nameOf(targets.cycleTarget(kDiscord, true)), "Claude");  // not running
}

TEST_F(SendTargetsTest, MatchFindsFirstByIdentifier) {
  // Two entries share an identifier on purpose: the earlier one wins, so the name tells which was
  // found.
  const std::vector<SendTarget> list{kSlack, {"Slack copy", kSlack.bundleID, SendTargetKind::custom}};
  EXPECT_EQ(nameOf(SendTargets::match(kSlack.bundleID, list)), "Slack");
  EXPECT_EQ(nameOf(SendTargets::match(QString("slack"), list)), "none");  // Linux ids do not match here
  EXPECT_EQ(nameOf(SendTargets::match(std::nullopt, list)), "none");
}

TEST_F(SendTargetsTest, CustomTargetAddRules) {
  // Refused without an error, as it would give two targets with the same identifier, and switching
  // off works by identifier.
  targets.addCustomTarget("My Mail", "com.apple.mail");  // a built-in identifier
  EXPECT_TRUE(targets.customTargets().empty());

  targets.addCustomTarget("Pad", "glimmerpad-test-window");
  // The same rule among custom targets: the second add is dropped and does not rename the first,
  // so "Pad" stays.
  targets.addCustomTarget("Pad again", "glimmerpad-test-window");
  targets.addCustomTarget("Kate", "org.kde.kate");
  const std::vector<SendTarget> expected{
      {"Pad", "glimmerpad-test-window", SendTargetKind::custom},
      {"Kate", "org.kde.kate", SendTargetKind::custom}};
  EXPECT_EQ(targets.customTargets(), expected);
  // The kind is not stored, because whatever is read from this key is a custom target. The key
  // names "name" and "bundleID" are the stored format: renaming them would make existing lists
  // unreadable.
  EXPECT_EQ(*Preferences::shared().value("CustomSendTargets"),
            nlohmann::json::parse(R"([{"name":"Pad","bundleID":"glimmerpad-test-window"},
                                      {"name":"Kate","bundleID":"org.kde.kate"}])"));
}

TEST_F(SendTargetsTest, RemovingCustomTargetAlsoForgetsItWasSwitchedOff) {
  targets.addCustomTarget("Pad", "glimmerpad-test-window");
  targets.addCustomTarget("Kate", "org.kde.kate");
  targets.setEnabled(false, "glimmerpad-test-window");
  targets.setEnabled(false, kSlack.bundleID);
  targets.removeCustomTarget("glimmerpad-test-window");
  EXPECT_EQ(names(targets.customTargets()), QStringList{"Kate"});
  // If the removed identifier stayed in this list, adding the same target again later would bring
  // it back switched off. Slack's entry shows that the rest of the list is kept.
  EXPECT_EQ(Preferences::shared().stringListValue("DirectSendDisabledApps"),
            QStringList{kSlack.bundleID});
}

TEST_F(SendTargetsTest, SwitchingOffTwiceStoresOnce) {
  targets.setEnabled(false, kSlack.bundleID);
  // The second call must find the identifier already there, so that repeated clicks do not make
  // the stored list grow.
  targets.setEnabled(false, kSlack.bundleID);
  EXPECT_EQ(Preferences::shared().stringListValue("DirectSendDisabledApps"),
            QStringList{kSlack.bundleID});
}

TEST_F(SendTargetsTest, StoredCustomTargetsAreReadByTheKeyTable) {
  struct Case {
    const char* name;
    const char* json;
    QStringList names;
  };
  // Two kinds of bad input are treated differently. An element of strings that lacks a key is
  // skipped alone, and the others are kept. A value that is not a string, or an element that is
  // not a map, makes the whole list unreadable, so even the good entry "A" is dropped. Extra keys
  // do no harm as long as their values are strings.
  const Case cases[] = {
      {"in stored order", R"([{"name":"B","bundleID":"b"},{"name":"A","bundleID":"a"}])", {"B", "A"}},
      {"element without both keys is skipped", R"([{"name":"B"},{"name":"A","bundleID":"a"}])", {"A"}},
      {"extra string keys are fine", R"([{"name":"A","bundleID":"a","x":"y"}])", {"A"}},
      {"one element holds a number", R"([{"name":"A","bundleID":"a"},{"name":"B","bundleID":2}])", {}},
      {"one element is not a map", R"([{"name":"A","bundleID":"a"},"b"])", {}},
      {"not an array", R"({"name":"A","bundleID":"a"})", {}},
  };
  for (const auto& c : cases) {
    // Written past the SendTargets object, straight to the preferences. The result changes at once
    // because customTargets() reads the stored value again on each call.
    Preferences::shared().setValue("CustomSendTargets", nlohmann::json::parse(c.json));
    EXPECT_EQ(names(targets.customTargets()), c.names) << c.name;
  }
  // The number spoils the whole list, as it does for custom targets, so "a" counts as enabled
  // although its identifier is in there.
  Preferences::shared().setValue("DirectSendDisabledApps", nlohmann::json::parse(R"(["a", 3])"));
  EXPECT_TRUE(targets.isEnabled("a"));  // an unreadable list switches nothing off
}

}  // namespace
