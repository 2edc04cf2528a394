/* The sections of a Cortex-M image, for the boards' memory files beside
   this one (each says where FLASH and RAM lie, then includes this): the
   vector table first, code and every read-only byte in flash, writable
   data copied into RAM at start-up. */
ENTRY(reset)

SECTIONS
{
    .text : {
        KEEP(*(.vectors))
        *(.text*)
    } > FLASH

    /* Constants: the bank's codes and tables stay here, in flash. */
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
