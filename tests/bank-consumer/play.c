/* Plays every sound of the bank, one after another: each code through the
   bank's decoding table to the DAC. */
#include <stdint.h>

#include "board.h"
#include "sounds.h" /* made by kestrel_add_sound_bank(... NAME sounds) */

int main(void)
{
    for (int n = 0; n < sounds_count; ++n) {
        const struct sounds_sound* s = &sounds_sounds[n];
        for (uint32_t i = 0; i < s->length; ++i)
            dac_write(sounds_expand[s->codes[i]]);
    }
    dac_flush();
    return 0;
}
