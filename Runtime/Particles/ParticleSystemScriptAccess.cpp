// The particles as scripts read, write and emit them, and their custom data.
#include <algorithm>
#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
float LargestScriptSize(const ParticleSystemParticle& record)
{
    return std::max(record.size.x, std::max(record.size.y, record.size.z));
}

bool ScriptNeedsRotation3D(const ParticleSystemParticle& r)
{
    // NaN counts as non-zero.
    return !(r.rotation.x == 0.0F) || !(r.rotation.y == 0.0F) || !(r.rotationalSpeed.x == 0.0F) ||
           !(r.rotationalSpeed.y == 0.0F);
}

bool ScriptNeedsSize3D(const ParticleSystemParticle& r)
{
    return !(r.size.x == r.size.y) || !(r.size.x == r.size.z);
}

bool ScriptVectorHasLength(const Vector3f& v)
{
    return !(v.x * v.x + v.y * v.y + v.z * v.z == 0.0F);
}
} // namespace

void ParticleSystem::GetParticlesExternal(ParticleSystemParticle* records, int count)
{
    ParticleSystemParticles& p = *m_Particles;
    p.SetUsesAxisOfRotation();
    if (p.GetNumEmitAccumulators() < 2)
        p.SetUsesEmitAccumulator(2);
    count = std::clamp(count, 0, int(std::min<size_t>(p.array_size(), INT32_MAX)));
    if (count > 0)
        p.CopyToArrayAOS(records, count, 0);
}

void ParticleSystem::SetParticlesExternal(ParticleSystemParticle* records, int count)
{
    m_State.proceduralInvalidated = true;
    count = std::max(count, 0);
    ParticleSystemParticles& p = *m_Particles;
    bool rotation3D = false, size3D = false;
    for (int i = 0; i < count; ++i)
    {
        ParticleSystemParticle& r = records[i];
        r.lifetime = std::min(r.lifetime, r.startLifetime);
        m_State.maxScriptParticleSize = std::max(m_State.maxScriptParticleSize, LargestScriptSize(r));
        rotation3D |= ScriptNeedsRotation3D(r);
        size3D |= ScriptNeedsSize3D(r);
    }
    if (rotation3D)
        p.SetUses3DRotation();
    if (size3D)
        p.SetUses3DSize();
    p.SetUsesAxisOfRotation();
    if (p.GetNumEmitAccumulators() < 2)
        p.SetUsesEmitAccumulator(2);
    // A refused growth keeps the particles there were.
    if (!p.array_reserve((size_t(count) + 31) & ~size_t(31)) || !p.array_resize(size_t(count)))
    {
        m_GrowthRefused = true;
        ReportRefusedGrowth();
        return;
    }
    if (count > 0)
        p.CopyFromArrayAOS(records, count, 0);
    KillDead(0, nullptr);
    UpdateBounds();
}

void ParticleSystem::EmitParticleExternal(ParticleSystemParticle& record)
{
    m_State.proceduralInvalidated = true;
    record.lifetime = std::min(record.lifetime, record.startLifetime);
    m_State.maxScriptParticleSize = std::max(m_State.maxScriptParticleSize, LargestScriptSize(record));
    if (!(record.lifetime > 0.0F))
        return;
    StartPlayingForImmediateEmission();
    ParticleSystemParticles& p = *m_Particles;
    if (ScriptVectorHasLength(record.rotationalSpeed))
        p.SetUsesRotationalSpeed();
    if (ScriptNeedsRotation3D(record))
        p.SetUses3DRotation();
    if (ScriptNeedsSize3D(record))
        p.SetUses3DSize();
    if (ScriptVectorHasLength(record.axisOfRotation))
        p.SetUsesAxisOfRotation();
    record.initialVelocity = m_State.emitterVelocity;
    const size_t n = p.array_size();
    if (int64_t(n) >= int64_t(std::max(m_InitialModule.maxNumParticles, 0)))
        return;
    if (!p.array_reserve((n + 1 + 31) & ~size_t(31)) || !p.array_resize(n + 1))
    {
        m_GrowthRefused = true;
        ReportRefusedGrowth();
        return;
    }
    p.CopyFromArrayAOS(&record, 1, n);
    UpdateBounds();
}

void ParticleSystem::EmitParticlesExternal(const ParticleSystemEmitParams& params, int count)
{
    if (count < 1)
        return;
    m_State.proceduralInvalidated = true;
    ParticleSystemParticles& p = *m_Particles;
    const ParticleSystemParticle& given = params.particle;
    if (params.rotationalSpeedSet && ScriptVectorHasLength(given.rotationalSpeed))
        p.SetUsesRotationalSpeed();
    if ((params.rotationSet || params.rotationalSpeedSet) && ScriptNeedsRotation3D(given))
        p.SetUses3DRotation();
    if (params.startSizeSet && ScriptNeedsSize3D(given))
        p.SetUses3DSize();
    if (params.axisOfRotationSet && ScriptVectorHasLength(given.axisOfRotation))
        p.SetUsesAxisOfRotation();
    // The modules start the particles; the selected values then replace theirs.
    const size_t first = p.array_size();
    Emit(count);
    const size_t added = p.array_size() - std::min(first, p.array_size());
    if (added == 0)
        return;
    // In blocks, so that no large buffer is needed beside the storage.
    constexpr size_t kBlock = 256;
    ParticleSystemParticle records[kBlock];
    for (size_t start = first; start < first + added; start += kBlock)
    {
        const int n = int(std::min(kBlock, first + added - start));
        p.CopyToArrayAOS(records, n, start);
        for (int k = 0; k < n; ++k)
        {
            ParticleSystemParticle& r = records[k];
            if (params.positionSet)
                r.position = params.applyShapeToPosition ? r.position + given.position : given.position;
            if (params.velocitySet)
                r.velocity = given.velocity;
            if (params.axisOfRotationSet)
                r.axisOfRotation = given.axisOfRotation;
            if (params.rotationSet)
                r.rotation = given.rotation;
            if (params.rotationalSpeedSet)
                r.rotationalSpeed = given.rotationalSpeed;
            if (params.startSizeSet)
                r.size = given.size;
            if (params.startColorSet)
                r.color = given.color;
            if (params.randomSeedSet)
                r.randomSeed = given.randomSeed;
            if (params.startLifetimeSet)
            {
                r.startLifetime = given.startLifetime;
                r.lifetime = std::min(given.lifetime, given.startLifetime);
            }
            m_State.maxScriptParticleSize = std::max(m_State.maxScriptParticleSize, LargestScriptSize(r));
        }
        p.CopyFromArrayAOS(records, n, start);
    }
    UpdateBounds();
}

bool ParticleSystem::GetCustomParticleData(ParticleCustomData* values, int stream, int n)
{
    ParticleSystemParticles& p = *m_Particles;
    if (stream < 0 || stream > 1 || n < 0 || !p.EnsureCustomData(stream, size_t(n)))
        return false;
    p.ReadCustomData(values, stream, n);
    return true;
}

bool ParticleSystem::SetCustomParticleData(const ParticleCustomData* values, int stream, int n)
{
    ParticleSystemParticles& p = *m_Particles;
    if (stream < 0 || stream > 1 || n < 0 || !p.EnsureCustomData(stream, size_t(n)))
        return false;
    p.WriteCustomData(values, stream, n);
    return true;
}
