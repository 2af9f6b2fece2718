#include "platform/tesseract/InlineOpenMp.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// The innermost region this thread runs: one run inline (with the sections of a `parallel
// sections` region still to hand out, numbered from 1, none left at `end`), or none, or one of
// the runtime's, whose own entry points then serve the calls made inside it.
struct OmpRegion {
  bool inlined = false;
  unsigned next = 0;
  unsigned end = 0;
};
thread_local OmpRegion ompRegion;
thread_local unsigned regionsRunInline = 0;

// Runs `open` with `inner` as the thread's innermost region; the outer one is back afterwards
// (a region may open one of its own).
template <typename Open>
void withinOmpRegion(const OmpRegion& inner, Open open) {
  const OmpRegion outer = ompRegion;
  ompRegion = inner;
  open();
  ompRegion = outer;
}

void parallelInline(void (*body)(void*), void* data) {
  ++regionsRunInline;
  withinOmpRegion(OmpRegion{true, 0, 0}, [&] { body(data); });
}

void parallelSectionsInline(void (*body)(void*), void* data, unsigned count) {
  ++regionsRunInline;
  withinOmpRegion(OmpRegion{true, 1, count + 1}, [&] { body(data); });
}

unsigned sectionsNextInline() { return ompRegion.next < ompRegion.end ? ompRegion.next++ : 0; }

using OmpBody = void (*)(void*);
using OmpParallelFn = void (*)(OmpBody, void*, unsigned, unsigned);
using OmpParallelSectionsFn = void (*)(OmpBody, void*, unsigned, unsigned, unsigned);
using OmpSectionsNextFn = unsigned (*)();
using OmpSectionsEndFn = void (*)();

// --- the imports of a loaded object, read from its dynamic section ---

struct ElfDynamicTables {
  const ElfW(Sym)* symbols = nullptr;
  const char* strings = nullptr;
  const ElfW(Half)* versions = nullptr;
  const ElfW(Verneed)* needed = nullptr;
  size_t undefinedEnd = 0;  // undefined symbols come before the hashed ones
};

// The loader relocates some entries of the dynamic section in place and leaves others as offsets
// from the object's base: an address below the base is an offset.
template <typename T>
const T* dynamicAddress(const dl_phdr_info& object, ElfW(Addr) value) {
  return reinterpret_cast<const T*>(value < object.dlpi_addr ? value + object.dlpi_addr : value);
}

ElfDynamicTables dynamicTablesOf(const dl_phdr_info& object) {
  ElfDynamicTables tables;
  const ElfW(Dyn)* dynamic = nullptr;
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    if (object.dlpi_phdr[i].p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
  }
  if (!dynamic) return tables;
  const uint32_t* gnuHash = nullptr;
  const uint32_t* sysvHash = nullptr;
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    switch (entry->d_tag) {
      case DT_SYMTAB: tables.symbols = dynamicAddress<ElfW(Sym)>(object, entry->d_un.d_ptr); break;
      case DT_STRTAB: tables.strings = dynamicAddress<char>(object, entry->d_un.d_ptr); break;
      case DT_VERSYM: tables.versions = dynamicAddress<ElfW(Half)>(object, entry->d_un.d_ptr); break;
      case DT_VERNEED: tables.needed = dynamicAddress<ElfW(Verneed)>(object, entry->d_un.d_ptr); break;
      case DT_GNU_HASH: gnuHash = dynamicAddress<uint32_t>(object, entry->d_un.d_ptr); break;
      case DT_HASH: sysvHash = dynamicAddress<uint32_t>(object, entry->d_un.d_ptr); break;
      default: break;
    }
  }
  // GNU hash: the index of its first symbol; the old hash table: the number of symbols.
  if (gnuHash) tables.undefinedEnd = gnuHash[1];
  else if (sysvHash) tables.undefinedEnd = sysvHash[1];
  if (!tables.symbols || !tables.strings) tables.undefinedEnd = 0;
  return tables;
}

// The version an import asks for ("GOMP_4.0"), or empty.
std::string importVersionOf(const ElfDynamicTables& tables, size_t symbol) {
  if (!tables.versions || !tables.needed) return {};
  const ElfW(Half) index = tables.versions[symbol] & 0x7fff;
  if (index < 2) return {};
  for (const ElfW(Verneed)* need = tables.needed;;) {
    auto aux = reinterpret_cast<const ElfW(Vernaux)*>(reinterpret_cast<const char*>(need) + need->vn_aux);
    for (unsigned i = 0; i < need->vn_cnt; ++i) {
      if (aux->vna_other == index) return tables.strings + aux->vna_name;
      aux = reinterpret_cast<const ElfW(Vernaux)*>(reinterpret_cast<const char*>(aux) + aux->vna_next);
    }
    if (need->vn_next == 0) break;
    need = reinterpret_cast<const ElfW(Verneed)*>(reinterpret_cast<const char*>(need) + need->vn_next);
  }
  return {};
}

// The runtime entry points the object imports, as "name@version", sorted.
std::vector<std::string> openMpImportsOf(const dl_phdr_info& object) {
  const ElfDynamicTables tables = dynamicTablesOf(object);
  std::vector<std::string> imports;
  for (size_t i = 1; i < tables.undefinedEnd; ++i) {
    const ElfW(Sym)& symbol = tables.symbols[i];
    if (symbol.st_shndx != SHN_UNDEF) continue;
    const char* name = tables.strings + symbol.st_name;
    if (std::strncmp(name, "GOMP_", 5) != 0) continue;
    const std::string version = importVersionOf(tables, i);
    imports.push_back(version.empty() ? std::string(name) : std::string(name) + "@" + version);
  }
  std::sort(imports.begin(), imports.end());
  return imports;
}

bool objectHolds(const dl_phdr_info& object, const void* address) {
  const auto value = reinterpret_cast<ElfW(Addr)>(address);
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = object.dlpi_phdr[i];
    const ElfW(Addr) start = object.dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && value >= start && value < start + segment.p_memsz) return true;
  }
  return false;
}

// --- which regions run inline ---

struct TesseractCodeRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// Where Tesseract's code lies, and whether every entry point it imports (by name and version) is
// one defined here and bound here by the dynamic linker.
struct TesseractScope {
  std::vector<TesseractCodeRange> code;
  std::vector<std::string> imports;
  bool inline_ = false;
};

const TesseractScope& tesseractScope();

// The runtime's own entry points, for every call this process does not run inline.
struct OmpRuntime {
  OmpParallelFn parallel = nullptr;
  OmpParallelSectionsFn parallelSections = nullptr;
  OmpSectionsNextFn sectionsNext = nullptr;
  OmpSectionsEndFn sectionsEnd = nullptr;
};

const OmpRuntime& ompRuntime() {
  static const OmpRuntime found = [] {
    OmpRuntime r;
    // The objects after the executable, whose definitions come first.
    r.parallel = reinterpret_cast<OmpParallelFn>(dlvsym(RTLD_NEXT, "GOMP_parallel", "GOMP_4.0"));
    r.parallelSections = reinterpret_cast<OmpParallelSectionsFn>(dlvsym(RTLD_NEXT, "GOMP_parallel_sections", "GOMP_4.0"));
    r.sectionsNext = reinterpret_cast<OmpSectionsNextFn>(dlvsym(RTLD_NEXT, "GOMP_sections_next", "GOMP_1.0"));
    r.sectionsEnd = reinterpret_cast<OmpSectionsEndFn>(dlvsym(RTLD_NEXT, "GOMP_sections_end_nowait", "GOMP_1.0"));
    return r;
  }();
  return found;
}

bool inTesseract(OmpBody body) {
  const auto address = reinterpret_cast<uintptr_t>(body);
  for (const TesseractCodeRange& range : tesseractScope().code) {
    if (address >= range.begin && address < range.end) return true;
  }
  return false;
}

// A region opened with `body` runs inline when it is Tesseract's and the stand-in holds for it
// (or when no runtime is loaded to run it); where the stand-in does not hold, Tesseract's regions
// get a team of one from the runtime, and every other library's the team it asks for.
enum class OmpRoute { inlined, runtimeOneThread, runtime };
OmpRoute ompRouteFor(OmpBody body, bool runtimeHasIt) {
  if (!runtimeHasIt) return OmpRoute::inlined;
  if (!inTesseract(body)) return OmpRoute::runtime;
  return tesseractScope().inline_ ? OmpRoute::inlined : OmpRoute::runtimeOneThread;
}

}  // namespace

// The entry points of libgomp that a region compiled with GCC calls, with the runtime's
// signatures. A region run inline is its body called once, by the thread that opens it, outside
// any team: the runtime's own omp_get_num_threads() then gives 1 and omp_get_thread_num() 0, and
// its barriers and loops treat the body as a team of one. Only the entry points libtesseract
// calls are defined: the sections handed out here are those of `parallel sections` regions.
// Whose region it is shows in its body, the function the compiler outlined from the region's
// code, which lies in the library that holds the region (the address a call returns to may not:
// a call at a function's end may be a jump). The calls made inside a region go where the region
// went: to the inline sections of this thread's innermost inline region, or to the runtime.
extern "C" {

__attribute__((visibility("default"))) void GOMP_parallel(OmpBody body, void* data, unsigned threads, unsigned flags) {
  const OmpRuntime& real = ompRuntime();
  switch (ompRouteFor(body, real.parallel != nullptr)) {
    case OmpRoute::inlined: return parallelInline(body, data);
    case OmpRoute::runtimeOneThread:
      return withinOmpRegion(OmpRegion{}, [&] { real.parallel(body, data, 1, flags); });
    case OmpRoute::runtime: return withinOmpRegion(OmpRegion{}, [&] { real.parallel(body, data, threads, flags); });
  }
}

__attribute__((visibility("default"))) void GOMP_parallel_sections(OmpBody body, void* data, unsigned threads,
                                                                   unsigned count, unsigned flags) {
  const OmpRuntime& real = ompRuntime();
  switch (ompRouteFor(body, real.parallelSections != nullptr)) {
    case OmpRoute::inlined: return parallelSectionsInline(body, data, count);
    case OmpRoute::runtimeOneThread:
      return withinOmpRegion(OmpRegion{}, [&] { real.parallelSections(body, data, 1, count, flags); });
    case OmpRoute::runtime:
      return withinOmpRegion(OmpRegion{}, [&] { real.parallelSections(body, data, threads, count, flags); });
  }
}

// The next section for the calling thread to run, or 0 when none is left.
__attribute__((visibility("default"))) unsigned GOMP_sections_next() {
  if (!ompRegion.inlined && ompRuntime().sectionsNext) return ompRuntime().sectionsNext();
  return sectionsNextInline();
}

// The end of a region's sections, without waiting for other threads: inline there are none.
__attribute__((visibility("default"))) void GOMP_sections_end_nowait() {
  if (!ompRegion.inlined && ompRuntime().sectionsEnd) ompRuntime().sectionsEnd();
}

}  // extern "C"

namespace {

// The entry points defined above, with the versions the runtime gives them.
struct StandInEntryPoint {
  const char* name;
  const char* version;
  const void* ours;
};
const StandInEntryPoint kStandInEntryPoints[] = {
    {"GOMP_parallel", "GOMP_4.0", reinterpret_cast<const void*>(&GOMP_parallel)},
    {"GOMP_parallel_sections", "GOMP_4.0", reinterpret_cast<const void*>(&GOMP_parallel_sections)},
    {"GOMP_sections_next", "GOMP_1.0", reinterpret_cast<const void*>(&GOMP_sections_next)},
    {"GOMP_sections_end_nowait", "GOMP_1.0", reinterpret_cast<const void*>(&GOMP_sections_end_nowait)},
};

const TesseractScope& tesseractScope() {
  static const TesseractScope scope = [] {
    struct Search {
      const void* tesseractCode;
      TesseractScope scope;
    } search{dlsym(RTLD_DEFAULT, "TessVersion"), {}};  // a function of libtesseract's own
    if (!search.tesseractCode) return TesseractScope{};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
          auto& s = *static_cast<Search*>(data);
          if (!objectHolds(*object, s.tesseractCode)) return 0;
          for (int i = 0; i < object->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = object->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
            const uintptr_t start = object->dlpi_addr + segment.p_vaddr;
            s.scope.code.push_back({start, start + segment.p_memsz});
          }
          s.scope.imports = openMpImportsOf(*object);
          return 1;
        },
        &search);
    TesseractScope& scope = search.scope;
    scope.inline_ = !scope.code.empty() && !scope.imports.empty();
    for (const std::string& import : scope.imports) {
      // Only the entry points defined here, at the version whose calls they stand in for.
      const auto defined = std::find_if(std::begin(kStandInEntryPoints), std::end(kStandInEntryPoints), [&](const auto& entry) {
        return import == std::string(entry.name) + "@" + entry.version;
      });
      if (defined == std::end(kStandInEntryPoints)) {
        scope.inline_ = false;
        continue;
      }
      // The dynamic linker binds an import to the first definition of its name in the process's
      // scope whose version it accepts; ours carry none, which every version accepts, so the
      // import is ours when the first definition of the name is. (dlvsym asks for the version
      // itself, which ours do not carry: it finds the runtime's.)
      if (dlsym(RTLD_DEFAULT, defined->name) != defined->ours) scope.inline_ = false;
    }
    return scope;
  }();
  return scope;
}

}  // namespace

namespace vm::inline_openmp {

bool inEffect() { return tesseractScope().inline_; }

unsigned regionsRunInlineOnThisThread() { return regionsRunInline; }

void runSectionsInline(void (*body)(void*), void* data, unsigned count) { parallelSectionsInline(body, data, count); }

unsigned nextInlineSection() { return sectionsNextInline(); }

std::vector<OpenMpImporter> openMpImporters() {
  std::vector<OpenMpImporter> found;
  dl_iterate_phdr(
      [](dl_phdr_info* object, size_t, void* data) {
        std::vector<std::string> imports = openMpImportsOf(*object);
        if (!imports.empty()) {
          static_cast<std::vector<OpenMpImporter>*>(data)->push_back(
              {object->dlpi_name ? object->dlpi_name : "", std::move(imports)});
        }
        return 0;
      },
      &found);
  return found;
}

}  // namespace vm::inline_openmp
