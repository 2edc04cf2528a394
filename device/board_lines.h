/* The lines a test board prints of what it plays: a level, or a figure
   with what it is, as decimal text, each character through the board's
   own put.  Where the core has no divider (RV32EC, the lx106, whose
   freestanding builds link no division), the digits are made by
   subtraction; elsewhere by the library's division, the smaller code. */
#ifndef KESTREL_BOARD_LINES_H
#define KESTREL_BOARD_LINES_H

#include <stdint.h>

#if defined(__riscv) || defined(__XTENSA__)
/* The digit of v at power, v less it; a leading 0 is not put. */
static void board_digit(void (*put)(char), uint32_t* v, uint32_t power, int* started)
{
    char digit = '0';
    while (*v >= power) {
        *v -= power;
        ++digit;
    }
    if (digit != '0' || *started || power == 1) {
        put(digit);
        *started = 1;
    }
}

/* v in decimal, most significant digit first.  The powers are constants
   of the code, not a table that would take RAM. */
static void board_number(void (*put)(char), uint32_t v)
{
    int started = 0;
    board_digit(put, &v, 1000000000u, &started);
    board_digit(put, &v, 100000000u, &started);
    board_digit(put, &v, 10000000u, &started);
    board_digit(put, &v, 1000000u, &started);
    board_digit(put, &v, 100000u, &started);
    board_digit(put, &v, 10000u, &started);
    board_digit(put, &v, 1000u, &started);
    board_digit(put, &v, 100u, &started);
    board_digit(put, &v, 10u, &started);
    board_digit(put, &v, 1u, &started);
}
#else
/* v in decimal, most significant digit first. */
static void board_number(void (*put)(char), uint32_t v)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v && n < 10);
    while (n)
        put(digits[--n]);
}
#endif

/* A level and the end of its line. */
static void board_level_line(void (*put)(char), int32_t level, char end)
{
    if (level < 0)
        put('-');
    board_number(put, level < 0 ? 0u - (uint32_t)level : (uint32_t)level);
    put(end);
}

/* "WHAT VALUE" and the end of its line. */
static void board_note_line(void (*put)(char), const char* what, uint32_t value, char end)
{
    while (*what)
        put(*what++);
    put(' ');
    board_number(put, value);
    put(end);
}

#endif
