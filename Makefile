# Front door: `make` builds build/ostrel, `make run` starts it, `make test` runs every test.
#
# `make` gives the fastest binary: link-time optimised and profile-guided,
# trained on the bench and a perft run by an instrumented build in
# build-train/. `make quick` is the development build (build-dev/ostrel, no
# training); `make test` builds and tests that one.
BUILD ?= build
DEV_BUILD ?= build-dev
TRAIN_BUILD ?= build-train
# JOBS=N sets the jobs of every build and of ctest. Without it a build under
# make -jN joins make's job server (a -j of its own would reset it), ctest
# runs N at once, and without -j both use every processor. The "+" of a
# build line hands the job server to it.
ifeq ($(origin JOBS),undefined)
JOBS = $(or $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))),$(shell nproc))
BUILD_JOBS = $(if $(filter -j%,$(MAKEFLAGS)),,-j $(JOBS))
else
BUILD_JOBS = -j $(JOBS)
endif
CMAKE_FLAGS ?=
# Every build here fails on a compiler warning; WERROR=OFF lets another
# compiler's new warnings through.
WERROR ?= ON
CMAKE_CONFIGURE = cmake -S . -DOSTREL_WERROR=$(WERROR)
PROFILE = $(CURDIR)/$(TRAIN_BUILD)/profile

.PHONY: all quick run test sanitize tsan bench bench-check eval-bench epd-bench perft-bench smp-bench fuzz fuzz-short fuzz-build tb-bench tb-check egtb-bench tables format format-check clean

all:
	$(CMAKE_CONFIGURE) -B $(TRAIN_BUILD) -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF -DOSTREL_LTO=ON \
	  -DOSTREL_PGO=generate -DOSTREL_PGO_DIR=$(PROFILE) $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(TRAIN_BUILD) $(BUILD_JOBS) --target ostrel
	@# Train again only when the instrumented binary changed since the last training.
	@if [ ! $(PROFILE)/trained -nt $(TRAIN_BUILD)/ostrel ]; then \
	  rm -rf $(PROFILE) && sh bench/train.sh $(TRAIN_BUILD)/ostrel && touch $(PROFILE)/trained; fi
	$(CMAKE_CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF -DOSTREL_LTO=ON \
	  -DOSTREL_PGO=use -DOSTREL_PGO_DIR=$(PROFILE) $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(BUILD) $(BUILD_JOBS) --target ostrel

quick:
	$(CMAKE_CONFIGURE) -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(DEV_BUILD) $(BUILD_JOBS) --target ostrel

run: all
	$(BUILD)/ostrel

test:
	$(CMAKE_CONFIGURE) -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(DEV_BUILD) $(BUILD_JOBS)
	cd $(DEV_BUILD) && ctest --output-on-failure -j $(JOBS)

# Unit tests in the debug build under AddressSanitizer and UndefinedBehaviorSanitizer:
# its asserts range-check the table lookups and every make and unmake checks the
# whole position, over the perft counts and shallow searches of the bench positions.
sanitize:
	$(CMAKE_CONFIGURE) -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DOSTREL_NATIVE=OFF -DOSTREL_SANITIZE=address,undefined >/dev/null
	+cmake --build build-sanitize $(BUILD_JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) -L unit

# The parallel search under ThreadSanitizer: mates, middlegame searches with
# 2, 4 and 8 threads, helpers ended and restarted over many games, and
# settings and the predicted move typed while eight threads ponder and think
# (a report ends the engine with exit code 66, which fails its test); and
# eight threads probing the tablebase cache through 1, 2 and 8 entries.
tsan:
	$(CMAKE_CONFIGURE) -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_NATIVE=OFF -DOSTREL_SANITIZE=thread >/dev/null
	+cmake --build build-tsan $(BUILD_JOBS) --target ostrel tb_threads_test
	TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/tb_threads_test
	cd tests/program && TSAN_OPTIONS="halt_on_error=1" OSTREL_SMP_CYCLES=30 \
	  OSTREL_BINARY=$(CURDIR)/build-tsan/ostrel OSTREL_TEST_DATA=$(CURDIR)/tests/data \
	  python3 -m unittest -v test_smp

# Search speed on one thread over the six bench positions. The hash sizes,
# the thread count and an empty rc directory are fixed, so that Total nodes
# (the bench signature) is the same on every machine.
bench: all
	sh bench/run.sh $(BUILD)/ostrel | grep -E 'Total nodes|nodes per second|elapsed'

# Fails when the bench's Total nodes differs from bench/signature. A change
# that changes the count on purpose updates the file and says why.
bench-check: all
	sh bench/check.sh $(BUILD)/ostrel

# Evaluations per second over the test suites' positions, with and without pawn-table hits.
eval-bench:
	$(CMAKE_CONFIGURE) -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(DEV_BUILD) $(BUILD_JOBS) --target unit_tests
	$(DEV_BUILD)/tests/unit_tests --gtest_also_run_disabled_tests --gtest_filter='EvaluateBenchmark.*'

# Tablebase probes per second with the cache warm (1 and 8 threads) and decoding speed,
# over kbnk tables that the table maker writes into a scratch directory.
egtb-bench:
	$(CMAKE_CONFIGURE) -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(DEV_BUILD) $(BUILD_JOBS) --target tb_threads_test tbmake
	d=$$(mktemp -d) && $(DEV_BUILD)/tbmake -d $$d kbnk && $(DEV_BUILD)/tbmake -c -d $$d kbnk && \
	  OSTREL_TB_BENCH_DIR=$$d $(DEV_BUILD)/tests/tb_threads_test --gtest_also_run_disabled_tests \
	  --gtest_filter='*Speed' | grep -E 'probes|decoding'; rm -rf $$d

perft-bench: all ; sh bench/perft.sh $(BUILD)/ostrel

# The EPD kit: enumeration leaves per second from the start position at
# depth 5 (and the middle-game position's published depth-5 count, 193690690),
# and the SAN decoder's time for good and unmatched operands.
epd-bench:
	$(CMAKE_CONFIGURE) -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(DEV_BUILD) $(BUILD_JOBS) --target unit_tests
	$(DEV_BUILD)/tests/unit_tests --gtest_also_run_disabled_tests --gtest_filter='EPDBenchmark.*'

# Tablebase indices per second on one thread over random legal positions of several classes.
tb-bench:
	$(CMAKE_CONFIGURE) -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(DEV_BUILD) $(BUILD_JOBS) --target unit_tests
	$(DEV_BUILD)/tests/unit_tests --gtest_also_run_disabled_tests --gtest_filter='TbIndexBenchmark.*'

# Plain table files (NAME.nbw, NAME.nbb) of every set of three and four men in
# ./TB, where the engine looks by default; TABLES="kqk krk" and TBDIR=DIR choose
# others. The maker solves up to TBJOBS sets at once; the pawn sets wait for the
# sets their promotions lead to, so more threads than that gain little.
TABLES ?= kpk knk kbk krk kqk kpkp knkp knkn kbkp kbkn kbkb krkp krkn krkb krkr kqkp kqkn kqkb \
  kqkr kqkq kppk knpk knnk kbpk kbnk kbbk krpk krnk krbk krrk kqpk kqnk kqbk kqrk kqqk
TBDIR ?= TB
TBJOBS ?= 8

tables:
	$(CMAKE_CONFIGURE) -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(DEV_BUILD) $(BUILD_JOBS) --target tbmake
	mkdir -p "$(TBDIR)"
	$(DEV_BUILD)/tbmake -j $(TBJOBS) -d "$(TBDIR)" $(TABLES)

# The last king pair of every set of six men ends its table (some minutes, JOBS at a time).
tb-check:
	$(CMAKE_CONFIGURE) -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	+cmake --build $(DEV_BUILD) $(BUILD_JOBS) --target unit_tests
	seq 0 7 | xargs -P $(JOBS) -I{} $(DEV_BUILD)/tests/unit_tests --gtest_also_run_disabled_tests \
	  --gtest_brief=1 --gtest_filter='Sets/TbSixMenEndTest.*/{}'

# Parallel speed: 8 threads against 1 at a fixed depth (an idle machine with 8 free cores).
smp-bench: all ; python3 bench/smp.py $(BUILD)/ostrel

# libFuzzer targets (fuzz/) under AddressSanitizer and UndefinedBehaviorSanitizer,
# built by clang in build-fuzz: `make fuzz` runs each FUZZ_SECONDS, `make
# fuzz-short` is CI's brief pass. FUZZ_TARGETS picks some (names without fuzz_).
FUZZ_SECONDS ?= 300
FUZZ_SHORT_SECONDS ?= 10
FUZZ_TARGETS ?=

fuzz-build:
	$(CMAKE_CONFIGURE) -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DOSTREL_NATIVE=OFF -DOSTREL_TESTS=OFF -DOSTREL_FUZZ=ON >/dev/null
	+cmake --build build-fuzz $(BUILD_JOBS) --target fuzz_targets

fuzz: fuzz-build
	python3 fuzz/run.py --seconds $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-short: fuzz-build
	python3 fuzz/run.py --seconds $(FUZZ_SHORT_SECONDS) $(FUZZ_TARGETS)

CLANG_FORMAT ?= clang-format-14

format:
	$(CLANG_FORMAT) -i $$(git ls-files '*.cpp' '*.h')

# Fails on any file that `make format` would change.
format-check:
	$(CLANG_FORMAT) --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(DEV_BUILD) $(TRAIN_BUILD) build-sanitize build-tsan build-fuzz
