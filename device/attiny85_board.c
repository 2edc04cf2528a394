/* An ATtiny85 as simavr emulates it, for players built with avr-gcc: the
   "DAC" is Timer 1's PWM, each level written to OCR1A (its 8 bits), and
   every level is also written, as a decimal line, to simavr's console
   register (GPIOR0, named to simavr in the .mmcu section below), which
   simavr prints, so that a test can compare every level played: the part
   has no UART.  The run ends with interrupts off and the processor asleep,
   where simavr stops.  Link with -Wl,--section-start=.mmcu=0x910000, so
   that the note to simavr takes no flash. */
#include <stdint.h>

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>

#include "board.h"
#include "board_lines.h"

/* simavr's note of the console register: its tag (11), the address's
   length, and the register's data address. */
__asm__(".pushsection .mmcu, \"a\"\n"
        "    .byte 11, 2\n"
        "    .word 0x20 + 0x11\n" /* GPIOR0: I/O 0x11 */
        "    .popsection\n");

/* The PWM, before main: Timer 1 at the clock's rate, OC1A on PB1. */
__attribute__((constructor)) static void board_start(void)
{
    DDRB |= 1 << PB1;
    TCCR1 = (1 << PWM1A) | (1 << COM1A1) | (1 << CS10);
    OCR1C = 255;
}

static void put(char c)
{
    GPIOR0 = (uint8_t)c;
}

/* Each line ends as simavr's console ends one: '\r'. */
void dac_write(int32_t level)
{
    OCR1A = (uint8_t)level;
    board_level_line(put, level, '\r');
}

void board_note(const char* what, uint32_t value)
{
    board_note_line(put, what, value, '\r');
}

void dac_flush(void)
{
}

/* After main: interrupts off and asleep, which ends simavr's run. */
__attribute__((destructor)) static void board_stop(void)
{
    cli();
    sleep_enable();
    sleep_cpu();
}
