// The Arduino core's main: setup(), then loop() for ever.
#include "Arduino.h"

int main()
{
    setup();
    for (;;)
        loop();
}
