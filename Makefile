# make run   - install what is missing, build the program alone, start it
# make test  - install what is missing, build, run every test (and all but
#              the end-to-end tests once more under AddressSanitizer and UBSan)
# make bench - build and run the benchmarks
BUILD      := build
SAN_BUILD  := build-sanitize
JOBS       ?= $(shell nproc)

.PHONY: setup build run test bench clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

run: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target ardeno-tabrin
	$(BUILD)/ui/ardeno-tabrin

test: build
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_E2E_TESTS=OFF -DBUILD_BENCHMARKS=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure
	ctest --test-dir $(BUILD) --output-on-failure

bench: build
	scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
