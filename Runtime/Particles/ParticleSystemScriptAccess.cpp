// The particles as scripts read, write and emit them, and their custom data.
#include <algorithm>
#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace
{
// Takes the widest axis, so a size of (1, 3, 2) counts as 3; the callers fold the result into
// maxScriptParticleSize.
float LargestScriptSize(const ParticleSystemParticle& record)
{
    return std::max(record.size.x, std::max(record.size.y, record.size.z));
}

// Looks at x and y alone, because a turn about z fits the plain rotation stream: a rotation of (0,
// 0, 1.5) gives false, (0.1, 0, 1.5) gives true.
bool ScriptNeedsRotation3D(const ParticleSystemParticle& r)
{
    // NaN counts as non-zero.
    return !(r.rotation.x == 0.0F) || !(r.rotation.y == 0.0F) || !(r.rotationalSpeed.x == 0.0F) ||
           !(r.rotationalSpeed.y == 0.0F);
}

// A uniform size such as (2, 2, 2) needs one stream, while (2, 2, 1) needs all three. A NaN axis
// is unequal even to itself and so gives true.
bool ScriptNeedsSize3D(const ParticleSystemParticle& r)
{
    return !(r.size.x == r.size.y) || !(r.size.x == r.size.z);
}

bool ScriptVectorHasLength(const Vector3f& v)
{
    return !(v.x * v.x + v.y * v.y + v.z * v.z == 0.0F);
}
} // namespace

// Used by both emit calls before they grow the storage. The flags are only raised here, never
// lowered, so one plain record does not take away streams that earlier particles rely on.
// SetParticlesExternal does the same for a whole array after its scan.
void ParticleSystem::KeepScriptStreams(const ParticleSystemParticle& record, bool rotation, bool size)
{
    ParticleSystemParticles& p = *m_Particles;
    if (rotation && ScriptNeedsRotation3D(record))
    {
        m_State.scriptRotation3D = true;
        p.SetUses3DRotation();
    }
    if (size && ScriptNeedsSize3D(record))
    {
        m_State.scriptSize3D = true;
        p.SetUses3DSize();
    }
}

// Gives the renderer fresh world bounds without waiting for the next update. Without a game object
// or a renderer it does nothing.
void ParticleSystem::UpdateRendererBoundsNow()
{
    GameObject* go = GetGameObjectPtr();
    ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    if (renderer == nullptr)
        return;
    // These five values are put back after the bounds are taken, so that refreshing the matrices
    // between updates does not change what the next update finds in the state.
    const Matrix4x4f localToWorld = m_State.localToWorld, worldToLocal = m_State.worldToLocal;
    const Matrix3x3f rotation = m_State.emitterRotationScale;
    const Vector3f shapeScale = m_State.shapeScale, particleScale = m_State.emitterScale;
    UpdateLocalToWorldMatrixAndScales();
    renderer->Update(CalculateWorldBounds());
    m_State.localToWorld = localToWorld;
    m_State.worldToLocal = worldToLocal;
    m_State.emitterRotationScale = rotation;
    m_State.shapeScale = shapeScale;
    m_State.emitterScale = particleScale;
}

// Copies at most the live particles, from the first on; records past that number keep what the
// script had in them. A negative count copies nothing, but the streams below are still switched
// on.
void ParticleSystem::GetParticlesExternal(ParticleSystemParticle* records, int count)
{
    ParticleSystemParticles& p = *m_Particles;
    p.SetUsesAxisOfRotation();
    if (p.GetNumEmitAccumulators() < 2)
        p.SetUsesEmitAccumulator(2);
    // The live count is capped before the cast to int, which could otherwise turn a huge size
    // negative.
    count = std::clamp(count, 0, int(std::min<size_t>(p.array_size(), INT32_MAX)));
    if (count <= 0)
        return;
    if (p.UsesRotationalSpeed())
    {
        p.CopyToArrayAOS(records, count, 0);
        return;
    }
    // Without the rotational speed the script's own values stay in its records.
    constexpr int kBlock = 256;
    // The copy overwrites whole records, so the speeds are set aside on the stack and put back,
    // one block at a time. 300 records go as 256 and then 44, with no heap allocation.
    Vector3f kept[kBlock];
    for (int start = 0; start < count; start += kBlock)
    {
        const int n = std::min(kBlock, count - start);
        for (int k = 0; k < n; ++k)
            kept[k] = records[start + k].rotationalSpeed;
        p.CopyToArrayAOS(records + start, n, size_t(start));
        for (int k = 0; k < n; ++k)
            records[start + k].rotationalSpeed = kept[k];
    }
}

// Replaces the whole particle set: the storage is resized to exactly count, and a count of 0 or
// less empties it. The streams are switched on before the copy so that the records' values have
// somewhere to go. Clamped lifetimes are also written back into the caller's records.
void ParticleSystem::SetParticlesExternal(ParticleSystemParticle* records, int count)
{
    m_State.settingsDirty = true;
    count = std::max(count, 0);
    ParticleSystemParticles& p = *m_Particles;
    // One pass over the records: their lifetimes held to their start lifetimes, the largest size,
    // the dead, and whether any needs the 3D rotation or size streams.
    size_t dead = 0;
    // Starts from the stored maximum, so smaller particles set later never lower it here.
    float largest = m_State.maxScriptParticleSize;
    bool rotation3D = false, size3D = false;
    for (int i = 0; i < count; ++i)
    {
        ParticleSystemParticle& r = records[i];
        r.lifetime = std::min(r.lifetime, r.startLifetime);
        largest = std::max(largest, LargestScriptSize(r));
        // Only a lifetime below zero is counted; exactly 0 is not. The count decides whether the
        // death sub-emitters are set up and how large their command buffer is.
        dead += r.lifetime < 0.0F ? 1 : 0;
        rotation3D |= ScriptNeedsRotation3D(r);
        size3D |= ScriptNeedsSize3D(r);
    }
    m_State.maxScriptParticleSize = largest;
    if (rotation3D && !m_State.scriptRotation3D)
    {
        m_State.scriptRotation3D = true;
        p.SetUses3DRotation();
    }
    if (size3D && !m_State.scriptSize3D)
    {
        m_State.scriptSize3D = true;
        p.SetUses3DSize();
    }
    p.SetUsesAxisOfRotation();
    if (p.GetNumEmitAccumulators() < 2)
        p.SetUsesEmitAccumulator(2);
    // A refused growth keeps the particles there were.
    if (!p.array_reserve(RoundUpMultiple32(size_t(count))) || !p.array_resize(size_t(count)))
    {
        m_GrowthRefused = true;
        ReportRefusedGrowth();
        return;
    }
    if (count > 0)
        p.CopyFromArrayAOS(records, count, 0);
    // The particles given dead die now, through their death sub-emitters: outside an update those
    // need their views and a command buffer of their own, played back at once.
    const bool deaths = dead != 0 && m_SubModule.enabled;
    if (deaths)
    {
        m_State.ClearSubEmitterCommandBuffer();
        const int subEmitters = SetupSubEmitters(*this, m_State);
        // Must follow SetupSubEmitters, which fills in the death count that the clear above set to
        // 0. One command is allowed for each dead particle and death sub-emitter: 300 dead with 2
        // sub-emitters give 600, with 4 the limit of 1024.
        const size_t capacity = std::min<size_t>(dead * size_t(m_State.deathSubEmitterCount), 1024);
        if (subEmitters > 0 && capacity > 0)
        {
            m_State.subEmitterCommands = static_cast<SubEmitterEmitCommand*>(
                malloc_internal(capacity * sizeof(SubEmitterEmitCommand), 4, kMemTempAlloc, kAllocateOptionMayFail,
                                __FILE__, __LINE__));
            // The allocation may fail; a capacity of 0 then lets the particles die without their
            // sub-emitter commands.
            m_State.subEmitterCommandCapacity = m_State.subEmitterCommands != nullptr ? int(capacity) : 0;
        }
    }
    // Runs with or without sub-emitters, but has to stand between the buffer's setup and its
    // playback, since the deaths found here are what fill it.
    KillDead(0, nullptr);
    if (deaths)
    {
        if (m_State.subEmitterCommandCount > 0)
            PlaybackSubEmitterCommandBuffer(*this, m_State);
        m_State.ClearSubEmitterCommandBuffer();
    }
    // Bounds are taken after the kill so that they cover the particles that remain.
    UpdateBounds();
    UpdateRendererBoundsNow();
}

// Appends one record. The caller's record is changed on the way: its lifetime is clamped and its
// initial velocity replaced by the emitter's.
void ParticleSystem::EmitParticleExternal(ParticleSystemParticle& record)
{
    m_State.settingsDirty = true;
    record.lifetime = std::min(record.lifetime, record.startLifetime);
    m_State.maxScriptParticleSize = std::max(m_State.maxScriptParticleSize, LargestScriptSize(record));
    // Written as a negation so that a NaN lifetime is turned away along with zero and negative
    // ones, before playback is started.
    if (!(record.lifetime > 0.0F))
        return;
    StartPlayingForImmediateEmission();
    ParticleSystemParticles& p = *m_Particles;
    if (ScriptVectorHasLength(record.rotationalSpeed))
        p.SetUsesRotationalSpeed();
    KeepScriptStreams(record, true, true);
    if (ScriptVectorHasLength(record.axisOfRotation))
        p.SetUsesAxisOfRotation();
    record.initialVelocity = m_State.emitterVelocity;
    // The old size is also the new particle's slot. At the maximum nothing is added, though the
    // system has already been set playing.
    const size_t n = p.array_size();
    if (n >= MaxParticlesAllowed(m_InitialModule.maxNumParticles))
        return;
    if (!p.array_reserve(RoundUpMultiple32(n + 1)) || !p.array_resize(n + 1))
    {
        m_GrowthRefused = true;
        ReportRefusedGrowth();
        return;
    }
    p.CopyFromArrayAOS(&record, 1, n);
    UpdateBoundsAfterScriptEmission();
}

// Starts up to count particles from one template. The steps build on each other: storage grows,
// the records are started and copied in, leftovers in the slots are cleared, and then the shape,
// lights and velocity work on the stored particles from first on.
void ParticleSystem::EmitParticlesExternal(const ParticleSystemEmitParams& params, int count)
{
    if (count < 1)
        return;
    m_State.settingsDirty = true;
    StartPlayingForImmediateEmission();
    ParticleSystemParticles& p = *m_Particles;
    const ParticleSystemParticle& given = params.particle;
    if (ScriptVectorHasLength(given.rotationalSpeed))
        p.SetUsesRotationalSpeed();
    KeepScriptStreams(given, true, true);
    if (ScriptVectorHasLength(given.axisOfRotation))
        p.SetUsesAxisOfRotation();
    // Only what fits is emitted: the count is cut to the room left before anything is sized by it.
    const size_t first = p.array_size();
    const size_t allowed = MaxParticlesAllowed(m_InitialModule.maxNumParticles);
    // With 990 live, 1000 allowed and 50 asked for, 10 are added. The comparison comes before the
    // subtraction because the sizes are unsigned and would wrap when the maximum lies below the
    // live count.
    const size_t added = std::min<size_t>(first < allowed ? allowed - first : 0, size_t(count));
    if (added == 0)
    {
        UpdateBoundsAfterScriptEmission();
        return;
    }
    if (!p.array_reserve(RoundUpMultiple32(first + added)) || !p.array_resize(first + added))
    {
        m_GrowthRefused = true;
        ReportRefusedGrowth();
        // Puts the length back, so no slots without started particles stay behind.
        p.array_resize(first);
        return;
    }
    // Saved only past the early returns, so none of them has to restore anything; the values go
    // back once the velocities are started.
    const Matrix4x4f localToWorld = m_State.localToWorld, worldToLocal = m_State.worldToLocal;
    const Matrix3x3f rotation = m_State.emitterRotationScale;
    const Vector3f shapeScale = m_State.shapeScale, particleScale = m_State.emitterScale;
    UpdateLocalToWorldMatrixAndScales();
    AllocateSizeAxes();
    KeepStartRotationAxes();
    Matrix4x4f emission;
    // Local particles are stored relative to the emitter and need no placing; world and custom
    // space both take the emitter's matrix, read after the refresh above.
    if (m_ReadOnlyState.moveWithTransform == kSimLocal)
        emission.SetIdentity();
    else
        emission = m_State.emitterMatrix;
    // Each record starts as the given particle; the main module fills in, at time 0 and without
    // inherited values, what the parameters do not give. The block is a multiple of four records,
    // so its groups of draws are those of the whole run.
    constexpr size_t kBlock = 256;
    static_assert(kBlock % 4 == 0, "records are started in groups of four");
    ParticleSystemParticle records[kBlock];
    for (size_t start = first; start < first + added; start += kBlock)
    {
        const size_t n = std::min(kBlock, first + added - start);
        // Refilled for each block, since the previous pass changed the records.
        std::fill_n(records, n, given);
        m_InitialModule.StartExternal(p, emission, params, records, n);
        for (size_t k = 0; k < n; ++k)
        {
            ParticleSystemParticle& r = records[k];
            r.animatedVelocity = Vector3f(0, 0, 0);
            r.emitAccumulator[0] = r.emitAccumulator[1] = 0.0F;
            r.lifetime = std::min(r.lifetime, r.startLifetime);
            r.initialVelocity = m_State.emitterVelocity;
            // Measured after the main module has run, because it may have supplied the size.
            m_State.maxScriptParticleSize = std::max(m_State.maxScriptParticleSize, LargestScriptSize(r));
        }
        p.CopyFromArrayAOS(records, int(n), start);
    }
    // What the records do not carry may be left from particles that died in these slots.
    for (size_t i = first; i < first + added; ++i)
    {
        if (p.UsesLights() && i < p.HasLight().size())
            p.HasLight().Set(i, false);
        if (p.UsesTriggerEvents() && i < p.InsideTrigger().size())
            p.InsideTrigger().Set(i, false);
        for (dynamic_array<ParticleCustomData>& custom : p.m_CustomData)
            if (i < custom.size())
                custom[i] = ParticleCustomData{};
    }
    // The shape places the particles (offsetting a given position when asked to) and aims them.
    if (m_ShapeModule.enabled && (!params.positionSet || params.applyShapeToPosition))
    {
        // The mesh data is held just for this one call, and the records must already be stored,
        // since the shape works on the storage.
        m_ShapeModule.AcquireMeshData(m_ShapeMeshNode, m_State.worldToLocal);
        m_ShapeModule.Start(m_State, p, emission, first);
        m_ShapeModule.ReleaseMeshData();
    }
    if (m_LightsModule.enabled)
        m_LightsModule.Start(p, first, added);
    StartVelocity(m_State.emitterVelocity, first, m_State.t, !params.velocitySet);
    m_State.localToWorld = localToWorld;
    m_State.worldToLocal = worldToLocal;
    m_State.emitterRotationScale = rotation;
    m_State.shapeScale = shapeScale;
    m_State.emitterScale = particleScale;
    UpdateBoundsAfterScriptEmission();
}

bool ParticleSystem::GetCustomParticleData(ParticleCustomData* values, int stream, int n)
{
    ParticleSystemParticles& p = *m_Particles;
    // The sign of n is tested before the cast, where -1 would become an enormous size. Only
    // streams 0 and 1 exist; on false, values is left untouched.
    if (stream < 0 || stream > 1 || n < 0 || !p.EnsureCustomData(stream, size_t(n)))
        return false;
    p.ReadCustomData(values, stream, n);
    return true;
}

bool ParticleSystem::SetCustomParticleData(const ParticleCustomData* values, int stream, int n)
{
    ParticleSystemParticles& p = *m_Particles;
    // The stream is made large enough first, so the write has room for n values; on false nothing
    // is written.
    if (stream < 0 || stream > 1 || n < 0 || !p.EnsureCustomData(stream, size_t(n)))
        return false;
    p.WriteCustomData(values, stream, n);
    return true;
}
