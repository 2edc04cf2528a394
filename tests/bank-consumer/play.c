/* Plays every sound of the bank, one after another: each code through the
   bank's decoding table to the DAC.  Read through the bank's accessors, so
   that the same source serves the desk, the Cortex-M and the AVR, whose
   bank lies in program memory. */
#include <stdint.h>

#include "board.h"
#include "sounds.h" /* made by kestrel_add_sound_bank(... NAME sounds) */

int main(void)
{
    for (int n = 0; n < sounds_count; ++n) {
        struct sounds_sound s;
        sounds_sound_at(n, &s);
        for (uint32_t i = 0; i < s.length; ++i)
            dac_write(sounds_level(sounds_code(&s, i)));
    }
    dac_flush();
    return 0;
}
