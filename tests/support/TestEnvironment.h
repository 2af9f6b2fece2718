#pragma once
// Helpers every test can use: an isolated home per test, fonts, files, bounded waits.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>

namespace glimmerpad_test {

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

// Folder for images a person may want to look at after a run (build/artifacts).
QString artifactsDir();

}  // namespace glimmerpad_test
