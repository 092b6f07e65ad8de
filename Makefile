# make run   - install what is missing, build the program alone, start it
# make test  - install what is missing, check the format of the sources,
#              build, run every test, JOBS at a time where tests allow it
#              (and all but the end-to-end tests once
#              more under AddressSanitizer and UBSan, the preview loader's
#              fuzz corpus included)
# make test-repeat - build, then run the end-to-end tests REPEAT times in a
#              row (10 by default); stops at the first round with a failure
# make bench - build and run the benchmarks
# make fuzz  - fuzz the preview loader with libFuzzer for FUZZ_SECONDS,
#              starting from a fresh seed corpus; findings go to
#              build-fuzz/findings
# make deb   - build the Debian package (apt-get install ./build/<package>.deb)
BUILD      := build
SAN_BUILD  := build-sanitize
FUZZ_BUILD := build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
REPEAT     ?= 10

.PHONY: setup format-check build run test test-repeat bench deb fuzz clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

run: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target ardeno-tabrin
	$(BUILD)/ui/ardeno-tabrin

# Every C++ source as clang-format (.clang-format) writes it.
format-check: setup
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

test: format-check build
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_E2E_TESTS=OFF -DBUILD_BENCHMARKS=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) -j $(JOBS) --output-on-failure
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# A test that fails by chance shows here, before it teaches anyone to
# ignore a red run.
test-repeat: build
	@for round in $$(seq $(REPEAT)); do \
	  echo "== end-to-end tests, round $$round of $(REPEAT)"; \
	  ctest --test-dir $(BUILD) -L e2e --output-on-failure || exit 1; \
	done

bench: build
	scripts/bench.sh $(BUILD)

deb: build
	cd $(BUILD) && cpack -G DEB

# A run that takes longer than 5 s on one input counts as a finding: the
# loader must never keep the window waiting.
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DFUZZ=ON
	cmake --build $(FUZZ_BUILD) --target preview_fuzzer -j $(JOBS)
	rm -rf $(FUZZ_BUILD)/seeds && fuzz/make_corpus.sh $(FUZZ_BUILD)/seeds
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/findings
	QT_QPA_PLATFORM=offscreen $(FUZZ_BUILD)/fuzz/preview_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=5 \
	  -artifact_prefix=$(FUZZ_BUILD)/findings/ $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/seeds

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
