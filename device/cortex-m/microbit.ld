/* The BBC micro:bit's nRF51822 (a Cortex-M0) as qemu-system-arm's microbit
   machine emulates it: 256 KiB of flash at 0, 16 KiB of RAM at 0x20000000. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 256K
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 16K
}
INCLUDE sections.ld
