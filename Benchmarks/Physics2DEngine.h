#pragma once
// The engine started once for the 2D physics benchmarks: no graphics, the time manager and the 2D
// settings as a game without stored ones gets them, and so the module's world.
#include "Benchmarks/HeadlessEngine.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/TimeManager.h"

inline bool StartPhysics2DEngine()
{
    static const bool started = []
    {
        if (!StartHeadlessEngine())
            return false;
        if (GetPhysics2DSettingsPtr() == nullptr || GetTimeManagerPtr() == nullptr)
            return false;
        GetPhysics2DSettings().Reset();
        GetPhysics2DSettings().AwakeFromLoad(kDefaultAwakeFromLoad);
        return GetPhysicsManager2D() != nullptr && GetPhysicsWorld2D() != nullptr;
    }();
    return started;
}
