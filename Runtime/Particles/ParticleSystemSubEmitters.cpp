// A particle system's sub-emitters: their view for one update of the parent, the bound of the
// commands an update can record, the playback of those commands into the child systems and the
// longest life of a chain of them. Main thread, with the parent's update job not running.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Chains of sub-emitters deeper than this are taken to name each other in a loop.
const int kMaxSubEmitterDepth = 8;

struct ResolvedSubEmitters
{
    std::vector<ParticleSystem*> systems;
    std::vector<int> properties;
    int birth = 0, collision = 0, death = 0;
    int count = 0;
};

ResolvedSubEmitters ResolveSubEmitters(const SubModule& module)
{
    ResolvedSubEmitters out;
    const int n = module.GetSubEmittersCount();
    if (n <= 0)
        return out;
    out.systems.resize(size_t(n));
    out.properties.resize(size_t(n));
    out.count =
        module.GetSubEmitterPtrs(out.systems.data(), out.properties.data(), out.birth, out.collision, out.death);
    return out;
}
} // namespace

void ParticleSystem::ResetSeeds()
{
    m_ShapeModule.ResetSeed(m_ReadOnlyState);
    m_CollisionModule.ResetSeed(m_ReadOnlyState);
    m_ForceModule.ResetSeed(m_ReadOnlyState);
    m_InitialModule.ResetSeed(m_ReadOnlyState);
    m_NoiseModule.ResetScroll();
    m_LightsModule.ResetSeed(m_ReadOnlyState);
    const ResolvedSubEmitters resolved = ResolveSubEmitters(m_SubModule);
    for (int i = 0; i < resolved.count; ++i)
    {
        ParticleSystem& sub = *resolved.systems[size_t(i)];
        sub.m_ShapeModule.ResetSeed(sub.m_ReadOnlyState);
        sub.m_CollisionModule.ResetSeed(sub.m_ReadOnlyState);
        sub.m_ForceModule.ResetSeed(sub.m_ReadOnlyState);
        sub.m_InitialModule.ResetSeed(sub.m_ReadOnlyState);
        sub.m_NoiseModule.ResetScroll();
        sub.m_LightsModule.ResetSeed(sub.m_ReadOnlyState);
    }
}

void ParticleSystem::InitSubEmitterData(ParticleSystemSubEmitterData& data, int inheritFlags, bool birth)
{
    ParticleSystemState& state = m_State;
    data.emission = m_EmissionModule.data;
    data.inheritFlags = inheritFlags;
    if (birth)
    {
        data.lengthInSec = m_ReadOnlyState.looping ? FLT_MAX : m_ReadOnlyState.lengthInSec;
        data.startDelay = m_ReadOnlyState.startDelay.Evaluate(0.0F, RandomFromSeed());
        data.startLifetime = m_InitialModule.startLifetime.scalar;
    }
    // It emits only through its parent's commands, is never simulated in closed form (its particles
    // have a history) and is driven as a sub-emitter.
    state.stopEmitting = true;
    state.settingsDirty = true;
    state.isSubEmitter = true;
    // Unlisted, it has had no update of its own to place it: its matrices are where the commands'
    // world positions are brought into its space.
    if (!IsInManager())
        UpdateLocalToWorldMatrixAndScales();
}

int ParticleSystem::SetupSubEmitters(ParticleSystem& system, ParticleSystemState& state)
{
    const ResolvedSubEmitters resolved = ResolveSubEmitters(system.m_SubModule);
    state.subEmitters.clear();
    if (resolved.count <= 0 || !state.subEmitters.resize_initialized(size_t(resolved.count)))
    {
        state.birthSubEmitterCount = state.collisionSubEmitterCount = state.deathSubEmitterCount = 0;
        return 0;
    }
    state.birthSubEmitterCount = resolved.birth;
    state.collisionSubEmitterCount = resolved.collision;
    state.deathSubEmitterCount = resolved.death;
    for (int i = 0; i < resolved.count; ++i)
        resolved.systems[size_t(i)]->InitSubEmitterData(state.subEmitters[size_t(i)], resolved.properties[size_t(i)],
                                                        i < resolved.birth);
    return resolved.count;
}

int ParticleSystem::CalculateMaximumSubEmitterEmitCount(ParticleSystem& system, ParticleSystemState& state, float dt,
                                                        bool fixedTimeStep, int subEmitterCount)
{
    const ParticleSystemReadOnlyState& ro = system.m_ReadOnlyState;
    const ParticleSystemEmissionState saved = state.emissionState;
    ParticleSystemEmissionState local;
    local.Clear(ro.randomSeed);
    TimeManager* time = GetTimeManagerPtr();
    const float fixedDelta = time != nullptr ? time->GetFixedDeltaTime() : 0.02F;
    const float maxDelta = time != nullptr ? time->GetMaximumParticleDeltaTime() : 0.03F;
    float step = dt;
    if (fixedTimeStep)
        step = fixedDelta;
    else if (dt > maxDelta)
        step = dt / std::ceil(dt / maxDelta);
    step *= ro.simulationSpeed;
    if (!(step >= 0.0001F))
        return 0;
    const int64_t n = subEmitterCount;
    int64_t count = int64_t(system.GetParticleCount()), total = 0;
    if (system.m_EmissionModule.enabled)
    {
        const float duration = ro.lengthInSec;
        float prev = state.t;
        float remaining = dt;
        for (int k = 1; remaining >= step && total * n < 1024; ++k)
        {
            remaining -= step;
            const float raw = state.t + float(k) * step;
            float t, length;
            if (ro.looping)
            {
                t = fmodf(raw, duration);
                length = step;
            }
            else
            {
                t = std::min(duration, raw);
                length = t - prev;
            }
            uint64_t continuous = 0;
            const uint64_t emitted =
                EmissionModule::EmitOverDistance(local, system.m_EmissionModule.data, state.emitterVelocity, prev, t,
                                                 length, duration) +
                EmissionModule::EmitOverTime(local, continuous, system.m_EmissionModule.data, prev, t, duration);
            count += int64_t(std::min<uint64_t>(emitted, 1024));
            total += count;
            prev = t;
        }
    }
    state.emissionState = saved;
    return int(std::min<int64_t>(1024, (count + total + 5) * n));
}

void ParticleSystem::PlaybackSubEmitterCommandBuffer(ParticleSystem& system, ParticleSystemState& state)
{
    const ResolvedSubEmitters resolved = ResolveSubEmitters(system.m_SubModule);
    for (int i = 0; i < state.subEmitterCommandCount; ++i)
    {
        const SubEmitterEmitCommand& command = state.subEmitterCommands[i];
        // A sub-emitter that no longer resolves drops its commands.
        if (command.subEmitterIndex < 0 || command.subEmitterIndex >= resolved.count)
            continue;
        Emit(*resolved.systems[size_t(command.subEmitterIndex)], command);
    }
    state.subEmitterCommandCount = 0;
}

void ParticleSystem::Emit(ParticleSystem& system, const SubEmitterEmitCommand& command)
{
    const int n = command.numToEmit;
    if (n <= 0)
        return;
    ParticleSystemState& state = system.m_State;
    const ParticleSystemReadOnlyState& ro = system.m_ReadOnlyState;
    ParticleSystemParticles& p = *system.m_Particles;

    // The emitter frame looks along the parent particle's velocity.
    Vector3f direction = command.velocity;
    const float length = Magnitude(direction);
    direction = length > 1e-5F ? direction / length : Vector3f(0, 0, 0);
    const float d = std::fabs(direction.z);
    Matrix3x3f look;
    if (!LookRotationToMatrix(direction, Vector3f(0, d, 1.0F - d), &look))
        look.SetIdentity();
    look *= state.emitterRotationScale;
    Matrix4x4f emission(look);
    emission.SetPosition(command.position);
    Vector3f velocity = command.velocity;
    if (ro.moveWithTransform != kSimWorld)
    {
        Matrix4x4f local;
        MultiplyMatrices3x4(state.worldToLocal, emission, local);
        emission = local;
        velocity = state.worldToLocal.MultiplyVector3(velocity);
    }
    const float t = ro.looping ? fmodf(command.time, ro.lengthInSec) : command.time;

    // Room: a maximum below the live count starts nothing and cuts the live set to it.
    const size_t old = p.array_size();
    const size_t limit = std::min(MaxParticlesAllowed(system.m_InitialModule.maxNumParticles), old + size_t(n));
    const size_t base = std::min(limit, old);
    size_t emitted = old <= limit ? std::min(size_t(n), limit - old) : 0;
    const size_t first = RoundUpMultiple4(base);
    if (emitted != 0)
    {
        const size_t size = RoundUpMultiple4(first + emitted);
        if (!p.array_reserve(RoundUpMultiple32(size)) || !p.array_resize(size))
        {
            system.m_GrowthRefused = true;
            emitted = 0;
        }
    }
    if (emitted == 0)
    {
        if (old > base)
            p.array_resize(base);
        return;
    }
    system.m_InitialModule.SetInheritedParams(command.color, command.size, command.rotation, command.axisOfRotation);
    // A mesh shape needs its mesh's data: the child's own update may already have let it go, or
    // not have taken it yet, when the parent's commands are carried out.
    ShapeModule& shape = system.m_ShapeModule;
    const bool heldMesh = shape.meshData != nullptr;
    if (shape.enabled && !heldMesh)
        shape.AcquireMeshData(system.m_ShapeMeshNode, state.worldToLocal);
    system.StartModules(command.emissionState, velocity, emission, first, command.deltaTime, t,
                        uint64_t(std::max(command.numContinuous, 0)), 0.0F, emitted);
    system.m_InitialModule.SetInheritedParams(ColorRGBA32(255, 255, 255, 255), Vector3f(1, 1, 1), Vector3f(0, 0, 0),
                                              Vector3f(0, 0, 0));
    if (!heldMesh)
        shape.ReleaseMeshData();
    // The lanes past the new particles were started only to keep the groups whole.
    p.array_resize(first + emitted);

    TimeManager* time = GetTimeManagerPtr();
    if (first == 0)
    {
        GameObject* go = system.GetGameObjectPtr();
        if (go != nullptr && go->IsActive())
        {
            if (state.playState != kPlayStatePlaying)
                state.playState = kPlayStatePlaying;
            system.AddToManager();
        }
        state.stopEmitting = true;
        state.stopEmittingTime = time != nullptr ? time->GetCurTime() : 0.0;
    }

    // The command waited while its parent stepped on: the new particles catch up in fixed steps.
    const float fixedDelta = time != nullptr ? time->GetFixedDeltaTime() : 0.0F;
    if (fixedDelta > 0.0001F)
        for (float waited = command.age; fixedDelta <= waited; waited -= fixedDelta)
        {
            const float dt4[4] = {fixedDelta, fixedDelta, fixedDelta, fixedDelta};
            system.UpdateModulesPreSimulation(first, p.array_size(), dt4);
            system.SimulateParticles(fixedDelta, first);
            system.UpdateModulesPostSimulation(first, fixedDelta);
        }

    // Close the hole between the old particles and the aligned start of the new ones.
    const size_t end = p.array_size();
    const size_t alive = end > first ? end - first : 0;
    const size_t moved = std::min(first - base, alive);
    for (size_t i = 0; i < moved; ++i)
        p.element_assign(base + i, end - moved + i);
    p.array_resize(base + alive);

    // Its renderer sees the new particles in this frame already.
    system.UpdateBounds();
    GameObject* go = system.GetGameObjectPtr();
    if (ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr)
        renderer->Update(system.CalculateWorldBounds());
}

float ParticleSystem::CalculateSubEmitterMaximumLifeTime(float parentLifeTime, int depth) const
{
    if (depth >= kMaxSubEmitterDepth)
        return 0.0F;
    const ResolvedSubEmitters resolved = ResolveSubEmitters(m_SubModule);
    float result = 0.0F;
    for (int i = 0; i < resolved.count; ++i)
    {
        const ParticleSystem* sub = resolved.systems[size_t(i)];
        if (sub == this)
            continue;
        const float life = parentLifeTime + sub->m_InitialModule.startLifetime.FindMinMax().y;
        result = std::max(result, life);
        result = std::max(result, sub->CalculateSubEmitterMaximumLifeTime(life, depth + 1));
    }
    return result;
}

Tavlo::Component* FindComponentInGameObjectOrAncestors(GameObject& gameObject, int persistentTypeID)
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(persistentTypeID);
    if (type == nullptr)
        return nullptr;
    if (Tavlo::Component* own = gameObject.QueryComponentByType(type))
        return own;
    const Transform* transform = gameObject.QueryComponentTransform();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* owner = parent->GetGameObjectPtr();
        if (Tavlo::Component* found = owner != nullptr ? owner->QueryComponentByType(type) : nullptr)
            return found;
    }
    return nullptr;
}
