// kestrel-expand's entry.
#include "expand/cli.h"

// Hands the command line to expand_main and returns its status.
int main(int argc, char** argv)
{
    return expand_main(argc, argv);
}
