# Wraps the CMake steps for the two everyday commands.
BUILD ?= build

.PHONY: all deps demo test clean

# kestrel-bank resamples with libsoxr: installed where it is missing and
# may be, else the command that installs it is printed.
deps:
	@tools/need_package.sh /usr/include/soxr.h libsoxr-dev kestrel-bank

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j

# Converts a short tone made by the project's own generator.
demo: all
	mkdir -p $(BUILD)/demo
	$(BUILD)/make_wave -d 0.5 -f 440 $(BUILD)/demo/tone.wav
	cd $(BUILD)/demo && ../kestrel -v tone.wav
	@echo; ls -l $(BUILD)/demo; od -A d -t x1 $(BUILD)/demo/tone.bin | head -4

# A build configured with -DKESTREL_TESTS=OFF has no tests: say so.
test: all
	@if grep -q '^KESTREL_TESTS:BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
		echo "The tests are off in $(BUILD) (configured with -DKESTREL_TESTS=OFF): nothing to run"; \
	else \
		ctest --test-dir $(BUILD) --output-on-failure -j2; \
	fi
	@cat $(BUILD)/device-test/skipped $(BUILD)/avr-test/skipped $(BUILD)/arduino-test/skipped 2> /dev/null || true

clean:
	rm -rf $(BUILD)
