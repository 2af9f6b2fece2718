#!/usr/bin/env bash
# The C allocator's settings belong to the whole process and have one owner,
# platform/AllocatorPolicy: only it changes them (mallopt) or hands the heaps' free pages back
# (malloc_trim). A call anywhere else in the product, its tests or its benchmarks fails this
# check: it would change what every other path allocates for the rest of the process's life.
set -uo pipefail
root="$1"
pattern='\b(mallopt|malloc_trim)[[:space:]]*\('
found=$(cd "$root" && grep -rnE "$pattern" VistamarkCore Vistamark tests bench --include='*.cpp' --include='*.h' |
  grep -vE '^VistamarkCore/platform/AllocatorPolicy\.cpp:')
if [ -n "$found" ]; then
  echo "The allocator's settings changed outside platform/AllocatorPolicy:" >&2
  echo "$found" >&2
  exit 1
fi
echo "one owner of the allocator's settings: ok"
