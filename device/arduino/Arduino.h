/* What the sketch in docs/play_sounds takes from the Arduino core, for a
   test that builds it the way the Arduino build does without the core:
   the same names, with device/arduino/core.c standing in for them. */
#ifndef ARDUINO_H
#define ARDUINO_H

#include <stdint.h>

#include <avr/io.h>

#define OUTPUT 1

#ifdef __cplusplus
extern "C" {
#endif
void pinMode(uint8_t pin, uint8_t mode);
void delay(unsigned long ms);
void delayMicroseconds(unsigned int us);
#ifdef __cplusplus
}
#endif

void setup(void);
void loop(void);

#endif
