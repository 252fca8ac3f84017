// Entry point of Lumbrel, the Linux player.
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
bool HasOption(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] == '-' && strcasecmp(argv[i] + 1, name) == 0)
            return true;
    }
    return false;
}
}

int main(int argc, char** argv)
{
    const bool batchMode = HasOption(argc, argv, "batchmode") || HasOption(argc, argv, "nographics");
    printf_console("Lumbrel player starting%s\n", batchMode ? " in batch mode" : "");
    // The player's start-up, window and main loop are not built yet; the process ends cleanly.
    return 0;
}
