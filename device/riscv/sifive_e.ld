/* Memory of a SiFive E31/E20-class board (the HiFive1) as
   qemu-system-riscv32's sifive_e machine emulates it: the flash at
   0x20000000, whose image starts 4 MiB in (0x20400000, where the mask ROM
   jumps), where the code runs and every read-only byte stays; 16 KiB of
   RAM at 0x80000000 for the stack and the few writable bytes. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x20400000, LENGTH = 4M
    RAM (rwx)  : ORIGIN = 0x80000000, LENGTH = 16K
}

ENTRY(_start)

SECTIONS
{
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    } > FLASH

    /* Constants: the bank's codes and tables stay here, in flash. */
    .rodata : {
        *(.rodata .rodata.* .srodata .srodata.*)
    } > FLASH

    /* Initial values of writable data, copied into RAM at start-up. */
    .data : {
        _data_start = .;
        *(.data .data.* .sdata .sdata.*)
        _data_end = .;
    } > RAM AT > FLASH
    _data_load = LOADADDR(.data);

    .bss (NOLOAD) : {
        _bss_start = .;
        *(.bss .bss.* .sbss .sbss.* COMMON)
        _bss_end = .;
    } > RAM

    _stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
