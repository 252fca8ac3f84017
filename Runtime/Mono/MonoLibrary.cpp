#include "Runtime/Mono/MonoLibrary.h"

bool LoadMonoLibrary(const std::vector<std::string>&, const std::string&, const std::string&, int, char**, bool)
{
    // The runtime is not bound yet; the player runs without scripts.
    return true;
}

void UnloadMonoLibrary()
{
}
