#pragma once
// The quad writer's loop over a lane type: ParticleFloat4 takes four particles a step (what the
// geometry jobs run), float one (the same writer one particle at a time, its reference). Each step
// reads its particles (through the sort order when there is one), makes their corners together and
// then writes particle after particle, corners 0 to 3.
#include <algorithm>
#include <cstring>

#include "Runtime/Particles/ParticleQuadCorners.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace ParticleQuadLanes
{
inline float Lane(float v, int)
{
    return v;
}
inline float Lane(ParticleFloat4 v, int j)
{
    return v[j];
}
inline void SetLane(float& v, int, float value)
{
    v = value;
}
inline void SetLane(ParticleFloat4& v, int j, float value)
{
    v[j] = value;
}
inline void LoadGroup(float& v, const float* p)
{
    v = *p;
}
inline void LoadGroup(ParticleFloat4& v, const float* p)
{
    v = LoadLanes(p);
}
template<class T>
inline Vector3f LaneVector(const ParticleLaneVector<T>& v, int j)
{
    return Vector3f(Lane(v.x, j), Lane(v.y, j), Lane(v.z, j));
}
} // namespace ParticleQuadLanes

// Writes the quads of the first count particles of record, in the order of order (null: storage
// order; else round4(count) entries), 4 * round4(count) vertices of stride bytes.
template<bool kPivot, class T>
void WriteParticleQuads(uint8_t* out, const ParticleSystemTempData& record, const ParticleSystemParticles& particles,
                        size_t count, const ParticleSortData* order)
{
    using namespace ParticleQuadLanes;
    constexpr int kLanes = int(sizeof(T) / sizeof(float));
    ParticleQuadSystem system;
    PrepareParticleQuadSystem(record, system);
    system.threeAxes = particles.Uses3DRotation();
    // Facing quads keep their own turns whatever the flags say: each has its own frame.
    if ((record.flags & kParticleFlagSharedRotation) != 0 && !system.facing)
    {
        // One turn for all, from the first particle's angles, with the library's sine and cosine.
        system.sharedRotation = true;
        const float* angle[3] = {system.threeAxes ? particles.Float(kParticleRotationX) : nullptr,
                                 system.threeAxes ? particles.Float(kParticleRotationY) : nullptr,
                                 particles.Float(kParticleRotationZ)};
        for (int a = 0; a < 3; ++a)
        {
            const float negated = angle[a] != nullptr ? -angle[a][0] : 0.0F;
            system.sharedSine[a] = std::sin(negated);
            system.sharedCosine[a] = std::cos(negated);
        }
    }
    const uint32_t mask = record.rendererData.activeStreamMask | kParticleStreamPosition;
    const size_t stride = ParticleVertexStride(mask);
    const float* px = particles.Float(kParticlePositionX);
    const float* py = particles.Float(kParticlePositionY);
    const float* pz = particles.Float(kParticlePositionZ);
    const float* vx = particles.Float(kParticleVelocityX);
    const float* vy = particles.Float(kParticleVelocityY);
    const float* vz = particles.Float(kParticleVelocityZ);
    const float* mx = particles.Float(kParticleModuleVelocityX);
    const float* my = particles.Float(kParticleModuleVelocityY);
    const float* mz = particles.Float(kParticleModuleVelocityZ);
    // The sizes as the size modules make them, x and y (x again without 3D sizes).
    const ParticleDrawnSizes drawn(record.modules, particles, count);
    const float* sizes = drawn.axis[0];
    const float* sizesY = drawn.axis[1];
    const float* rotations = particles.Float(kParticleRotationZ);
    const bool threeAxes = particles.Uses3DRotation();
    const float* rotationsX = threeAxes ? particles.Float(kParticleRotationX) : nullptr;
    const float* rotationsY = threeAxes ? particles.Float(kParticleRotationY) : nullptr;
    const float* ages = particles.Float(kParticleAgePercent);
    const float* inverse = particles.Float(kParticleInvStartLifetime);
    const uint32_t* seeds = particles.Seeds();
    const ParticleCustomData* custom[2] = {nullptr, nullptr};
    for (int c = 0; c < 2; ++c)
        if (particles.UsesCustomData(c) && particles.CustomDataCount(c) >= count)
            custom[c] = particles.CustomData(c);
    const bool sheet = (record.flags & (kParticleFlagSheetFrames | kParticleFlagFlip)) != 0 && (mask & (kParticleStreamTexCoord0 | kParticleStreamTexCoord1AndBlend));
    ParticleQuadTexCoords texCoords = PlainParticleQuadTexCoords();
    const size_t padded = RoundUpMultiple4(count);
    // The colours of the next particles to write, tinted as one batch.
    const bool tints = record.modules.TintsColors();
    const ColorRGBA32* colours = particles.Colors();
    ParticleColourChunk chunk;
    size_t chunkStart = 0;
    for (size_t slot = 0; slot < padded; slot += kLanes)
    {
        if (tints && slot % ParticleColourChunk::kCapacity == 0)
        {
            // A chunk starts on a group of four, which holds at least one particle.
            const size_t n = std::min(ParticleColourChunk::kCapacity, count - slot);
            if (order == nullptr)
                chunk.Tint(record.modules, particles, slot, n);
            else
            {
                for (size_t k = 0; k < n; ++k)
                    chunk.Gather(particles, k, order[slot + k].index);
                chunk.TintGathered(record.modules, n);
            }
            chunkStart = slot;
        }
        ParticleQuadLanesData<T> q;
        q.rotationX = q.rotationY = T();
        size_t index[kLanes];
        for (int j = 0; j < kLanes; ++j)
            index[j] = order != nullptr ? order[slot + j].index : std::min(slot + j, count - 1);
        if (order == nullptr && slot + kLanes <= count)
        {
            LoadGroup(q.position.x, px + slot);
            LoadGroup(q.position.y, py + slot);
            LoadGroup(q.position.z, pz + slot);
            T m;
            LoadGroup(q.velocity.x, vx + slot);
            LoadGroup(m, mx + slot);
            q.velocity.x += m;
            LoadGroup(q.velocity.y, vy + slot);
            LoadGroup(m, my + slot);
            q.velocity.y += m;
            LoadGroup(q.velocity.z, vz + slot);
            LoadGroup(m, mz + slot);
            q.velocity.z += m;
            LoadGroup(q.rotation, rotations + slot);
            if (threeAxes)
            {
                LoadGroup(q.rotationX, rotationsX + slot);
                LoadGroup(q.rotationY, rotationsY + slot);
            }
            LoadGroup(q.agePercent, ages + slot);
            LoadGroup(q.sizeX, sizes + slot);
            LoadGroup(q.sizeY, sizesY + slot);
        }
        else
        {
            for (int j = 0; j < kLanes; ++j)
            {
                const size_t i = index[j];
                SetLane(q.position.x, j, px[i]);
                SetLane(q.position.y, j, py[i]);
                SetLane(q.position.z, j, pz[i]);
                SetLane(q.velocity.x, j, vx[i] + mx[i]);
                SetLane(q.velocity.y, j, vy[i] + my[i]);
                SetLane(q.velocity.z, j, vz[i] + mz[i]);
                SetLane(q.rotation, j, rotations[i]);
                SetLane(q.rotationX, j, threeAxes ? rotationsX[i] : 0.0F);
                SetLane(q.rotationY, j, threeAxes ? rotationsY[i] : 0.0F);
                SetLane(q.agePercent, j, ages[i]);
                SetLane(q.sizeX, j, sizes[i]);
                SetLane(q.sizeY, j, sizesY[i]);
            }
        }
        ComputeParticleQuadCorners<kPivot>(system, q);
        for (int j = 0; j < kLanes; ++j)
        {
            if (slot + j >= count)
            {
                // The lanes that fill the last group are empty quads.
                memset(out, 0, 4 * stride);
                out += 4 * stride;
                continue;
            }
            const size_t i = index[j];
            if (sheet)
                record.sheet.TexCoords(ages[i], seeds[i], texCoords);
            if (mask == kParticleStreamDefault)
            {
                // The default layout straight from the lanes: position, normal, colour, texture slot.
                const ColorRGBA32 color = tints ? chunk.colours[slot + j - chunkStart] : colours[i];
                float v[4][9];
                for (int k = 0; k < 4; ++k)
                {
                    v[k][0] = Lane(q.corner[k].x, j);
                    v[k][1] = Lane(q.corner[k].y, j);
                    v[k][2] = Lane(q.corner[k].z, j);
                    v[k][3] = Lane(q.normal[k].x, j);
                    v[k][4] = Lane(q.normal[k].y, j);
                    v[k][5] = Lane(q.normal[k].z, j);
                    memcpy(&v[k][6], &color, sizeof(float));
                    v[k][7] = texCoords.uv[k][0];
                    v[k][8] = texCoords.uv[k][1];
                }
                memcpy(out, v, sizeof(v));
                out += sizeof(v);
                continue;
            }
            ParticleQuadVertexInput in;
            for (int k = 0; k < 4; ++k)
            {
                in.corner[k] = LaneVector(q.corner[k], j);
                in.normal[k] = LaneVector(q.normal[k], j);
            }
            in.centre = LaneVector(q.centre, j);
            in.texCoords = &texCoords;
            in.color = tints ? chunk.colours[slot + j - chunkStart] : colours[i];
            in.halfWidth = Lane(q.halfWidth, j);
            in.halfHeight = Lane(q.halfHeight, j);
            in.rotation = threeAxes ? Vector3f(rotationsX[i], rotationsY[i], rotations[i])
                                    : Vector3f(rotations[i], rotations[i], rotations[i]);
            in.agePercent = ages[i];
            in.invLifetime = inverse[i];
            in.seed = seeds[i];
            if (mask & kParticleStreamVelocity)
                in.velocity = record.localToWorld.MultiplyVector3(LaneVector(q.velocity, j));
            for (int c = 0; c < 2; ++c)
                in.customData[c] = custom[c] != nullptr ? custom[c][i].values : nullptr;
            WriteParticleQuadVertices(out, mask, in);
        }
    }
}
