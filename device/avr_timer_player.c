/* A player of the bank on a timer interrupt, for an ATmega328P (the Uno)
   or ATmega2560 (the Mega): Timer 1's fast PWM on OC1A (pin 9 on an Uno,
   11 on a Mega), its TOP in ICR1 as the bank's --levels says, carries
   each level; Timer 2 in CTC mode interrupts at the sound's rate, and its
   handler gives Timer 1 the next level; between interrupts the processor
   sleeps.  Built with PLAYER_TRACE (the test's build), the handler also
   keeps each level in a ring that main sends over the UART, so that every
   level played can be compared; a level the ring had no room for is
   counted and said. */
#include <stdint.h>

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>

#include "board.h"
#include "sounds.h" /* made by kestrel_add_sound_bank(... NAME sounds) */

static struct sounds_player player;
static volatile uint8_t playing;

#if defined(PLAYER_TRACE)
static volatile uint16_t ring[128];
static volatile uint8_t ring_in, ring_out;
static volatile uint16_t overruns;
#endif

ISR(TIMER2_COMPA_vect)
{
    if (player.left == 0) {
        TIMSK2 = 0;
        playing = 0;
        return;
    }
    const uint16_t level = (uint16_t)sounds_next(&player);
    OCR1A = level;
#if defined(PLAYER_TRACE)
    const uint8_t next = (uint8_t)((ring_in + 1) % 128);
    if (next == ring_out)
        ++overruns;
    else {
        ring[ring_in] = level;
        ring_in = next;
    }
#endif
}

/* Timer 2's prescaler and count for a rate: the smallest prescaler whose
   count of F_CPU / prescaler / rate fits its 8 bits. */
static void timer2_at(uint32_t rate)
{
    static const uint16_t prescalers[] = {1, 8, 32, 64, 128, 256, 1024};
    uint8_t select = 7;
    uint32_t count = 256;
    for (uint8_t k = 0; k < 7; ++k) {
        count = (F_CPU / prescalers[k] + rate / 2) / rate;
        if (count <= 256) {
            select = (uint8_t)(k + 1);
            break;
        }
    }
    TCCR2A = 1 << WGM21; /* CTC: count to OCR2A */
    OCR2A = (uint8_t)(count - 1);
    TCNT2 = 0;
    TCCR2B = select; /* CS22..CS20: 1, 8, 32, 64, 128, 256, 1024 */
}

/* Plays sound n to its end, at its rate. */
static void play(int n)
{
    struct sounds_sound s;
    sounds_sound_at(n, &s);
    sounds_play(&player, n);
    playing = 1;
    timer2_at(s.rate);
    TIMSK2 = 1 << OCIE2A;
    sei();
    while (playing) {
#if defined(PLAYER_TRACE)
        while (ring_out != ring_in) {
            dac_write(ring[ring_out]);
            ring_out = (uint8_t)((ring_out + 1) % 128);
        }
#else
        sleep_mode();
#endif
    }
    cli();
    TCCR2B = 0;
}

#ifndef PWM_TOP
#define PWM_TOP 255 /* the bank's --levels, or 2^bits - 1 */
#endif

int main(void)
{
    /* Timer 1: fast PWM on OC1A, TOP in ICR1, at the clock's rate. */
    DDRB |= 1 << PB1; /* OC1A on the ATmega328P; PB5 on the 2560 */
    ICR1 = PWM_TOP;
    TCCR1A = (1 << COM1A1) | (1 << WGM11);
    TCCR1B = (1 << WGM13) | (1 << WGM12) | (1 << CS10);
#if defined(PLAYER_TRACE)
    /* The UART at 1 Mbaud, fast enough for 8000 levels a second. */
    UCSR0A |= 1 << U2X0;
    UBRR0L = 1;
#endif
    for (int n = 0; n < sounds_count; ++n)
        play(n);
#if defined(PLAYER_TRACE)
    while (ring_out != ring_in) {
        dac_write(ring[ring_out]);
        ring_out = (uint8_t)((ring_out + 1) % 128);
    }
    if (overruns)
        board_note("overruns", overruns);
#endif
    dac_flush();
    return 0;
}
