# make test: builds everything and runs every test.  make play: a LOCAL game on
# this terminal against the demo board.  make serve: the door for telnet
# callers on 127.0.0.1:$(PORT), one node per call (telnet 127.0.0.1 $(PORT)).
# make play builds only the door. make install: the programs (stripped),
# manual pages and sample board under $(PREFIX).  make deb: the Debian package
# $(BUILD)/tumbrix_<version>_<arch>.deb, checked with lintian.
# make sanitize: every test again in $(ASAN_BUILD) under AddressSanitizer and
# UndefinedBehaviorSanitizer.  make fuzz: each fuzz target of fuzz/ for
# FUZZ_SECONDS (default 60) in $(FUZZ_BUILD), built with clang; FUZZ_SEED fixes
# libFuzzer's seed.
# make bench: the benchmarks of bench/ and tools/measure_door.py against a
# Release build in $(BENCH_BUILD) (docs/PERFORMANCE.md).
# Missing Debian packages are installed when run as root.
BUILD ?= build
# telnet and tmux: the checks in a terminal; dpkg-dev and file: the package
# check (CPack reads the programs' dependencies with them).
PACKAGES = g++ cmake ninja-build libgtest-dev libgmock-dev libncurses-dev pkg-config telnet tmux dpkg-dev file
# make deb: CPack's Debian generator needs dpkg-shlibdeps (dpkg-dev) and file
# for the package's dependencies; lintian checks the package.
DEB_PACKAGES = dpkg-dev file lintian
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SEED ?=
FUZZ_PACKAGES = clang libclang-rt-14-dev
BENCH_BUILD ?= build-bench
BENCH_PACKAGES = libbenchmark-dev python3
PERFTESTS = macros_perftest ansi_interpreter_perftest display_file_perftest
# Each benchmark three times, the median shown: a busy machine shifts single runs.
BENCH_FLAGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
# Any report ends the test that made it; leaks are looked for at every exit.
# The crash signals stay the kit's own (a crash is a run-time error, and the
# tests cause some on purpose); the sanitizers' checks catch the faults before.
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/fuzz/ubsan_suppressions.txt \
  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan_suppressions.txt:print_suppressions=0
PREFIX ?= /usr/local
PORT ?= 2323
CHARSET ?= utf8

.PHONY: all build test play serve install deb deps deb-deps fuzz-deps bench-deps sanitize fuzz bench clean

all: build

# $(call install_missing,PACKAGES): the Debian packages that are not installed yet.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing Debian packages:$$missing (run as root, or install them)"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

deb-deps:
	$(call install_missing,$(DEB_PACKAGES))

fuzz-deps:
	$(call install_missing,$(FUZZ_PACKAGES))

bench-deps:
	$(call install_missing,$(BENCH_PACKAGES))

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j4

play: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) --target tumbrx
	./tools/play.sh $(BUILD)

serve: build
	$(BUILD)/tumbserve --port $(PORT) --charset $(CHARSET) --board demo/board \
	  --door $(BUILD)/tumbrx --work $(BUILD)/serve

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The package holds what make install puts under /usr; lintian's errors fail
# the target, its warnings are shown.
deb: deps deb-deps $(BUILD)/build.ninja
	cmake --build $(BUILD) --target tumbrx tumbcfg package_docs
	rm -f $(BUILD)/tumbrix_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/tumbrix_*.deb

sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DHVK_SANITIZE=ON
	cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j4 --timeout 300

fuzz: deps fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DHVK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) --target fuzz_targets
	./fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_SEED)

bench: deps bench-deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHVK_BENCH=ON
	cmake --build $(BENCH_BUILD) --target tumbrx idle_floor $(PERFTESTS)
	@for p in $(PERFTESTS); do echo "== $$p"; $(BENCH_BUILD)/bench/$$p $(BENCH_FLAGS) || exit 1; done
	@echo "== tools/measure_door.py"
	python3 tools/measure_door.py --door $(BENCH_BUILD)/tumbrx

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
