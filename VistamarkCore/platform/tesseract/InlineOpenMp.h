#pragma once
// Tesseract shares each step of its LSTM among four OpenMP threads. The recognition already reads
// one line per thread on the shared workers, so Tesseract's OpenMP regions run inline, on the
// thread that opens them: this library defines the entry points of GCC's OpenMP runtime (libgomp)
// that Tesseract calls, and the executable's definitions come before the runtime's when the
// dynamic linker binds Tesseract's calls. (Keeping the runtime but allowing it one thread costs
// more: it still builds a team of one and wakes its barrier with a system call for every region,
// hundreds of regions a line.)
//
// Other libraries of the process call the same entry points (libb2 through Qt, libsoxr and
// libvidstab through libav), and some need the team they ask for: libb2's parallel BLAKE2 hashes
// lane N on thread N. So a region runs inline only when Tesseract opened it; any other caller's
// call goes on to the runtime's own entry point, as if these definitions were not there.
#include <string>
#include <vector>

namespace vm::inline_openmp {

// Whether Tesseract's OpenMP regions run inline: the entry points Tesseract imports from the
// runtime (by name and version) are all defined here and bound here. False for a build that
// does not export them, or a Tesseract that imports other entry points or another runtime's;
// its regions then run on the runtime, held to one thread.
bool inEffect();

// One object loaded in this process and the OpenMP runtime entry points ("GOMP_*") it imports,
// each as "name@version".
struct OpenMpImporter {
  std::string path;  // as the dynamic linker names it; the executable's is empty
  std::vector<std::string> entryPoints;
};
std::vector<OpenMpImporter> openMpImporters();

// How many OpenMP regions the calling thread has run inline so far.
unsigned regionsRunInlineOnThisThread();

// A `parallel sections` region of `count` sections run inline, and the next of its sections for
// the body to run (0: none left), as Tesseract's calls run them.
void runSectionsInline(void (*body)(void*), void* data, unsigned count);
unsigned nextInlineSection();

}  // namespace vm::inline_openmp
