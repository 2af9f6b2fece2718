// Tesseract's OpenMP regions run inline, on the thread that opens them, with every section of a
// `parallel sections` region run once, in order, also when a section opens a region of its own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>
#include <vector>

#include "platform/tesseract/InlineOpenMp.h"

extern "C" {
void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags);
void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
unsigned GOMP_sections_next();
void GOMP_sections_end_nowait();
}

namespace {

// What a region's body saw: the sections it ran (0 marks where a nested region's ran) and its thread.
struct Seen {
  std::vector<unsigned> sections;
  std::vector<std::thread::id> threads;
  unsigned nestedCount = 0;  // a region of this many sections opened from section 2
};

// A `parallel sections` body as GCC compiles it: take sections until none is left.
void sectionsBody(void* data) {
  auto& seen = *static_cast<Seen*>(data);
  seen.threads.push_back(std::this_thread::get_id());
  for (unsigned section = GOMP_sections_next(); section != 0; section = GOMP_sections_next()) {
    seen.sections.push_back(section);
    if (section == 2 && seen.nestedCount > 0) {
      Seen inner;
      GOMP_parallel_sections(sectionsBody, &inner, 4, seen.nestedCount, 0);
      seen.sections.push_back(0);
      seen.sections.insert(seen.sections.end(), inner.sections.begin(), inner.sections.end());
      seen.sections.push_back(0);
    }
  }
  GOMP_sections_end_nowait();
}

}  // namespace

TEST(InlineOpenMp, TakesTheRuntimesPlaceInThisProcess) {
  // Tesseract's calls are bound to these definitions only when the executable exports them.
  EXPECT_TRUE(vm::inline_openmp::inEffect());
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "GOMP_parallel"), reinterpret_cast<void*>(&GOMP_parallel));
}

TEST(InlineOpenMp, RunsEachRegionOnceOnTheCallingThread) {
  Seen seen;
  GOMP_parallel([](void* data) { static_cast<Seen*>(data)->threads.push_back(std::this_thread::get_id()); },
                &seen, 4, 0);
  EXPECT_EQ(seen.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST(InlineOpenMp, HandsOutEverySectionOnceInOrder) {
  const struct {
    unsigned count, nested;
    std::vector<unsigned> expected;
  } cases[] = {
      {0, 0, {}},
      {1, 0, {1}},
      {4, 0, {1, 2, 3, 4}},
      // A region opened from a section has sections of its own; the outer one goes on after it.
      {3, 2, {1, 2, 0, 1, 2, 0, 3}},
  };
  for (const auto& c : cases) {
    Seen seen;
    seen.nestedCount = c.nested;
    GOMP_parallel_sections(sectionsBody, &seen, 4, c.count, 0);
    EXPECT_EQ(seen.sections, c.expected) << c.count << " sections";
    EXPECT_EQ(seen.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // Outside any region nothing is left to hand out.
    EXPECT_EQ(GOMP_sections_next(), 0u);
  }
}
