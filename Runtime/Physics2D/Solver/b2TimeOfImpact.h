#pragma once
// The earliest fraction of a step at which two moving convex shapes come within the target
// distance: conservative advancement along separating axes with a bisection and secant root finder.
#include "Runtime/Physics2D/Solver/b2Distance.h"

struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    float tMax = 1.0f;
};

struct b2TOIOutput
{
    enum State
    {
        e_unknown,
        e_failed,
        e_overlapped,
        e_touching,
        e_separated
    };
    State state = e_unknown;
    float t = 0.0f;
};

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);

// Profiling counters of the time-of-impact routine: calls, summed outer and root-finder iterations
// and the most of each in one call, summed and longest time of one call in milliseconds.
extern std::atomic<int32_t> b2_toiCalls, b2_toiIters, b2_toiMaxIters;
extern std::atomic<int32_t> b2_toiRootIters, b2_toiMaxRootIters;
extern std::atomic<float> b2_toiTime, b2_toiMaxTime;
