#pragma once
// Helpers every test can use: an isolated home per test, fonts, files, bounded waits.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <initializer_list>

namespace glimmerpad_test {

// Sanitizer builds keep shadow memory and hold freed blocks back for a while: a bound on how much
// memory a program uses widens by this much there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr long kSanitizerMemoryFactor = 4;
#else
inline constexpr long kSanitizerMemoryFactor = 1;
#endif

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR (0700) at a
// new empty temporary folder. Called before every test.
void resetTestHome();
void removeTestHome();
// The current test home (the folder HOME points at).
QString testHome();

// Loads DejaVu Sans from fonts-dejavu-core so text metrics are the same on every machine.
void loadTestFonts();

// Writes `bytes` to `path`, creating parent folders. Returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Polls `condition` every few milliseconds (processing Qt events) until it holds or `timeout`
// passes. Returns whether it held. Tests never sleep a fixed time instead.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Whether the process `pid` holds all of `wanted` blocked or handled (from /proc/<pid>/status):
// from then on none of them can end it by its default action.
bool signalsHeldOrCaught(long long pid, std::initializer_list<int> wanted);

// Folder for images a person may want to look at after a run (build/artifacts).
QString artifactsDir();

}  // namespace glimmerpad_test
