// Where the enrichment script and its interpreter are taken from, and what is refused.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

#include "EnrichmentFixture.h"
#include "core/Log.h"

using enrichment_test::EnrichmentFixture;
using vm::EnrichmentRunner;

namespace {

class EnrichmentLookupTest : public EnrichmentFixture {};

TEST_F(EnrichmentLookupTest, ScriptSearchOrder) {
  // The executable's folder is <home>/app/build/bin, so "../scripts" means app/build/scripts and
  // "../../../scripts" means <home>/scripts. The second case plants a script at both ends of that
  // range, and the outer one has to win.
  struct Case {
    const char* name;
    QStringList plantedBesideExe;  // relative to the executable's folder
    bool plantedUnderRoot;
    QString expected;              // relative to home, empty for none
  };
  const std::vector<Case> cases = {
      {"beside the executable wins over the root", {"../scripts/enrich_session.py"}, true,
       "app/build/scripts/enrich_session.py"},
      {"the outermost folder is searched first",
       {"../../../scripts/enrich_session.py", "scripts/enrich_session.py"}, false,
       "scripts/enrich_session.py"},
      {"only under the root", {}, true, "root/scripts/enrich_session.py"},
      {"nowhere", {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These three trees hold everything a case can plant, so clearing them keeps a script of an
    // earlier case from being found.
    for (const char* folder : {"app", "root", "scripts"}) QDir(home() + "/" + folder).removeRecursively();
    // The executable's folder went away with "app" and has to exist again before the search starts
    // from it.
    QDir().mkpath(exeDir());
    for (const QString& relative : c.plantedBesideExe) {
      writeScript(QDir::cleanPath(exeDir() + "/" + relative), "exit 0\n");
    }
    if (c.plantedUnderRoot) writeRootScript("exit 0\n");
    const auto found = EnrichmentRunner::findEnrichScript(where());
    if (c.expected.isEmpty()) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, home() + "/" + c.expected);
    }
  }
}

TEST_F(EnrichmentLookupTest, ScriptsOthersCouldChangeOrThatComeFromTheCurrentFolderAreIgnored) {
  vm::LogCapture log;
  // A script in the current folder is never a candidate, whatever the executable's folder.
  const QString planted = home() + "/cwd";
  writeScript(planted + "/scripts/enrich_session.py", "exit 0\n");
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(planted));
  auto w = where();
  w.executableDir = QString();  // as if the executable's folder could not be read
  w.enrichRoot = QStringLiteral("cwd");  // relative: would resolve against the current folder
  EXPECT_FALSE(EnrichmentRunner::findEnrichScript(w).has_value());
  QDir::setCurrent(before);

  // A script other users may write is skipped, and the search goes on.
  writeScript(exeDir() + "/../scripts/enrich_session.py", "exit 0\n", 0666);
  writeRootScript("exit 0\n");
  // The first candidate has mode 0666 and is passed over, which leaves the one under the root with
  // its default 0644.
  EXPECT_EQ(EnrichmentRunner::findEnrichScript(where()), rootDir() + "/scripts/enrich_session.py");
  // So is one in a folder other users may write to.
  ::chmod(QFile::encodeName(rootDir() + "/scripts").constData(), 0777);
  // The root script is still 0644 itself. Only its folder changed, and whoever can write to a
  // folder can replace the files in it, so nothing is left to find.
  EXPECT_FALSE(EnrichmentRunner::findEnrichScript(where()).has_value());
  EXPECT_FALSE(log.lines().filter("may be changed by other users").isEmpty());
}

TEST_F(EnrichmentLookupTest, InterpreterChoice) {
  const QString hostConfig = home() + "/.claude.json";
  const QByteArray configured =
      R"({"mcpServers": {"glimmerpad": {"env": {"VISTA_MARK_PYTHON": "/bin/bash"}}}})";
  // Going through env leaves it to PATH to find python3, which is why the name is an argument and
  // not the program.
  const EnrichmentRunner::Interpreter fallback{"/usr/bin/env", {"python3"}};
  const QString unsafe = home() + "/python-others-can-write";
  // Mode 0777 makes the file executable, so the write permission for others is what rules it out.
  writeScript(unsafe, "", 0777);
  struct Case {
    const char* name;
    // Stands for the environment variable and is handed over through Surroundings, so the real
    // environment is not touched.
    std::optional<QString> environment;
    QByteArray config;  // empty: no file
    // A source that is missing, malformed or refused does not raise an error. The choice moves on
    // from the environment to the host configuration and then to the fallback.
    EnrichmentRunner::Interpreter expected;
  };
  const std::vector<Case> cases = {
      {"the environment wins over the host configuration", "/bin/sh", configured, {"/bin/sh", {}}},
      {"the host configuration", std::nullopt, configured, {"/bin/bash", {}}},
      {"neither", std::nullopt, "", fallback},
      {"configuration with a level of another type", std::nullopt,
       R"({"mcpServers": {"glimmerpad": {"env": ["VISTA_MARK_PYTHON"]}}})", fallback},
      {"configuration that is not JSON", std::nullopt, "{mcpServers", fallback},
      {"configuration with a non-text value", std::nullopt,
       R"({"mcpServers": {"glimmerpad": {"env": {"VISTA_MARK_PYTHON": 3}}}})", fallback},
      {"a relative interpreter path", "python3", "", fallback},
      {"an interpreter others can change", unsafe, "", fallback},
      {"a missing interpreter falls through to the configuration", "/nonexistent/python", configured,
       {"/bin/bash", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A configuration left by the previous case would otherwise answer for a case that has none.
    QFile::remove(hostConfig);
    if (!c.config.isEmpty()) glimmerpad_test::writeFile(hostConfig, c.config);
    auto w = where();
    // Replaces the /bin/sh that where() fills in. A nullopt means the variable is not set.
    w.python = c.environment;
    EXPECT_EQ(EnrichmentRunner::pythonExecutable(w), c.expected);
  }
}

}  // namespace
