#pragma once
// The halo manager: one per process between InitializeHaloManager and CleanupHaloManager. Halos
// are drawn once lights carry them; until then it only exists. Main thread.
class HaloManager
{
public:
    int GetHaloCount() const { return 0; }
};

void InitializeHaloManager();
void CleanupHaloManager();
// Null outside the two calls above.
HaloManager* GetHaloManagerPtr();
