/* Memory of an ESP8266 (an Xtensa lx106) as qemu-system-xtensa's sim
   machine lays it out for that core: the instruction RAM at 0x40100000,
   where the code runs (the reset vector at 0x50000000 jumps there), the flash at 0x40200000 (.irom.text: the bank's
   arrays, read a 32-bit word at a time), and the data RAM at 0x3FFC0000
   for the literals' constants, the stack and the writable bytes.  The
   emulator loads each part where it lies; a real chip's boot loader
   copies the RAM parts from flash. */
MEMORY
{
    IRAM (rx)  : ORIGIN = 0x40100000, LENGTH = 32K
    IROM (rx)  : ORIGIN = 0x40200000, LENGTH = 1M
    DRAM (rw)  : ORIGIN = 0x3FFC0000, LENGTH = 80K
    RESET (rx) : ORIGIN = 0x50000000, LENGTH = 64
}

ENTRY(_start)

SECTIONS
{
    /* The emulator's reset vector: a jump to _start. */
    .reset : {
        KEEP(*(.reset))
    } > RESET

    .text : {
        *(.literal .literal.* .text .text.*)
    } > IRAM

    /* What is read from flash: the bank's arrays and tables. */
    .irom.text : {
        *(.irom.literal .irom.text .irom.text.* .irom0.text .irom0.text.*)
    } > IROM

    .data : {
        *(.rodata .rodata.* .data .data.*)
    } > DRAM

    .bss (NOLOAD) : {
        _bss_start = .;
        *(.bss .bss.* COMMON)
        _bss_end = .;
    } > DRAM

    _stack_top = ORIGIN(DRAM) + LENGTH(DRAM);
}
