#pragma once
// The engine started once for the 3D physics benchmarks: no graphics, a job queue of four workers
// for the kit's step jobs (unless the engine made one), and the physics manager, its scene and the
// time manager as a game without stored ones gets them. A program that needs more (a fixed step
// of its own, listeners) adds it in its own start-up after this one.
#include <benchmark/benchmark.h>

#include <cstdio>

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

// The check that a program's engine side and its peer agree (or that its scene holds what it claims)
// before anything is timed: run once for the whole program, by the first benchmark that asks, after
// the program's start-up. A start-up that fails is said on stderr; the check says where the sides
// part. Every benchmark that asks after a failure is skipped with `error`, so that no time is quoted
// for two sides that do not do the same work. Each call site's check is an instantiation of its own.
template<class Check>
bool AgreedOnce(benchmark::State& state, bool (*start)(), const char* program, const char* error, Check check)
{
    static const bool agreed = [&]
    {
        if (!start())
        {
            fprintf(stderr, "%s: the engine or its physics scene did not start\n", program);
            return false;
        }
        return check();
    }();
    if (!agreed)
        state.SkipWithError(error);
    return agreed;
}
