/* Prints the number of sounds of the bank in its target's folder. */
#include <stdio.h>

#include "sounds.h"

int main(void)
{
    printf("%d\n", (int)sounds_count);
    return 0;
}
