# Cross-building for another Linux architecture with Debian's compilers:
#   -DCMAKE_TOOLCHAIN_FILE=cmake/linux-gnu-cross.cmake -DKESTREL_CROSS=aarch64   (or s390x, big-endian)
# needs g++-ARCH-linux-gnu, qemu-user, and libgtest-dev and libsoxr-dev for
# that architecture
# (dpkg --add-architecture arm64, or s390x).  The programs and tests run
# under qemu-ARCH, which CTest and the tests start them through.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTREL_CROSS)
if(NOT KESTREL_CROSS)
  message(FATAL_ERROR "give -DKESTREL_CROSS=aarch64 or s390x")
endif()
set(triple ${KESTREL_CROSS}-linux-gnu)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTREL_CROSS})
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
# The cross compiler's C library first: libsoxr of that architecture
# brings the distribution's own C library too, whose libc.so the cross
# loader would otherwise take (a loader and a libc of two builds hang in
# fork).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${KESTREL_CROSS} -L /usr/${triple} -E LD_LIBRARY_PATH=/usr/${triple}/lib)
