/*
 * Keeps the one library manager and the scene identifier counter in plain globals, with no
 * locking.
 */
#include "Runtime/Transport/SKIVManager.h"

#include <climits>

namespace SKIV
{
namespace
{
NetLibraryManager* g_Manager = nullptr;
int g_NextSceneId = 1;
} // namespace

void SKIVManager::InitializeClass(const SKIVGlobalProfile* profile)
{
    // A second call keeps the existing manager and ignores the new profile until Cleanup.
    if (g_Manager != nullptr)
        return;
    g_Manager = profile != nullptr ? new NetLibraryManager(*profile) : new NetLibraryManager();
}

void SKIVManager::Cleanup()
{
    delete g_Manager;
    g_Manager = nullptr;
}

NetLibraryManager* SKIVManager::Find()
{
    return g_Manager;
}

bool SKIVManager::IsStarted()
{
    return g_Manager != nullptr && g_Manager->IsStarted();
}

int GetNextSceneId()
{
    const int id = g_NextSceneId;
    // Past the largest identifier the counter stays: a wrap would hand out registered ones again.
    if (g_NextSceneId < INT_MAX)
        ++g_NextSceneId;
    return id;
}

void AddSceneId(int id)
{
    // With 3 next, registering 5 makes 6 next and registering 2 changes nothing. INT_MAX is left
    // out because id + 1 would overflow.
    if (id < INT_MAX && g_NextSceneId <= id)
        g_NextSceneId = id + 1;
}

void ResetSceneIdsForTests()
{
    g_NextSceneId = 1;
}
} // namespace SKIV
