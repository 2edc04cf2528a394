/* A Cortex-M board as qemu-system-arm emulates it (the MPS2 AN385's
   Cortex-M3, the micro:bit's M0, the Netduino Plus 2's M4F, the MPS2
   AN505's M33), for players built freestanding: the vector table and
   start-up, and a "DAC" that prints each level as a decimal line on the
   host's standard output through semihosting, so that a test can compare
   every level played. */
#include <stdint.h>

#include "board.h"

int main(void);

/* ---- Semihosting: calls that a debugger or the emulator answers. */

static int semihost(int op, const void* arg)
{
    register int r0 __asm__("r0") = op;
    register const void* r1 __asm__("r1") = arg;
    __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

enum { sys_write0 = 0x04, sys_exit = 0x18 };
enum { application_exit = 0x20026 };

/* Levels are printed a buffer at a time: one call for many lines, a
   string that the emulator writes to its standard output. */
static char text[1024];
static unsigned text_len;

void dac_flush(void)
{
    text[text_len] = '\0';
    if (text_len)
        semihost(sys_write0, text);
    text_len = 0;
}

/* The DAC of the emulated board: one level, as a decimal line. */
void dac_write(int32_t level)
{
    char digits[12];
    unsigned n = 0;
    uint32_t v = level < 0 ? (uint32_t)-level : (uint32_t)level;
    do
        digits[n++] = (char)('0' + v % 10);
    while ((v /= 10) != 0);
    if (text_len + n + 3 > sizeof text)
        dac_flush();
    if (level < 0)
        text[text_len++] = '-';
    while (n)
        text[text_len++] = digits[--n];
    text[text_len++] = '\n';
}

/* ---- Start-up: the vector table, RAM set up, main, and the end. */

extern uint32_t _data_start[], _data_end[], _data_load[], _bss_start[], _bss_end[], _stack_top[];

void reset(void)
{
#if defined(__ARM_FP)
    /* A core with an FPU (the Cortex-M4F): coprocessors 10 and 11 on, for
       code built for it. */
    *(volatile uint32_t*)0xE000ED88 |= 0xFu << 20;
#endif
    const uint32_t* from = _data_load;
    for (uint32_t* to = _data_start; to < _data_end;)
        *to++ = *from++;
    for (uint32_t* to = _bss_start; to < _bss_end;)
        *to++ = 0;
    main();
    semihost(sys_exit, (const void*)application_exit);
    for (;;) {
    }
}

static void fault(void)
{
    semihost(sys_write0, "fault\n");
    semihost(sys_exit, (const void*)0x20023); /* ADP_Stopped_RunTimeErrorUnknown */
    for (;;) {
    }
}

__attribute__((section(".vectors"), used)) static const void* const vectors[] = {
    _stack_top, reset, fault, fault, fault, fault, fault,
};
