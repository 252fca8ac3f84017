#pragma once
// The list of particle systems updated every frame, the fences of the frame's update jobs and the
// geometry jobs, and the generator of new random seeds. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

class ParticleSystem;

struct ParticleSystemManager
{
    ParticleSystemManager();

    dynamic_array<ParticleSystem*> activeSystems;
    JobFence collisionJobFence{};
    JobFence updateJobFence{};
    uint32_t geometryFence = 0;
    bool jobsInFlight = false;
    Rand random;
};

extern ParticleSystemManager* gParticleSystemManager;
