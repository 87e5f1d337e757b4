# Entry points: make test | asan | tsan | bench | run | fuzz. Each installs missing packages first.
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs.
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: deps test asan tsan tsan-configure tsan-pool bench fuzz fuzz-build clean run

deps:
	@scripts/install-deps

test: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS) || { ../scripts/test-failures . ; exit 8; }
	$(MAKE) --no-print-directory tsan-pool
	@$(MAKE) --no-print-directory fuzz-build

asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) || { ../scripts/test-failures . ; exit 8; }

# The engine and the model under ThreadSanitizer: a host may call them from any thread and free
# on another. `make test` runs the node pool's hand-off tests this way on every change.
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
tsan-configure:
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALY_TSAN=ON $(CMAKE_FLAGS)

tsan: deps tsan-configure
	cmake --build build-tsan -j $(JOBS) --target sqlengine_tests designer_model_tests
	$(TSAN_ENV) build-tsan/tests/sqlengine/sqlengine_tests
	$(TSAN_ENV) build-tsan/tests/designer/model/designer_model_tests

tsan-pool: tsan-configure
	cmake --build build-tsan -j $(JOBS) --target sqlengine_tests
	$(TSAN_ENV) build-tsan/tests/sqlengine/sqlengine_tests --gtest_filter='NodePool.*:PoolMemory.*'

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $$b; done

# New inputs go to fuzz-corpus-work/ (ignored by git); crashes are written there too and
# belong, once fixed, in fuzz/regressions/, which the tests replay.
FUZZ_TARGETS = select:select_statement condition:logical_expression from:from_object item:select_item name:object_name direct:direct_build
FUZZ_TARGETS += model:model_load

# The readers of a user's files and settings: connection strings, the registry store's files.
FUZZ_TARGETS += connstring:connection_string
FUZZ_TARGETS += mask:password_masking
FUZZ_TARGETS += registry:registry_file
FUZZ_TARGETS += stream:control_stream
FUZZ_TARGETS += bag:control_bag
FUZZ_TARGETS += storage:control_storage

# The clang the project installs (scripts/packages.txt); `make test` builds every fuzz target
# with it (no run), in build-fuzz/ beside `make fuzz`, so code it rejects cannot come back.
FUZZ_CXX ?= clang++-14

fuzz-build: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DTESSALY_FUZZ=ON -DTESSALY_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target $(foreach t,$(FUZZ_TARGETS),fuzz_$(lastword $(subst :, ,$(t))))

fuzz: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	    dir=$${t%%:*}; target=fuzz_$${t#*:}; mkdir -p fuzz-corpus-work/$$dir fuzz/regressions/$$dir; \
	    build-fuzz/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=4096 -rss_limit_mb=2048 \
	        -artifact_prefix=fuzz-corpus-work/$$dir- fuzz-corpus-work/$$dir fuzz/corpus/$$dir fuzz/regressions/$$dir; \
	done

# The viewer with the control on the demo database; offscreen without a display.
run: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target tessaly-host tessaly_control_ocx regsvr32 demo_database
	scripts/run-host build

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
