# Glimmerpad: `make run` starts the app, `make test` runs every test. Both install what is missing.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps deps-test deps-bench configure build run test test-unit test-x11 test-tsan bench fuzz clean

all: build

# `make run` installs what the app needs; `make test` and `make bench` add what they need.
deps:
	@scripts/install-deps run

deps-test:
	@scripts/install-deps test

deps-bench:
	@scripts/install-deps bench

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-app $(BUILD)/Vistamark/glimmerpad

test: deps-test build
	@scripts/run-tests $(BUILD)

# The recorder's threaded tests under ThreadSanitizer, in their own build folder.
test-tsan: deps-test
	@scripts/run-tsan-tests $(BUILD)-tsan

bench: deps-bench build
	@scripts/run-benchmarks $(BUILD)

# Every libFuzzer target for FUZZ_SECONDS each (default 60), in its own clang build folder.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@scripts/install-deps fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/run-fuzz $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
