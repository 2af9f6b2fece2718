#!/usr/bin/env bash
# Configures a two-layer tree (core below feature; core/sub belongs to feature, as platform/x11
# sits inside platform/ but above it) once cleanly and once per spelling of an include that
# breaks the layering: every broken one must fail to configure with its reason.
set -uo pipefail
source_root="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

write_tree() {  # $1: the line core/Low.cpp gets; $2: the feature layer's DEPS; $3: its line
  rm -rf "$work/src" "$work/build"
  mkdir -p "$work/src/core/sub" "$work/src/feature"
  cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(LayerCheck LANGUAGES CXX)
include($source_root/cmake/GlimmerpadLayers.cmake)
glimmerpad_layer(low FOLDERS core)
glimmerpad_layer(high FOLDERS feature core/sub $2)
glimmerpad_check_layers()
CMAKE
  printf '#pragma once\nint low();\n' >"$work/src/core/Low.h"
  printf '#include "core/Low.h"\n%s\nint low() { return 1; }\n' "$1" >"$work/src/core/Low.cpp"
  printf '#pragma once\nint high();\n' >"$work/src/feature/High.h"
  printf '#pragma once\nint sub();\n' >"$work/src/core/sub/Sub.h"
  printf '#include "core/sub/Sub.h"\nint sub() { return 3; }\n' >"$work/src/core/sub/Sub.cpp"
  printf '#include "feature/High.h"\n%s\nint high() { return 2; }\n' "${3-#include \"core/Low.h\"}" >"$work/src/feature/High.cpp"
}

configure() { cmake -S "$work/src" -B "$work/build" >"$work/log" 2>&1; }

failures=0
passed=0
check() {  # $1: case name, $2: expected outcome (ok or the text of the error), $3...: the tree
  write_tree "${@:3}"
  if configure; then outcome=ok; else outcome=$(tr '\n' ' ' <"$work/log" | tr -s ' '); fi
  if [ "$2" = ok ] && [ "$outcome" = ok ]; then passed=$((passed + 1)); return; fi
  if [ "$2" != ok ] && [ "$outcome" != ok ] && [[ "$outcome" == *"$2"* ]]; then passed=$((passed + 1)); return; fi
  echo "FAILED: $1: expected '$2', got: ${outcome:0:400}"
  failures=$((failures + 1))
}

upward="a layer it does not build on"
check "a clean tree" ok '' 'DEPS low'
check "quoted upward include" "includes feature/ (\"feature/High.h\"), $upward" '#include "feature/High.h"' 'DEPS low'
check "angle-bracket upward include" "includes feature/ (\"feature/High.h\"), $upward" '#include <feature/High.h>' 'DEPS low'
check "spaces around the hash" "includes feature/ (\"feature/High.h\"), $upward" '  #  include  "feature/High.h"' 'DEPS low'
check "a dot for the include root" "includes feature/ (\"./feature/High.h\"), $upward" '#include "./feature/High.h"' 'DEPS low'
check "relative to the file's own folder, into a folder above" "includes core/sub/ (\"sub/Sub.h\"), $upward" \
  '#include "sub/Sub.h"' 'DEPS low'
check "relative to the file's own folder with a dot, into a folder above" \
  "includes core/sub/ (\"./sub/Sub.h\"), $upward" '#include "./sub/Sub.h"' 'DEPS low'
check "from the include root, into a folder above" "includes core/sub/ (\"core/sub/Sub.h\"), $upward" \
  '#include "core/sub/Sub.h"' 'DEPS low'
check "climbing out with .." 'never with ".."' '#include "../feature/High.h"' 'DEPS low'
check "a library header with a folder" ok '#include <sys/types.h>' 'DEPS low'
check "a header of its own folder, relative" ok '#include "Low.h"' 'DEPS low'
check "a layer named but not used" "names low but includes nothing of it" '' 'DEPS low' '#include <vector>'
if [ $failures -ne 0 ]; then exit 1; fi
echo "layer check: $passed cases passed"
