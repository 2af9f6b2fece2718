#include "platform/tesseract/InlineOpenMp.h"

#include <dlfcn.h>

namespace {

// The sections of the innermost `parallel sections` region of this thread still to hand out:
// numbered from 1, none left at `end`.
struct Sections {
  unsigned next = 0;
  unsigned end = 0;
};
thread_local Sections sections;

}  // namespace

// The entry points of GCC's OpenMP runtime (libgomp) that a region compiled with GCC calls, with
// the runtime's signatures. A region run inline is its body called once, by the thread that opens
// it, outside any team: the runtime's own omp_get_num_threads() then gives 1 and
// omp_get_thread_num() 0, and its barriers and loops treat the body as a team of one.
// Only the entry points libtesseract calls are defined: the sections handed out here are those of
// `parallel sections` regions (a library starting sections outside a region would need
// GOMP_sections_start defined beside them).
extern "C" {

__attribute__((visibility("default"))) void GOMP_parallel(void (*body)(void*), void* data, unsigned /*threads*/,
                                                          unsigned /*flags*/) {
  body(data);
}

__attribute__((visibility("default"))) void GOMP_parallel_sections(void (*body)(void*), void* data,
                                                                   unsigned /*threads*/, unsigned count,
                                                                   unsigned /*flags*/) {
  // A section may open a region of its own: the outer one's place is kept.
  const Sections outer = sections;
  sections = Sections{1, count + 1};
  body(data);
  sections = outer;
}

// The next section for the calling thread to run, or 0 when none is left.
__attribute__((visibility("default"))) unsigned GOMP_sections_next() {
  return sections.next < sections.end ? sections.next++ : 0;
}

// The end of a region's sections, without waiting for other threads: there are none.
__attribute__((visibility("default"))) void GOMP_sections_end_nowait() {}

}  // extern "C"

namespace vm::inline_openmp {

bool inEffect() {
  return dlsym(RTLD_DEFAULT, "GOMP_parallel") == reinterpret_cast<void*>(&GOMP_parallel) &&
         dlsym(RTLD_DEFAULT, "GOMP_parallel_sections") == reinterpret_cast<void*>(&GOMP_parallel_sections) &&
         dlsym(RTLD_DEFAULT, "GOMP_sections_next") == reinterpret_cast<void*>(&GOMP_sections_next);
}

}  // namespace vm::inline_openmp
