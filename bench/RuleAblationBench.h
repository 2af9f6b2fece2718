#pragma once
// The rule ablation of bench/ocr (`--ablation`): every sample read once with all the correction
// rules on (screentext/CorrectionRules), once more so (a control: the readings must not move
// between passes), then once with each rule off alone. Per rule: the lines read exactly with it
// and without it on the tuned samples (the tuning halves of the widget and window corpora, the
// terminal kinds and applications tuned on), on the held-out ones (the held-out halves, the
// terminal kinds and applications held out whole) and on the samples drawn here (the rendered
// corpus, scored by images, and the shell lines in fixed-pitch fonts), and how many lines read
// differently without it.
// A rule that gains no line anywhere adds nothing: the goal is that there is none.
// `--ablation-rules NAME,...` switches off only those rules (a pass over everything takes a while).
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

#include "ScreenTextCorpus.h"
#include "core/TextRecognizer.h"
#include "platform/WorkerPool.h"
#include "screentext/CorrectionRules.h"

namespace rule_ablation {

using vm::screentext::CorrectionRule;
using vm::screentext::CorrectionRules;

enum Corpus { kTuned, kHeldOut, kDrawn, kCorpora };

struct Sample {
  QImage image;
  Corpus corpus = kTuned;
  int lines = 0;                             // what it is scored on
  std::function<int(const QString&)> exact;  // how many of those a reading has exactly
};

struct Pass {
  std::array<int, kCorpora> exact{};
  std::vector<QString> readings;
  double seconds = 0;
};

// The crops of the widget, window and terminal-kind corpora, each in its half.
inline std::vector<Sample> corpusSamples() {
  std::vector<Sample> samples;
  for (const auto& corpus : {glimmerpad_test::widgetTextCorpus(), glimmerpad_test::windowTextCorpus(),
                             glimmerpad_test::terminalKindsCorpus(), glimmerpad_test::appWindowsCorpus()}) {
    for (const auto& c : corpus) {
      samples.push_back({c.image, c.heldOut ? kHeldOut : kTuned, int(c.lines.size()),
                         [c](const QString& read) { return glimmerpad_test::scoreWidgetText(c, read).exactLines; }});
    }
  }
  return samples;
}

// Every sample read (side by side on the shared workers: each reading is its own).
inline Pass readAll(const std::vector<Sample>& samples) {
  Pass pass;
  pass.readings.resize(samples.size());
  QElapsedTimer timer;
  timer.start();
  vm::WorkerPool::shared().run(int(samples.size()), [&](int i) {
    pass.readings[size_t(i)] = vm::TextRecognizer::recognizeJoined(samples[size_t(i)].image);
  });
  pass.seconds = timer.nsecsElapsed() / 1e9;
  for (size_t i = 0; i < samples.size(); ++i) pass.exact[samples[i].corpus] += samples[i].exact(pass.readings[i]);
  return pass;
}

// Lines of two readings of one sample that differ, line by line.
inline int changedLines(const QString& a, const QString& b) {
  if (a == b) return 0;
  const QStringList x = a.split(QLatin1Char('\n')), y = b.split(QLatin1Char('\n'));
  int changed = int(std::max(x.size(), y.size()) - std::min(x.size(), y.size()));
  for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) changed += x[i] != y[i];
  return changed;
}

inline int changedLines(const Pass& a, const Pass& b) {
  int changed = 0;
  for (size_t i = 0; i < a.readings.size(); ++i) changed += changedLines(a.readings[i], b.readings[i]);
  return changed;
}

// Prints the table; returns how many rules of `rules` gain no line on any corpus (-1 when the
// readings moved between two passes with every rule on: then no figure can be trusted).
inline int run(const std::vector<Sample>& samples, const std::vector<CorrectionRule>& rules) {
  std::array<int, kCorpora> lines{};
  for (const Sample& s : samples) lines[s.corpus] += s.lines;
  CorrectionRules::setAllOn();
  vm::TextRecognizer::recognizeJoined(samples.front().image);  // engine start-up is not counted
  const Pass all = readAll(samples);
  const Pass again = readAll(samples);
  std::printf("\nrule ablation: %zu samples read with every rule on, then with each rule off alone (%.1f s a pass)\n"
              "  tuned: tuning halves of the widget and window corpora, terminal kinds and applications tuned on (%d lines)\n"
              "  held-out: their held-out halves, the terminal kinds and applications held out whole (%d lines)\n"
              "  drawn: the rendered corpus (images) and shell lines in fixed-pitch fonts (%d)\n"
              "  each column: read exactly without the rule, and what the rule adds (+) or costs (-);\n"
              "  changed: lines read differently without it\n\n",
              samples.size(), all.seconds, lines[kTuned], lines[kHeldOut], lines[kDrawn]);
  std::printf("%-28s %16d %16d %16d\n", "every rule on", all.exact[kTuned], all.exact[kHeldOut], all.exact[kDrawn]);
  std::printf("%-28s %16s %16s %16s %8s\n", "without", "tuned", "held-out", "drawn", "changed");
  auto figure = [&](const Pass& without, Corpus c) {
    return QString::asprintf("%6d %+4d", without.exact[c], all.exact[c] - without.exact[c]);
  };
  auto row = [&](const char* name, const Pass& without) {
    std::printf("%-28s %16s %16s %16s %8d\n", name, qPrintable(figure(without, kTuned)),
                qPrintable(figure(without, kHeldOut)), qPrintable(figure(without, kDrawn)), changedLines(all, without));
  };
  row("(every rule on, again)", again);
  if (changedLines(all, again) != 0) {
    std::printf("the readings moved between two passes with every rule on: no rule's figures can be trusted\n");
    return -1;
  }
  QStringList nothing;
  for (const CorrectionRule rule : rules) {
    CorrectionRules::setOn(rule, false);
    const Pass without = readAll(samples);
    CorrectionRules::setOn(rule, true);
    const char* name = CorrectionRules::infoOf(rule).name;
    row(name, without);
    bool gains = false;
    for (int c = 0; c < kCorpora; ++c) gains = gains || all.exact[size_t(c)] > without.exact[size_t(c)];
    if (!gains) nothing.append(QString::fromLatin1(name));
  }
  std::printf("\n%zu rules switched off one by one; %lld gain no line on any corpus%s%s\n", rules.size(),
              (long long)nothing.size(), nothing.isEmpty() ? "" : ": ", qPrintable(nothing.join(QStringLiteral(", "))));
  return int(nothing.size());
}

}  // namespace rule_ablation
