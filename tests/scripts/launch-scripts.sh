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
printf '#!/bin/sh\necho alpha ran\necho "goal: bench_alpha | ran | yes | yes | PASS"\n' >"$work/build/bench/bench_alpha"
printf 'not a program\n' >"$work/build/bench/bench_alpha.cmake"
chmod +x "$work/build/bench/bench_alpha" "$work/build/bench/bench_alpha_autogen"
"$scripts/run-benchmarks" "$work/build" >"$work/out" 2>&1 || fail "run-benchmarks failed: $(cat "$work/out")"
[ "$(grep -c '^== bench_' "$work/out")" = 1 ] || fail "run-benchmarks ran more than the program: $(cat "$work/out")"
grep -q 'alpha ran' "$work/out" || fail "bench_alpha did not run"

# The goal table: every goal line of every benchmark, PASS or FAIL; one FAIL, a line not in the
# shared form or a non-zero exit fails the run, and the table names it.
goal_case() {  # $1: case name, $2: expected exit (0 or fail), $3: text the output must hold, $4: bench_beta's script
  printf '#!/bin/sh\n%s\n' "$4" >"$work/build/bench/bench_beta"
  chmod +x "$work/build/bench/bench_beta"
  "$scripts/run-benchmarks" "$work/build" >"$work/out" 2>&1
  local code=$?
  if [ "$2" = 0 ] && [ $code -ne 0 ]; then fail "$1: run-benchmarks failed: $(cat "$work/out")"; fi
  if [ "$2" = fail ] && [ $code -eq 0 ]; then fail "$1: reported as success: $(cat "$work/out")"; fi
  grep -qF -- "$3" "$work/out" || fail "$1: the output lacks '$3': $(cat "$work/out")"
}
goal_case "passing goals" 0 "3 goals, 0 failed" \
  'echo "goal: bench_beta | speed | 3.0 ms | <= 5 ms | PASS"; echo "  goal: bench_beta | size | 1 MB | <= 2 MB | PASS"'
goal_case "a row per goal" 0 "bench_beta  | size             | 1 MB   | <= 2 MB | PASS" \
  'echo "goal: bench_beta | speed | 3.0 ms | <= 5 ms | PASS"; echo "  goal: bench_beta | size | 1 MB | <= 2 MB | PASS"'
# Figures without a goal pass whatever they show: such a benchmark fails, and is named.
goal_case "a benchmark without goals fails" fail "benchmarks that printed no goal (failed): bench_beta" \
  'echo "speed 3.0 ms"'
goal_case "a failed goal, exit 0" fail "bench_beta | speed | 9.0 ms | <= 5 ms | FAIL" \
  'echo "goal: bench_beta | speed | 9.0 ms | <= 5 ms | FAIL"'
goal_case "a goal line not in the shared form" fail "bench_beta  | under 5 ms   3.0 ms PASS |        | (not in the shared form) | FAIL" \
  'echo "goal: under 5 ms   3.0 ms PASS"'
goal_case "a verdict that is neither" fail "is neither PASS nor FAIL" \
  'echo "goal: bench_beta | speed | 3.0 ms | <= 5 ms | OK"'
goal_case "a non-zero exit" fail "bench_beta  | the benchmark ran to its end | exit status 3" \
  'echo "goal: bench_beta | speed | 3.0 ms | <= 5 ms | PASS"; exit 3'
goal_case "one benchmark by name" 0 "2 goals, 0 failed" 'echo "goal: bench_beta | speed | 3.0 ms | <= 5 ms | PASS"'
"$scripts/run-benchmarks" "$work/build" alpha >"$work/out" 2>&1 || fail "run-benchmarks alpha failed: $(cat "$work/out")"
grep -q 'bench_beta' "$work/out" && fail "run-benchmarks alpha ran bench_beta: $(cat "$work/out")"
"$scripts/run-benchmarks" "$work/build" gamma >"$work/out" 2>&1 && fail "an unknown benchmark name was accepted"
echo "launch scripts: ok"
