// Prints each sound's name and length from C++, through the bank's header.
#include <cstdio>

#include "fw_v2_sounds.h"

int main()
{
    for (int n = 0; n < fw_v2_sounds_count; ++n)
        std::printf("%s %lu\n", fw_v2_sounds_sounds[n].name,
                    static_cast<unsigned long>(fw_v2_sounds_sounds[n].length));
    return 0;
}
