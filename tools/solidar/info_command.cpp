// Placeholder until this command lands.
#include <cstdio>

#include "solidar/commands.h"

int RunInfoCommand(int, char **) {
    std::fputs("solidar: not built yet\n", stderr);
    return 2;
}
