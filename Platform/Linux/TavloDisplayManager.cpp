#include "Platform/Linux/TavloDisplayManager.h"

void TavloDisplayManager_Initialize()
{
    // One display, known without asking the system.
}

int TavloDisplayManager_DisplayCount()
{
    return 1;
}

bool TavloDisplayManager_DisplayActive(int displayIndex)
{
    return displayIndex == 0;
}
