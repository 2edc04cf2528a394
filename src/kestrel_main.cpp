// kestrel's entry.
#include "kestrel_cli.h"

// Arguments pass through unchanged; the returned status ends the process.
int main(int argc, char** argv)
{
    return kestrel_main(argc, argv);
}
