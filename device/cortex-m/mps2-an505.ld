/* The MPS2 AN505 board (a Cortex-M33) as qemu-system-arm emulates it, run
   in the secure state it starts in: 4 MiB of code memory at 0x10000000,
   where the vector table is read, and 2 MiB of RAM at 0x38000000. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x10000000, LENGTH = 4M
    RAM (rwx)  : ORIGIN = 0x38000000, LENGTH = 2M
}
INCLUDE sections.ld
