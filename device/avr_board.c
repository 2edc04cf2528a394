/* An ATmega328P as simavr emulates it, for players built with avr-gcc: the
   "DAC" is Timer 1's PWM, its TOP in ICR1 and each level written to OCR1A,
   and every level is also sent as a decimal line over the UART, which
   simavr prints, so that a test can compare every level played.  The run
   ends with interrupts off and the processor asleep, where simavr stops. */
#include <stdint.h>

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>

#include "board.h"
#include "board_lines.h"

static void uart_put(char c)
{
    while (!(UCSR0A & (1 << UDRE0))) {
    }
    UDR0 = c;
}

/* The UART and the PWM, before main. */
__attribute__((constructor)) static void board_start(void)
{
    UBRR0H = 0;
    UBRR0L = 8; /* 115200 baud at 16 MHz */
    UCSR0B = 1 << TXEN0;
    UCSR0C = (1 << UCSZ01) | (1 << UCSZ00);
    ICR1 = 255; /* the TOP of an 8-bit DAC */
    TCCR1A = (1 << COM1A1) | (1 << WGM11);
    TCCR1B = (1 << WGM13) | (1 << WGM12) | (1 << CS10);
}

void dac_write(int32_t level)
{
    OCR1A = (uint16_t)level;
    board_level_line(uart_put, level, '\n');
}

void board_note(const char* what, uint32_t value)
{
    board_note_line(uart_put, what, value, '\n');
}

void dac_flush(void)
{
    while (!(UCSR0A & (1 << UDRE0))) {
    }
}

/* After main: interrupts off and asleep, which ends simavr's run. */
__attribute__((destructor)) static void board_stop(void)
{
    cli();
    sleep_enable();
    sleep_cpu();
}
