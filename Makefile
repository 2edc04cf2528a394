# Wraps the CMake steps for the two everyday commands.
BUILD ?= build

.PHONY: all demo test clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j

# Converts a short tone made by the project's own generator.
demo: all
	mkdir -p $(BUILD)/demo
	$(BUILD)/make_wave -d 0.5 -f 440 $(BUILD)/demo/tone.wav
	cd $(BUILD)/demo && ../kestrel -v tone.wav
	@echo; ls -l $(BUILD)/demo; od -A d -t x1 $(BUILD)/demo/tone.bin | head -4

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j2

clean:
	rm -rf $(BUILD)
