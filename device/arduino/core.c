/* Stand-ins for the Arduino core's functions that the sketch calls, and
   the core's main, which runs setup() and then loop(). */
#include <stdint.h>

#include <avr/io.h>
#include <util/delay.h>

void pinMode(uint8_t pin, uint8_t mode)
{
    if (mode)
        DDRB |= (uint8_t)(1 << (pin - 8));
}

void delay(unsigned long ms)
{
    while (ms--)
        _delay_ms(1);
}

void delayMicroseconds(unsigned int us)
{
    while (us--)
        _delay_us(1);
}
