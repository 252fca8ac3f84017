// Entry point of Lumbrel, the Linux player.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Player/RuntimeInitialize.h"

int main(int argc, char** argv)
{
    // The command line is known before the memory manager starts, so options that shape it apply.
    RuntimeInitialize(argc, const_cast<const char**>(argv));
    SetupFileLimits();

    const bool batchMode = IsBatchmode() || HasARGV("nographics");
    printf_console("Lumbrel player starting%s\n", batchMode ? " in batch mode" : "");
    // The player's engine start-up, window and main loop are not built yet; the process ends cleanly.

    RuntimeCleanup();
    return 0;
}
