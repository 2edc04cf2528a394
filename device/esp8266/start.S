/* The ESP8266's start as the emulator runs it: from the reset vector
   (0x50000000 in qemu's sim machine for this core) to _start, then the
   stack and the board's start-up in C (call0 ABI, as the lx106 compiler
   builds it).  On a chip, the boot ROM jumps to the image's entry. */
    .section .reset, "ax"
    .global _reset
_reset:
    j 1f
    .align 4
2:  .word _start
1:  l32r a0, 2b
    jx a0

    .section .text._start, "ax"
    .literal_position
    .literal .Lstack_top, _stack_top
    .align 4
    .global _start
_start:
    l32r a1, .Lstack_top
    call0 board_start
1:  j 1b
