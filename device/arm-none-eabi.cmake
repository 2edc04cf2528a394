# The Cortex-M3 of qemu's MPS2 AN385 board, freestanding, with Debian's
# gcc-arm-none-eabi: for firmware projects such as tests/bank-consumer.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m3 -mthumb -ffreestanding -ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-nostdlib -nostartfiles -T ${CMAKE_CURRENT_LIST_DIR}/mps2.ld -Wl,--gc-sections")
set(CMAKE_C_STANDARD_LIBRARIES "-lgcc")
# Programs such as kestrel-bank run on the build host; libraries and
# headers come from the toolchain alone.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
