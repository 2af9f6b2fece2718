// Tesseract's OpenMP regions run inline, on the thread that opens them, with every section of a
// `parallel sections` region run once, in order, also when a section opens a region of its own.
// Every other caller of the runtime's entry points (another library, this program) gets the
// runtime itself, with the team it asks for.
#include <QImage>
#include <gtest/gtest.h>
#include <tesseract/baseapi.h>

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DrawnText.h"
#include "platform/tesseract/InlineOpenMp.h"

extern "C" {
void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags);
void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
unsigned GOMP_sections_next();
void GOMP_sections_end_nowait();
}

namespace {

namespace inline_openmp = vm::inline_openmp;

// What a region's body saw: the sections it ran (0 marks where a nested region's ran) and its thread.
struct Seen {
  std::vector<unsigned> sections;
  std::vector<std::thread::id> threads;
  unsigned nestedCount = 0;     // an inline region of this many sections opened from section 2
  bool runtimeRegion = false;   // a region of the runtime's opened from section 2
};

// A `parallel sections` body as GCC compiles it: take sections from the runtime's entry point
// until none is left. Inside an inline region, these calls are the inline region's.
void sectionsBody(void* data) {
  auto& seen = *static_cast<Seen*>(data);
  seen.threads.push_back(std::this_thread::get_id());
  for (unsigned section = GOMP_sections_next(); section != 0; section = GOMP_sections_next()) {
    seen.sections.push_back(section);
    if (section != 2) continue;
    if (seen.nestedCount > 0) {
      Seen inner;
      inline_openmp::runSectionsInline(sectionsBody, &inner, seen.nestedCount);
      seen.sections.push_back(0);
      seen.sections.insert(seen.sections.end(), inner.sections.begin(), inner.sections.end());
      seen.sections.push_back(0);
    }
    if (seen.runtimeRegion) GOMP_parallel([](void*) {}, nullptr, 2, 0);
  }
  GOMP_sections_end_nowait();
}

std::vector<std::string> tesseractsImports() {
  for (const inline_openmp::OpenMpImporter& importer : inline_openmp::openMpImporters()) {
    if (importer.path.find("libtesseract") != std::string::npos) return importer.entryPoints;
  }
  return {};
}

}  // namespace

// Tesseract's calls are bound to these definitions only when the executable exports them: each
// entry point it imports is defined here, at the version whose calls it stands in for, and is
// the first definition of its name in the process (which the dynamic linker binds for any
// version, as these carry none).
TEST(InlineOpenMp, BindsEachEntryPointTesseractImports) {
  EXPECT_TRUE(inline_openmp::inEffect());
  const std::vector<std::string> imports = tesseractsImports();
  ASSERT_FALSE(imports.empty()) << "libtesseract imports no GOMP_* entry point";
  const struct {
    const char* name;
    const char* version;
    void* address;
  } ours[] = {
      {"GOMP_parallel", "GOMP_4.0", reinterpret_cast<void*>(&GOMP_parallel)},
      {"GOMP_parallel_sections", "GOMP_4.0", reinterpret_cast<void*>(&GOMP_parallel_sections)},
      {"GOMP_sections_next", "GOMP_1.0", reinterpret_cast<void*>(&GOMP_sections_next)},
      {"GOMP_sections_end_nowait", "GOMP_1.0", reinterpret_cast<void*>(&GOMP_sections_end_nowait)},
  };
  for (const std::string& import : imports) {
    bool defined = false;
    for (const auto& entry : ours) {
      if (import != std::string(entry.name) + "@" + entry.version) continue;
      defined = true;
      EXPECT_EQ(dlsym(RTLD_DEFAULT, entry.name), entry.address) << import;
    }
    EXPECT_TRUE(defined) << import << " is not defined here at that version: its regions would run half inline";
  }
}

TEST(InlineOpenMp, TesseractsRegionsRunInlineOnTheThreadThatReads) {
  const QImage image = recognition_test::openRecentLine();
  tesseract::TessBaseAPI api;
  ASSERT_EQ(api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY), 0);
  api.SetVariable("debug_file", "/dev/null");
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api.SetImage(image.constBits(), image.width(), image.height(), 4, int(image.bytesPerLine()));
  const unsigned before = inline_openmp::regionsRunInlineOnThisThread();
  std::unique_ptr<char[]> text(api.GetUTF8Text());
  ASSERT_TRUE(text);
  EXPECT_NE(std::string(text.get()).find("recent"), std::string::npos) << text.get();
  EXPECT_GT(inline_openmp::regionsRunInlineOnThisThread(), before) << "Tesseract's regions went to the runtime";
}

// libb2's parallel BLAKE2b hashes lane N on the runtime's thread N: run inline, it would hash
// one lane of four and give another digest without a word.
TEST(InlineOpenMp, OtherCallersRegionsRunOnTheRuntimeWithTheTeamTheyAskFor) {
  const unsigned before = inline_openmp::regionsRunInlineOnThisThread();

  // A region of this program's own, asking for four threads.
  struct Team {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    int bodies = 0;
  } team;
  GOMP_parallel(
      [](void* data) {
        auto& t = *static_cast<Team*>(data);
        const std::lock_guard lock(t.mutex);
        t.threads.insert(std::this_thread::get_id());
        ++t.bodies;
      },
      &team, 4, 0);
  {
    const std::lock_guard lock(team.mutex);
    EXPECT_EQ(team.bodies, 4);
    EXPECT_EQ(team.threads.size(), 4u);
  }

  // libb2, loaded with Qt: the digest of bytes 0, 1, 2, ... (1000 of them), as the BLAKE2bp tree
  // of four BLAKE2b leaves defines it (computed apart from libb2, with Python's hashlib).
  using Blake2bp = int (*)(uint8_t*, const void*, const void*, size_t, size_t, size_t);
  const auto blake2bp = reinterpret_cast<Blake2bp>(dlsym(RTLD_DEFAULT, "blake2bp"));
  ASSERT_TRUE(blake2bp) << "libb2 is not loaded in this process";
  std::vector<uint8_t> input(1000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i);
  uint8_t digest[64] = {};
  ASSERT_EQ(blake2bp(digest, input.data(), nullptr, sizeof digest, input.size(), 0), 0);
  std::string hex;
  for (uint8_t byte : digest) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
  EXPECT_EQ(hex,
            "1ce5b8d6f6fcc89fcb6ed29f12796cc210a03f4763e528cb2c0e1b4b1255d6ae"
            "86c79332529f6368d0bcfe9d316a5f999a53af47a8f0ec4412ce19156bbafd04");

  EXPECT_EQ(inline_openmp::regionsRunInlineOnThisThread(), before);
}

TEST(InlineOpenMp, HandsOutEverySectionOnceInOrder) {
  const struct {
    unsigned count, nested;
    bool runtimeRegion;
    std::vector<unsigned> expected;
  } cases[] = {
      {0, 0, false, {}},
      {1, 0, false, {1}},
      {4, 0, false, {1, 2, 3, 4}},
      // A region opened from a section has sections of its own; the outer one goes on after it.
      {3, 2, false, {1, 2, 0, 1, 2, 0, 3}},
      // So it does after a region of the runtime's, opened by another library from a section.
      {3, 0, true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    Seen seen;
    seen.nestedCount = c.nested;
    seen.runtimeRegion = c.runtimeRegion;
    inline_openmp::runSectionsInline(sectionsBody, &seen, c.count);
    EXPECT_EQ(seen.sections, c.expected) << c.count << " sections";
    EXPECT_EQ(seen.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // Outside any region nothing is left to hand out.
    EXPECT_EQ(inline_openmp::nextInlineSection(), 0u);
  }
}
