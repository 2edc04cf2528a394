# A Cortex-M, freestanding, with Debian's gcc-arm-none-eabi: for firmware
# projects such as tests/bank-consumer.  -DARM_BOARD names the board qemu
# emulates, its core and its memory: mps2-an385 (a Cortex-M3, the
# default), microbit (Cortex-M0), netduinoplus2 (Cortex-M4F) or mps2-an505
# (Cortex-M33).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ARM_BOARD mps2-an385 CACHE STRING "The board: mps2-an385, microbit, netduinoplus2 or mps2-an505")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARM_BOARD)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(script "-T ${CMAKE_CURRENT_LIST_DIR}/cortex-m/${ARM_BOARD}.ld -L ${CMAKE_CURRENT_LIST_DIR}/cortex-m")
if(ARM_BOARD STREQUAL "mps2-an385")
  set(cpu "-mcpu=cortex-m3")
  set(script "-T ${CMAKE_CURRENT_LIST_DIR}/mps2.ld")
elseif(ARM_BOARD STREQUAL "microbit")
  set(cpu "-mcpu=cortex-m0")
elseif(ARM_BOARD STREQUAL "netduinoplus2")
  set(cpu "-mcpu=cortex-m4 -mfpu=fpv4-sp-d16 -mfloat-abi=hard")
elseif(ARM_BOARD STREQUAL "mps2-an505")
  set(cpu "-mcpu=cortex-m33")
else()
  message(FATAL_ERROR "ARM_BOARD ${ARM_BOARD}: give mps2-an385, microbit, netduinoplus2 or mps2-an505")
endif()
set(CMAKE_C_FLAGS_INIT "${cpu} -mthumb -ffreestanding -ffunction-sections -fdata-sections")
set(CMAKE_ASM_FLAGS_INIT "${cpu} -mthumb")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${cpu} -mthumb -nostdlib -nostartfiles ${script} -Wl,--gc-sections")
set(CMAKE_C_STANDARD_LIBRARIES "-lgcc")
# Programs such as kestrel-bank run on the build host; libraries and
# headers come from the toolchain alone.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
