#pragma once
// The legacy particle tests' fixture: the physics tests' object model and physics manager (the
// collider's raycasts go to the real physics scene), a time manager of the test's own driven one
// frame at a time, a playing world, and the four generators at their seeds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Player/TimeManager.h"

class LegacyParticleTest : public PhysicsObjectsTest
{
protected:
    void SetUp() override
    {
        PhysicsObjectsTest::SetUp();
        // The animator destroys its game object through the delayed calls; kept for the program.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
            SetManagerPtrInContext(
                ManagerContext::kDelayedCallManager,
                ::Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time = static_cast<TimeManager*>(
            ::Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        m_SavedStep = TimeManager::GetFrameStep();
        m_SavedPlaying = IsWorldPlaying();
        SetIsWorldPlaying(true);
        ResetGenerators();
    }
    void TearDown() override
    {
        PhysicsObjectsTest::TearDown();
        TimeManager::SetFrameStep(m_SavedStep);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        SetIsWorldPlaying(m_SavedPlaying);
    }
    static void ResetGenerators()
    {
        ParticleEmitter::ResetRandSeedForEmitter();
        EllipsoidParticleEmitter::ResetEllipsoidEmitterRand();
        MeshParticleEmitter::ResetRandSeedForMeshParticleEmitter();
        ParticleAnimator::ResetRandSeed();
    }
    // Advances the time manager by dt, so that the particles' setup sees it as this frame's delta.
    void Tick(float dt)
    {
        TimeManager::SetFrameStep(dt);
        m_Time->Update();
    }
    // One frame of dt through the per-frame driver.
    void Frame(float dt)
    {
        Tick(dt);
        ParticleEmitter::UpdateAllParticleSystems();
    }
    // A game object at position with the given legacy components (null-terminated names).
    template<class... Names>
    GameObject& Legacy(const char* name, const Vector3f& position, Names... components)
    {
        GameObject& go = Object(name, position);
        for (const char* component : {components...})
            EXPECT_NE(AddComponent(go, component), nullptr) << component;
        return go;
    }
    template<class T>
    static T& Get(GameObject& go)
    {
        return *go.QueryComponent<T>();
    }
    static std::vector<uint8_t> Bytes(const ParticleArray& particles)
    {
        std::vector<uint8_t> bytes(particles.size() * sizeof(Particle));
        if (!bytes.empty())
            std::memcpy(bytes.data(), particles.data(), bytes.size());
        return bytes;
    }

    // The message of a captured log line (the line also names where it was logged).
    static std::string Message(const std::string& line) { return line.substr(0, line.find('\n')); }

    TimeManager* m_Time = nullptr;
    ::Object* m_SavedTime = nullptr;
    double m_SavedStep = 0.0;
    bool m_SavedPlaying = true;
};
