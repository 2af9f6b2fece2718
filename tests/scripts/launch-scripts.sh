#!/usr/bin/env bash
# The launch scripts behind `make run` and `make bench`, on stand-in programs:
#   run-app without a display names the private display it started, and the program runs there;
#   run-benchmarks runs only benchmark programs (not the build's folders) and reports failures.
set -uo pipefail
scripts="$1"
work=$(mktemp -d /tmp/glimmerpad-scripts-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- run-app
env -u DISPLAY "$scripts/run-app" sh -c 'echo "program sees $DISPLAY"' >"$work/out" 2>"$work/err" \
  || fail "run-app exited with $?: $(cat "$work/err")"
announced=$(grep -o 'DISPLAY=:[0-9]*' "$work/err" | head -1)
[ -n "$announced" ] || fail "run-app did not print DISPLAY=:N: $(cat "$work/err")"
grep -qx "program sees ${announced#DISPLAY=}" "$work/out" || fail "the program did not run on $announced: $(cat "$work/out")"

# --- run-benchmarks
mkdir -p "$work/build/bench/bench_alpha_autogen" "$work/build/bench/CMakeFiles"
printf '#!/bin/sh\necho alpha ran\n' >"$work/build/bench/bench_alpha"
printf 'not a program\n' >"$work/build/bench/bench_alpha.cmake"
chmod +x "$work/build/bench/bench_alpha" "$work/build/bench/bench_alpha_autogen"
"$scripts/run-benchmarks" "$work/build" >"$work/out" 2>&1 || fail "run-benchmarks failed: $(cat "$work/out")"
[ "$(grep -c '^== ' "$work/out")" = 1 ] || fail "run-benchmarks ran more than the program: $(cat "$work/out")"
grep -q 'alpha ran' "$work/out" || fail "bench_alpha did not run"

printf '#!/bin/sh\nexit 3\n' >"$work/build/bench/bench_broken"
chmod +x "$work/build/bench/bench_broken"
"$scripts/run-benchmarks" "$work/build" >"$work/out" 2>&1 && fail "a failing benchmark was reported as success"
grep -q 'bench_broken failed' "$work/out" || fail "the failing benchmark is not named: $(cat "$work/out")"
echo "launch scripts: ok"
