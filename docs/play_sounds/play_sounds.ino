// Plays every sound of the bank in turn through Timer 1's PWM on pin 9,
// the bank made beside this file by:
//   kestrel-bank -r 8000 --levels 255 -n sounds -o play_sounds/sounds.c sounds/*.wav
#include "sounds.h"

void play(int n)
{
    struct sounds_sound s;
    sounds_sound_at(n, &s);  // the record, from program memory: its rate
    struct sounds_player player;
    sounds_play(&player, n);
    while (player.left > 0) {
        OCR1A = sounds_next(&player);
        delayMicroseconds(1000000UL / s.rate - 4);  // about the rate: a timer interrupt keeps it exact
    }
}

void setup()
{
    pinMode(9, OUTPUT);
    ICR1 = 255;                                     // TOP: levels 0 to 255, as --levels 255
    TCCR1A = _BV(COM1A1) | _BV(WGM11);              // fast PWM on OC1A, TOP in ICR1
    TCCR1B = _BV(WGM13) | _BV(WGM12) | _BV(CS10);   // 16 MHz / 256: a 62.5 kHz carrier
}

void loop()
{
    for (int n = 0; n < sounds_count; ++n)
        play(n);
    delay(500);
}
