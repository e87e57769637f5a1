# Kestrova: `make run` sets up, builds and starts the application;
# `make test` sets up, builds with sanitizers and runs every test.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
REL   := build/release
TST   := build/test
BEN   := build/bench
FUZ   := build/fuzz
PREFIX ?= /usr/local
FRONTEND := $(wildcard frontend/package.json)

.PHONY: all setup frontend build run test test-cpp test-frontend test-e2e test-desktop bench fuzz install clean

all: build

setup:
	@scripts/install-deps

# The page is built before the program, which embeds frontend/dist.
frontend: setup
ifneq ($(FRONTEND),)
	@cd frontend && npm run --silent build
endif

build: frontend
	@cmake -S . -B $(REL) -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF >/dev/null
	@cmake --build $(REL) -j$(JOBS)

run: build
	@scripts/run-app $(REL)/src/cli/kestrova

test: frontend
	@cmake -S . -B $(TST) -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=ON >/dev/null
	@cmake --build $(TST) -j$(JOBS)
	@$(MAKE) --no-print-directory test-cpp test-frontend test-e2e test-desktop

test-cpp:
	@cd $(TST) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS) --timeout 600

test-frontend:
ifneq ($(FRONTEND),)
	@cd frontend && npm run --silent test
endif

test-e2e:
	@if [ -x scripts/test-e2e ]; then scripts/test-e2e $(TST); fi

test-desktop:
	@if [ -x scripts/test-desktop ]; then scripts/test-desktop $(TST); fi

bench: frontend
	@cmake -S . -B $(BEN) -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=ON >/dev/null
	@cmake --build $(BEN) -j$(JOBS)
	@scripts/run-bench $(BEN)

FUZZ_SECONDS ?= 60
# clang 16: std::expected of libstdc++ 12 does not build with clang 14.
FUZZ_CC  ?= clang-16
FUZZ_CXX ?= clang++-16
fuzz: setup
	@CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(FUZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_TESTS=OFF \
	  -DKESTROVA_DESKTOP=OFF -DKESTROVA_FUZZ=ON >/dev/null
	@cmake --build $(FUZ) -j$(JOBS) --target fuzz_targets
	@scripts/run-fuzz $(FUZ) $(FUZZ_SECONDS)

install: build
	@cmake --install $(REL) --prefix $(PREFIX)

clean:
	rm -rf build
