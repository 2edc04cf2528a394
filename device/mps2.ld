/* Memory of the MPS2 AN385 board (a Cortex-M3) as qemu-system-arm emulates
   it: 4 MiB of flash-like memory at 0, where the image runs from and every
   read-only byte stays, and 4 MiB of RAM at 0x20000000 for the stack and
   the few writable bytes. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 4M
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 4M
}

ENTRY(reset)

SECTIONS
{
    .text : {
        KEEP(*(.vectors))
        *(.text*)
    } > FLASH

    /* Constants: the decoding table and the codes stay here, in flash. */
    .rodata : {
        *(.rodata*)
    } > FLASH

    /* Initial values of writable data, copied into RAM at start-up. */
    .data : {
        _data_start = .;
        *(.data*)
        _data_end = .;
    } > RAM AT > FLASH
    _data_load = LOADADDR(.data);

    .bss (NOLOAD) : {
        _bss_start = .;
        *(.bss*)
        *(COMMON)
        _bss_end = .;
    } > RAM

    _stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
