# A 32-bit RISC-V, freestanding, with Debian's gcc-riscv64-unknown-elf
# (its rv32 libraries): for firmware projects such as tests/bank-consumer,
# run under qemu-system-riscv32's sifive_e machine.  -DRISCV_ARCH=rv32imac
# (the default, the HiFive1's E31) or rv32ec (the E20 class: 16 registers,
# no multiplier), with its ABI.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR riscv32)
set(RISCV_ARCH rv32imac CACHE STRING "The instruction set: rv32imac or rv32ec")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RISCV_ARCH)
set(CMAKE_C_COMPILER riscv64-unknown-elf-gcc)
set(CMAKE_ASM_COMPILER riscv64-unknown-elf-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(abi ilp32)
if(RISCV_ARCH MATCHES "^rv32e")
  set(abi ilp32e)
endif()
set(arch "-march=${RISCV_ARCH} -mabi=${abi}")
set(CMAKE_C_FLAGS_INIT "${arch} -ffreestanding -ffunction-sections -fdata-sections")
set(CMAKE_ASM_FLAGS_INIT "${arch}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "${arch} -nostdlib -nostartfiles -T ${CMAKE_CURRENT_LIST_DIR}/sifive_e.ld -Wl,--gc-sections")
set(CMAKE_C_STANDARD_LIBRARIES "-lgcc")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
