#pragma once
// The engine started once for the 3D physics benchmarks: no graphics, a job queue of four workers
// for the kit's step jobs (unless the engine made one), and the physics manager, its scene and the
// time manager as a game without stored ones gets them. A program that needs more (a fixed step
// of its own, listeners) adds it in its own start-up after this one.
#include "Benchmarks/HeadlessEngine.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"

inline bool StartPhysicsEngine()
{
    static const bool started = []
    {
        if (!StartHeadlessEngine())
            return false;
        if (!JobQueueCreated())
            CreateJobQueue("Physics benchmark", "Physics worker", 4);
        return GetPhysicsManagerPtr() != nullptr && GetDynamicsScene() != nullptr && GetTimeManagerPtr() != nullptr;
    }();
    return started;
}
