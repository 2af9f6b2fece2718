// What a second start tells the person: where the running instance is, and while its set-up waits
// (an agent's start leaves the wizard for the person's first use), how to reach the set-up.
#include <gtest/gtest.h>

#include "app/AlreadyRunningAlert.h"

namespace {

TEST(AlreadyRunningAlert, SaysWhereTheSetUpIsWhileItIsNotFinished) {
  const QString where = "Look for the pin in your panel. Only one instance can run at a time.";
  EXPECT_EQ(vm::alreadyRunningInformativeText(true), where);
  EXPECT_EQ(vm::alreadyRunningInformativeText(false),
            where + "\n\nIts set-up is not finished yet: it opens when you first use Glimmerpad (its pin in the "
                    "panel, or a hotkey such as Super+Ctrl+P), and Replay Setup\u2026 in the pin's menu opens it at "
                    "any time.");
}

}  // namespace
