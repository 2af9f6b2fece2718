/*
 * Checks how the command line decides what the program becomes: the menu bar application or the
 * MCP launcher, and whether it was started in the background. Each test runs a table of argument
 * lists through one function and names the failing row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LaunchRole.h"

namespace vm {
namespace {

struct RoleCase {
  const char* name;
  std::vector<const char*> argv;
  LaunchRole expected;
};

TEST(LaunchRole, OnlyTheExactMcpArgumentSelectsTheLauncher) {
  // The argument counts at any position after the program name, but only as an exact match: other
  // case, a prefix, an attached value or a trailing space all leave the menu bar application.
  const std::vector<RoleCase> cases = {
      {"no arguments", {"glimmerpad"}, LaunchRole::menuBarApplication},
      {"--mcp alone", {"glimmerpad", "--mcp"}, LaunchRole::mcpLauncher},
      {"--mcp first of several", {"glimmerpad", "--mcp", "-v", "x"}, LaunchRole::mcpLauncher},
      {"--mcp last", {"glimmerpad", "a", "b", "--mcp"}, LaunchRole::mcpLauncher},
      {"--mcp among others", {"glimmerpad", "a", "--mcp", "b"}, LaunchRole::mcpLauncher},
      {"other letter case", {"glimmerpad", "--MCP"}, LaunchRole::menuBarApplication},
      {"single dash", {"glimmerpad", "-mcp"}, LaunchRole::menuBarApplication},
      {"attached value", {"glimmerpad", "--mcp=1"}, LaunchRole::menuBarApplication},
      {"prefix only", {"glimmerpad", "--mc"}, LaunchRole::menuBarApplication},
      {"longer word", {"glimmerpad", "--mcpx"}, LaunchRole::menuBarApplication},
      {"trailing space", {"glimmerpad", "--mcp "}, LaunchRole::menuBarApplication},
  };
  for (const RoleCase& c : cases) {
    EXPECT_EQ(launchRoleFor(int(c.argv.size()), c.argv.data()), c.expected) << c.name;
  }
}

TEST(LaunchRole, OnlyTheExactBackgroundArgumentMarksABackgroundStart) {
  struct Case {
    const char* name;
    std::vector<const char*> argv;
    bool expected;
  };
  // The fourth row puts the word at index 0, where the program path stands, so the search must
  // begin at index 1.
  const std::vector<Case> cases = {
      {"started by the person", {"glimmerpad"}, false},
      {"started by a launcher", {"glimmerpad", "--background"}, true},
      {"among others", {"glimmerpad", "-x", "--background", "y"}, true},
      {"the program path is not an argument", {"--background"}, false},
      {"look-alike", {"glimmerpad", "--background=1"}, false},
  };
  for (const Case& c : cases) {
    // The vector has no closing null pointer, so the function may rely only on the count it is
    // given.
    EXPECT_EQ(startedInBackground(int(c.argv.size()), c.argv.data()), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vm
