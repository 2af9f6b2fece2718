#pragma once
// Fixture scripts for the enrichment client. The "interpreter" is /bin/sh, so the scripts named
// enrich_session.py are small shell scripts and the tests need no Python.
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestEnvironment.h"
#include "agent/EnrichmentRunner.h"

namespace enrichment_test {

class EnrichmentFixture : public ::testing::Test {
 protected:
  QString home() const { return glimmerpad_test::testHome(); }
  // The executable's folder as the runner sees it: <home>/app/build/bin.
  QString exeDir() const { return home() + "/app/build/bin"; }
  QString rootDir() const { return home() + "/root"; }

  vm::EnrichmentRunner::Surroundings where() const {
    vm::EnrichmentRunner::Surroundings w;
    w.executableDir = exeDir();
    w.enrichRoot = rootDir();
    w.python = QStringLiteral("/bin/sh");
    w.homeDir = home();
    return w;
  }

  // Writes a script file; `mode` defaults to what the person's own files have.
  static QString writeScript(const QString& where, const QByteArray& body, mode_t mode = 0644) {
    const QString path = QDir::cleanPath(where);
    EXPECT_TRUE(glimmerpad_test::writeFile(path, body));
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
  }
  // The script under VISTA_MARK_ROOT, the one most tests use.
  QString writeRootScript(const QByteArray& body) {
    return writeScript(rootDir() + "/scripts/enrich_session.py", body);
  }
};

// What a task threw, or null. (Waiting on a task that throws would never return here.)
template <typename T>
std::exception_ptr thrownBy(QCoro::Task<T> task) {
  std::exception_ptr error;
  QCoro::waitFor([&]() -> QCoro::Task<> {
    try {
      co_await task;
    } catch (...) {
      error = std::current_exception();
    }
  }());
  return error;
}

template <typename E, typename T>
bool throwsA(QCoro::Task<T> task) {
  const std::exception_ptr error = thrownBy(std::move(task));
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace enrichment_test
