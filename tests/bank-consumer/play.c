/* Plays every sound of the bank, one after another, through the bank's
   player: each level it gives to the DAC.  The same source serves the
   desk, the Cortex-M and the AVR, whose bank lies in program memory, and
   every coder. */
#include <stdint.h>

#include "board.h"
#include "sounds.h" /* made by kestrel_add_sound_bank(... NAME sounds) */

#if defined(__AVR__) && defined(PLAY_CYCLES)
#include <avr/io.h>

/* A call that does nothing, for the cycles of a call and its store. */
__attribute__((noinline)) static int32_t no_level(struct sounds_player* p)
{
    return (int32_t)p->left;
}

/* The cycles a level takes, counted by Timer 1 at the clock's rate around
   each call, less those of a call that does nothing: the most and the
   mean (x 100) over every sound, before they are played. */
static void count_cycles(void)
{
    const uint8_t a = TCCR1A, b = TCCR1B;
    uint32_t total = 0, samples = 0;
    uint16_t most = 0, empty, t0, t1;
    volatile int32_t sink;
    struct sounds_player player;
    TCCR1A = 0;
    TCCR1B = 1 << CS10;
    player.left = 0;
    t0 = TCNT1;
    sink = no_level(&player);
    t1 = TCNT1;
    empty = (uint16_t)(t1 - t0);
    for (int n = 0; n < sounds_count; ++n) {
        sounds_play(&player, n);
        while (player.left > 0) {
            t0 = TCNT1;
            sink = sounds_next(&player);
            t1 = TCNT1;
            const uint16_t d = (uint16_t)(t1 - t0 - empty);
            total += d;
            most = d > most ? d : most;
            ++samples;
        }
    }
    (void)sink;
    TCCR1A = a;
    TCCR1B = b;
    board_note("cycles-most", most);
    board_note("cycles-mean-x100", samples ? total * 100 / samples : 0);
}
#endif

int main(void)
{
#if defined(__AVR__) && defined(PLAY_CYCLES)
    count_cycles();
#endif
    for (int n = 0; n < sounds_count; ++n) {
        struct sounds_player player;
        sounds_play(&player, n);
        while (player.left > 0)
            dac_write(sounds_next(&player));
    }
    dac_flush();
    return 0;
}
