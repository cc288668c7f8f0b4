# The commands of the README: `make demo`, `make test`, `make install`,
# `make fuzz` and `make bench`.
JOBS ?= $(shell nproc)
BUILD ?= build
TESTBUILD ?= build-test
FUZZBUILD ?= build-fuzz
PREFIX ?= /usr/local
# Bounds of each fuzz target: runs and seconds, whichever comes first.
FUZZRUNS ?= 200000
FUZZTIME ?= 300

# cmake --build runs make again: no "Entering directory" for each of its steps.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build demo install test fuzz bench clean

all: build

deps:
	./install-deps.sh

# The four programs and the night generator (target programs): no tests, so
# no GoogleTest.
build: deps
	cmake --log-level=WARNING -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUVES_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target programs

# A sample night, and Pandrel run on it in a fresh directory.
demo: build
	tools/demo.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Everything under AddressSanitizer and UBSan, every test through CTest.
test:
	./install-deps.sh test
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DUVES_SANITIZE=ON -DUVES_TESTS=ON
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

# The fuzz targets, built with clang, run from fresh seeds to their bounds.
fuzz:
	./install-deps.sh fuzz
	cmake -S . -B $(FUZZBUILD) -DCMAKE_CXX_COMPILER=clang++ -DUVES_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_all
	fuzz/run.sh $(FUZZBUILD) $(FUZZRUNS) $(FUZZTIME)

# Pandrel on archives of 1,000 to 100,000 exposures against the cost of
# reading their headers at all; SIZES="1000 10000" for fewer, BENCH_DIR for
# where the archives go (about 3.6 GB for 100,000).
bench:
	bench/run.sh $(SIZES)

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(FUZZBUILD)
