#pragma once
// The world in which a test steps a sample game's particle scene in its own process as the player's
// frames step it: a physics manager with its scene and a time manager of their own in the manager
// context, a job system unless one runs, the world playing and frames of 0.02 s from a reset clock.
// Everything is put back as it was when the scope ends; objects made in the scope go first.
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"

class ParticleFramesInProcess
{
public:
    ParticleFramesInProcess()
    {
        MessageHandler::Get().ResolveCallbacks();
        m_SavedPhysics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Physics = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->RecreateScene();
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_WasPlaying = IsWorldPlaying();
        SetIsWorldPlaying(true);
        m_SavedStep = TimeManager::GetFrameStep();
        TimeManager::SetFrameStep(0.02);
        m_Time->ResetTime(true);
    }
    ~ParticleFramesInProcess()
    {
        TimeManager::SetFrameStep(m_SavedStep);
        SetIsWorldPlaying(m_WasPlaying);
        if (m_OwnJobs)
            DestroyJobSystem();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_SavedPhysics);
        DestroySingleObject(m_Physics);
    }
    ParticleFramesInProcess(const ParticleFramesInProcess&) = delete;
    ParticleFramesInProcess& operator=(const ParticleFramesInProcess&) = delete;

    // The clock the frames advance: Update() once a frame, before the particle systems' update.
    TimeManager& Time() { return *m_Time; }

private:
    Object* m_SavedPhysics = nullptr;
    Object* m_SavedTime = nullptr;
    bool m_OwnJobs = false;
    bool m_WasPlaying = false;
    double m_SavedStep = 0.0;
    PhysicsManager* m_Physics = nullptr;
    TimeManager* m_Time = nullptr;
};
