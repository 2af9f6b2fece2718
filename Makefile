# Glimmerpad: `make run` starts the app, `make test` runs every test. Both install what is missing.
# `make run` and `make bench` use the optimised build in BUILD; `make test` builds in TEST_BUILD
# with AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors, and the threaded
# parts' tests once more with ThreadSanitizer in TSAN_BUILD.
BUILD ?= build
TEST_BUILD ?= build-test
TSAN_BUILD ?= build-tsan
# What each stage of `make test` cost, printed at its end (scripts/timed).
STAGE_TIMES = $(abspath $(TEST_BUILD))/stage-times.txt
JOBS ?= $(shell nproc)
LAUNCHER = $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The ThreadSanitizer build waits for idle CPU where the kernel allows it.
IDLE := $(shell chrt --idle 0 true 2>/dev/null && echo chrt --idle 0 || echo nice -n 19)

.PHONY: all deps deps-test deps-bench configure build run test-build test test-unit test-x11 test-tsan bench fuzz clean

all: build

# `make run` installs what the app needs; `make test` and `make bench` add what they need.
deps:
	@scripts/install-deps run

deps-test:
	@scripts/install-deps test

deps-bench:
	@scripts/install-deps bench

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERPAD_TESTS=OFF $(LAUNCHER) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-app $(BUILD)/Vistamark/glimmerpad

# -O1 and line tables only: the sanitizers' reports keep their file and line, the build is quicker.
test-build: deps-test
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
	  -DGLIMMERPAD_SANITIZE=address -DGLIMMERPAD_WERROR=ON -DGLIMMERPAD_BENCH=OFF -DGLIMMERPAD_UNITY=ON $(LAUNCHER) >/dev/null
	@: >$(STAGE_TIMES)
	@GLIMMERPAD_STAGE_TIMES=$(STAGE_TIMES) scripts/timed "build, AddressSanitizer and UBSan (GCC)" \
	  cmake --build $(TEST_BUILD) -j $(JOBS)

# The ThreadSanitizer build runs at idle priority beside the tests, on the processor time they
# leave (the X11 ones mostly wait on their displays); its tests run after them. At the end, what
# each stage cost.
test: test-build
	@export GLIMMERPAD_STAGE_TIMES=$(STAGE_TIMES); tsan_log=$$(mktemp); \
	  JOBS=$(JOBS) $(IDLE) scripts/timed "build, ThreadSanitizer (clang, beside the tests)" \
	    scripts/run-tsan-tests --build-only $(TSAN_BUILD) >$$tsan_log 2>&1 & tsan_build=$$!; \
	  scripts/run-tests $(TEST_BUILD); status=$$?; \
	  if wait $$tsan_build; then tail -n 2 $$tsan_log; \
	  else cat $$tsan_log; echo "make test: the ThreadSanitizer build failed" >&2; status=1; fi; rm -f $$tsan_log; \
	  JOBS=$(JOBS) scripts/timed "ThreadSanitizer tests" scripts/run-tsan-tests --run-only $(TSAN_BUILD) || status=1; \
	  echo "== what each stage cost"; cat $$GLIMMERPAD_STAGE_TIMES; \
	  if [ $$status -ne 0 ]; then echo "make test: some tests failed" >&2; fi; exit $$status

# The headless tests alone (ctest -L unit, then each program whole), or the X11 ones alone (every
# private display: plain, compositor, no window manager, two monitors), in the sanitizer build.
test-unit: test-build
	@scripts/run-tests $(TEST_BUILD) unit

test-x11: test-build
	@scripts/run-tests $(TEST_BUILD) x11

# The threaded parts' tests under ThreadSanitizer alone.
test-tsan: deps-test
	@JOBS=$(JOBS) scripts/run-tsan-tests $(TSAN_BUILD)

# Every benchmark, with the app and the helper window they start, then the table of every goal;
# fails when a benchmark fails or a goal does. `make bench BENCH="capture history_panel"` runs some.
BENCH ?=
bench: deps-bench
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERPAD_TESTS=OFF \
	  -DGLIMMERPAD_BENCH=ON $(LAUNCHER) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@scripts/run-benchmarks $(BUILD) $(BENCH)

# Every libFuzzer target for FUZZ_SECONDS each (default 60), in its own clang build folder.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@scripts/install-deps fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/run-fuzz $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
