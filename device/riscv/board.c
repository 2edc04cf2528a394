/* A 32-bit RISC-V board (qemu's sifive_e: a HiFive1) for players built
   freestanding: start-up, and a "DAC" that prints each level as a decimal
   line on the host through semihosting, so that a test can compare every
   level played.  A real board's player writes each level to a PWM's
   compare register on its timer instead. */
#include <stdint.h>

#include "board.h"
#include "board_lines.h"

int main(void);

/* A semihosting call: the operation in a0, its argument in a1, and the
   three uncompressed instructions the debugger or emulator looks for. */
static int32_t semihost(int32_t op, const void* arg)
{
    register int32_t a0 __asm__("a0") = op;
    register const void* a1 __asm__("a1") = arg;
    __asm__ volatile(".option push\n.option norvc\n.balign 16\n"
                     "slli zero, zero, 0x1f\nebreak\nsrai zero, zero, 7\n.option pop"
                     : "+r"(a0)
                     : "r"(a1)
                     : "memory");
    return a0;
}

enum { sys_write0 = 0x04, sys_exit = 0x18 };
enum { application_exit = 0x20026 };

static char text[1024];
static uint32_t text_len;

void dac_flush(void)
{
    text[text_len] = '\0';
    if (text_len)
        semihost(sys_write0, text);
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

extern uint32_t _data_start[], _data_end[], _data_load[], _bss_start[], _bss_end[];

/* From start.S: RAM set up, main, and the end. */
void board_start(void)
{
    const uint32_t* from = _data_load;
    for (uint32_t* to = _data_start; to < _data_end;)
        *to++ = *from++;
    for (uint32_t* to = _bss_start; to < _bss_end;)
        *to++ = 0;
    main();
    dac_flush();
    semihost(sys_exit, (const void*)application_exit);
    for (;;) {
    }
}
