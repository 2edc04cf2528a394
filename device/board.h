/* What a player needs of its board: the DAC, here one level at a time.
   device/board.c is the MPS2 AN385 under qemu, whose "DAC" prints each
   level on the host through semihosting; a board of the desk can print
   them itself. */
#ifndef KESTREL_BOARD_H
#define KESTREL_BOARD_H

#include <stdint.h>

/* One level to the DAC. */
void dac_write(int32_t level);

/* Everything written so far out of the board's buffers. */
void dac_flush(void);

/* A figure with what it is, as a line of its own (the AVR board's). */
void board_note(const char* what, uint32_t value);

#endif
