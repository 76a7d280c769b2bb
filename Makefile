BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
APP = $(BUILD)/app/bin/lantern-launcher

.PHONY: all deps configure build test run test-asan test-tsan test-clang test-fuzz test-faults test-soak test-secrets bench-report clean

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

# The JVM handles SIGSEGV and SIGBUS itself (null checks, safepoints): ASan leaves them to it.
ASAN_OPTIONS_ALL = handle_segv=0:handle_sigbus=0:allow_user_segv_handler=1:detect_leaks=1
UBSAN_OPTIONS_ALL = print_stacktrace=1:halt_on_error=1

test-asan:
	$(MAKE) build BUILD=build-asan CMAKE_FLAGS="-DLANTERN_ASAN=ON -DLANTERN_BUILD_BENCH=OFF"
	cd build-asan && ASAN_OPTIONS="$(ASAN_OPTIONS_ALL)" UBSAN_OPTIONS="$(UBSAN_OPTIONS_ALL)" \
	  ctest --output-on-failure -j $(JOBS)

# The same build and tests with clang, in a folder of its own.
test-clang:
	$(MAKE) test BUILD=build-clang CMAKE_FLAGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)"

# Any report fails its test (exit code 66) without stopping at the first one.
TSAN_OPTIONS_ALL = suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1

test-tsan:
	$(MAKE) build BUILD=build-tsan CMAKE_FLAGS="-DLANTERN_TSAN=ON -DLANTERN_BUILD_BENCH=OFF"
	cd build-tsan && TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang, ASan, UBSan) over the parsers of outside input, FUZZ_SECONDS each; not part of `test`.
FUZZ_SECONDS ?= 60
test-fuzz: deps
	cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	bash tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The remote road against a development server with faults set (tests/faults/run.sh); FAULTS picks cases.
FAULTS ?=
test-faults: build
	bash tests/faults/run.sh $(BUILD) $(FAULTS)

# 16 threads logging for 30 s while the frame loop saves; the decoded file is checked.
test-soak: build
	bash tests/soak/log_soak.sh $(BUILD)

# The roads and the account sample with known secrets; none may show in clear in logs or data files.
test-secrets: build
	bash tests/secrets/scan.sh $(BUILD)

# Every benchmark side by side, one line per figure against its target.
bench-report: build
	bash bench/report.sh $(BUILD)

clean:
	rm -rf $(BUILD)
