// The frame's particle update: the two player-loop stages, the three stages of one system's update,
// the incremental simulation step, emission and particle start.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleLanes.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemUtils.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kMaxSortedJobs = 64;
// BeginUpdateAll keeps two stack lists of this length, and either must have room for every active
// system, since they may all fall into the same list. With more systems, one heap block holds both
// lists.
const int kStackJobs = 124;

float DeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0F;
}

// The float just above 100: a dead particle's age stops there.
bool HasTrailPoints(const ParticleSystemParticles& p, size_t i)
{
    // The trail arrays may cover fewer particles than there are, so the index is checked against
    // allocated before pointCount is read.
    const ParticleTrails& trails = p.Trails();
    return i < trails.allocated && trails.pointCount[i] != 0;
}

// Built from its bits because the value must compare greater than 100: 0x42C80000 is 100.0F, and
// the next pattern is about 100.0000076. An age capped here still passes the age > 100 tests,
// while a dead particle kept for its trail does not age without end.
float MaxAgePercent()
{
    const uint32_t bits = 0x42C80001u;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A fence of 0 stands for no pending geometry. It is reset after the wait, and also when there is
// no device to wait on, so later calls return at once until OnGeometryJobsScheduled stores a new
// one.
void WaitForGeometry(ParticleSystemManager& manager)
{
    if (manager.geometryFence == 0)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->WaitOnCPUFence(manager.geometryFence);
    manager.geometryFence = 0;
}

bool CompareJobs(const Job& a, const Job& b)
{
    return static_cast<ParticleSystem*>(a.userData)->GetParticleCount() >
           static_cast<ParticleSystem*>(b.userData)->GetParticleCount();
}
} // namespace

// ---- the frame

void ParticleSystem::BeginUpdateAll()
{
    // First stage of the frame: Update0 for the active systems on this thread, then the ray
    // budgets, then one Update1 job per system. SyncJobs later waits for the jobs and runs
    // Update2. A zero delta time returns before jobsInFlight is set, so such a frame starts no
    // jobs.
    ParticleSystemManager* manager = gParticleSystemManager;
    const float dt = DeltaTime();
    if (manager == nullptr || dt == 0.0F || !IsWorldPlaying())
        return;
    // Geometry jobs read the particle arrays, and Update0 can add streams to them, so earlier
    // geometry work has to end before a system is touched.
    WaitForGeometry(*manager);
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        GameObject* go = system.GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
        {
            // The last system moves into this slot, which is looked at again.
            system.RemoveFromManager();
            continue;
        }
        Update0(system, dt, 0);
        ++i;
    }
    // Comes after the loop, when inactive systems have left the list and take no share, and before
    // the jobs, which read m_RayBudget.
    AssignRayBudgets();
    // Set before the job lists exist, so that the path without heap memory leaves it set too.
    // SyncJobs then still runs Update2, which frees what Update0 took.
    manager->jobsInFlight = true;
    const size_t n = list.size();
    Job stackJobs[2][kStackJobs];
    Job* collisionJobs = stackJobs[0];
    Job* otherJobs = stackJobs[1];
    Job* heap = nullptr;
    if (n > size_t(kStackJobs))
    {
        // One block serves both lists: with 200 systems it holds 400 jobs, and otherJobs starts at
        // entry 200.
        heap = static_cast<Job*>(
            malloc_internal(2 * n * sizeof(Job), 8, kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__));
        if (heap == nullptr)
        {
            // Without room for the job lists the systems are updated here, one after the other.
            for (ParticleSystem* system : list)
                Update1(*system, dt, 0, system->m_RayBudget);
            return;
        }
        collisionJobs = heap;
        otherJobs = heap + n;
    }
    int collisionCount = 0, otherCount = 0;
    for (ParticleSystem* system : list)
    {
        system->m_JobDeltaTime = dt;
        const Job job{&ParticleSystem::UpdateFunction, system};
        // Systems with collision or triggers get a fence of their own, which this function waits
        // on before it returns. The others may run on until SyncJobs.
        if (system->m_CollisionModule.enabled || system->m_TriggerModule.enabled)
            collisionJobs[collisionCount++] = job;
        else
            otherJobs[otherCount++] = job;
    }
    // The largest systems start first; long lists are not worth sorting.
    if (collisionCount <= kMaxSortedJobs)
        std::sort(collisionJobs, collisionJobs + collisionCount, CompareJobs);
    if (otherCount <= kMaxSortedJobs)
        std::sort(otherJobs, otherJobs + otherCount, CompareJobs);
    ScheduleDifferentJobsConcurrent(manager->collisionJobFence, collisionJobs, collisionCount, kHighJobPriority);
    ScheduleDifferentJobsConcurrent(manager->updateJobFence, otherJobs, otherCount, kNormalJobPriority);
    if (heap != nullptr)
        TAVLO_FREE(kMemTempAlloc, heap);
    // Collision and trigger work ends before the scripts' LateUpdate.
    CompleteFenceInternal(manager->collisionJobFence);
}

// Asked before budgets are given: the system collides with the world, its countdown has run out
// and its object is active. SystemWillRayCast asks afterwards whether it was granted at least one
// ray.
bool ParticleSystem::SystemWannaRayCast(const ParticleSystem& system)
{
    const CollisionModule& collision = system.m_CollisionModule;
    const GameObject* go = system.GetGameObjectPtr();
    return collision.enabled && collision.type == kCollisionWorld && system.m_RayCastCountdown == 0 && go != nullptr &&
           go->IsActive();
}

bool ParticleSystem::SystemWillRayCast(const ParticleSystem& system)
{
    const CollisionModule& collision = system.m_CollisionModule;
    const GameObject* go = system.GetGameObjectPtr();
    return go != nullptr && go->IsActive() && collision.enabled && collision.type == kCollisionWorld &&
           system.m_RayBudget > 0;
}

// Sets m_RayBudget for the frame. A quality below 1 gets a ray per particle, outside the shared
// budget. The other systems first split the budget evenly, then take up what was left over, in
// list order.
void ParticleSystem::AssignRayBudgets()
{
    ParticleSystemManager* manager = gParticleSystemManager;
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (ParticleSystem* system : manager->activeSystems)
    {
        const int quality = system->m_CollisionModule.quality;
        if (quality != system->m_CollisionQualitySeen)
        {
            // With quality 2 the countdown goes 4, 3, 2, 1, 0 and the system may cast at 0, which
            // is one update in five. Other settings stay at 0 and may cast on each update. A
            // changed quality restarts the count.
            system->m_RayCastInterval = system->m_RayCastCountdown = quality == 2 ? 4 : 0;
            system->m_CollisionQualitySeen = quality;
        }
        system->m_RayBudget = 0;
        if (SystemWannaRayCast(*system))
        {
            if (quality < 1)
                system->m_RayBudget = int(std::min<size_t>(system->GetParticleCount(), INT32_MAX));
            else
                sharing.push_back(system);
        }
        system->m_RayCastCountdown =
            system->m_RayCastCountdown == 0 ? system->m_RayCastInterval : system->m_RayCastCountdown - 1;
    }
    if (sharing.empty())
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings the budget is 0, and the systems that share it get no rays.
    const int budget =
        quality != nullptr && quality->GetQualitySettingsCount() > 0 ? quality->GetCurrent().particleRaycastBudget : 0;
    // Example: a budget of 256 for systems of 10, 100 and 200 particles gives a share of 85. The
    // first pass grants 10, 85 and 85 and leaves 76; the second adds 15 to the second system and
    // the last 61 to the third, 256 in total. With more systems than rays the share is 0, and the
    // earliest in the list take the rays.
    const int share = std::max(0, budget / int(sharing.size()));
    int remaining = budget;
    for (ParticleSystem* system : sharing)
    {
        system->m_RayBudget = int(std::min<size_t>(system->GetParticleCount(), size_t(share)));
        remaining = std::max(0, remaining - system->m_RayBudget);
    }
    for (ParticleSystem* system : sharing)
    {
        const int room = int(std::min<size_t>(system->GetParticleCount(), INT32_MAX)) - system->m_RayBudget;
        const int extra = std::min(remaining, room);
        system->m_RayBudget += extra;
        remaining -= extra;
    }
}

// Entry point of a job: userData is the system that BeginUpdateAll put into it, with the delta
// time and ray budget already stored on the system.
void ParticleSystem::UpdateFunction(void* userData)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
    Update1(system, system.m_JobDeltaTime, 0, system.m_RayBudget);
}

// Ends the frame's update: waits for both fences, then runs Update2 for one system after another
// on this thread. Update2 sends messages and frees buffers the jobs used, so no update job may
// still be running.
void ParticleSystem::SyncJobs(bool waitForGeometry)
{
    ParticleSystemManager* manager = gParticleSystemManager;
    if (manager == nullptr)
        return;
    if (manager->jobsInFlight)
    {
        CompleteFenceInternal(manager->collisionJobFence);
        CompleteFenceInternal(manager->updateJobFence);
        // Cleared before Update2 runs, since its messages reach scripts: a nested call then finds
        // nothing to complete and does not run Update2 a second time.
        manager->jobsInFlight = false;
        // Completed whatever the delta time reads now: the completion releases what the first
        // stage took, and a time reset between the stages must not leak it.
        // Sub-emitters that the completions list anew had no update this frame.
        const size_t updated = manager->activeSystems.size();
        for (size_t i = 0; i < updated; ++i)
            Update2(*manager->activeSystems[i]);
    }
    if (waitForGeometry)
        WaitForGeometry(*manager);
}

void ParticleSystem::SyncRenderJobs()
{
    if (gParticleSystemManager != nullptr)
        WaitForGeometry(*gParticleSystemManager);
}

void ParticleSystem::OnGeometryJobsScheduled(uint32_t fence)
{
    if (gParticleSystemManager != nullptr)
        gParticleSystemManager->geometryFence = fence;
}

// Second stage of the frame: completes the jobs and the geometry, then retires the systems that
// have no particles and no longer emit. An empty system that may still emit stays listed.
void ParticleSystem::EndUpdateAll()
{
    SyncJobs(true);
    ParticleSystemManager* manager = gParticleSystemManager;
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        if (system.GetParticleCount() == 0 && system.m_State.stopEmitting)
        {
            system.m_State.playState = kPlayStateStopped;
            system.RemoveFromManager();
            continue;
        }
        ++i;
    }
}

void ParticleSystem::CleanupAfterLoad()
{
    BeginUpdateAll();
    EndUpdateAll();
}

// Updates one system at once on the calling thread. The order is fixed: Update0 adds streams and
// allocates buffers, Update1 simulates with them, and Update2 delivers the results and releases
// the buffers.
void ParticleSystem::Update(ParticleSystem& system, float dt, uint32_t flags, int rayBudget)
{
    Update0(system, dt, flags);
    Update1(system, dt, flags, rayBudget);
    Update2(system);
}

// ---- one system's stages

namespace
{
// The persistent classes of the physics modules' bodies, found without the modules' headers.
const int kRigidbodyClass = 54, kRigidbody2DClass = 50;
} // namespace

// Finds the body that carries a world-space system and records its velocity and its last two
// positions, from which Update1 works out the emitter's velocity. A kinematic 3D body still ends
// the search but is not tracked; the emitter's own movement is used then.
void ParticleSystem::UpdateVelocityState()
{
    ParticleSystemState& state = m_State;
    GameObject* go = GetGameObjectPtr();
    bool tracked = false;
    Tavlo::Component* body = nullptr;
    if (m_ReadOnlyState.moveWithTransform == kSimWorld && go != nullptr)
    {
        // A 3D body (its module present) decides; only without one is a 2D body looked for.
        IPhysics* physics = GetIPhysics();
        body = physics != nullptr ? FindAncestorComponentImpl(*go, kRigidbodyClass) : nullptr;
        if (body != nullptr)
        {
            tracked = !physics->IsRigidBodyKinematic(*body);
            if (tracked)
                state.rigidBodyVelocity = physics->GetRigidBodyVelocity(*body);
        }
        else if (IPhysics2D* physics2D = GetIPhysics2D())
        {
            body = FindAncestorComponentImpl(*go, kRigidbody2DClass);
            if (body != nullptr)
            {
                // Found by its class, so a 2D body; its class (out of reach here) has the component as
                // its one base, at the same address.
                const Rigidbody2D& body2D = *reinterpret_cast<const Rigidbody2D*>(body);
                tracked = !physics2D->IsRigidBodyKinematic(body2D);
                if (tracked)
                {
                    const Vector2f v = physics2D->GetRigidBodyVelocity(body2D);
                    state.rigidBodyVelocity = Vector3f(v.x, v.y, 0.0F);
                }
            }
        }
    }
    state.usesRigidBody = tracked;
    if (!tracked)
        return;
    const Transform* transform = body->GetGameObject().QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    // On the first update both positions are equal, so the body counts as not having moved.
    // firstUpdate is cleared later, in Update1.
    state.rigidBodyPreviousPosition = state.firstUpdate ? position : state.rigidBodyPosition;
    state.rigidBodyPosition = position;
}

// Prepares one system before its job: reads transforms, components and managers, adds the streams
// that the enabled modules need and allocates the buffers. Update1 relies on this, and Update2
// gives the buffers back.
void ParticleSystem::Update0(ParticleSystem& system, float dt, uint32_t flags)
{
    ParticleSystemState& state = system.m_State;
    // Read before the matrices are refreshed. Afterwards localToWorld would already give the new
    // position, and the emitter would seem to stand still.
    state.previousEmitterPosition = state.localToWorld.GetPosition();
    system.UpdateLocalToWorldMatrixAndScales();
    system.UpdateVelocityState();
    system.CaptureRendererBoundsSettings();
    // A completion that did not run (a refused job list) leaves nothing behind for this update.
    state.ClearSubEmitterCommandBuffer();
    if (system.m_SubModule.enabled)
    {
        const int n = SetupSubEmitters(system, state);
        if (state.birthSubEmitterCount != 0)
            system.m_Particles->SetUsesEmitAccumulator(std::min(state.birthSubEmitterCount, 2));
        // The buffer is sized up front for the whole update. Update2 plays the recorded commands
        // back and then clears it.
        const int capacity =
            n > 0 ? CalculateMaximumSubEmitterEmitCount(system, state, dt, (flags & kUpdateFixedTimeStep) != 0, n) : 0;
        if (capacity > 0)
        {
            state.subEmitterCommands = static_cast<SubEmitterEmitCommand*>(
                malloc_internal(size_t(capacity) * sizeof(SubEmitterEmitCommand), 4, kMemTempAlloc,
                                kAllocateOptionMayFail, __FILE__, __LINE__));
            // Without a buffer the sub-emitters of this update stay silent.
            state.subEmitterCommandCapacity = state.subEmitterCommands != nullptr ? capacity : 0;
        }
    }
    if (system.m_CollisionModule.enabled)
        system.m_CollisionModule.Allocate(state);
    if (system.m_LightsModule.enabled)
    {
        // Refused bits leave every particle unlit, said once per system.
        if (!system.m_Particles->UsesLights() && !system.m_Particles->SetUsesLights() &&
            !state.lightBitsRefusedReported)
        {
            state.lightBitsRefusedReported = true;
            ErrorStringObject("A particle system could not keep which of its particles carry lights; none of them do.",
                              system.GetInstanceID());
        }
        system.m_LightsModule.Cache(state);
        RegisterParticleLights();
    }
    if (system.m_ExternalForcesModule.enabled)
    {
        system.m_ExternalForcesModule.Allocate(system.m_ReadOnlyState, state);
        system.m_ExternalForcesModule.Cache(system.m_ReadOnlyState, state);
    }
    if (system.m_TriggerModule.enabled)
        system.m_TriggerModule.CacheColliders();
    system.KeepStartRotationAxes();
    // The rotation modules add to the rotational speeds, about three axes with separate axes.
    if (system.RotatesParticles())
    {
        ParticleSystemParticles& p = *system.m_Particles;
        const bool threeAxes = (system.m_RotationModule.enabled && system.m_RotationModule.separateAxes) ||
                               (system.m_RotationBySpeedModule.enabled && system.m_RotationBySpeedModule.separateAxes);
        if (threeAxes && !p.Uses3DRotation())
            p.SetUses3DRotation();
        if (!p.UsesRotationalSpeed())
            p.SetUsesRotationalSpeed();
    }
    system.AllocateSizeAxes();
    if (system.m_ShapeModule.enabled)
        system.m_ShapeModule.AcquireMeshData(system.m_ShapeMeshNode, system.m_State.worldToLocal);
    // Trails keep their rings while the module is off (turned on again, they start empty).
    if (system.m_TrailModule.enabled && !system.m_Particles->UsesTrails())
        system.m_Particles->SetUsesTrails();
    else if (!system.m_TrailModule.enabled)
        system.m_Particles->DisableUsesTrails();
    // Copied for Update1, which works from these fields instead of asking the time manager.
    // Without a manager the last values stay.
    if (TimeManager* time = GetTimeManagerPtr())
    {
        system.m_FixedDeltaTime = time->GetFixedDeltaTime();
        system.m_MaxParticleDeltaTime = time->GetMaximumParticleDeltaTime();
    }
}

// Simulates one system, in the frame's update usually inside a job. It finds the emitter's
// velocity, picks the step length, emits by distance, runs the steps through Update1Incremental
// and ends with the bounds. If the step is too small it returns before simulating, and the old
// bounds stay.
void ParticleSystem::Update1(ParticleSystem& system, float dt, uint32_t flags, int rayBudget)
{
    ParticleSystemState& state = system.m_State;
    const ParticleSystemReadOnlyState& ro = system.m_ReadOnlyState;
    // Rounded up to a multiple of four, so 5 becomes 8 and 0 stays 0. The sum is done in 64 bits
    // because a budget of INT32_MAX would overflow an int.
    state.rayBudget = (int64_t(rayBudget) + 3) & ~int64_t(3);
    system.m_Particles->collisionEvents.Clear();
    if (system.m_CollisionModule.enabled)
        system.m_CollisionModule.Cache(ro, state);
    // A refused stream leaves the recorded emitter velocity out: the update then applies none.
    if (system.m_InheritVelocityModule.UsesInitialVelocity() && !system.m_Particles->UsesInitialVelocity())
        system.m_Particles->SetUsesInitialVelocity();
    const Vector3f emitterPosition = state.localToWorld.GetPosition();
    if (state.firstUpdate)
    {
        // With no earlier position to compare, the emitter counts as still. The start delay is
        // drawn here as well, unless the system already has a time or a cull time.
        state.previousEmitterPosition = emitterPosition;
        if (state.t == 0.0F && state.cullTime == 0.0)
            state.delayT = ro.startDelay.Evaluate(0.0F, system.RandomFromSeed());
        state.firstUpdate = false;
    }
    if (dt > 0.0001F && state.playState == kPlayStatePlaying)
    {
        // A body's velocity, with what the emitter moved beyond the body in the frame.
        const Vector3f moved = emitterPosition - state.previousEmitterPosition;
        // Outside world simulation the velocity is zero. Example with a body: in 0.5 s it moves 1
        // unit at velocity 2, while the emitter moves 1.5. The surplus is 0.5 / 0.5 = 1, so the
        // emitter's velocity is 3. The division is why a dt of 0.0001 or less keeps the previous
        // value.
        if (ro.moveWithTransform != kSimWorld)
            state.emitterVelocity = Vector3f(0, 0, 0);
        else if (state.usesRigidBody)
            state.emitterVelocity =
                state.rigidBodyVelocity + (moved - (state.rigidBodyPosition - state.rigidBodyPreviousPosition)) / dt;
        else
            state.emitterVelocity = moved / dt;
    }
    const float sim = std::max(0.0F, ro.simulationSpeed) * dt;
    // A long frame is split into equal steps no longer than the maximum: 0.05 s with a maximum of
    // 0.03 gives ceil(1.67) = 2 steps of 0.025. With the fixed-step flag the fixed delta time is
    // taken instead, and accumulatedDt carries the remainder to the next update.
    float step = sim;
    if (flags & kUpdateFixedTimeStep)
        step = system.m_FixedDeltaTime;
    else if (sim > system.m_MaxParticleDeltaTime)
        step = sim / std::ceil(sim / system.m_MaxParticleDeltaTime);
    // Written as a negated comparison so that a NaN step returns too.
    if (!(step >= 0.00001F))
        return;
    if (state.playState == kPlayStatePlaying)
    {
        state.accumulatedDt += sim;
        const ParticleSystemEmissionData& emission = system.m_EmissionModule.data;
        if (!state.stopEmitting && system.m_EmissionModule.enabled && emission.rateOverDistance.scalar > 0.0F)
        {
            float end = state.t + state.accumulatedDt;
            // A looping system wraps the end of the interval into its duration, others stop at it.
            // At 4.5 of 5 seconds with 1 second pending, looping gives 0.5 and not looping gives
            // 5.
            end = ro.looping ? fmodf(end, ro.lengthInSec) : std::min(end, ro.lengthInSec);
            const uint64_t n = EmissionModule::EmitOverDistance(state.emissionState, emission, state.emitterVelocity,
                                                                state.t, end, sim, ro.lengthInSec);
            system.StartParticles(state.t, sim, n, n, 0.0F);
        }
        system.Update1Incremental(step, flags);
        // In this mode the steps just age the emission records and add new ones. The particles are
        // rebuilt from them once, after the last step.
        if (flags & kUpdateProcedural)
            system.UpdateProcedural();
    }
    system.UpdateBounds();
}

// Completes one system after its job: delivers messages, plays back sub-emitter commands, frees
// the buffers and passes the bounds to the renderer. The playback must precede
// ClearSubEmitterCommandBuffer, which discards the commands.
void ParticleSystem::Update2(ParticleSystem& system)
{
    system.m_ShapeModule.ReleaseMeshData();
    system.SendCollisionMessages();
    if (system.m_State.subEmitterCommandCount > 0)
        PlaybackSubEmitterCommandBuffer(system, system.m_State);
    system.m_State.ClearSubEmitterCommandBuffer();
    CollisionModule::FreeCache(system.m_State);
    ExternalForcesModule::FreeCache(system.m_State);
    LightsModule::FreeCache(system.m_State);
    if (system.m_TrailModule.enabled)
        system.m_TrailModule.UpdateStripLength(*system.m_Particles);
    GameObject* go = system.GetGameObjectPtr();
    ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    system.ReportRefusedGrowth();
    if (renderer == nullptr)
        return;
    renderer->Update(system.CalculateWorldBounds());
}

// Growth is refused inside the step, possibly on a job thread, where just a flag is set. The
// message is written here, and the second flag keeps it from being repeated on later updates.
void ParticleSystem::ReportRefusedGrowth()
{
    if (!m_GrowthRefused || m_GrowthRefusedReported)
        return;
    m_GrowthRefusedReported = true;
    const GameObject* go = GetGameObjectPtr();
    std::string text = "Particle system '";
    text += go != nullptr ? go->GetName() : "";
    text += "' could not grow its particle storage; the particles were not emitted.";
    ErrorStringObject(text.c_str(), GetInstanceID());
}

// The bounds of a world simulation are already in world space. Others are local, and the emitter's
// matrix turns them into a world box.
AABB ParticleSystem::CalculateWorldBounds() const
{
    AABB box;
    box.FromMinMax(m_State.boundsMin, m_State.boundsMax);
    if (m_ReadOnlyState.moveWithTransform == kSimWorld)
        return box;
    AABB world;
    TransformAABB(box, m_State.localToWorld, world);
    return world;
}

// ---- the step

void ParticleSystem::Update1Incremental(float dt, uint32_t flags)
{
    const bool procedural = (flags & kUpdateProcedural) != 0;
    ParticleSystemState& state = m_State;
    const ParticleSystemReadOnlyState& ro = m_ReadOnlyState;
    // Time short of one step stays in accumulatedDt for a later update.
    if (state.accumulatedDt < dt)
        return;
    // Kept from before the loop: whether the start delay applies depends on the time at entry, not
    // on a clock that has moved since.
    const float t0 = state.t;
    float s = dt;
    do
    {
        // A large backlog is worked off in coarser steps. With 12 s pending, a dt of 0.02 and a
        // duration above 1 s, steps of 1 s run until 5 s are left, since a step already above 0.2
        // is kept. Steps of 0.02 do the rest.
        if (state.accumulatedDt > 10.0F)
            s = s > 1.0F ? s : std::min(ro.lengthInSec, 1.0F);
        else if (state.accumulatedDt > 5.0F)
            s = s > 0.2F ? s : std::min(ro.lengthInSec, 0.2F);
        else
            s = dt;
        const float tBefore = state.t;
        if (state.delayT == 0.0F)
            state.Tick(ro, s);
        const float tAfter = state.t;
        if (tAfter >= ro.lengthInSec && !ro.looping)
            StopFromJob();
        if (procedural)
        {
            for (ParticleSystemEmitReplay& record : m_EmitReplay)
                record.age += s;
        }
        else
        {
            // Existing particles move before new ones are emitted, so that a particle born in this
            // step is not stepped twice: StartModules gives it its own part of the step.
            const size_t n = m_Particles->array_size();
            const float dt4[4] = {s, s, s, s};
            UpdateModulesPreSimulation(0, n, dt4);
            SimulateParticles(s);
            UpdateModulesPostSimulation(0, s);
        }
        if (!state.stopEmitting)
        {
            // e is the part of the step left for emission. A delay of 0.05 with steps of 0.02 goes
            // to 0.03, 0.01 and -0.01: the first two steps emit nothing, and the third emits for
            // 0.01. The system's clock does not tick until the delay is used up.
            float e = s;
            if (t0 == 0.0F && state.delayT > 0.0F)
            {
                state.delayT -= s;
                if (state.delayT > 0.0F)
                    e = 0.0F;
                else
                {
                    e = -state.delayT;
                    state.delayT = 0.0F;
                }
            }
            if (e > 0.0F && m_EmissionModule.enabled)
            {
                uint64_t rateCount = 0;
                const uint64_t k = EmissionModule::EmitOverTime(state.emissionState, rateCount, m_EmissionModule.data,
                                                                tBefore, tAfter, ro.lengthInSec);
                if (procedural)
                    StartParticlesProcedural(tAfter, e, rateCount, k);
                else
                    StartParticles(tAfter, e, rateCount, k, std::max(state.accumulatedDt / s - 1.0F, 0.0F));
            }
        }
        const float before = state.accumulatedDt;
        state.accumulatedDt -= s;
        // A backlog so large that a step no longer lowers it would never end.
        if (!(state.accumulatedDt < before))
        {
            state.accumulatedDt = 0.0F;
            break;
        }
    } while (state.accumulatedDt >= s);
}

// Runs the modules that change rotational speed and velocity for the particles in from..to, before
// positions move. Update1Incremental passes the whole range with the same dt in the four lanes;
// StartModules passes up to four new particles, each lane with its own age.
void ParticleSystem::UpdateModulesPreSimulation(size_t from, size_t to, const float dt[4])
{
    ParticleSystemParticles& p = *m_Particles;
    const float randomizeDirection = m_InitialModule.randomizeRotationDirection;
    m_InitialModule.Update(m_ReadOnlyState, m_State, p, from, to, dt);
    // The rotation modules set the step's rotational speeds afresh.
    if (RotatesParticles() && p.UsesRotationalSpeed())
    {
        const int streams = p.Uses3DRotation() ? 3 : 1;
        for (int c = 0; c < streams; ++c)
        {
            float* speed = p.Float(c == 0 ? kParticleRotationalSpeedZ : kParticleRotationalSpeedX + c - 1);
            std::fill(speed + from, speed + to, 0.0F);
        }
    }
    if (m_RotationModule.enabled)
        m_RotationModule.Update(p, randomizeDirection, from, to);
    if (m_VelocityModule.enabled)
        m_VelocityModule.Update(m_ReadOnlyState, m_State, p, from, to);
    if (m_NoiseModule.enabled)
        m_NoiseModule.Update(m_ReadOnlyState, p, from, to, m_State.t, dt);
    if (m_InheritVelocityModule.enabled)
        m_InheritVelocityModule.Update(m_ReadOnlyState, m_State, p, from, to);
    if (m_ForceModule.enabled)
        m_ForceModule.Update(m_ReadOnlyState, m_State, p, from, to, dt);
    if (m_ExternalForcesModule.enabled)
        m_ExternalForcesModule.Update(m_ReadOnlyState, m_State, p, from, to, dt);
    // Clamping follows noise, inheritance and forces, so that it sees their combined velocity.
    // Rotation by speed comes after the clamp.
    if (m_ClampVelocityModule.enabled)
        m_ClampVelocityModule.Update(m_ReadOnlyState, m_State, p, from, to, dt);
    if (m_RotationBySpeedModule.enabled)
        m_RotationBySpeedModule.Update(p, randomizeDirection, from, to);
}

// Runs once the particles have moved and the dead are removed, which is why the count is read
// afresh. While the trail module is off the trails are cleared here, so no old points show when it
// is turned on again.
void ParticleSystem::UpdateModulesPostSimulation(size_t from, float dt)
{
    const size_t n = m_Particles->array_size();
    if (m_SubModule.enabled)
    {
        const float dt4[4] = {dt, dt, dt, dt};
        m_SubModule.Update(m_ReadOnlyState, m_State, *m_Particles, from, n, dt4);
    }
    if (m_CollisionModule.enabled)
        m_CollisionModule.Update(m_ReadOnlyState, m_State, *m_Particles, from, dt);
    if (m_TriggerModule.enabled)
        m_TriggerModule.Update(m_ReadOnlyState, m_State, *m_Particles, from, dt);
    if (m_LightsModule.enabled)
        m_LightsModule.Update(m_ReadOnlyState, m_State, *m_Particles, *this,
                              m_Particles->Uses3DSize() && m_RendererBounds.renderMode == kParticleRenderMesh);
    if (m_TrailModule.enabled && m_Particles->UsesTrails())
        m_TrailModule.Update(m_ReadOnlyState, m_State, *m_Particles, from, dt);
    else
        ClearParticleTrails(*m_Particles);
}

// Advances one step: ages, then positions from velocity plus module velocity, then removal of the
// dead, then rotation. Ages come before movement so that a particle dying in this step, but kept
// for its trail, is stopped before it moves.
void ParticleSystem::SimulateParticles(float dt, size_t from)
{
    ParticleSystemParticles& p = *m_Particles;
    const size_t n = p.array_size();
    const float maxAge = MaxAgePercent();
    float* age = p.Float(kParticleAgePercent);
    const float* inv = p.Float(kParticleInvStartLifetime);
    float* pos[3] = {p.Float(kParticlePositionX), p.Float(kParticlePositionY), p.Float(kParticlePositionZ)};
    float* vel[3] = {p.Float(kParticleVelocityX), p.Float(kParticleVelocityY), p.Float(kParticleVelocityZ)};
    float* mod[3] = {p.Float(kParticleModuleVelocityX), p.Float(kParticleModuleVelocityY),
                     p.Float(kParticleModuleVelocityZ)};
    const bool keepTrailedDead = KeepsTrailedDead();
    // Whole groups four lanes at a time, the ends one by one.
    const size_t start = std::min(GroupStart(from), n), end = GroupEnd(start, n);
    const ParticleFloat4 step4 = SplatLanes(dt * 100.0F), max4 = SplatLanes(maxAge), dt4 = SplatLanes(dt);
    // Ages are percent of the lifetime: for a lifetime of 5 s, inv is 0.2, and a step of 0.02 s
    // adds 0.4. The four-lane loop below does the same for whole groups.
    auto ageOne = [&](size_t i) { age[i] = std::min(age[i] + inv[i] * dt * 100.0F, maxAge); };
    for (size_t i = from; i < start; ++i)
        ageOne(i);
    for (size_t i = start; i < end; i += 4)
    {
        const ParticleFloat4 next = LoadLanes(age + i) + LoadLanes(inv + i) * step4;
        StoreLanes(age + i, max4 < next ? max4 : next); // as std::min, NaN included
    }
    for (size_t i = end; i < n; ++i)
        ageOne(i);
    // A dead particle whose trail lives on stays where it died while the trail fades.
    for (size_t i = from; i < n && keepTrailedDead; ++i)
        if (age[i] > 100.0F)
            for (int c = 0; c < 3; ++c)
                vel[c][i] = mod[c][i] = 0.0F;
    for (int c = 0; c < 3; ++c)
    {
        float* x = pos[c];
        const float* v = vel[c];
        const float* m = mod[c];
        for (size_t i = from; i < start; ++i)
            x[i] += (v[i] + m[i]) * dt;
        for (size_t i = start; i < end; i += 4)
            StoreLanes(x + i, LoadLanes(x + i) + (LoadLanes(v + i) + LoadLanes(m + i)) * dt4);
        for (size_t i = end; i < n; ++i)
            x[i] += (v[i] + m[i]) * dt;
    }
    KillDead(from, nullptr);
    if (p.UsesRotationalSpeed())
    {
        // Rotations advance by their speeds: z, and x and y with 3D rotation.
        const size_t live = p.array_size();
        const int axes = p.Uses3DRotation() ? 3 : 1;
        for (int c = 0; c < axes; ++c)
        {
            float* angle = p.Float(c == 0 ? kParticleRotationZ : kParticleRotationX + c - 1);
            const float* speed = p.Float(c == 0 ? kParticleRotationalSpeedZ : kParticleRotationalSpeedX + c - 1);
            for (size_t i = from; i < live; ++i)
                angle[i] += speed[i] * dt;
        }
    }
}

// Removes the particles at index from and beyond whose age is above 100, except those whose trail
// still has points while such are kept. The first pass looks for such an age and returns early if
// there is none. emitted, when given, drops by one for each removal but not below zero.
void ParticleSystem::KillDead(size_t from, uint64_t* emitted)
{
    ParticleSystemParticles& p = *m_Particles;
    size_t count = p.array_size();
    const float* age = p.Float(kParticleAgePercent);
    const bool keepTrailedDead = KeepsTrailedDead();
    // Most steps kill nothing: one pass four lanes at a time says so.
    {
        const size_t start = std::min(GroupStart(from), count), end = GroupEnd(start, count);
        bool dead = false;
        for (size_t i = from; i < start; ++i)
            dead |= age[i] > 100.0F;
        const ParticleFloat4 hundred = SplatLanes(100.0F);
        for (size_t i = start; i < end && !dead; i += 64)
        {
            // In runs of 16 groups, so that the test for a dead lane is taken seldom.
            typedef int Int4 __attribute__((vector_size(16)));
            // Each lane of the comparison gives all ones or zero. The results are gathered over up
            // to 64 ages before the loop condition tests them.
            Int4 any = {0, 0, 0, 0};
            for (size_t j = i; j < std::min(i + 64, end); j += 4)
                any |= LoadLanes(age + j) > hundred;
            dead = (any[0] | any[1] | any[2] | any[3]) != 0;
        }
        for (size_t i = end; i < count; ++i)
            dead |= age[i] > 100.0F;
        if (!dead)
        {
            p.array_resize(count);
            return;
        }
    }
    // Starts at the group that holds from: with from = 6 this is 4, and the test i < from skips
    // lanes 0 and 1. A group is looked at again until a pass removes nothing from it.
    for (size_t g = from & ~size_t(3); g < count;)
    {
        bool removed = false;
        for (int lane = 3; lane >= 0; --lane)
        {
            const size_t i = g + size_t(lane);
            if (i < from || i >= count || !(age[i] > 100.0F) || (keepTrailedDead && HasTrailPoints(p, i)))
                continue;
            KillParticle(m_ReadOnlyState, m_State, p, i, count);
            removed = true;
            if (emitted != nullptr && *emitted > 0)
                --*emitted;
        }
        // The particles moved in from the end have not been looked at yet.
        if (!removed)
            g += 4;
    }
    p.array_resize(count);
}

// Emits up to count particles, as far as the particle limit allows. The first rateCount of them
// are pre-aged within dt, and the others are born at its end. stepsAfter is the number of steps
// that still follow in this update.
void ParticleSystem::StartParticles(float t, float dt, uint64_t rateCount, uint64_t count, float stepsAfter)
{
    if (count == 0)
        return;
    ParticleSystemParticles& p = *m_Particles;
    ParticleSystemState& state = m_State;
    const size_t n = p.array_size();
    const size_t maxAllowed = MaxParticlesAllowed(m_InitialModule.maxNumParticles);
    // A count above the maximum is handled apart, so that n + count cannot overflow.
    const size_t limit = count > maxAllowed ? maxAllowed : std::min<size_t>(maxAllowed, n + size_t(count));
    size_t base = n, started = 0;
    // If there are already more particles than the limit allows, nothing starts and base drops to
    // the limit, so the resize at the end removes the surplus.
    if (n <= limit)
        started = std::min<size_t>(limit - n, size_t(count));
    else
        base = limit;
    const size_t alignedBase = RoundUpMultiple4(base);
    if (started != 0)
    {
        // New particles begin at a multiple of four, since they are set up in groups. With n = 5
        // and 10 to start, they take slots 8 to 17 of an array of 8 + 12 = 20, and the gap at 5 to
        // 7 is closed below.
        const size_t size = RoundUpMultiple4(n) + RoundUpMultiple4(started);
        if (!p.array_reserve(RoundUpMultiple32(size)) || !p.array_resize(std::max(size, alignedBase + started)))
        {
            m_GrowthRefused = true;
            started = 0;
        }
    }
    if (started != 0)
    {
        Matrix4x4f emission;
        if (m_ReadOnlyState.moveWithTransform == kSimLocal)
            emission.SetIdentity();
        else
            emission = state.emitterMatrix;
        // started goes in by reference and comes back smaller if particles die while being
        // pre-aged.
        StartModules(state.emissionState, state.emitterVelocity, emission, alignedBase, dt, t, rateCount, stepsAfter,
                     started);
        // Fills the gap with the last of the new particles, which changes their order but copies
        // at most three. In the example above, slots 15, 16 and 17 go to 5, 6 and 7, and the array
        // ends up with 15 particles.
        const size_t gap = alignedBase - base;
        const size_t moved = std::min(gap, started);
        for (size_t i = 0; i < moved; ++i)
            p.element_assign(base + i, alignedBase + started - moved + i);
    }
    p.array_resize(base + started);
}

// Writes down one emission instead of creating particles: its time, an age that grows with each
// step, the accumulator, the spacing in seconds and the counts. UpdateProcedural makes the
// particles from these records.
void ParticleSystem::StartParticlesProcedural(float t, float dt, uint64_t rateCount, uint64_t count)
{
    uint64_t recorded = 0;
    for (const ParticleSystemEmitReplay& record : m_EmitReplay)
        recorded += record.count;
    // The limit applies to the recorded total: with a maximum of 100 and 90 recorded, an emission
    // of 20 is written down as 10.
    const uint64_t target = std::min<uint64_t>(MaxParticlesAllowed(m_InitialModule.maxNumParticles), recorded + count);
    if (target <= recorded)
        return;
    const ParticleSystemEmissionState& es = m_State.emissionState;
    const ParticleSystemEmitReplay record{t,
                                          0.0F,
                                          es.toEmitAccumulator,
                                          dt * es.particleSpacing,
                                          uint32_t(std::min<uint64_t>(target - recorded, UINT32_MAX)),
                                          rateCount};
    if (!m_EmitReplay.push_back(record))
        m_GrowthRefused = true;
}

uint64_t ParticleSystem::CalculateMaxActiveParticles() const
{
    const ParticleSystemEmissionData& emission = m_EmissionModule.data;
    const Vector2f life = m_InitialModule.startLifetime.FindMinMax();
    const float rate = (emission.rateOverTime.FindMinMax().x + emission.rateOverDistance.FindMinMax().x) * life.x;
    // Settings from outside may make the product negative, NaN or beyond any count.
    const float ceiled = std::ceil(rate);
    const uint64_t continuous = ceiled > 0.0F ? (ceiled < 1.8e19F ? uint64_t(ceiled) : UINT64_MAX) : 0;

    const int bursts = std::clamp(emission.burstCount, 0, int(kMaxNumBursts));
    int order[kMaxNumBursts] = {0, 1, 2, 3};
    std::stable_sort(order, order + bursts,
                     [&](int a, int b) { return emission.burstTime[a] < emission.burstTime[b]; });
    uint64_t largest = 0;
    // Finds the most burst particles alive together: from each burst in time order, adds up those
    // that follow within the longest lifetime. Bursts of 10, 20 and 40 at 0, 1 and 4 s with a
    // lifetime of 2 s give 30, 20 and 40, so 40 is kept.
    for (int i = 0; i < bursts; ++i)
    {
        const float end = emission.burstTime[order[i]] + life.y;
        uint64_t window = 0;
        for (int j = i; j < bursts && (j == i || emission.burstTime[order[j]] <= end); ++j)
            window += uint64_t(std::max(emission.burstMaxCount[order[j]], 0));
        largest = std::max(largest, window);
    }
    // Compared before adding, so that the sum stops at the largest value instead of wrapping.
    return continuous > UINT64_MAX - largest ? UINT64_MAX : continuous + largest;
}

// Adds the streams for rotation about three axes when the start settings, a script or the
// alignment call for them. Update0 and Emit run it before particles start. It does not take the
// streams away again.
void ParticleSystem::KeepStartRotationAxes()
{
    // Aligning to the start direction writes pitch and yaw.
    const bool aligned = m_ShapeModule.enabled && m_ShapeModule.alignToDirection;
    if ((m_InitialModule.rotation3D || m_State.scriptRotation3D || aligned) && !m_Particles->Uses3DRotation())
        m_Particles->SetUses3DRotation();
}

void ParticleSystem::UpdateProcedural()
{
    // Rebuilds the whole particle set from the emission records, in closed form and without
    // stepping. As the particles are drawn afresh each time, the seed is reset first and the
    // records are replayed in order; otherwise a particle would change its look from one update to
    // the next.
    if (m_EmitReplay.empty())
        return;
    // The records' particles are drawn again from the same sequence at every rebuild.
    m_InitialModule.ResetSeed(m_ReadOnlyState);
    ParticleSystemParticles& p = *m_Particles;
    const ParticleSystemState& state = m_State;
    uint64_t total = 0;
    for (const ParticleSystemEmitReplay& record : m_EmitReplay)
        total += record.count;
    const size_t count = size_t(std::min<uint64_t>(total, MaxParticlesAllowed(m_InitialModule.maxNumParticles)));
    // A replay's last group writes four slots from wherever it starts: three beyond the count.
    if (!p.array_reserve(RoundUpMultiple32(count + 3)))
    {
        m_GrowthRefused = true;
        p.array_resize(0);
        return;
    }
    Matrix4x4f emission;
    if (m_ReadOnlyState.moveWithTransform == kSimLocal)
        emission.SetIdentity();
    else
        emission = state.emitterMatrix;
    // Each replay's living particles are drawn again with their ages, then stand where their ages
    // took them: along their start direction at their start speed, pulled by gravity.
    Vector3f gravity = m_InitialModule.GetGravity() * m_InitialModule.gravityModifier.scalar;
    if (m_ReadOnlyState.moveWithTransform != kSimWorld)
        gravity = state.worldToLocal.MultiplyVector3(gravity);
    size_t first = 0;
    // The records up to the last one that still wrote a particle; those after it are dropped.
    size_t keep = 0;
    bool complete = true;
    for (size_t r = 0; r < m_EmitReplay.size(); ++r)
    {
        const ParticleSystemEmitReplay& record = m_EmitReplay[r];
        const size_t n = std::min<size_t>(record.count, count - first);
        if (n == 0)
            break;
        // The three spare slots are cut off again by the resize to written.
        if (!p.array_resize(first + n + 3))
        {
            m_GrowthRefused = true;
            complete = false;
            p.array_resize(first);
            break;
        }
        size_t written = first;
        m_InitialModule.GenerateProcedural(m_ReadOnlyState, p, emission, state.emitterVelocity,
                                           ParticleEmissionReplay{record.emitTime, record.age, record.fraction,
                                                                  record.interval, uint32_t(n),
                                                                  std::min<uint64_t>(record.continuousCount, n)},
                                           written);
        p.array_resize(written);
        if (m_ShapeModule.enabled)
            m_ShapeModule.Start(state, p, emission, first);
        const float u = record.emitTime / m_ReadOnlyState.lengthInSec;
        const float* age = p.Float(kParticleAgePercent);
        const float* inv = p.Float(kParticleInvStartLifetime);
        float* pos[3] = {p.Float(kParticlePositionX), p.Float(kParticlePositionY), p.Float(kParticlePositionZ)};
        float* vel[3] = {p.Float(kParticleVelocityX), p.Float(kParticleVelocityY), p.Float(kParticleVelocityZ)};
        // One start speed for all unless it is drawn per particle: the draw is most of this loop.
        const MinMaxCurve& startSpeed = m_InitialModule.startSpeed;
        const bool oneSpeed = startSpeed.minMaxState == kMMCScalar;
        for (size_t i = first; i < written; ++i)
        {
            // Turns the age in percent back into seconds: at 50 percent of a 5 s life, 0.5 / 0.2 =
            // 2.5.
            const float seconds = age[i] * 0.01F / inv[i];
            // Uses the same salt as StartVelocity, so the same seed draws the same speed whether a
            // particle is rebuilt or emitted in steps.
            const float speed = oneSpeed ? startSpeed.scalar
                                         : startSpeed.Evaluate(u, ParticleRandomValue(p.Seeds()[i], kParticleSaltStartSpeed));
            for (int c = 0; c < 3; ++c)
            {
                const float d = vel[c][i] * speed;
                // Constant acceleration since birth: with d = 4, gravity -10 and 0.5 s, the offset
                // is 2 - 1.25 = 0.75 and the velocity becomes 4 - 5 = -1.
                pos[c][i] += d * seconds + gravity[c] * seconds * (seconds * 0.5F);
                vel[c][i] = d + gravity[c] * seconds;
            }
        }
        if (written > first)
            keep = r + 1;
        first = written;
    }
    // Records whose particles are all dead stay while a later one still has some: the recorded
    // total keeps counting them. A rebuild cut short by memory keeps every record for the next.
    if (complete && keep < m_EmitReplay.size())
        m_EmitReplay.resize_uninitialized(keep);
    // The angle turned since each particle's start.
    if (m_RotationModule.enabled)
        m_RotationModule.UpdateProcedural(p, m_InitialModule.randomizeRotationDirection);
    // Each particle moved by the velocity over lifetime integrated over its age.
    if (m_VelocityModule.enabled)
        m_VelocityModule.UpdateProcedural(m_ReadOnlyState, state, p);
    // What the force gave each particle since its start, in closed form like the rest.
    if (m_ForceModule.enabled)
        m_ForceModule.UpdateProcedural(m_ReadOnlyState, state, p);
    // Lights are not kept between rebuilds: the ratio picks the lit particles afresh.
    if (m_LightsModule.enabled)
        m_LightsModule.Start(p, 0, p.array_size());
    // The particles whose ages passed their lifetimes are gone.
    const float* age = p.Float(kParticleAgePercent);
    // A removal copies the last particle into the gap and looks at index i again. No sub-emitter
    // event is recorded here, unlike in StartModules.
    for (size_t i = 0; i < p.array_size();)
    {
        if (age[i] > 100.0F)
        {
            p.element_assign(i, p.array_size() - 1);
            p.array_resize(p.array_size() - 1);
            continue;
        }
        ++i;
    }
}

// Sets up the new particles that begin at from, then pre-ages them group by group to the end of
// the step. StartVelocity has to follow the shape, because it scales the direction already stored
// in the velocity. Slots past started are padding: they are set up with the others but record no
// sub-emitter events.
void ParticleSystem::StartModules(const ParticleSystemEmissionState& es, const Vector3f& emitterVelocity,
                                  const Matrix4x4f& emission, size_t from, float dt, float t, uint64_t rateCount,
                                  float stepsAfter, size_t& started)
{
    ParticleSystemParticles& p = *m_Particles;
    ParticleSystemState& state = m_State;
    m_InitialModule.Start(m_ReadOnlyState, p, emission, from, t);
    if (m_ShapeModule.enabled)
        m_ShapeModule.Start(state, p, emission, from);
    if (m_LightsModule.enabled)
        m_LightsModule.Start(p, from, p.array_size() - from);
    StartVelocity(emitterVelocity, from, t, true);
    const size_t end = p.array_size();
    const float* vel[3] = {p.Float(kParticleVelocityX), p.Float(kParticleVelocityY), p.Float(kParticleVelocityZ)};
    // Pre-ageing: a rate particle was born part of the step before its end.
    float* age = p.Float(kParticleAgePercent);
    const float* inv = p.Float(kParticleInvStartLifetime);
    float* pos[3] = {p.Float(kParticlePositionX), p.Float(kParticlePositionY), p.Float(kParticlePositionZ)};
    const float* mod[3] = {p.Float(kParticleModuleVelocityX), p.Float(kParticleModuleVelocityY),
                           p.Float(kParticleModuleVelocityZ)};
    const Vector3f& ev = emitterVelocity;
    for (size_t g = from; g < from + started; g += 4)
    {
        float ages[4], fractions[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // With an accumulator of 0.25 and a spacing of 0.5, the first two rate particles get
            // the fractions 0.125 and 0.625. At dt = 0.02 they start 0.0025 s and 0.0125 s old.
            // Particles past rateCount get 0.
            const int64_t k = int64_t(g - from) + lane;
            fractions[lane] = k < int64_t(rateCount)
                                  ? std::clamp((float(k) + es.toEmitAccumulator) * es.particleSpacing, 0.0F, 1.0F)
                                  : 0.0F;
            ages[lane] = dt * fractions[lane];
        }
        const size_t groupEnd = std::min(g + 4, end);
        // The modules take each lane's age as its step length, so that a new particle receives
        // just its own part of their effect.
        UpdateModulesPreSimulation(g, groupEnd, ages);
        for (int lane = 0; lane < 4 && g + size_t(lane) < end; ++lane)
        {
            const size_t i = g + size_t(lane);
            age[i] += ages[lane] * 100.0F * inv[i];
            // Takes the birth point back to where the emitter was. With a fraction of 0.5, four
            // steps to follow and dt = 0.02, back is 0.09 s, which at an emitter speed of 10 is
            // 0.9 units.
            const float back = (fractions[lane] + stepsAfter) * dt;
            pos[0][i] += (vel[0][i] + mod[0][i]) * ages[lane] - ev.x * back;
            pos[1][i] += (vel[1][i] + mod[1][i]) * ages[lane] - ev.y * back;
            pos[2][i] += (vel[2][i] + mod[2][i]) * ages[lane] - ev.z * back;
        }
        if (m_SubModule.enabled)
            m_SubModule.Update(m_ReadOnlyState, state, p, g, std::min(groupEnd, from + started), ages);
    }
    // A particle pre-aged past its lifetime dies at once (and its death sub-emitters fire).
    for (size_t i = from; i < from + started;)
    {
        if (age[i] > 100.0F)
        {
            // Recorded before the copy below overwrites the dead particle. The last new one takes
            // its slot and is looked at next, as i stays.
            RecordSubEmitterEvent(m_ReadOnlyState, state, p, kParticleSystemSubTypeDeath, i);
            p.element_assign(i, from + started - 1);
            --started;
            continue;
        }
        ++i;
    }
}

// Turns start directions into velocities and adds the emitter's share. It covers everything from
// index from to the array's end, so no older particle may lie in that range, or its velocity would
// be scaled again.
void ParticleSystem::StartVelocity(const Vector3f& emitterVelocity, size_t from, float t, bool applyStartSpeed)
{
    ParticleSystemParticles& p = *m_Particles;
    const size_t end = p.array_size();
    float* vel[3] = {p.Float(kParticleVelocityX), p.Float(kParticleVelocityY), p.Float(kParticleVelocityZ)};
    const uint32_t* seeds = p.Seeds();
    // Start speed along the emission direction.
    if (applyStartSpeed)
    {
        const float u = t / m_ReadOnlyState.lengthInSec;
        for (size_t i = from; i < end; ++i)
        {
            const float speed =
                m_InitialModule.startSpeed.Evaluate(u, ParticleRandomValue(seeds[i], kParticleSaltStartSpeed));
            for (int c = 0; c < 3; ++c)
                vel[c][i] *= speed;
        }
    }
    // The emitter's velocity at birth: added now in constant amounts, else kept for the update.
    if (m_ReadOnlyState.moveWithTransform == kSimWorld && m_InheritVelocityModule.enabled)
    {
        // The stream may have been refused even though the module wants it. The emitter's velocity
        // is then added as usual but not recorded.
        const bool record = m_InheritVelocityModule.UsesInitialVelocity() && p.UsesInitialVelocity();
        for (size_t i = from; i < end; ++i)
        {
            const float amount =
                m_InheritVelocityModule.StartAmount(ParticleRandomValue(seeds[i], kParticleSaltInheritVelocity));
            for (int c = 0; c < 3; ++c)
            {
                vel[c][i] += emitterVelocity[c] * amount;
                if (record)
                    p.Float(kParticleInitialVelocityX + c)[i] = emitterVelocity[c];
            }
        }
    }
}

// Copies the renderer's settings into the system during Update0, so that UpdateBounds can run in a
// job without looking up components. They are reset first, so no old value remains once the
// renderer is gone.
void ParticleSystem::CaptureRendererBoundsSettings()
{
    GameObject* go = GetGameObjectPtr();
    const ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    RendererBoundsSettings& out = m_RendererBounds;
    out = RendererBoundsSettings();
    if (renderer == nullptr)
        return;
    const ParticleSystemRendererData& data = renderer->GetData();
    out.present = true;
    out.renderMode = data.renderMode;
    out.lengthScale = data.lengthScale;
    out.velocityScale = data.velocityScale;
    out.meshExtent = data.largestMeshExtent;
    out.pivotMargin = std::max({std::fabs(data.pivot.x), std::fabs(data.pivot.y), std::fabs(data.pivot.z)});
}

// Finds a box around the particles in simulation space, then widens it by their drawn size.
// Stepped systems are measured particle by particle. Procedural ones get a box for the reach of
// the longest life, worked out from the settings alone.
void ParticleSystem::UpdateBounds()
{
    const ParticleSystemParticles& p = *m_Particles;
    const size_t n = p.array_size();
    ParticleSystemState& state = m_State;
    const ParticleSystemReadOnlyState& ro = m_ReadOnlyState;
    const InitialModule& initial = m_InitialModule;
    const RendererBoundsSettings& renderer = m_RendererBounds;
    const bool stretched = renderer.renderMode == kParticleRenderStretch;
    MinMaxAABB bounds;
    if (!CheckSupportsProcedural(*this))
    {
        // Where the particles are now.
        if (n == 0)
            bounds.Encapsulate(ro.moveWithTransform == kSimWorld ? state.emitterMatrix.GetPosition()
                                                                 : Vector3f(0, 0, 0));
        const float* pos[3] = {p.Float(kParticlePositionX), p.Float(kParticlePositionY), p.Float(kParticlePositionZ)};
        const float* vel[3] = {p.Float(kParticleVelocityX), p.Float(kParticleVelocityY), p.Float(kParticleVelocityZ)};
        const float* moduleVel[3] = {p.Float(kParticleModuleVelocityX), p.Float(kParticleModuleVelocityY),
                                     p.Float(kParticleModuleVelocityZ)};
        const float* size = p.Float(kParticleSizeX);
        // The running values start from x[0], which is why empty arrays are left out.
        for (int c = 0; c < 3 && n != 0 && !stretched; ++c)
        {
            // Per axis, in four running lanes that the compiler keeps in one register each.
            const float* __restrict x = pos[c];
            float low[4] = {x[0], x[0], x[0], x[0]}, high[4] = {x[0], x[0], x[0], x[0]};
            size_t i = 0;
            for (; i + 4 <= n; i += 4)
                for (int lane = 0; lane < 4; ++lane)
                {
                    const float v = x[i + size_t(lane)];
                    low[lane] = v < low[lane] ? v : low[lane];
                    high[lane] = v > high[lane] ? v : high[lane];
                }
            for (; i < n; ++i)
            {
                low[0] = x[i] < low[0] ? x[i] : low[0];
                high[0] = x[i] > high[0] ? x[i] : high[0];
            }
            Vector3f a = bounds.m_Min, b = bounds.m_Max;
            a[c] = std::min({a[c], low[0], low[1], low[2], low[3]});
            b[c] = std::max({b[c], high[0], high[1], high[2], high[3]});
            bounds.m_Min = a;
            bounds.m_Max = b;
        }
        for (size_t i = 0; i < n && stretched; ++i)
        {
            const Vector3f at(pos[0][i], pos[1][i], pos[2][i]);
            bounds.Encapsulate(at);
            // A stretched particle reaches back along its velocity.
            const Vector3f v(vel[0][i] + moduleVel[0][i], vel[1][i] + moduleVel[1][i], vel[2][i] + moduleVel[2][i]);
            const float lengthSq = SqrMagnitude(v);
            // Very slow particles have no usable direction, so the length part drops out and
            // velocityScale alone counts. Example: speed 2, lengthScale 2, size 0.5 and
            // velocityScale 0.1 give a factor of 2 * 0.5 * 0.5 + 0.1 = 0.6, which puts the tail
            // 1.2 behind.
            const float inverse = lengthSq > 1e-5F ? 1.0F / std::sqrt(lengthSq) : 0.0F;
            bounds.Encapsulate(at - v * (renderer.lengthScale * size[i] * inverse + renderer.velocityScale));
        }
        if (m_TrailModule.enabled && p.UsesTrails())
        {
            // Each trail reaches back to its oldest point (world-space points of a local system are
            // taken back into its space).
            const ParticleTrails& trails = p.Trails();
            const bool worldPoints = m_TrailModule.worldSpace && ro.moveWithTransform != kSimWorld;
            for (size_t i = 0; i < std::min<size_t>(n, size_t(trails.allocated)); ++i)
            {
                if (trails.pointCount[i] == 0)
                    continue;
                const Vector3f& oldest = trails.points[i * trails.maxPoints + trails.firstIndex[i]].position;
                bounds.Encapsulate(worldPoints ? state.worldToLocal.MultiplyPoint3(oldest) : oldest);
            }
        }
    }
    else
    {
        // Everywhere a particle can reach in its longest life.
        const float lifeMax = initial.startLifetime.FindMinMax().y;
        const Vector2f speed = initial.startSpeed.FindMinMax();
        // The box first takes in the origin and the reach of the slowest and the fastest particle
        // along z. A negative speed puts its reach behind the origin.
        const float nearest = lifeMax * speed.x, farthest = lifeMax * speed.y;
        bounds.Encapsulate(Vector3f(0, 0, 0));
        bounds.Encapsulate(Vector3f(0, 0, nearest));
        bounds.Encapsulate(Vector3f(0, 0, farthest));
        if (m_ShapeModule.enabled)
            m_ShapeModule.CalculateProceduralBounds(bounds, state.shapeScale, Vector2f(nearest, farthest));
        Vector3f fall = initial.GetGravity() * (initial.gravityModifier.scalar * lifeMax * lifeMax * 0.5F);
        if (ro.moveWithTransform != kSimWorld)
            fall = state.worldToLocal.MultiplyVector3(fall);
        // Gravity stretches the box towards the fall and leaves the opposite side alone: a fall of
        // -5 lowers m_Min by 5 and adds 0 to m_Max.
        bounds.m_Min += Min(fall, Vector3f(0, 0, 0));
        bounds.m_Max += Max(fall, Vector3f(0, 0, 0));
        if (m_VelocityModule.enabled)
        {
            MinMaxAABB carried;
            m_VelocityModule.CalculateProceduralBounds(carried, state.worldToLocal, lifeMax);
            bounds.m_Min += carried.m_Min;
            bounds.m_Max += carried.m_Max;
        }
        if (m_ForceModule.enabled)
            m_ForceModule.CalculateProceduralBounds(bounds, state.worldToLocal, lifeMax);
        if (stretched)
        {
            const float startSize = (initial.size3D ? initial.startSizeY : initial.startSize).FindMinMax().y;
            float f = renderer.velocityScale;
            if (speed.y > 1e-5F)
                f += startSize * renderer.lengthScale / speed.y;
            const float grow = speed.y * f * 0.5F;
            bounds.m_Min -= Vector3f(grow, grow, grow);
            bounds.m_Max += Vector3f(grow, grow, grow);
        }
    }
    // The particles' own extent about their centres.
    float margin = initial.startSize.FindMinMax().y;
    if (initial.size3D)
        margin = std::max({margin, initial.startSizeY.FindMinMax().y, initial.startSizeZ.FindMinMax().y});
    margin *= 0.71F;
    if (m_SizeModule.enabled)
        margin *= m_SizeModule.LargestFactor();
    // Sizes set by scripts are not covered by the start settings, so their recorded maximum is a
    // lower limit for the margin.
    margin = std::max(margin, state.maxScriptParticleSize);
    if (renderer.renderMode == kParticleRenderMesh && renderer.meshExtent != 0.0F)
        margin *= renderer.meshExtent;
    // Applied to world simulation alone: a local box gets the emitter's scale later, through
    // localToWorld in CalculateWorldBounds.
    if (ro.moveWithTransform == kSimWorld)
        margin *= std::max({state.emitterScale.x, state.emitterScale.y, state.emitterScale.z});
    margin += renderer.pivotMargin;
    state.boundsMin = bounds.m_Min - Vector3f(margin, margin, margin);
    state.boundsMax = bounds.m_Max + Vector3f(margin, margin, margin);
}

void ParticleSystem::AllocateSizeAxes()
{
    // Sizes along three axes while the main module starts them so or the size module scales each
    // axis apart; switched off again (the streams kept) once nothing wants them.
    const bool threeSizes = (m_InitialModule.enabled && m_InitialModule.size3D) ||
                            (m_SizeModule.enabled && m_SizeModule.separateAxes) || m_State.scriptSize3D;
    if (threeSizes && !m_Particles->Uses3DSize())
        m_Particles->SetUses3DSize();
    else if (!threeSizes)
        m_Particles->DisableUses3DSize();
}

// ---- immediate emission

void ParticleSystem::StartPlayingForImmediateEmission()
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        // A system that was not playing is started with emission stopped: it simulates what Emit
        // adds while its emission module stays silent, and EndUpdateAll retires it when the last
        // particle is gone. A playing system keeps its state.
        if (m_State.playState != kPlayStatePlaying)
        {
            m_State.playState = kPlayStatePlaying;
            m_State.stopEmitting = true;
        }
        AddToManager();
    }
}

// Emits at once with the emitter's present transform, outside the frame's stages. Counts below 1
// do nothing. With a dt of 0 and no rate particles, the new ones start at the system's current
// time without pre-ageing.
void ParticleSystem::Emit(int count)
{
    if (count < 1)
        return;
    StartPlayingForImmediateEmission();
    // Saved here and put back after the emission. The next Update0 takes previousEmitterPosition
    // from localToWorld, and a refreshed matrix left behind would hide the emitter's movement
    // since the last update.
    const Matrix4x4f localToWorld = m_State.localToWorld, worldToLocal = m_State.worldToLocal;
    const Matrix3x3f rotation = m_State.emitterRotationScale;
    const Vector3f shapeScale = m_State.shapeScale, particleScale = m_State.emitterScale;
    UpdateLocalToWorldMatrixAndScales();
    AllocateSizeAxes();
    if (m_ShapeModule.enabled)
        m_ShapeModule.AcquireMeshData(m_ShapeMeshNode, m_State.worldToLocal);
    KeepStartRotationAxes();
    StartParticles(m_State.t, 0.0F, 0, uint64_t(count), 0.0F);
    ReportRefusedGrowth();
    m_ShapeModule.ReleaseMeshData();
    m_State.localToWorld = localToWorld;
    m_State.worldToLocal = worldToLocal;
    m_State.emitterRotationScale = rotation;
    m_State.shapeScale = shapeScale;
    m_State.emitterScale = particleScale;
}

// ---- trigger events

void ParticleSystem::SendCollisionMessages()
{
    // Scripts answering the messages must not destroy or create objects under the delivery.
    const ExecutionRestrictions previous = SetExecutionRestrictions(1u);
    if (m_CollisionModule.enabled && m_CollisionModule.collisionMessages)
        m_Particles->collisionEvents.SendEvents(*this);
    if (m_TriggerModule.enabled)
        SendTriggerEvents();
    // The lists have to live through the message, since scripts read and write trigger particles
    // by way of them. They are emptied right after it.
    m_Particles->triggerEvents.Clear();
    SetExecutionRestrictions(previous);
}

void ParticleSystem::SendTriggerEvents()
{
    MessageData none;
    SendMessageAny(MessageIdentifier::kParticleTriggerEvent, none);
    // A script may have given particles ages past their end: they die in the next step, once.
    ParticleSystemParticles& p = *m_Particles;
    float* age = p.Float(kParticleAgePercent);
    const float maxAge = MaxAgePercent();
    // An age that a script set to 250 becomes the value just above 100, which KillDead still takes
    // for dead. Ages up to 100 stay unchanged.
    for (size_t i = 0; i < p.array_size(); ++i)
        age[i] = std::min(age[i], maxAge);
}

// Gives how many particles the list of this event type holds, or 0 for an unknown type or one
// whose action is not the callback. The range check comes first, so that ActionFor and the list
// are not asked with an unknown type.
int ParticleSystem::GetSafeTriggerParticlesSize(int type) const
{
    if (type < 0 || type >= TriggerEvents::kEventTypeCount ||
        m_TriggerModule.ActionFor(type) != kParticleTriggerCallback)
        return 0;
    return int(std::min<size_t>(m_Particles->triggerEvents.size(TriggerEvents::EventType(type)), INT32_MAX));
}

int ParticleSystem::GetTriggerParticlesExternal(int type, ParticleSystemParticle* out, int size) const
{
    if (type < 0 || type >= TriggerEvents::kEventTypeCount ||
        m_TriggerModule.ActionFor(type) != kParticleTriggerCallback)
        return 0;
    return m_Particles->triggerEvents.GetEvents(TriggerEvents::EventType(type), *m_Particles, out, size);
}

// Writes script records back to the particles named by an event list, starting at entry offset. An
// entry outside the list reports an error and ends the loop; one whose particle index is past the
// array's end is skipped.
void ParticleSystem::SetTriggerParticlesExternal(int type, const ParticleSystemParticle* records, int offset, int count)
{
    if (type < 0 || type >= TriggerEvents::kEventTypeCount || count <= 0)
        return;
    ParticleSystemParticles& p = *m_Particles;
    // The records carry an axis of rotation and two accumulators: the storage keeps what a script
    // gives back. A storage that cannot grow keeps what it has and drops those fields.
    if (!p.UsesAxisOfRotation() && !p.SetUsesAxisOfRotation())
        m_GrowthRefused = true;
    if (p.GetNumEmitAccumulators() < 2 && !p.SetUsesEmitAccumulator(2))
        m_GrowthRefused = true;
    // Writing a particle back is not leaving the trigger: its inside state stays as recorded.
    const bool tracking = p.m_UsesTriggerEvents;
    p.m_UsesTriggerEvents = false;
    const TriggerEvents& events = p.triggerEvents;
    const TriggerEvents::EventType list = TriggerEvents::EventType(type);
    for (int i = 0; i < count; ++i)
    {
        // Added in 64 bits so that a large offset cannot overflow; a negative entry is caught by
        // the test that follows.
        const int64_t entry = int64_t(offset) + i;
        if (entry < 0 || uint64_t(entry) >= events.size(list))
        {
            ErrorStringObject("Assigning trigger particles to the wrong event type!", GetInstanceID());
            break;
        }
        const uint32_t particle = events(list, size_t(entry));
        if (particle < p.array_size())
            p.CopyFromArrayAOS(records + i, 1, particle);
    }
    p.m_UsesTriggerEvents = tracking;
}
