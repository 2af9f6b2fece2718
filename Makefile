# Glimmerpad: `make run` starts the app, `make test` runs every test. Both install what is missing.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-unit test-x11 test-tsan bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-app $(BUILD)/Vistamark/glimmerpad

test: build
	@scripts/run-tests $(BUILD)

# The recorder's threaded tests under ThreadSanitizer, in their own build folder.
test-tsan: deps
	@scripts/run-tsan-tests $(BUILD)-tsan

bench: build
	@scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD)
