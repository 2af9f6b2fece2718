// Engines are kept between recognitions, lent to one reader at a time, and let go once none has
// been used for a while, so that an idle application gives their memory back.
#include <gtest/gtest.h>

#include <tesseract/baseapi.h>

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <memory>
#include <string>
#include <thread>

#include "platform/PlatformError.h"
#include "platform/tesseract/TesseractEngines.h"
#include "DrawnText.h"

using vm::TesseractEngines;

namespace {

// What `api` reads in a line of interface text drawn for it.
std::string readDrawnLine(tesseract::TessBaseAPI& api) {
  const QImage image = recognition_test::openRecentLine();
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api.SetImage(image.constBits(), image.width(), image.height(), 4, int(image.bytesPerLine()));
  const std::unique_ptr<char[]> text(api.GetUTF8Text());
  return text ? std::string(text.get()) : std::string();
}

}  // namespace

TEST(TesseractEngines, AnEngineGivenBackIsLentAgainAndNotTwiceAtOnce) {
  TesseractEngines engines(std::chrono::hours(1));
  tesseract::TessBaseAPI *first = nullptr, *second = nullptr;
  {
    TesseractEngines::Lease lease = engines.lease("eng");
    first = &lease.api();
    EXPECT_EQ(engines.kept(), 0u);
    // A second reader at the same time gets an engine of its own.
    TesseractEngines::Lease other = engines.lease("eng");
    second = &other.api();
    EXPECT_NE(second, first);
  }
  EXPECT_EQ(engines.kept(), 2u);
  TesseractEngines::Lease again = engines.lease("eng");
  EXPECT_TRUE(&again.api() == first || &again.api() == second);
  EXPECT_EQ(engines.kept(), 1u);
}

TEST(TesseractEngines, KeptEnginesGoWhenAskedAndNewOnesStartAfter) {
  TesseractEngines engines(std::chrono::hours(1));
  { TesseractEngines::Lease lease = engines.lease("eng"); }
  EXPECT_EQ(engines.releaseKept(), 1u);
  EXPECT_EQ(engines.kept(), 0u);
  TesseractEngines::Lease lease = engines.lease("eng");
  EXPECT_EQ(lease.api().GetInitLanguagesAsString(), std::string("eng"));
}

TEST(TesseractEngines, LanguageDataThatCannotLoadIsAnErrorAndLendsNothing) {
  TesseractEngines engines(std::chrono::hours(1));
  EXPECT_THROW(engines.lease("no_such_model"), vm::PlatformError);
  // Nothing counts as lent: kept engines still go once idle.
  { TesseractEngines::Lease lease = engines.lease("eng"); }
  EXPECT_EQ(engines.releaseKept(), 1u);
}

TEST(TesseractEngines, EnginesIdleForTheirTimeAreLetGo) {
  TesseractEngines engines(std::chrono::milliseconds(0));
  { TesseractEngines::Lease lease = engines.lease("eng"); }
  // Let go by the engines' own thread; waited for with a bound, not a fixed time.
  QElapsedTimer waited;
  waited.start();
  while (engines.kept() > 0 && waited.elapsed() < 30000) QThread::msleep(10);
  EXPECT_EQ(engines.kept(), 0u);
  // An engine lent is never let go under its reader.
  TesseractEngines::Lease lease = engines.lease("eng");
  QThread::msleep(50);
  EXPECT_EQ(lease.api().GetInitLanguagesAsString(), std::string("eng"));
}

// The engines let go take the dictionaries they shared out of Tesseract's cache, while another
// reader may still hold an engine that uses the same ones.
TEST(TesseractEngines, EnginesLetGoWhileAnotherIsLentLeaveItReadingAndLaterOnesStartAfresh) {
  TesseractEngines engines(std::chrono::hours(1));
  TesseractEngines::Lease lent = engines.lease("eng");
  // Started and given back on a thread of its own, as a worker's is.
  std::thread([&] { TesseractEngines::Lease other = engines.lease("eng"); }).join();
  ASSERT_EQ(engines.kept(), 1u);
  EXPECT_EQ(engines.releaseKept(), 1u);
  const std::string lentReads = readDrawnLine(lent.api());
  EXPECT_NE(lentReads.find("recent"), std::string::npos) << lentReads;
  TesseractEngines::Lease started = engines.lease("eng");
  EXPECT_NE(&started.api(), &lent.api());
  const std::string startedReads = readDrawnLine(started.api());
  EXPECT_NE(startedReads.find("recent"), std::string::npos) << startedReads;
}
