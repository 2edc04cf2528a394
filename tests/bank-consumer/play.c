/* Plays every sound of the bank, one after another, through the bank's
   player: each level it gives to the DAC.  The same source serves the
   desk, the Cortex-M and the AVR, whose bank lies in program memory, and
   every coder. */
#include <stdint.h>

#include "board.h"
#include "sounds.h" /* made by kestrel_add_sound_bank(... NAME sounds) */

int main(void)
{
    for (int n = 0; n < sounds_count; ++n) {
        struct sounds_player player;
        sounds_play(&player, n);
        while (player.left > 0)
            dac_write(sounds_next(&player));
    }
    dac_flush();
    return 0;
}
