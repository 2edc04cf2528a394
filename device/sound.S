/* The codes put into the firmware by the assembler: read-only, so that
   they stay in flash, with symbols for their start, end and size. */
    .section .rodata.kick, "a"
    .global kick, kick_end, kick_size
    .type kick, %object
kick:
    .incbin "kick.bin"
kick_end:
    .size kick, kick_end - kick
    .balign 4
    .type kick_size, %object
kick_size:
    .word kick_end - kick
    .size kick_size, 4
