# make run   - install what is missing, build, start the program
# make test  - install what is missing, build, run every test (and the core
#              tests once more under AddressSanitizer and UBSan)
# make bench - build and run the benchmarks
# make deb   - build the Debian package (apt-get install ./build/<package>.deb)
BUILD      := build
SAN_BUILD  := build-sanitize
JOBS       ?= $(shell nproc)

.PHONY: setup build run test bench deb clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/ui/ardeno-tabrin

test: build
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCORE_ONLY=ON -DSANITIZE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure
	ctest --test-dir $(BUILD) --output-on-failure

bench: build
	scripts/bench.sh $(BUILD)

deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
