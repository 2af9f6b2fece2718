// Text recognition: TextRecognizer::recognizeJoined (Tesseract in-process, warm engine) against
// the `tesseract` command line in the same run.
//   Accuracy: the screen text corpus of the tests (lines in DejaVu Sans, DejaVu Sans Mono and the X
//   core fixed fonts at 9-16 px, themes, widgets, sparse text, and more lines drawn without
//   antialiasing), read with every image preparation step and the check of unsure words against
//   the pixels, with each left out, with none (the engine as it was) and by the command line with
//   its defaults: lines read exactly and the character error rate.
//   Widgets: crops of real application windows (xterm, xmessage, Tk and Qt widgets, title bars;
//   tests/data/widget-text), the held-out half: lines of 11 px and above read exactly and the
//   character error rate, per kind of widget, beside the command line on the same pixels.
//   `--read FILE...` prints the lines the engine reads in each picture, with their confidence.
//   `--prepared DIR FILE...` saves the blocks the recognizer is given for each picture in DIR.
//   `--widgets` runs only this part, `--tune` reads only the tuning halves here and below, `--misread` lists misses.
//   Windows: crops of real windows of other kinds (GTK 3 forms, dialogs and a code editor in Adwaita
//   light and dark, a VTE terminal and urxvt; tests/data/window-text), both halves apart, beside the
//   command line with its defaults and with --psm 6; `--windows` runs only this part and the next.
//   Terminal kinds: xterm crops, each font family one kind, all tuned on or all held out
//   (tests/data/terminal-kinds), read as the windows are, with goals over every held-out kind;
//   and whole windows of applications the same way (tests/data/app-windows), each application
//   one kind; `--kinds` runs only these two parts.
//   Goals: one "goal:" line each at the end; the exit status is 1 when one fails.
//   Terminal lines: shell prompts and commands drawn here in the X core bitmap fonts and DejaVu Sans
//   Mono; `--terminal` runs only this part. `--save-corpus DIR` writes the rendered corpus as PNGs.
//   Speed: a 400 x 120 crop and a 1920 x 1080 screenshot-like image (its text antialiased, and
//   again without antialiasing), medians.
//   Dense screen: a terminal full of lines beside the command line, with its goal
//   (DenseScreenBench.h); `--dense` runs only this part.
//   `--ablation` runs only the rule ablation (RuleAblationBench.h; `--ablation-rules NAME,...` for
//   some rules), not in the default run: it reads everything once per correction rule.
#include "BenchSupport.h"
#include "DenseScreenBench.h"
#include "RecognitionMemoryBench.h"
#include "RuleAblationBench.h"
#include "TerminalLines.h"
#include "WindowFigures.h"
#include "ScreenTextCorpus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/TextRecognizer.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using vm::ScreenTextPreparation;
using vm::screentext::CorrectionRules;
using vm::TesseractTextRecognitionEngine;
using vm::TextRecognitionEngine;
using vm::TextRecognizer;

namespace {

using ocr_figures::textLines;
using ocr_figures::WindowFigures;

constexpr int kRuns = 9;

double medianMs(const std::function<bool()>& run, int runs = kRuns) {
  return bench::medianMs(run, runs, false);
}

QFont dejaVu(int pixels, bool bold = false, bool antialiased = true) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
  return font;
}

QImage crop() {
  QImage image(400, 120, QImage::Format_RGB32);
  image.fill(QColor(250, 250, 250));
  QPainter p(&image);
  p.setPen(QColor(30, 30, 30));
  p.setFont(dejaVu(26, true));
  p.drawText(QPoint(16, 46), QStringLiteral("INVOICE 4217"));
  p.setFont(dejaVu(16));
  p.drawText(QPoint(16, 90), QStringLiteral("Due 2026-03-31  Total 1,284.50 EUR"));
  return image;
}

// A desktop with a window: title bar, sidebar, body text, a table and a status line; its text
// drawn with or without antialiasing (lines in two colours are read twice when unsure).
QImage screenshot(bool antialiased) {
  QImage image(1920, 1080, QImage::Format_RGB32);
  image.fill(QColor(58, 76, 110));
  QPainter p(&image);
  const QRect window(120, 80, 1680, 920);
  p.fillRect(window, QColor(255, 255, 255));
  p.fillRect(QRect(window.x(), window.y(), window.width(), 40), QColor(232, 232, 236));
  p.setPen(QColor(40, 40, 40));
  p.setFont(dejaVu(15, true, antialiased));
  p.drawText(QRect(window.x(), window.y(), window.width(), 40), Qt::AlignCenter,
             QStringLiteral("Orders - Customer Portal"));
  p.fillRect(QRect(window.x(), window.y() + 40, 260, window.height() - 40), QColor(245, 246, 248));
  p.setFont(dejaVu(15, false, antialiased));
  const char* menu[] = {"Dashboard", "Orders", "Invoices", "Customers", "Products", "Reports", "Settings"};
  int y = window.y() + 90;
  for (const char* item : menu) {
    p.drawText(QPoint(window.x() + 28, y), QString::fromLatin1(item));
    y += 36;
  }
  p.setFont(dejaVu(24, true, antialiased));
  p.drawText(QPoint(window.x() + 300, window.y() + 100), QStringLiteral("Order 7731 shipped to Berlin"));
  p.setFont(dejaVu(15, false, antialiased));
  const QString body = QStringLiteral(
      "The parcel left the warehouse on Tuesday and should arrive within three working days. "
      "Tracking updates appear below as soon as the carrier reports them.");
  p.drawText(QRect(window.x() + 300, window.y() + 130, 1300, 60), Qt::TextWordWrap, body);
  y = window.y() + 230;
  p.setFont(dejaVu(15, true, antialiased));
  p.drawText(QPoint(window.x() + 300, y), QStringLiteral("Item"));
  p.drawText(QPoint(window.x() + 900, y), QStringLiteral("Quantity"));
  p.drawText(QPoint(window.x() + 1200, y), QStringLiteral("Price"));
  p.setFont(dejaVu(15, false, antialiased));
  for (int row = 0; row < 16; ++row) {
    y += 36;
    p.drawText(QPoint(window.x() + 300, y), QStringLiteral("Widget model %1-%2").arg(100 + row * 7).arg(QChar('A' + row % 6)));
    p.drawText(QPoint(window.x() + 900, y), QString::number(1 + row % 5));
    p.drawText(QPoint(window.x() + 1200, y), QStringLiteral("%1.%2 EUR").arg(12 + row * 3).arg(row * 7 % 100, 2, 10, QChar('0')));
  }
  p.fillRect(QRect(window.x(), window.bottom() - 32, window.width(), 32), QColor(232, 232, 236));
  p.setFont(dejaVu(13, false, antialiased));
  p.drawText(QPoint(window.x() + 16, window.bottom() - 11), QStringLiteral("Connected - last sync 14:32"));
  return image;
}

// The command line on an image file, with its defaults and `options` (as scored and as timed).
bool runTesseract(const QString& imagePath, bool singleThread, QString* text = nullptr,
                  const QStringList& options = {}) {
  QProcess process;
  if (singleThread) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
  }
  process.start(QStringLiteral("tesseract"), QStringList{imagePath, QStringLiteral("stdout")} + options);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    process.kill();
    process.waitForFinished(5000);
    return false;
  }
  if (text) *text = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  return true;
}

// A time, or why there is none (a run failed or passed the 60 s limit).
QString formatMs(double ms, int width) {
  const QString text = ms < 0 ? QStringLiteral("failed") : QString::number(ms, 'f', 1);
  return text.rightJustified(width) + (ms < 0 ? QStringLiteral("   ") : QStringLiteral(" ms"));
}

QString firstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

struct Accuracy {
  int exact = 0, cases = 0;                // lines at 11 px and above, and how many read exactly
  int hardErrors = 0, hardChars = 0;       // the hardest cases (below 11 px)
  int errors = 0, chars = 0;               // the whole corpus
  double ms = 0;
  QStringList misread;

  void add(const glimmerpad_test::ScreenTextCase& c, const QString& read) {
    const QString expected = c.lines.join(QLatin1Char('\n'));
    const int distance = glimmerpad_test::editDistance(textLines(read), expected);
    errors += distance;
    chars += int(expected.size());
    if (c.pixelSize >= glimmerpad_test::kExactFromPixelSize) {
      ++cases;
      if (distance == 0) ++exact;
    }
    if (c.hardest) {
      hardErrors += distance;
      hardChars += int(expected.size());
    }
    if (distance > 0) {
      misread.append(QStringLiteral("%1: \"%2\"").arg(c.name, textLines(read).replace('\n', " | ")));
    }
  }
  void print(const char* name) const {
    std::printf("%-28s %5d/%-4d %7.2f %% %7.2f %% %8.0f ms\n", name, exact, cases,
                100.0 * errors / std::max(chars, 1),
                100.0 * hardErrors / std::max(hardChars, 1), ms);
  }
};

Accuracy readCorpus(const std::vector<glimmerpad_test::ScreenTextCase>& corpus,
                    std::shared_ptr<TextRecognitionEngine> engine) {
  TextRecognitionEngine::setShared(std::move(engine));
  TextRecognizer::recognizeJoined(corpus.front().image);  // engine start-up is not counted
  Accuracy accuracy;
  QElapsedTimer timer;
  timer.start();
  for (const auto& c : corpus) accuracy.add(c, TextRecognizer::recognizeJoined(c.image));
  accuracy.ms = timer.nsecsElapsed() / 1e6;
  return accuracy;
}

Accuracy readCorpusWithCli(const std::vector<glimmerpad_test::ScreenTextCase>& corpus,
                           const QTemporaryDir& dir) {
  Accuracy accuracy;
  QElapsedTimer timer;
  timer.start();
  for (size_t i = 0; i < corpus.size(); ++i) {
    const QString path = dir.filePath(QStringLiteral("case%1.png").arg(i));
    corpus[i].image.save(path, "PNG");
    QString text;
    if (!runTesseract(path, true, &text)) text.clear();
    accuracy.add(corpus[i], text);
  }
  accuracy.ms = timer.nsecsElapsed() / 1e6;
  return accuracy;
}

std::shared_ptr<TextRecognitionEngine> engineWith(ScreenTextPreparation::Steps steps);

// The engine as the capture tools use it (every preparation step), started on `first` so that
// its start-up is not counted in what is timed after.
void startEngine(const QImage& first) {
  TextRecognitionEngine::setShared(engineWith({}));
  TextRecognizer::recognizeJoined(first);
}

// One reading of a crop and its time.
struct TimedReading {
  QString text;
  double ms = 0;
};

// A crop read by the engine and, unless `cliPath` is empty, saved there and read by the command
// line on one thread once with each of `cliOptions` (its start-up counted): the engine's reading
// first, then the command line's in the order of `cliOptions`. A failed run reads nothing.
std::vector<TimedReading> readTimed(const QImage& image, const QString& cliPath,
                                    const std::vector<QStringList>& cliOptions) {
  std::vector<TimedReading> readings(1);
  QElapsedTimer timer;
  timer.start();
  readings[0].text = TextRecognizer::recognizeJoined(image);
  readings[0].ms = timer.nsecsElapsed() / 1e6;
  if (cliPath.isEmpty()) return readings;
  image.save(cliPath, "PNG");
  for (const QStringList& options : cliOptions) {
    TimedReading cli;
    timer.restart();
    if (!runTesseract(cliPath, true, &cli.text, options)) cli.text.clear();
    cli.ms = timer.nsecsElapsed() / 1e6;
    readings.push_back(std::move(cli));
  }
  return readings;
}

struct WidgetFigures {
  int exact = 0, lines = 0, errors = 0, chars = 0;
  double ms = 0;
  QString text() const {
    return QStringLiteral("%1/%2 %3 %")
        .arg(exact, 4)
        .arg(lines, -4)
        .arg(100.0 * errors / std::max(chars, 1), 6, 'f', 2);
  }
};

// The widget crops of one half, read by the engine and by the command line: figures per kind.
WidgetFigures readWidgets(const std::vector<glimmerpad_test::WidgetTextCase>& all, bool heldOut, bool haveCli,
                          const QTemporaryDir& dir, bool verbose) {
  std::vector<const glimmerpad_test::WidgetTextCase*> cases;
  for (const auto& c : all) {
    if (c.heldOut == heldOut) cases.push_back(&c);
  }
  std::printf("\nwidget crops of real windows, %s half: %zu crops\n"
              "  exact: lines of %d px and above read exactly; CER: character error rate\n\n",
              heldOut ? "held-out" : "tuning", cases.size(), glimmerpad_test::kExactFromPixelSize);
  std::printf("%-26s %21s %21s\n", "kind", "prepared", "tesseract CLI");
  std::map<QString, std::pair<WidgetFigures, WidgetFigures>> kinds;
  WidgetFigures total, totalCli;
  QStringList misread;
  startEngine(cases.front()->image);
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = *cases[i];
    const QString cliPath = haveCli ? dir.filePath(QStringLiteral("widget%1.png").arg(i)) : QString();
    const std::vector<TimedReading> readings = readTimed(c.image, cliPath, {{}});
    for (size_t k = 0; k < 2; ++k) {
      const TimedReading reading = k < readings.size() ? readings[k] : TimedReading{};
      const auto score = glimmerpad_test::scoreWidgetText(c, reading.text);
      for (WidgetFigures* f : {k == 0 ? &kinds[c.kind].first : &kinds[c.kind].second, k == 0 ? &total : &totalCli}) {
        if (c.pixelSize >= glimmerpad_test::kExactFromPixelSize) {
          f->exact += score.exactLines;
          f->lines += int(c.lines.size());
        }
        f->errors += score.errors;
        f->chars += score.chars;
        f->ms += reading.ms;
      }
      if (k == 0 && score.exactLines < int(c.lines.size())) {
        misread.append(QStringLiteral("%1: \"%2\"\n      missing: \"%3\"")
                           .arg(c.name, textLines(reading.text).replace('\n', " | "), score.missing.join(QStringLiteral("\" \""))));
      }
    }
  }
  for (const auto& [kind, figures] : kinds) {
    std::printf("%-26s %21s %21s\n", qPrintable(kind), qPrintable(figures.first.text()),
                haveCli ? qPrintable(figures.second.text()) : "-");
  }
  std::printf("%-26s %21s %21s\n", "all", qPrintable(total.text()), haveCli ? qPrintable(totalCli.text()) : "-");
  std::printf("%-26s %18.0f ms %18.0f ms   (mean %.1f ms a crop; the CLI one thread, start-up included)\n",
              "time", total.ms, totalCli.ms, total.ms / std::max<size_t>(cases.size(), 1));
  if (verbose) {
    for (const QString& line : misread) std::printf("    %s\n", qPrintable(line));
  }
  return total;
}

// The window corpus (GTK 3 forms, dialogs and an editor, a VTE terminal and urxvt; never tuned on
// its held-out half) read by the engine, by the command line with its defaults and with `--psm 6`
// (one block of text), each half apart: figures per kind. Returns the engine's held-out figures.
// With `tuneOnly` the held-out half is not read at all, so tuning never sees its figures.
// `heldOutKinds`, when given, gets the engine's held-out figures of each kind.
WindowFigures readWindowCorpus(const std::vector<glimmerpad_test::WidgetTextCase>& all, bool haveCli,
                               const QTemporaryDir& dir, bool verbose, bool tuneOnly,
                               const char* title = "window corpus (GTK 3, editor, VTE, urxvt)",
                               std::map<QString, WindowFigures>* heldOutKinds = nullptr) {
  const std::vector<QStringList> cliOptions = {{}, {QStringLiteral("--psm"), QStringLiteral("6")}};
  WindowFigures heldOutFigures;
  startEngine(all.front().image);
  for (const bool heldOut : {false, true}) {
    if (heldOut && tuneOnly) break;
    std::vector<const glimmerpad_test::WidgetTextCase*> cases;
    for (const auto& c : all) {
      if (c.heldOut == heldOut) cases.push_back(&c);
    }
    std::printf("\n%s, %s half: %zu crops\n"
                "  >=%d: lines of %d px and above read exactly; 10px: below; CER: character error rate;\n"
                "  ends: fixed-pitch lines that lost or changed their first or last word\n\n",
                title, heldOut ? "held-out" : "tuning", cases.size(), glimmerpad_test::kExactFromPixelSize,
                glimmerpad_test::kExactFromPixelSize);
    if (cases.empty()) continue;
    std::printf("%-40s %-28s %-28s %-28s\n", "kind", "prepared  >=11   10px  CER ends", "tesseract CLI, defaults",
                "tesseract CLI --psm 6");
    std::map<QString, std::array<WindowFigures, 3>> kinds;
    std::array<WindowFigures, 3> total;
    QStringList misses;
    for (size_t i = 0; i < cases.size(); ++i) {
      const auto& c = *cases[i];
      const QString cliPath = haveCli ? dir.filePath(QStringLiteral("window%1.png").arg(i)) : QString();
      const std::vector<TimedReading> readings = readTimed(c.image, cliPath, cliOptions);
      for (size_t k = 0; k < readings.size(); ++k) {
        kinds[c.kind][k].add(c, readings[k].text, readings[k].ms, nullptr);
        total[k].add(c, readings[k].text, readings[k].ms, k == 0 && verbose ? &misses : nullptr);
      }
    }
    auto row = [&](const QString& name, const std::array<WindowFigures, 3>& f) {
      std::printf("%-40s %-28s %-28s %-28s\n", qPrintable(name), qPrintable(f[0].text()),
                  haveCli ? qPrintable(f[1].text()) : "-", haveCli ? qPrintable(f[2].text()) : "-");
    };
    for (const auto& [kind, figures] : kinds) row(kind, figures);
    row(QStringLiteral("all"), total);
    std::printf("%-40s %18.0f ms %25.0f ms %25.0f ms   (the CLI one thread, start-up included)\n", "time", total[0].ms,
                total[1].ms, total[2].ms);
    // Misses of the held-out half are not listed: what is tuned is tuned on the other half.
    if (verbose && !heldOut) {
      for (const QString& line : misses) std::printf("    %s\n", qPrintable(line));
    }
    if (heldOut) {
      heldOutFigures = total[0];
      if (heldOutKinds) {
        for (const auto& [kind, figures] : kinds) (*heldOutKinds)[kind] = figures[0];
      }
    }
  }
  return heldOutFigures;
}

std::shared_ptr<TextRecognitionEngine> engineWith(ScreenTextPreparation::Steps steps) {
  return std::make_shared<TesseractTextRecognitionEngine>(ScreenTextPreparation(steps));
}

// The goals this benchmark checks, printed as one "goal:" line each at the end.
struct Goals {
  int failed = 0;
  void check(const char* what, const QString& measured, const char* goal, bool pass) {
    std::printf("goal: ocr | %s | %s | %s | %s\n", what, qPrintable(measured), goal, pass ? "PASS" : "FAIL");
    failed += !pass;
  }
  static QString percent(int part, int whole) {
    return QStringLiteral("%1 % (%2/%3)").arg(100.0 * part / std::max(whole, 1), 0, 'f', 1).arg(part).arg(whole);
  }
};

// `rules` with the correction rules the comma-separated `names` name; false, with a message, when
// one names none.
bool addRulesNamed(const QString& names, std::vector<vm::screentext::CorrectionRule>& rules) {
  for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const auto rule = CorrectionRules::named(name);
    if (!rule) {
      std::fprintf(stderr, "bench_ocr: no correction rule named %s\n", qPrintable(name));
      return false;
    }
    rules.push_back(*rule);
  }
  return true;
}

// `--ablation [--ablation-rules NAME,...]`: the rule ablation (RuleAblationBench.h) and its goal.
int ablation(const QStringList& arguments) {
  std::vector<vm::screentext::CorrectionRule> rules;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--ablation-rules")); at > 0 && at + 1 < arguments.size()) {
    if (!addRulesNamed(arguments[at + 1], rules)) return 2;
  } else {
    for (const auto& info : vm::screentext::CorrectionRules::all()) rules.push_back(info.rule);
  }
  std::vector<rule_ablation::Sample> samples = rule_ablation::corpusSamples();
  for (const auto& c : glimmerpad_test::screenTextCorpus()) {
    const QString expected = c.lines.join(QLatin1Char('\n'));
    samples.push_back({c.image, rule_ablation::kDrawn, 1,
                       [expected](const QString& read) { return int(glimmerpad_test::editDistance(textLines(read), expected) == 0); }});
  }
  for (const terminal_lines::TerminalLine& line : terminal_lines::terminalLines()) {
    samples.push_back({line.image, rule_ablation::kDrawn, 1, [text = line.text](const QString& read) { return int(read == text); }});
  }
  TextRecognitionEngine::setShared(engineWith({}));
  const int addingNothing = rule_ablation::run(samples, rules);
  Goals goals;
  goals.check("correction rules that gain no line on any corpus", addingNothing < 0 ? QStringLiteral("readings moved")
                                                                                    : QString::number(addingNothing),
              "0", addingNothing == 0);
  return goals.failed ? 1 : 0;
}

// A corpus of kinds each all tuned on or all held out, read as the windows are: the held-out kinds
// against the goals (>= 95 % of lines >= 11 px, >= 85 % of 10 px where it has such lines, no end
// word changed), together and each apart. `count` names the kinds in the goals' lines.
void readKindsCorpus(const std::vector<glimmerpad_test::WidgetTextCase>& kinds, const char* title, const char* count,
                     bool haveCli, const QTemporaryDir& dir, bool verbose, bool tuning, Goals& goals) {
  if (kinds.empty()) return;
  std::map<QString, WindowFigures> heldOutKinds;
  const WindowFigures k = readWindowCorpus(kinds, haveCli, dir, verbose, tuning, title, &heldOutKinds);
  if (tuning) return;
  std::printf("\nheld-out kinds against the goals (>= 95 %% of lines >= 11 px, >= 85 %% of 10 px, no end word changed):\n");
  for (const auto& [kind, f] : heldOutKinds) {
    const bool pass = f.exact * 100 >= f.lines * 95 && f.exactSmall * 100 >= f.linesSmall * 85 && f.endsChanged == 0;
    std::printf("  %-34s %s  %s\n", qPrintable(kind), qPrintable(f.text()), pass ? "meets them" : "falls short");
  }
  const QString kindsOut = QStringLiteral("%1 %2").arg(heldOutKinds.size()).arg(QString::fromUtf8(count));
  goals.check(qPrintable(kindsOut + QStringLiteral(", lines >= 11 px exact")), Goals::percent(k.exact, k.lines), ">= 95 %",
              k.exact * 100 >= k.lines * 95);
  if (k.linesSmall > 0) goals.check(qPrintable(kindsOut + QStringLiteral(", lines of 10 px exact")),
                                    Goals::percent(k.exactSmall, k.linesSmall), ">= 85 %", k.exactSmall * 100 >= k.linesSmall * 85);
  goals.check(qPrintable(kindsOut + QStringLiteral(", fixed-pitch lines whose first or last word changed")),
              QStringLiteral("%1 of %2 lines").arg(k.endsChanged).arg(k.fixedLines), "0", k.endsChanged == 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
  const bool verbose = app.arguments().contains(QStringLiteral("--misread"));

  QTemporaryDir dir;
  QProcess probe;
  probe.start(QStringLiteral("tesseract"), {QStringLiteral("--version")});
  // `--no-cli` leaves the command line out (quicker runs while tuning).
  const bool haveCli = probe.waitForFinished(10000) && probe.exitCode() == 0 &&
                       !app.arguments().contains(QStringLiteral("--no-cli"));

  // `--rules-off a,b`: those correction rules switched off for the whole run (a reading's
  // difference without them, with `--read`).
  if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--rules-off")); at > 0 && at + 1 < app.arguments().size()) {
    std::vector<vm::screentext::CorrectionRule> off;
    if (!addRulesNamed(app.arguments()[at + 1], off)) return 2;
    for (const auto rule : off) CorrectionRules::setOn(rule, false);
  }
  // `--read FILE...`: what the engine reads in each picture, nothing else.
  if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--read")); at > 0) {
    const auto engine = engineWith({});
    for (const QString& file : app.arguments().mid(at + 1)) {
      std::printf("%s:\n", qPrintable(file));
      for (const auto& line : engine->recognize(QImage(file), {QStringLiteral("en-US")})) {
        std::printf("  %.2f \"%s\"\n", line.confidence, qPrintable(line.text));
      }
    }
    return 0;
  }
  // `--prepared DIR FILE...`: the blocks the recognizer is given for each picture, saved in DIR.
  if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--prepared")); at > 0 && at + 1 < app.arguments().size()) {
    const QString out = app.arguments()[at + 1];
    for (const QString& file : app.arguments().mid(at + 2)) {
      const QString stem = QFileInfo(file).completeBaseName();
      int i = 0;
      for (const auto& block : ScreenTextPreparation().prepare(QImage(file))) {
        const QString name = QStringLiteral("%1/%2-%3").arg(out, stem).arg(i++, 2, 10, QChar('0'));
        block.image.save(name + QStringLiteral(".png"), "PNG");
        if (!block.alternative.isNull()) block.alternative.save(name + QStringLiteral("-alt.png"), "PNG");
        std::printf("%s: source %d,%d %dx%d scale %.2f\n", qPrintable(name), block.source.x(), block.source.y(),
                    block.source.width(), block.source.height(), block.scale);
      }
    }
    return 0;
  }
  std::function<bool(const QString&, QString*)> cliOneThread;
  if (haveCli) cliOneThread = [](const QString& path, QString* text) { return runTesseract(path, true, text); };
  if (app.arguments().contains(QStringLiteral("--dense"))) {
    TextRecognitionEngine::setShared(engineWith({}));
    return dense_screen::run(cliOneThread, dir);
  }
  if (app.arguments().contains(QStringLiteral("--terminal"))) {
    TextRecognitionEngine::setShared(engineWith({}));
    terminal_lines::readTerminalLines(verbose);
    return 0;
  }
  if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--save-corpus")); at > 0 && at + 1 < app.arguments().size()) {
    int i = 0;
    for (const auto& c : glimmerpad_test::screenTextCorpus()) {
      c.image.save(QStringLiteral("%1/%2-%3.png").arg(app.arguments()[at + 1]).arg(i++, 3, 10, QChar('0')).arg(QString(c.name).replace(' ', '_')));
    }
    return 0;
  }
  if (app.arguments().contains(QStringLiteral("--ablation"))) return ablation(app.arguments());
  Goals goals;
  // Memory first, while no recognition has run in this process (`--memory` runs only this part).
  if (!app.arguments().contains(QStringLiteral("--no-memory"))) {
    const QImage sparse = screenshot(true);
    TextRecognitionEngine::setShared(engineWith({}));
    const std::optional<double> kept = recognition_memory::measureMemory(sparse, "a 1920x1080 screenshot");
    goals.check("memory kept once idle after a recognition, beside a fresh process",
                kept ? QStringLiteral("%1 MiB").arg(*kept, 0, 'f', 0) : QStringLiteral("not read"), "<= 30 MiB",
                kept && *kept <= 30);
    if (app.arguments().contains(QStringLiteral("--memory"))) return goals.failed ? 1 : 0;
  }
  const bool tuning = app.arguments().contains(QStringLiteral("--tune"));
  const bool onlyWidgets = app.arguments().contains(QStringLiteral("--widgets"));
  const bool onlyWindows = app.arguments().contains(QStringLiteral("--windows"));
  const bool onlyKinds = app.arguments().contains(QStringLiteral("--kinds"));
  if (!onlyWindows && !onlyKinds) {
    const auto widgets = glimmerpad_test::widgetTextCorpus();
    if (widgets.empty()) {
      std::printf("no widget crops found (tests/data/widget-text)\n");
      goals.check("widget corpus held-out, lines >= 11 px exact", QStringLiteral("no crops"), ">= 98 %", false);
    } else {
      const WidgetFigures w = readWidgets(widgets, !tuning, haveCli, dir, verbose);
      if (!tuning) {
        goals.check("widget corpus held-out, lines >= 11 px exact", Goals::percent(w.exact, w.lines), ">= 98 %",
                    w.exact * 100 >= w.lines * 98);
      }
    }
  }
  if (!onlyWidgets && !onlyKinds) {
    const auto windows = glimmerpad_test::windowTextCorpus();
    if (windows.empty()) {
      std::printf("no window crops found (tests/data/window-text, or the folder GLIMMERPAD_WINDOW_TEXT names)\n");
      goals.check("window corpus held-out, lines >= 11 px exact", QStringLiteral("no crops"), ">= 95 %", false);
    } else {
      const WindowFigures w = readWindowCorpus(windows, haveCli, dir, verbose, tuning);
      if (!tuning) {
        goals.check("window corpus held-out, lines >= 11 px exact", Goals::percent(w.exact, w.lines), ">= 95 %",
                    w.exact * 100 >= w.lines * 95);
        goals.check("window corpus held-out, lines of 10 px exact", Goals::percent(w.exactSmall, w.linesSmall),
                    ">= 85 %", w.exactSmall * 100 >= w.linesSmall * 85);
        goals.check("window corpus held-out, fixed-pitch lines whose first or last word changed",
                    QStringLiteral("%1 of %2 lines").arg(w.endsChanged).arg(w.fixedLines), "0", w.endsChanged == 0);
      }
    }
  }
  // Kinds held out whole: xterm in font families no corpus holds, beside families it was tuned on
  // (bitmap families, and antialiased ones the rules for bitmap cells must leave alone); and whole
  // windows of applications, each all tuned on or all held out. The goals count every held-out
  // kind of a corpus together; each kind's own figures are printed beside them.
  if (!onlyWidgets) {
    readKindsCorpus(glimmerpad_test::terminalKindsCorpus(), "terminal kinds (xterm; each font family all tuned on or all held out)",
                    "kinds held out whole", haveCli, dir, verbose, tuning, goals);
    readKindsCorpus(glimmerpad_test::appWindowsCorpus(), "application windows (each application all tuned on or all held out)",
                    "applications held out whole", haveCli, dir, verbose, tuning, goals);
  }
  if (onlyWidgets || onlyWindows || onlyKinds) {
    if (haveCli) std::printf("alike: the command line reads the same PNG crops, one thread, its start-up counted\n");
    return goals.failed ? 1 : 0;
  }
  TextRecognitionEngine::setShared(engineWith({}));
  terminal_lines::readTerminalLines(verbose);

  const auto corpus = glimmerpad_test::screenTextCorpus();
  std::printf("screen text corpus: %zu images\n"
              "  exact >= %d px: images with text of %d px and above read exactly\n"
              "  CER: character error rate over the whole corpus, and over the hardest images\n"
              "  (below %d px);\n"
              "  time: the whole corpus, one thread\n\n",
              corpus.size(), glimmerpad_test::kExactFromPixelSize, glimmerpad_test::kExactFromPixelSize,
              glimmerpad_test::kExactFromPixelSize);
  std::printf("%-28s %10s %9s %9s %11s\n", "reader", "exact>=11", "CER", "CER hard", "time");
  struct Configuration {
    const char* name;
    ScreenTextPreparation::Steps steps;
  } const configurations[] = {
      {"prepared (all steps)", {true, true, true, true, true}},
      {"  without word checks", {true, true, true, true, false}},
      {"  without two-colour redraw", {true, true, true, false, true}},
      {"  without scaling", {true, true, false, true, true}},
      {"  without contrast", {true, false, true, true, true}},
      {"  without locating lines", {false, true, true, true, true}},
      {"not prepared (before)", {false, false, false, false, false}},
  };
  Accuracy rendered;
  for (const auto& c : configurations) {
    const Accuracy accuracy = readCorpus(corpus, engineWith(c.steps));
    accuracy.print(c.name);
    if (&c == &configurations[0]) rendered = accuracy;
    if (verbose) {
      for (const QString& line : accuracy.misread) std::printf("    %s\n", qPrintable(line));
    }
  }
  if (haveCli) {
    const Accuracy cli = readCorpusWithCli(corpus, dir);
    cli.print("tesseract CLI, defaults");
    if (verbose) {
      for (const QString& line : cli.misread) std::printf("    %s\n", qPrintable(line));
    }
  }
  goals.check("rendered corpus, images >= 11 px exact", Goals::percent(rendered.exact, rendered.cases), "100 %",
              rendered.cases > 0 && rendered.exact == rendered.cases);
  TextRecognitionEngine::setShared(engineWith({}));

  struct Sample {
    const char* name;
    QImage image;
    QString path;
    const char* goalName;
    double goalMs;
  } samples[] = {{"crop 400x120", crop(), dir.filePath("crop.png"), "crop 400x120, median", 100},
                 {"screenshot 1920x1080", screenshot(true), dir.filePath("screenshot.png"),
                  "sparse screenshot 1920x1080, median", 1000},
                 {"  not antialiased", screenshot(false), dir.filePath("aliased.png"),
                  "sparse screenshot 1920x1080 without antialiasing, median", 1000}};

  // Start-up on a fresh thread: the engine is kept per thread.
  double firstMs = 0;
  std::thread([&] {
    QElapsedTimer first;
    first.start();
    TextRecognizer::recognizeJoined(samples[0].image);
    firstMs = first.nsecsElapsed() / 1e6;
  }).join();
  std::printf("\nfirst call on a thread (engine start-up + crop): %.1f ms\n", firstMs);

  std::printf("\n%-22s %14s %14s %14s %22s\n", "image", "prepared", "not prepared", "tesseract CLI",
              "CLI, OMP_THREAD_LIMIT=1");
  const auto unprepared = engineWith({false, false, false, false, false});
  for (auto& s : samples) {
    s.image.save(s.path, "PNG");
    QString joined, joinedBefore;
    const double inProcess = medianMs([&] {
      joined = TextRecognizer::recognizeJoined(s.image);
      return true;
    });
    const auto prepared = TextRecognitionEngine::shared();
    TextRecognitionEngine::setShared(unprepared);
    const double before = medianMs([&] {
      joinedBefore = TextRecognizer::recognizeJoined(s.image);
      return true;
    });
    TextRecognitionEngine::setShared(prepared);
    QString cliText;
    // OpenMP's spinning threads make the default CLI very slow on a busy machine: fewer runs.
    const double cli = haveCli ? medianMs([&] { return runTesseract(s.path, false); }, 3) : -1;
    const double cliSingle = haveCli ? medianMs([&] { return runTesseract(s.path, true, &cliText); }) : -1;
    std::printf("%-22s %11.1f ms %11.1f ms %s %s\n", s.name, inProcess, before,
                qPrintable(formatMs(cli, 11)), qPrintable(formatMs(cliSingle, 19)));
    std::printf("  prepared:     %lld lines, first \"%s\"\n", (long long)joined.count(QLatin1Char('\n')) + 1,
                qPrintable(firstLine(joined)));
    std::printf("  not prepared: %lld lines, first \"%s\"\n",
                (long long)joinedBefore.count(QLatin1Char('\n')) + 1, qPrintable(firstLine(joinedBefore)));
    if (haveCli) std::printf("  CLI:          first \"%s\"\n", qPrintable(firstLine(cliText)));
    goals.check(s.goalName, QStringLiteral("%1 ms").arg(inProcess, 0, 'f', 1),
                s.goalMs >= 1000 ? "<= 1000 ms" : "<= 100 ms", inProcess <= s.goalMs);
  }
  std::printf("\nmedians of %d runs (3 for the CLI with its default threads, 60 s limit per run);\n"
              "the CLI pays its start-up (model loading) on every run\n", kRuns);
  std::printf("alike: the command line reads the same PNG files, with the options it is scored with (its defaults;\n"
              "  --psm 6 in its own column), at the same moment in the same run\n"
              "not alike: the command line loads its model on every run; the engine is loaded once and kept\n");
  const int dense = dense_screen::run(cliOneThread, dir);
  return goals.failed || dense != 0 ? 1 : 0;
}
