/* The desk's board: each level the DAC gets, as a decimal line. */
#include <stdio.h>

#include "board.h"

void dac_write(int32_t level)
{
    printf("%ld\n", (long)level);
}

void dac_flush(void)
{
    fflush(stdout);
}
