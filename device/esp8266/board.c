/* An ESP8266 (an Xtensa lx106) as qemu-system-xtensa's sim machine
   emulates it, for players built freestanding: start-up, and a "DAC"
   that prints each level as a decimal line on the host through the
   simulator's calls (simcall), so that a test can compare every level
   played.  A real board's player writes each level to a PWM's duty or an
   I2S DAC on its timer instead. */
#include <stdint.h>

#include "board.h"
#include "board_lines.h"

int main(void);

enum { sys_exit = 1, sys_write = 4 };

/* A call the simulator answers: the number in a2, arguments from a3. */
static int32_t simcall(int32_t op, int32_t a, int32_t b, int32_t c)
{
    register int32_t a2 __asm__("a2") = op;
    register int32_t a3 __asm__("a3") = a;
    register int32_t a4 __asm__("a4") = b;
    register int32_t a5 __asm__("a5") = c;
    __asm__ volatile("simcall" : "+r"(a2) : "r"(a3), "r"(a4), "r"(a5) : "memory");
    return a2;
}

/* Levels are printed a buffer at a time. */
static char text[1024];
static uint32_t text_len;

void dac_flush(void)
{
    if (text_len)
        simcall(sys_write, 1, (int32_t)(uintptr_t)text, (int32_t)text_len);
    text_len = 0;
}

/* One character into the buffer; one that does not fit is dropped. */
static void put(char c)
{
    if (text_len < sizeof text - 1)
        text[text_len++] = c;
}

void dac_write(int32_t level)
{
    if (text_len + 13 > sizeof text)
        dac_flush();
    board_level_line(put, level, '\n');
}

void board_note(const char* what, uint32_t value)
{
    dac_flush();
    board_note_line(put, what, value, '\n');
}

extern uint32_t _bss_start[], _bss_end[];

/* From start.S: the writable bytes zeroed, main, and the end. */
void board_start(void)
{
    for (uint32_t* to = _bss_start; to < _bss_end;)
        *to++ = 0;
    const int status = main();
    dac_flush();
    simcall(sys_exit, status, 0, 0);
    for (;;) {
    }
}
