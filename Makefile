# Thin wrapper around CMake and ctest.
#   make / make build   configure build/ (Release, -O2) and build
#   make demo           build, then assemble examples/demo.a05
#   make test           build, then run every test through ctest
#   make install        install qz05 (and its man page) under PREFIX
#   make clean          remove build/
# Extra CMake settings go in CMAKE_FLAGS, e.g. make test CMAKE_FLAGS=-DQZ05_WERROR=ON

BUILD      ?= build
PREFIX     ?= /usr/local
CMAKE_FLAGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

MAKEFLAGS  += --no-print-directory

.PHONY: all build configure demo test install clean check-tools

all: build

# What a build needs; each missing piece is named with its Debian package.
check-tools:
	@missing=""; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	command -v python3 >/dev/null 2>&1 || missing="$$missing python3"; \
	[ -f /usr/include/gtest/gtest.h ] || [ -f /usr/src/googletest/CMakeLists.txt ] || \
	  missing="$$missing libgtest-dev googletest"; \
	lit=""; \
	for c in llvm-config llvm-config-20 llvm-config-19 llvm-config-18 llvm-config-17 \
	         llvm-config-16 llvm-config-15 llvm-config-14; do \
	  command -v $$c >/dev/null 2>&1 || continue; \
	  b=$$($$c --bindir 2>/dev/null); o=$$($$c --obj-root 2>/dev/null); \
	  if [ -x "$$b/FileCheck" ] && [ -x "$$b/not" ] && [ -f "$$o/build/utils/lit/lit.py" ]; then \
	    lit=yes; break; fi; \
	done; \
	[ -n "$$lit" ] || missing="$$missing llvm llvm-14-tools"; \
	if [ -n "$$missing" ]; then \
	  echo "Missing tools. Install them with:"; \
	  echo "  apt-get install$$missing"; \
	  echo "(FileCheck, not and lit.py come with llvm-14-tools, llvm-config with llvm)"; \
	  exit 1; \
	fi

configure: check-tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target qz05
	@rm -f $(BUILD)/demo.bin
	$(BUILD)/qz05 -l- -o$(BUILD)/demo.bin examples/demo.a05
	@if [ -f $(BUILD)/demo.bin ]; then \
	  echo; echo "Wrote $(BUILD)/demo.bin (offsets in hex, * marks repeated lines):"; \
	  od -Ax -tx1 $(BUILD)/demo.bin; fi

test: build
	@command -v bison >/dev/null 2>&1 || \
	  echo "Note: without bison (apt-get install bison) the parser table check is skipped."
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target qz05
	cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD)
