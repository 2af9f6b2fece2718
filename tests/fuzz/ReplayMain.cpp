// Runs one fuzz target once over every file of the folders (or files) given, in name order: how
// the ordinary build checks that the corpora, found crashes included, stay fixed.
//   fuzz_replay <target> <folder or file>...
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ReplayTargets.h"

int main(int argc, char** argv) {
  const glimmerpad_fuzz::ReplayTarget* target = nullptr;
  for (const auto& candidate : glimmerpad_fuzz::replayTargets()) {
    if (argc > 1 && std::strcmp(candidate.name, argv[1]) == 0) target = &candidate;
  }
  if (!target) {
    std::fprintf(stderr, "usage: fuzz_replay <target> <folder or file>...; the targets:");
    for (const auto& candidate : glimmerpad_fuzz::replayTargets()) std::fprintf(stderr, " %s", candidate.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  // The target sees its arguments as its own program would: the inputs after its name.
  argv[1] = argv[0];
  --argc;
  ++argv;
  if (target->initialize) target->initialize(&argc, &argv);
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const QString path = QString::fromLocal8Bit(argv[i]);
    QStringList files;
    if (QFileInfo(path).isDir()) {
      for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        files << path + "/" + name;
      }
    } else {
      files << path;
    }
    for (const QString& file : files) {
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
        return 1;
      }
      const QByteArray bytes = f.readAll();
      target->testOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
      ++inputs;
    }
  }
  std::printf("replayed %d input(s) of %s\n", inputs, target->name);
  return inputs > 0 ? 0 : 1;
}
