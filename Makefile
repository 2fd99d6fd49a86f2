# make demo   install what is missing, build, run the host against the simulator
# make test   install what is missing, build, run every test
SANITIZE ?=
ifeq ($(SANITIZE),)
BUILD ?= build
else
BUILD ?= build-$(SANITIZE)
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

PREFIX ?= /usr/local

.PHONY: all deps configure build test demo bench fuzz memcheck install clean

all: build

deps:
	@./scripts/install-deps.sh base

configure: deps
	@cmake -S . -B $(BUILD) -DXGT_SANITIZE=$(SANITIZE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

demo: build
	@./scripts/demo.sh $(BUILD)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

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
