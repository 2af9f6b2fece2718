#pragma once
// Tesseract shares each step of its LSTM among four OpenMP threads. The recognition already reads
// one line per thread on the shared workers, so each OpenMP region runs inline, on the thread that
// opens it: this library defines the entry points of the OpenMP runtime that Tesseract calls, and
// the executable's definitions come before the runtime's when the dynamic linker binds Tesseract's
// calls. (Keeping the runtime but allowing it one thread costs more: it still builds a team of one
// and wakes its barrier with a system call for every region, hundreds of regions a line, a fifth
// of the processor time of a dense screen.)
namespace vm::inline_openmp {

// Whether the process's OpenMP regions run inline: false when this executable's definitions were
// not the ones bound (a build that does not export them); the runtime is then held to one thread.
bool inEffect();

}  // namespace vm::inline_openmp
