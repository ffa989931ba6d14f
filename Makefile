# The project's commands. Each one first installs what is missing (Debian or
# Ubuntu, with apt-get), so a fresh clone needs nothing but make.
#
#   make run     build and start wscuttel
#   make test    build and run every test, then again under AddressSanitizer
#                and UndefinedBehaviorSanitizer, and the run engine's tests
#                under ThreadSanitizer
#   make test-cluster  grade a class on a Slurm of this one machine, which
#                the test configures and starts itself (as root)
#   make soak    build and run the soak of the run engine (5,000 runs in one
#                process; not part of make test)
#   make bench   build and run the benchmarks
#   make fuzz    build the fuzz harnesses with clang and run each for
#                FUZZ_SECONDS (make fuzz FUZZ_SECONDS=600)
#   make build   build the programs (build/release/bin)
#   make install build, then install under PREFIX (default /usr/local);
#                DESTDIR=/some/root stages it below that folder
#   make package build a Debian package (build/release/scuttel_*.deb)
#   make format  format the C and C++ sources with clang-format
#   make format-check  tell which sources clang-format would change (part
#                of make test)

PACKAGES := g++ make cmake pkg-config qt6-base-dev qt6-qpa-plugins \
	python3 default-jdk-headless nodejs \
	libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev \
	clang libclang-rt-14-dev libpng-dev zlib1g-dev libgif-dev libtomlplusplus-dev bubblewrap libxml2-utils \
	help2man appstream groff-base man-db dpkg-dev file clang-format chromium \
	slurm-wlm munge

# What only the benchmarks need: ImageMagick, whose PNG of a picture
# render_bench compares the size of scuttel render's with, and simdjson,
# whose parse of a recording replay_bench compares scuttel replay with.
BENCH_PACKAGES := imagemagick libsimdjson-dev

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE := cmake -Wno-dev
RELEASE := build/release

FUZZ_SECONDS ?= 60
FUZZ := build/fuzz

.PHONY: all deps build install package run test test-plain test-asan test-tsan test-cluster soak bench fuzz clean format format-check

all: build

# Installs those of the packages $(1) that are missing.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

build: deps
	$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(RELEASE) -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

# The Debian package of what install installs, below /usr; its library
# dependencies come from dpkg-shlibdeps.
package: build
	cd $(RELEASE) && cpack -G DEB

run: build
	$(RELEASE)/bin/wscuttel

# One after the other, also under make -j: each build uses every core.
test: deps
	$(MAKE) --no-print-directory test-plain
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan

# The test builds keep line tables only (-g1): a failure's stack still names
# files and lines, and the three builds compile a quarter faster. Each
# program and library compiles as one file (a unity build, see
# CMakeLists.txt); make build compiles file by file, as a developer's
# changes want.
TEST_DEBUG := -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DSCUTTEL_UNITY_BUILD=ON

# Optimised, with assertions on: some warnings (array bounds, overlaps) need
# the optimiser's view of the code. The soak uses the same build.
PLAIN_CONFIG := -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DSCUTTEL_WERROR=ON -DSCUTTEL_UNITY_BUILD=ON \
	-DCMAKE_C_FLAGS_DEBUG="-g1 -O2" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O2"

# The plain build checks the format first, so that every landing that runs
# it keeps the sources formatted.
test-plain: format-check
	$(CMAKE) $(PLAIN_CONFIG)
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS) --timeout 300 -LE soak

test-asan:
	$(CMAKE) -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DSCUTTEL_WERROR=ON $(TEST_DEBUG) \
	  -DSCUTTEL_SANITIZE=address,undefined
	cmake --build build/asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build/asan --output-on-failure -j $(JOBS) --timeout 600 -LE soak

# The run engine and the controller link have threads and child processes:
# their tests run once more under ThreadSanitizer (no Qt in this build).
test-tsan:
	$(CMAKE) -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DSCUTTEL_WERROR=ON $(TEST_DEBUG) \
	  -DSCUTTEL_SANITIZE=thread -DSCUTTEL_GUI=OFF
	cmake --build build/tsan -j $(JOBS) --target tsan_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir build/tsan --output-on-failure -j $(JOBS) --timeout 600 -L tsan

# A 4-task array job on a real Slurm (munge, slurmctld and slurmd set up in a
# scratch folder on localhost) grades a class in shards; the merge must equal
# one grade. Not part of make test: it starts daemons of its own.
test-cluster: deps
	$(CMAKE) $(PLAIN_CONFIG)
	cmake --build build/test -j $(JOBS) --target scuttel cscuttel
	tests/cluster/slurm_test.sh build/test/bin

# The soak: thousands of runs through the run engine in one process; the
# descriptors, threads and resident memory at the end must equal those at
# the start.
soak: deps
	$(CMAKE) $(PLAIN_CONFIG)
	cmake --build build/test -j $(JOBS) --target soak_test cscuttel
	ctest --test-dir build/test --output-on-failure --timeout 1800 -L soak

bench: deps
	$(call install_missing,$(BENCH_PACKAGES))
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DSCUTTEL_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bin/*_bench; do echo "== $$b"; $$b || exit 1; done

# Each harness runs with its seed corpus (fuzz/corpus/NAME, read only) and
# its dictionary; what it learns goes to build/fuzz/corpus/NAME, what it
# finds to build/fuzz/findings/. A finding belongs in fuzz/corpus/NAME once
# mended, so that make test replays it.
fuzz: deps
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSCUTTEL_FUZZ=ON -DSCUTTEL_GUI=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	@mkdir -p $(FUZZ)/findings; \
	for f in $(FUZZ)/bin/*_fuzz; do \
	  n=$$(basename $$f _fuzz); mkdir -p $(FUZZ)/corpus/$$n; echo "== $$n"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ)/findings/$$n- \
	    $$( [ -f fuzz/$$n.dict ] && echo -dict=fuzz/$$n.dict ) \
	    $(FUZZ)/corpus/$$n fuzz/corpus/$$n || exit 1; \
	done

# The sources clang-format keeps in the style of .clang-format: the project's
# C and C++, but for the README's examples, which the README shows as written.
FORMATTED = git ls-files -z '*.cpp' '*.h' '*.c' '*.hpp' ':!examples/*'

format: deps
	@$(FORMATTED) | xargs -0 clang-format -i

format-check: deps
	@$(FORMATTED) | xargs -0 clang-format --dry-run --Werror

clean:
	rm -rf build
