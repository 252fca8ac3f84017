/*
 * Registers the abstract manager classes and, when a manager is cleaned up, empties all the
 * context slots that point at it before the base class cleanup runs.
 */
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Objects/ManagerContext.h"

TAVLO_IMPLEMENT_CLASS(GameManager, "GameManager", "", 9, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(LevelGameManager, "LevelGameManager", "", 3, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(GlobalGameManager, "GlobalGameManager", "", 6, kClassAbstract);

void GameManager::MainThreadCleanup()
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        if (GetManagerPtrFromContext(slot) == this)
            SetManagerPtrInContext(slot, nullptr);
    Object::MainThreadCleanup();
}
