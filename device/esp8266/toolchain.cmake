# The ESP8266 (an Xtensa lx106), freestanding, with Debian's
# gcc-xtensa-lx106: for firmware projects such as tests/bank-consumer, run
# under qemu-system-xtensa's sim machine (-cpu lx106).  ESP8266 is defined,
# as the ESP8266 SDKs define it, so that the bank's arrays go to flash
# (.irom.text) and are read a 32-bit word at a time.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR xtensa)
set(CMAKE_C_COMPILER xtensa-lx106-elf-gcc)
set(CMAKE_ASM_COMPILER xtensa-lx106-elf-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-DESP8266 -mlongcalls -ffreestanding -ffunction-sections -fdata-sections")
set(CMAKE_ASM_FLAGS_INIT "-DESP8266")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -nostartfiles -T ${CMAKE_CURRENT_LIST_DIR}/esp8266.ld -Wl,--gc-sections")
set(CMAKE_C_STANDARD_LIBRARIES "-lgcc")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
