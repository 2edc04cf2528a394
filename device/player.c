/* A player for Kestrel codes on a Cortex-M: each code indexes the decoding
   table that kestrel-expand -t writes, and the level goes to the DAC (on
   the emulated board, a decimal line on the host: see board.c).  Built
   freestanding: no C library, no start files.

   The codes come in one of three ways, chosen when it is built:
     SOUND_ARRAY    a C array in sound.h (kick_bin, kick_bin_len)
     SOUND_INCBIN   .incbin in sound.S (kick, kick_end, kick_size)
     SOUND_OBJCOPY  objcopy -I binary (_binary_kick_bin_start, _end) */
#include <stdint.h>

#include "board.h"

#include "kestrel_expand.h" /* kestrel-expand -t ... -n kestrel_expand -o kestrel_expand.h */

#if defined(SOUND_ARRAY)
#include "sound.h"
#define SOUND_BEGIN kick_bin
#define SOUND_END (kick_bin + kick_bin_len)
#elif defined(SOUND_INCBIN)
extern const uint8_t kick[];
extern const uint8_t kick_end[];
#define SOUND_BEGIN kick
#define SOUND_END kick_end
#else
extern const uint8_t _binary_kick_bin_start[];
extern const uint8_t _binary_kick_bin_end[];
#define SOUND_BEGIN _binary_kick_bin_start
#define SOUND_END _binary_kick_bin_end
#endif

/* ---- The player loop: what a real player does at each sample tick. */

__attribute__((noinline)) void play(const uint8_t* codes, const uint8_t* end)
{
    for (const uint8_t* at = codes; at < end; ++at)
        dac_write(kestrel_expand[*at]);
}

/* The same loop as a board without semihosting runs it: each level to the
   DAC's data register.  Kept in the image, unused here, so that its flash
   bytes can be measured. */
__attribute__((used, noinline)) void play_to_dac(const uint8_t* codes, const uint8_t* end,
                                                 volatile uint32_t* dac)
{
    for (const uint8_t* at = codes; at < end; ++at)
        *dac = (uint32_t)kestrel_expand[*at]; /* a real player waits for its sample tick first */
}

int main(void)
{
    play(SOUND_BEGIN, SOUND_END);
    dac_flush();
    return 0;
}
