// kestrel-bank's entry.
#include "bank/cli.h"

// Passes the arguments to bank_main, whose result becomes the exit status.
int main(int argc, char** argv)
{
    return bank_main(argc, argv);
}
