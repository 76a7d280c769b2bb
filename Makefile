BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
APP = $(BUILD)/app/bin/lantern-launcher

.PHONY: all deps configure build test run test-asan test-tsan test-clang test-fuzz clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	$(APP) $(RUN_ARGS)

test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DLANTERN_ASAN=ON -DLANTERN_BUILD_BENCH=OFF"

# The same build and tests with clang, in a folder of its own.
test-clang:
	$(MAKE) test BUILD=build-clang CMAKE_FLAGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)"

# Any report fails its test (exit code 66) without stopping at the first one.
TSAN_OPTIONS_ALL = suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1

test-tsan:
	$(MAKE) build BUILD=build-tsan CMAKE_FLAGS="-DLANTERN_TSAN=ON -DLANTERN_BUILD_BENCH=OFF"
	cd build-tsan && TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang, ASan, UBSan) over the SDK's result parsers, FUZZ_SECONDS each; not part of `test`.
FUZZ_SECONDS ?= 20
test-fuzz: deps
	cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	bash tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
