/* Prints the name of each sound of the bank. */
#include <stdio.h>

#include "sounds.h"

int main(void)
{
    for (int n = 0; n < sounds_count; ++n)
        printf("%s\n", sounds_sounds[n].name);
    return 0;
}
