/*
 * Sorts particles by whether they touch the cached trigger colliders and turns the answers into
 * particle lists and kills. CacheColliders has to run first, since Update reads only the collider
 * arrays and counts it leaves behind. Update packs the particles four to a record, lets the 3D and
 * then the 2D physics interface fill in results, and reads these in separate passes. Entering and
 * leaving come from comparing a result with a bit kept per particle from an earlier call. A kill
 * only sets the age to 100 percent, so particle indices stay valid throughout.
 */
#include "Runtime/Particles/Modules/TriggerModule.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

void TriggerModule::Reset()
{
    enabled = false;
    inside = kParticleTriggerKill;
    outside = enter = exit = kParticleTriggerIgnore;
    radiusScale = 1.0F;
    colliderCount = 0;
}

void TriggerModule::CheckConsistency()
{
    // The comparison is negated because NaN fails every ordered comparison: radiusScale < 0.01F
    // would let NaN through and spoil each radius computed from it.
    if (!(radiusScale >= 0.01F))
        radiusScale = 0.01F;
}

int TriggerModule::ActionFor(int eventType) const
{
    switch (eventType)
    {
    case TriggerEvents::kInside:
        return inside;
    case TriggerEvents::kOutside:
        return outside;
    case TriggerEvents::kEnter:
        return enter;
    case TriggerEvents::kExit:
        return exit;
    default:
        return kParticleTriggerIgnore;
    }
}

void TriggerModule::CacheColliders()
{
    // Both counts drop to zero before the early return, so a missing 2D interface or collider type
    // leaves no pointers from an earlier call in use.
    colliderCount = 0;
    colliderCount2D = 0;
    if (IPhysics2D* physics2D = GetIPhysics2D())
        colliderCount2D =
            std::clamp(physics2D->BatchOverlapInit(collisionShapes, colliders2D, kMaxColliders), 0, int(kMaxColliders));
    const Tavlo::Type* colliderType = Tavlo::Type::FindTypeByName("Collider");
    if (colliderType == nullptr)
        return;
    // Found colliders are packed to the front, so an index into colliders is not a shape index: if
    // only shapes 0 and 3 resolve, they land in entries 0 and 1 and the count is 2. One entry at
    // most per shape keeps the count within kMaxColliders.
    for (const PPtr<Tavlo::Component>& shape : collisionShapes)
    {
        // Only what is loaded now; nothing is loaded for it.
        Object* object = shape.GetInstanceID() != 0 ? Object::IDToPointer(shape.GetInstanceID()) : nullptr;
        auto* component = dynamic_pptr_cast<Tavlo::Component>(object);
        GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        Tavlo::Component* collider = go != nullptr ? go->QueryComponentByType(colliderType) : nullptr;
        // Every collider class derives from the component base alone, so the pointer is the same.
        if (collider != nullptr)
            colliders[colliderCount++] = reinterpret_cast<Collider*>(collider);
    }
}

void TriggerModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                           ParticleSystemParticles& particles, size_t first, float dt) const
{
    TriggerEvents& events = particles.triggerEvents;
    // Only the inside and outside lists are emptied here, ahead of the early returns; enter and
    // exit entries are added to whatever their lists already hold.
    events.Clear(TriggerEvents::kInside);
    events.Clear(TriggerEvents::kOutside);
    const size_t count = particles.array_size();
    if (first >= count)
        return;
    if (inside == kParticleTriggerIgnore && outside == kParticleTriggerIgnore && enter == kParticleTriggerIgnore &&
        exit == kParticleTriggerIgnore)
        return;
    // A killing enter action is absent because it needs no memory: a particle that has just
    // entered is inside, so the last loop kills it as an inside one.
    const bool tracks =
        enter == kParticleTriggerCallback || exit == kParticleTriggerKill || exit == kParticleTriggerCallback;
    // Without the bits (a refused growth) nothing can enter or leave.
    const bool hasBits = particles.SetUsesTriggerEvents(tracks) && tracks && particles.InsideTrigger().size() >= count;
    ParticleBitSet& wasInside = particles.InsideTrigger();
    float* age = particles.Float(kParticleAgePercent);
    const IRaycast* raycast = colliderCount != 0 ? GetRaycastInterface() : nullptr;
    IPhysics2D* physics2D = colliderCount2D != 0 ? GetIPhysics2D() : nullptr;
    if (raycast == nullptr && physics2D == nullptr)
    {
        // Nothing to be inside: whoever was inside has left.
        if (hasBits)
        {
            // Runs from 0 and not from first, or the bits of earlier particles would stay set with
            // no collider left to be inside of.
            for (size_t i = 0; i < count; ++i)
            {
                if (!wasInside.Get(i))
                    continue;
                if (exit == kParticleTriggerCallback)
                    events.Add(TriggerEvents::kExit, uint32_t(i));
                else if (exit == kParticleTriggerKill)
                    age[i] = 100.0F;
                wasInside.Set(i, false);
            }
        }
        return;
    }
    const size_t tested = count - first;
    // Rounded up to whole groups: 5 particles take (5 + 3) / 4 = 2 records, the second with one
    // real lane and three spare ones. If the memory is refused, this call applies no action.
    dynamic_array<BatchedOverlaps> records(kMemTempAlloc);
    if (!records.resize_uninitialized((tested + 3) / 4))
        return;
    const float* pos[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                           particles.Float(kParticlePositionZ)};
    const float* vel[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                           particles.Float(kParticleVelocityZ)};
    const float* mod[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                           particles.Float(kParticleModuleVelocityZ)};
    const float* size = particles.Float(kParticleSizeX);
    const float* sizeY = particles.Uses3DSize() ? particles.Float(kParticleSizeY) : nullptr;
    const float* sizeZ = particles.Uses3DSize() ? particles.Float(kParticleSizeZ) : nullptr;
    const bool toWorld = ro.moveWithTransform != kSimWorld;
    for (size_t g = 0; g < records.size(); ++g)
    {
        BatchedOverlaps& block = records[g];
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t k = g * 4 + size_t(lane);
            // Spare lanes repeat the group's first particle under the live count as their tag.
            const size_t i = first + (k < tested ? k : g * 4);
            block.tag[lane] = int32_t(k < tested ? i : count);
            Vector3f now(pos[0][i], pos[1][i], pos[2][i]);
            // The start of the sweep is worked back from its end, so positions must already be
            // advanced by this step: x at 2, velocity 3 plus module velocity 1 and dt 0.5 give 2 -
            // 4 * 0.5 = 0.
            Vector3f before = now - Vector3f(vel[0][i] + mod[0][i], vel[1][i] + mod[1][i], vel[2][i] + mod[2][i]) * dt;
            if (toWorld)
            {
                now = state.localToWorld.MultiplyPoint3(now);
                before = state.localToWorld.MultiplyPoint3(before);
            }
            block.firstX[lane] = before.x;
            block.firstY[lane] = before.y;
            block.firstZ[lane] = before.z;
            block.secondX[lane] = now.x;
            block.secondY[lane] = now.y;
            block.secondZ[lane] = now.z;
            // The size is a diameter, hence the half: sizes 1, 2 and 4 at scale 0.5 give a radius
            // of 4 * 0.5 * 0.5 = 1.
            const float largest = sizeY != nullptr ? std::max({size[i], sizeY[i], sizeZ[i]}) : size[i];
            block.radius[lane] = largest * radiusScale * 0.5F;
            // The records start as uninitialised memory, and without a 3D interface nothing else
            // sets this before the 2D results are joined in.
            block.result[lane] = 0;
        }
    }
    if (raycast != nullptr)
        raycast->BatchOverlap(records, const_cast<Collider**>(colliders), colliderCount);
    if (physics2D != nullptr)
    {
        // The 2D world takes its records 16-byte aligned; its results join the 3D ones.
        dynamic_array<BatchedOverlaps, 16> flat(kMemTempAlloc);
        // If this allocation fails, the 3D results stand alone.
        if (flat.resize_uninitialized(records.size()))
        {
            memcpy(flat.data(), records.data(), records.size() * sizeof(BatchedOverlaps));
            physics2D->BatchOverlap(flat, const_cast<Collider2D**>(colliders2D), colliderCount2D);
            for (size_t g = 0; g < records.size(); ++g)
                for (int lane = 0; lane < 4; ++lane)
                    records[g].result[lane] = records[g].result[lane] || flat[g].result[lane];
        }
    }
    // Undoes the packing above: with first 3, particle 8 has k = 5, so group 1, lane 1. Valid only
    // for indices from first up to count.
    const auto isInside = [&](size_t i) { return records[(i - first) / 4].result[(i - first) % 4] != 0; };
    if (inside == kParticleTriggerCallback)
        for (size_t i = first; i < count; ++i)
            if (isInside(i))
                events.Add(TriggerEvents::kInside, uint32_t(i));
    if (outside == kParticleTriggerCallback)
        for (size_t i = first; i < count; ++i)
            if (!isInside(i))
                events.Add(TriggerEvents::kOutside, uint32_t(i));
    if (hasBits)
    {
        for (size_t i = first; i < count; ++i)
        {
            const bool in = isInside(i), was = wasInside.Get(i);
            if (enter == kParticleTriggerCallback && in && !was)
                events.Add(TriggerEvents::kEnter, uint32_t(i));
            if (exit == kParticleTriggerCallback && !in && was)
                events.Add(TriggerEvents::kExit, uint32_t(i));
        }
        // The old bit has to be read before Set replaces it, or no particle could count as
        // leaving.
        for (size_t i = first; i < count; ++i)
        {
            const bool in = isInside(i);
            if (exit == kParticleTriggerKill && !in && wasInside.Get(i))
                age[i] = 100.0F;
            wasInside.Set(i, in);
        }
    }
    const bool killInside = inside == kParticleTriggerKill || enter == kParticleTriggerKill;
    for (size_t i = first; i < count; ++i)
    {
        const bool in = isInside(i);
        // A particle can be both listed and killed in one call, as the lists are already filled
        // and the kill leaves it in its slot.
        if ((in && killInside) || (!in && outside == kParticleTriggerKill))
            age[i] = 100.0F;
    }
}
