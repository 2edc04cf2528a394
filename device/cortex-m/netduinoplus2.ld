/* The Netduino Plus 2's STM32F405 (a Cortex-M4F) as qemu-system-arm's
   netduinoplus2 machine emulates it: 1 MiB of flash at 0x08000000 (seen at
   0 too, where the vector table is read), 128 KiB of RAM at 0x20000000. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 1M
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 128K
}
INCLUDE sections.ld
