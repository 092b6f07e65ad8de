# make run   - install what is missing, build, start the program
# make test  - install what is missing, build, run every test (and the core
#              tests and the preview loader's fuzz corpus once more under
#              AddressSanitizer and UBSan)
# make bench - build and run the benchmarks
# make fuzz  - fuzz the preview loader with libFuzzer for FUZZ_SECONDS,
#              starting from a fresh seed corpus; findings go to
#              build-fuzz/findings
BUILD      := build
SAN_BUILD  := build-sanitize
FUZZ_BUILD := build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: setup build run test bench fuzz clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/ui/ardeno-tabrin

test: build
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCORE_ONLY=ON -DPREVIEW_LOADER=ON -DSANITIZE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure
	ctest --test-dir $(BUILD) --output-on-failure

bench: build
	scripts/bench.sh $(BUILD)

# A run that takes longer than 5 s on one input counts as a finding: the
# loader must never keep the window waiting.
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCORE_ONLY=ON -DPREVIEW_LOADER=ON -DFUZZ=ON
	cmake --build $(FUZZ_BUILD) --target preview_fuzzer -j $(JOBS)
	rm -rf $(FUZZ_BUILD)/seeds && fuzz/make_corpus.sh $(FUZZ_BUILD)/seeds
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/findings
	QT_QPA_PLATFORM=offscreen $(FUZZ_BUILD)/fuzz/preview_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=5 \
	  -artifact_prefix=$(FUZZ_BUILD)/findings/ $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/seeds

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
