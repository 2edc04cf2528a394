# Wraps the CMake steps for the two everyday commands, and the package.
BUILD ?= build
# CMake's own makefiles say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all configure deps demo test package clean

# kestrel-bank resamples with libsoxr: installed where it is missing and
# may be, else the command that installs it is printed.
deps:
	@tools/need_package.sh /usr/include/soxr.h libsoxr-dev kestrel-bank

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

all: configure
	cmake --build $(BUILD) -j

# Converts a short tone made by the project's own generator, then makes a
# small bank of two tones for an 8-bit DAC and shows its table: builds the
# three programs and the generator, and says where they are.
demo: configure
	cmake --build $(BUILD) -j --target kestrel kestrel-expand kestrel-bank make_wave
	mkdir -p $(BUILD)/demo
	$(BUILD)/make_wave -d 0.5 -f 440 $(BUILD)/demo/tone.wav
	cd $(BUILD)/demo && ../kestrel -v tone.wav
	@echo; ls -l $(BUILD)/demo; od -A d -t x1 $(BUILD)/demo/tone.bin | head -4
	$(BUILD)/make_wave -d 0.3 -r 22050 -f 660 $(BUILD)/demo/beep.wav
	@echo
	cd $(BUILD)/demo && ../kestrel-bank -r 8000 -b 8 -o sounds.c tone.wav beep.wav
	@echo; echo "The bank is $(BUILD)/demo/sounds.c and sounds.h. The programs are in $(BUILD)/:"
	@echo "  $(BUILD)/kestrel, $(BUILD)/kestrel-expand, $(BUILD)/kestrel-bank"
	@echo "Put them on your PATH with: export PATH=\"$$PWD/$(BUILD):\$$PATH\"  (or install: cmake --install $(BUILD))"

# A build configured with -DKESTREL_TESTS=OFF has no tests: say so.
test: all
	@if grep -q '^KESTREL_TESTS:BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
		echo "The tests are off in $(BUILD) (configured with -DKESTREL_TESTS=OFF): nothing to run"; \
	else \
		ctest --test-dir $(BUILD) --output-on-failure -j2; \
	fi
	@cat $(BUILD)/device-test/skipped $(BUILD)/avr-test/skipped $(BUILD)/arduino-test/skipped 2> /dev/null || true

# The Debian package, built for /usr in its own folder; dpkg-shlibdeps
# (dpkg-dev) works out what it depends on.
PACKAGE_BUILD ?= build-package
package: deps
	@tools/need_package.sh /usr/bin/dpkg-shlibdeps dpkg-dev "the package's dependencies"
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF -DKESTREL_PACKAGE=ON \
		-DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls -l $(PACKAGE_BUILD)/kestrel_*.deb

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
