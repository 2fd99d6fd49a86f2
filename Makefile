# make demo   install what is missing, build, run the host against the simulator
# make test   install what is missing, build, run every test
# ARCH=armhf or ARCH=arm64 cross-builds into build-ARCH (make cross, make test)
# and runs the tests under qemu's user-mode emulation.
MAKEFLAGS += --no-print-directory
SANITIZE ?=
ARCH ?=
ifneq ($(ARCH),)
ifeq ($(filter $(ARCH),armhf arm64),)
$(error ARCH must be armhf or arm64, not '$(ARCH)')
endif
ifneq ($(SANITIZE),)
$(error SANITIZE builds are native only)
endif
BUILD ?= build-$(ARCH)
DEPS = base $(ARCH)
# Benchmarks under emulation say nothing about a panel: left out.
ARCH_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-$(ARCH).cmake -DXGT_BUILD_BENCH=OFF
else ifeq ($(SANITIZE),)
BUILD ?= build
DEPS = base
else
BUILD ?= build-$(SANITIZE)
DEPS = base
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# What the demo runs and what is installed: no tests, no benchmarks.
DEMO_TARGETS = LG_XGT_CPU xgt-host xgt-sim

PREFIX ?= /usr/local

.PHONY: all deps configure build build-demo test demo bench fuzz memcheck install cross package clean

all: build

deps:
	@./scripts/install-deps.sh $(DEPS)

configure: deps
	@cmake -S . -B $(BUILD) -DXGT_SANITIZE=$(SANITIZE) $(ARCH_FLAGS) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

build-demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)

cross:
	@test -n "$(ARCH)" || { echo "make cross needs ARCH=armhf or ARCH=arm64" >&2; exit 2; }
	@$(MAKE) build ARCH=$(ARCH)

# The gateway's tests want a broker, the dissector's test tshark (the build
# machine's, also beside an emulated build), the panel's browser test
# Chromium (native only); the demo wants none of them.
test: DEPS += broker tshark
ifeq ($(ARCH),)
test: DEPS += browser
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)
else
test: build
	@./scripts/cross-test.sh $(ARCH) $(BUILD) $(JOBS) $(CTEST_FLAGS)
endif

demo: build-demo
	@./scripts/demo.sh $(BUILD)

install: build-demo
	@cmake --install $(BUILD) --prefix $(PREFIX) --strip

# Debian packages for amd64, armhf and arm64 into build-pkg/packages/, each checked.
PACKAGE_ARCHS ?= amd64 armhf arm64
package:
	@./scripts/package.sh $(JOBS) $(PACKAGE_ARCHS)

bench:
	@./scripts/install-deps.sh base bench
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DXGT_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@./scripts/run-bench.sh build-bench

# libFuzzer targets (clang, ASan+UBSan); FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
fuzz:
	@./scripts/install-deps.sh base fuzz
	@CXX=clang++ cmake -S . -B build-fuzz -DXGT_BUILD_FUZZ=ON -DXGT_BUILD_TESTS=OFF -DXGT_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@./scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

# The unit tests under valgrind's memcheck.
memcheck: build
	@./scripts/install-deps.sh base memcheck
	@./scripts/run-memcheck.sh $(BUILD)

clean:
	rm -rf build build-*
