# Thin wrapper around CMake and ctest.
#   make / make build   configure build/ (Release, -O2) and build
#   make demo           build, then assemble examples/demo.a05
#   make test           turn the tests on in build/, build, then run every
#                       test through ctest
#   make install        install qz05 (and its man page) under PREFIX
#   make fuzz           build the libFuzzer target in build-fuzz/ (clang) and run
#                       it for FUZZ_TIME seconds on FUZZ_JOBS cores
#   make web            build the playground (the assembler in WebAssembly and
#                       its page) into build-web/ with Emscripten; serve it with
#                       python3 -m http.server -d build-web
#   make web-test       make web, then the page's test in headless Chromium
#   make clean          remove build/
# Extra CMake settings go in CMAKE_FLAGS, e.g. make test CMAKE_FLAGS=-DQZ05_WERROR=ON

BUILD      ?= build
PREFIX     ?= /usr/local
CMAKE_FLAGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

MAKEFLAGS  += --no-print-directory

# make fuzz: the fuzzer's own build folder, run time in seconds, parallel
# jobs, and extra libFuzzer flags. New inputs go to $(FUZZ_BUILD)/corpus
# (seeded from tests/fuzz/corpus), findings to $(FUZZ_BUILD)/crashes (those
# of earlier runs are moved to crashes/old).
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
FUZZ_JOBS  ?= $(JOBS)
FUZZ_FLAGS ?=

# make web: the WebAssembly build's folder and its extra CMake settings
# (CMAKE_FLAGS are the native build's). With emcc installed, make test
# builds it too, for the test that holds it to the command line.
WEB_BUILD  ?= build-web
WEB_CMAKE_FLAGS ?=
HAVE_EMCC  := $(shell command -v emcc >/dev/null 2>&1 && echo yes)

.PHONY: all build configure demo test install clean check-tools fuzz web web-test

all: build

# What a build needs, and with make test what the tests need; each missing
# piece is named with its Debian package. Bison is only for the check that
# the committed parser tables are fresh, which is skipped without it.
check-tools:
	@missing=""; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	if [ -n "$(QZ05_TESTS)" ]; then \
	  command -v python3 >/dev/null 2>&1 || missing="$$missing python3"; \
	  command -v groff >/dev/null 2>&1 || missing="$$missing groff-base"; \
	  [ -f /usr/include/gtest/gtest.h ] || [ -f /usr/src/googletest/CMakeLists.txt ] || \
	    missing="$$missing libgtest-dev googletest"; \
	  bash cmake/lit_tools.sh >/dev/null || missing="$$missing $$(bash cmake/lit_tools.sh --packages)"; \
	  command -v bison >/dev/null 2>&1 || \
	    echo "Note: without bison (apt-get install bison) the parser-tables-fresh test is skipped."; \
	fi; \
	if [ -n "$$missing" ]; then \
	  echo "Missing tools. Install them with:"; \
	  echo "  apt-get install$$missing"; \
	  case "$$missing" in *llvm*) echo "($$(bash cmake/lit_tools.sh --hint))";; esac; \
	  exit 1; \
	fi

# The tests are a CMake option that make test turns on; a later make or
# make demo leaves it as it is.
test: QZ05_TESTS = -DQZ05_BUILD_TESTS=ON

configure: check-tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" $(QZ05_TESTS) \
	  "-DQZ05_WEB_BUILD=$(abspath $(WEB_BUILD))" $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target qz05
	@rm -f $(BUILD)/demo.bin
	$(BUILD)/qz05 -q -l- -o$(BUILD)/demo.bin examples/demo.a05
	@if [ -f $(BUILD)/demo.bin ]; then \
	  echo; echo "Wrote $(BUILD)/demo.bin (offsets in hex, * marks repeated lines):"; \
	  od -Ax -tx1 $(BUILD)/demo.bin; fi

ifeq ($(HAVE_EMCC),yes)
test: web
endif
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Emscripten's optimizer runs under node and needs acorn, which Debian's
# node-acorn installs in /usr/share/nodejs: not on node's own search path
# everywhere, so it is named here. The first link of a machine may build
# Emscripten's system libraries; Debian ships those this build uses
# (those of -fwasm-exceptions are the -except ones), so its frozen cache
# is enough.
web:
	@command -v emcc >/dev/null 2>&1 || { echo "make web needs Emscripten: apt-get install emscripten"; exit 1; }
	NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} emcmake cmake -S . -B $(WEB_BUILD) \
	  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" $(WEB_CMAKE_FLAGS) >/dev/null
	NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} cmake --build $(WEB_BUILD) -j $(JOBS)

# The page in headless Chromium through Selenium, against $(BUILD)/qz05's
# outputs; the screenshot is $(WEB_BUILD)/screenshot.png.
# Debian's python3-selenium is the system Python's.
WEB_TEST_PYTHON ?= $(shell [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3)
web-test: web build
	$(WEB_TEST_PYTHON) tests/web/browser_test.py $(WEB_BUILD) $(BUILD)/qz05

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target qz05
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# make bench: build Release, write the benchmark sources into $(BUILD)/bench
# and time them; BENCH_FLAGS go to the runner, e.g. BENCH_FLAGS="--runs 21".
.PHONY: bench
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target qz05
	python3 bench/gen_bench.py $(BUILD)/bench
	python3 bench/run_bench.py $(BENCH_FLAGS) $(BUILD)/qz05 $(BUILD)/bench

# Fails when any job finds a crash, a leak, a sanitizer report or a hang;
# the job logs are $(FUZZ_BUILD)/fuzz-*.log.
fuzz:
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz needs clang: apt-get install clang"; exit 1; }
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQZ05_FUZZ=ON -DQZ05_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target qz05_fuzz
	@mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/crashes/old
	@find $(FUZZ_BUILD)/crashes -maxdepth 1 -type f -exec mv -t $(FUZZ_BUILD)/crashes/old {} +
	@cd $(FUZZ_BUILD) || exit 1; rm -f fuzz-*.log; \
	  echo "Fuzzing for $(FUZZ_TIME) s with $(FUZZ_JOBS) jobs (logs in $(FUZZ_BUILD)/fuzz-*.log)"; \
	  rc=0; ./qz05_fuzz -max_total_time=$(FUZZ_TIME) -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) \
	    -timeout=10 -max_len=8192 -dict="$(CURDIR)/tests/fuzz/qz05.dict" \
	    -print_final_stats=1 -artifact_prefix=crashes/ \
	    $(FUZZ_FLAGS) corpus "$(CURDIR)/tests/fuzz/corpus" >fuzz.out 2>&1 || rc=$$?; \
	  for log in fuzz-*.log; do \
	    [ -f "$$log" ] || continue; \
	    grep -h -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units|ERROR:|SUMMARY:|^artifact_prefix|Test unit written' "$$log" \
	      | sed "s|^|$$log: |"; \
	  done; \
	  if [ -n "$$(find crashes -maxdepth 1 -type f)" ]; then \
	    echo "Findings in $(FUZZ_BUILD)/crashes:"; find crashes -maxdepth 1 -type f; rc=1; fi; \
	  [ $$rc -eq 0 ] || { tail -n 20 fuzz.out; echo "make fuzz: failed"; }; \
	  exit $$rc

clean:
	rm -rf $(BUILD)
