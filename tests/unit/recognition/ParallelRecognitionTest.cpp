// The lines of one image read side by side on worker threads, each with its own engine: the same
// reading as on one thread, in reading order, from any caller.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QPainter>

#include <chrono>
#include <future>
#include <thread>

#include "platform/WorkerPool.h"
#include "platform/tesseract/TesseractTextRecognitionEngine.h"

using namespace vm;

namespace {

const QStringList kLanguages = {QStringLiteral("en-US")};

// A terminal-like screen: lines in DejaVu Sans Mono and DejaVu Sans, light on dark and dark on
// light, some drawn without antialiasing (read twice when unsure), of different lengths so that
// they take different times to read. Returns the lines drawn, top to bottom.
QImage drawnScreen(QStringList* drawn) {
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  const struct {
    const char* family;
    bool antialiased;
    const char* text;
  } rows[] = {
      {"DejaVu Sans Mono", true, "ada@build:~/src$ ls -l"},
      {"DejaVu Sans Mono", true, "-rw-r--r-- 1 ada ada 12873 Dec 14 18:02 Renderer.cpp"},
      {"DejaVu Sans", true, "Build finished with 2 warnings"},
      {"DejaVu Sans Mono", false, "make: *** [all] Error 2"},
      {"DejaVu Sans", false, "Saved to /home/hugo/shared"},
      {"DejaVu Sans Mono", true, "cp notes_old.txt ~/backup/"},
      {"DejaVu Sans", true, "Order 7731 shipped to Berlin on Tuesday morning"},
      {"DejaVu Sans Mono", true, "OK"},
  };
  QImage image(900, 60 + 40 * int(std::size(rows)), QImage::Format_RGB32);
  image.fill(QColor(0x1e, 0x1e, 0x1e));
  QPainter painter(&image);
  // The lower half light, so that both themes are in one picture.
  painter.fillRect(QRect(0, image.height() / 2, image.width(), image.height() / 2), Qt::white);
  int y = 30;
  for (const auto& row : rows) {
    QFont font(QString::fromLatin1(row.family));
    font.setPixelSize(16);
    font.setStyleStrategy(row.antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(y < image.height() / 2 ? QColor(0xd4, 0xd4, 0xd4) : QColor(0x20, 0x20, 0x20));
    painter.drawText(QPoint(24, y + 16), QString::fromLatin1(row.text));
    drawn->append(QString::fromLatin1(row.text));
    y += 40;
  }
  return image;
}

QString joined(const std::vector<RecognizedLine>& lines) {
  QStringList texts;
  for (const auto& line : lines) texts.append(line.text);
  return texts.join(QLatin1Char('\n'));
}

// Everything a reading gives, compared exactly.
void expectSameReading(const std::vector<RecognizedLine>& a, const std::vector<RecognizedLine>& b,
                       const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what << "\n" << joined(a).toStdString() << "\n--\n" << joined(b).toStdString();
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].text, b[i].text) << what << " line " << i;
    EXPECT_EQ(a[i].boundingBox, b[i].boundingBox) << what << " line " << i;
    EXPECT_EQ(a[i].confidence, b[i].confidence) << what << " line " << i;
  }
}

}  // namespace

TEST(ParallelRecognition, ReadsTheSameLinesInReadingOrderWhateverTheNumberOfThreads) {
  QStringList drawn;
  const QImage image = drawnScreen(&drawn);
  // No workers: every line read one after another on the calling thread.
  WorkerPool none(0);
  const auto serial = TesseractTextRecognitionEngine(ScreenTextPreparation(), &none).recognize(image, kLanguages);
  EXPECT_EQ(joined(serial), drawn.join(QLatin1Char('\n')));
  // Top to bottom: boxes are given from the bottom-left, y up.
  for (size_t i = 1; i < serial.size(); ++i) EXPECT_LT(serial[i].boundingBox.y(), serial[i - 1].boundingBox.y()) << i;

  const struct {
    const char* name;
    int workers;
  } cases[] = {{"two threads", 1}, {"four threads", 3}, {"eight threads", 7}};
  for (const auto& c : cases) {
    WorkerPool pool(c.workers);
    TesseractTextRecognitionEngine engine(ScreenTextPreparation(), &pool);
    // Twice: the second time every thread's engine is warm and lines land on other threads.
    for (int run = 0; run < 2; ++run) expectSameReading(serial, engine.recognize(image, kLanguages), c.name);
  }
}

TEST(ParallelRecognition, CallersOnTheWorkersAndSideBySideFinishWithTheSameReading) {
  QStringList drawn;
  const QImage image = drawnScreen(&drawn);
  WorkerPool none(0);
  const auto serial = TesseractTextRecognitionEngine(ScreenTextPreparation(), &none).recognize(image, kLanguages);
  ASSERT_FALSE(serial.empty());

  // One worker: a task posted to it that recognises holds the only worker, and its own lines
  // still get read (by itself); pieces of a job on the workers recognise as well.
  WorkerPool pool(1);
  TesseractTextRecognitionEngine engine(ScreenTextPreparation(), &pool);
  std::vector<RecognizedLine> fromTask;
  std::shared_future<void> task = pool.post([&] { fromTask = engine.recognize(image, kLanguages); });
  ASSERT_EQ(task.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a posted task never finished";
  task.get();
  expectSameReading(serial, fromTask, "from a posted task");

  std::vector<std::vector<RecognizedLine>> fromPieces(3);
  pool.run(3, [&](int i) { fromPieces[size_t(i)] = engine.recognize(image, kLanguages); });
  for (const auto& reading : fromPieces) expectSameReading(serial, reading, "from pieces of a job");

  // Two callers at once share the workers.
  std::vector<RecognizedLine> first, second;
  std::thread a([&] { first = engine.recognize(image, kLanguages); });
  std::thread b([&] { second = engine.recognize(image, kLanguages); });
  a.join();
  b.join();
  expectSameReading(serial, first, "first of two callers");
  expectSameReading(serial, second, "second of two callers");
}
