#pragma once
// The particle system module as the render manager reaches it (GetIParticleSystem; null without the
// module): the frame's particle update jobs are completed before the renderers are updated.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
    virtual void SyncJobs() = 0;
};
