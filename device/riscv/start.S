/* A 32-bit RISC-V's start, where the mask ROM jumps: the stack, then the
   board's start-up in C. */
    .section .text.start, "ax"
    .global _start
_start:
    la sp, _stack_top
    call board_start
1:  j 1b
