// kestrel's entry.
#include "kestrel/cli.h"

// The status kestrel_main returns becomes the exit status of the process.
int main(int argc, char** argv)
{
    return kestrel_main(argc, argv);
}
