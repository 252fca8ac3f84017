// Mesh particles: the batches a system's mesh copies make, and the copies themselves, written in the
// renderer's vertex layout with indices counted from their batch's first vertex.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
const uint32_t kMeshChoiceSalt = 0xBC524E5Fu;

template<class T>
void PutMesh(uint8_t*& out, const T& value)
{
    memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

void PutMeshFloats(uint8_t*& out, const float* values, int count)
{
    memcpy(out, values, sizeof(float) * size_t(count));
    out += sizeof(float) * size_t(count);
}

// A mesh channel as the writer walks it: its bytes and step (0 for a missing channel, read as zeros).
struct MeshSource
{
    const uint8_t* data;
    uint32_t step;
    int dimension;
    uint8_t format;
};

MeshSource MeshChannelSource(const VertexData& vertices, ShaderChannel channel)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    if (!info.IsValid() || vertices.GetDataPtr() == nullptr)
        return {nullptr, 0, 0, kChannelFormatFloat};
    return {vertices.GetChannelDataPtr(channel), vertices.GetChannelStride(channel), int(info.dimension), info.format};
}

// Up to four floats of the channel at vertex v (missing components 0; only float channels are read).
void ReadMeshFloats(const MeshSource& s, uint32_t v, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0F;
    if (s.data == nullptr || s.format != kChannelFormatFloat)
        return;
    memcpy(out, s.data + size_t(v) * s.step, sizeof(float) * size_t(std::min(s.dimension, 4)));
}
} // namespace

uint32_t ParticleMeshVertexBytes(const ParticleSystemRendererData& data)
{
    const uint32_t flags = data.activeStreamMask | kParticleStreamPosition;
    uint32_t bytes = 12;
    bytes += (flags & kParticleStreamNormal) ? 12 : 0;
    bytes += (flags & kParticleStreamColor) ? 4 : 0;
    if (!data.useCustomVertexStreams)
        for (int j = 0; j < int(data.uvSetCount); ++j)
            bytes += j == 1 ? 16 : 8;
    else
    {
        bytes += (flags & kParticleStreamTexCoord0) ? 8 : 0;
        bytes += (flags & kParticleStreamTexCoord1AndBlend) ? 16 : 0;
    }
    const struct
    {
        uint32_t flag, bytes;
    } extras[] = {{kParticleStreamCenterAndVertexIndex, 16},
                  {kParticleStreamSize, 12},
                  {kParticleStreamRotation, 12},
                  {kParticleStreamVelocity, 12},
                  {kParticleStreamAgeAndInverseLifetime, 8},
                  {kParticleStreamCustomData1, 16},
                  {kParticleStreamCustomData2, 16},
                  {kParticleStreamRandomValues, 16},
                  {kParticleStreamTangent, 16}};
    for (const auto& e : extras)
        bytes += (flags & e.flag) ? e.bytes : 0;
    return bytes;
}

bool CheckParticleMeshLayout(const ParticleSystemRendererData& data)
{
    const uint32_t bytes = ParticleMeshVertexBytes(data);
    if (bytes == data.vertexStride)
        return true;
    // One error for each layout that goes wrong, not one a frame.
    static std::atomic<uint64_t> s_LastReported{0};
    const uint64_t key =
        (uint64_t(data.activeStreamMask) << 32) | (uint64_t(data.uvSetCount) << 16) | uint64_t(data.vertexStride);
    if (s_LastReported.exchange(key) != key)
    {
        char text[160];
        snprintf(text, sizeof(text),
                 "Mesh particles not drawn: their vertices take %u bytes but the vertex layout has %u (streams 0x%x, "
                 "%u texture sets)",
                 unsigned(bytes), unsigned(data.vertexStride), unsigned(data.activeStreamMask),
                 unsigned(data.uvSetCount));
        ErrorString(text);
    }
    return false;
}

int ChooseParticleMesh(uint32_t seed, int meshCount)
{
    if (meshCount <= 1)
        return meshCount == 1 ? 0 : -1;
    const float r = ParticleRandomValue(seed, kMeshChoiceSalt);
    for (int j = 0; j < meshCount; ++j)
        if (float(j) / float(meshCount) <= r && r <= float(j + 1) / float(meshCount))
            return j;
    return -1;
}

namespace
{
// The batches of the particles visited in order (storage order without one); warn logs the
// vertex limit's warning.
void PlanBatches(const ParticleSystemParticles& particles, size_t count, const ParticleSortData* order,
                 const uint32_t* vertexCounts, const uint32_t* indexCounts, int meshCount, bool warn,
                 ParticleSystemTempMeshData& out)
{
    out = ParticleSystemTempMeshData();
    out.meshCount = uint16_t(std::clamp(meshCount, 0, 4));
    for (int j = 0; j < out.meshCount; ++j)
        out.largestVertexCount = std::max(out.largestVertexCount, int32_t(vertexCounts[j]));
    const uint32_t* seeds = particles.Seeds();
    int64_t v = 0, x = 0, b = 0;
    for (size_t p = 0; p < count; ++p)
    {
        const int mesh = ChooseParticleMesh(seeds[order != nullptr ? order[p].index : p], out.meshCount);
        const int64_t c = mesh >= 0 ? vertexCounts[mesh] : 0, d = mesh >= 0 ? indexCounts[mesh] : 0;
        if (v + c >= b + kParticleMeshBatchVertices)
        {
            out.batchEndParticle[out.batchCount] = int32_t(p);
            out.batchEndVertex[out.batchCount] = int32_t(v);
            out.batchEndIndex[out.batchCount] = int32_t(x);
            ++out.batchCount;
            b = v;
            if (out.batchCount == kMaxParticleMeshBatches)
            {
                if (!warn)
                    return;
                const size_t limit = size_t(kMaxParticleMeshBatches) * kParticleMeshBatchVertices;
                const size_t asked = std::max<size_t>(count * vertexCounts[0], limit + 1);
                char text[160];
                snprintf(text, sizeof(text),
                         "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds "
                         "limit of %d)",
                         asked, int(limit));
                WarningString(text);
                return;
            }
        }
        v += c;
        x += d;
    }
    out.batchEndParticle[out.batchCount] = int32_t(count);
    out.batchEndVertex[out.batchCount] = int32_t(v);
    out.batchEndIndex[out.batchCount] = int32_t(x);
    ++out.batchCount;
}

bool SameBatches(const ParticleSystemTempMeshData& a, const ParticleSystemTempMeshData& b)
{
    if (a.batchCount != b.batchCount)
        return false;
    for (int k = 0; k < a.batchCount; ++k)
        if (a.batchEndParticle[k] != b.batchEndParticle[k] || a.batchEndVertex[k] != b.batchEndVertex[k] ||
            a.batchEndIndex[k] != b.batchEndIndex[k])
            return false;
    return true;
}
} // namespace

void PlanParticleMeshBatches(const ParticleSystemParticles& particles, size_t count, const uint32_t* vertexCounts,
                             const uint32_t* indexCounts, int meshCount, ParticleSystemTempMeshData& out)
{
    PlanBatches(particles, count, nullptr, vertexCounts, indexCounts, meshCount, true, out);
}

const ParticleSortData* SortParticleMeshes(const ParticleSystemTempData& record,
                                           const ParticleSystemParticles& particles, ParticleSortData* order)
{
    const ParticleSystemTempMeshData& plan = record.meshBatches;
    const size_t count = std::min<size_t>(record.particleCount, particles.array_size());
    if (plan.batchCount == 0 || plan.meshCount == 0 || count == 0 ||
        SortParticles(record.viewMatrix * record.localToWorld, particles, count, record.rendererData.sortMode, order) ==
            0)
        return nullptr;
    // The batches were planned in storage order; the draw order must close them at the same places.
    uint32_t vertexCounts[4] = {}, indexCounts[4] = {};
    for (int j = 0; j < plan.meshCount; ++j)
    {
        vertexCounts[j] = record.meshes[j].vertexCount;
        indexCounts[j] = record.meshes[j].indexCount;
    }
    ParticleSystemTempMeshData sorted;
    PlanBatches(particles, count, order, vertexCounts, indexCounts, plan.meshCount, false, sorted);
    return SameBatches(sorted, plan) ? order : nullptr;
}

namespace
{
// One particle's copy of its mesh as the vertex loop reads it.
struct ParticleMeshCopy
{
    Vector3f axis[3];  // the particle's turn, columns
    Vector3f scale;    // its size per axis (and the system's scale in world space)
    Vector3f centre;   // its position
    Vector3f pivot;    // the renderer's pivot in the mesh's units
    ColorRGBA32 color; // the particle's drawn colour
    float frame;       // the sheet frame of the animated texture sets
    // The per-particle streams after the centre and vertex index, in their order: the same bytes
    // for every vertex of the copy.
    uint8_t extras[96];
    uint32_t extraBytes;
};

// The vertices of one mesh copy in the layout's order; kAnimated maps the texture sets the flags
// word names into the particle's frame of the texture sheet.
template<bool kAnimated>
void TransformParticleMeshAnimatedUVs(const ParticleMeshData& source, const ParticleSystemTempData& record,
                                      const ParticleMeshCopy& copy, uint32_t flags, uint8_t*& out)
{
    const ParticleSystemRendererData& data = record.rendererData;
    const VertexData& vd = source.shared->m_VertexData;
    const MeshSource positions = MeshChannelSource(vd, kShaderChannelVertex);
    const MeshSource normals = MeshChannelSource(vd, kShaderChannelNormal);
    const MeshSource tangents = MeshChannelSource(vd, kShaderChannelTangent);
    const MeshSource meshColors = MeshChannelSource(vd, kShaderChannelColor);
    MeshSource uvs[4];
    for (int j = 0; j < 4; ++j)
        uvs[j] = MeshChannelSource(vd, ShaderChannel(kShaderChannelTexCoord0 + j));
    const bool ownColors = meshColors.data != nullptr && meshColors.format == kChannelFormatColor;
    const uint32_t animatedSets = (record.flags >> kParticleFlagChannelShift) & 0xFu;
    // Mesh layouts without custom streams take the mesh's own texture sets.
    const bool meshSets = !data.useCustomVertexStreams;
    const int sets = meshSets ? int(data.uvSetCount) : 0;
    const Vector3f &ax = copy.axis[0], &ay = copy.axis[1], &az = copy.axis[2];
    // Texture set j of vertex k: copied, or mapped into the frame's tile when the sheet animates
    // it; the second set carries the blend and the frame.
    const auto texCoord = [&](int j, uint32_t k, float uv[4])
    {
        float f[4];
        ReadMeshFloats(uvs[j], k, f);
        uv[0] = f[0];
        uv[1] = f[1];
        uv[2] = uv[3] = 0.0F;
        if (!kAnimated || (animatedSets & (1u << j)) == 0)
            return;
        record.sheet.MapToFrame(copy.frame, uv[0], uv[1]);
        if (j == 1)
        {
            uv[2] = copy.frame - float(int(copy.frame));
            uv[3] = copy.frame;
        }
    };
    const uint32_t count = std::min(source.vertexCount, vd.GetVertexCount());
    for (uint32_t k = 0; k < count; ++k)
    {
        float f[4];
        ReadMeshFloats(positions, k, f);
        const Vector3f local(f[0] + copy.pivot.x, f[1] + copy.pivot.y, f[2] + copy.pivot.z);
        PutMesh(out, copy.centre + ax * (local.x * copy.scale.x) + ay * (local.y * copy.scale.y) +
                         az * (local.z * copy.scale.z));
        if (flags & kParticleStreamNormal)
        {
            ReadMeshFloats(normals, k, f);
            PutMesh(out, ax * f[0] + ay * f[1] + az * f[2]);
        }
        if (flags & kParticleStreamColor)
        {
            ColorRGBA32 m(255, 255, 255, 255);
            if (ownColors)
                memcpy(&m, meshColors.data + size_t(k) * meshColors.step, 4);
            const ColorRGBA32& c = copy.color;
            PutMesh(out, ColorRGBA32(uint8_t(((m.r + 1) * c.r) >> 8), uint8_t(((m.g + 1) * c.g) >> 8),
                                     uint8_t(((m.b + 1) * c.b) >> 8), uint8_t(((m.a + 1) * c.a) >> 8)));
        }
        // Texture sets: the mesh's own, or those the custom streams name (the second with its two
        // blend floats), each as wide as the layout made it.
        for (int j = 0; j < sets; ++j)
        {
            float uv[4];
            texCoord(j, k, uv);
            PutMeshFloats(out, uv, j == 1 ? 4 : 2);
        }
        if (!meshSets && (flags & kParticleStreamTexCoord0))
        {
            float uv[4];
            texCoord(0, k, uv);
            PutMeshFloats(out, uv, 2);
        }
        if (!meshSets && (flags & kParticleStreamTexCoord1AndBlend))
        {
            float uv[4];
            texCoord(1, k, uv);
            PutMeshFloats(out, uv, 4);
        }
        if (flags & kParticleStreamCenterAndVertexIndex)
        {
            PutMesh(out, copy.centre);
            PutMesh(out, float(k));
        }
        memcpy(out, copy.extras, copy.extraBytes);
        out += copy.extraBytes;
        if (flags & kParticleStreamTangent)
        {
            ReadMeshFloats(tangents, k, f);
            PutMesh(out, ax * f[0] + ay * f[1] + az * f[2]);
            PutMesh(out, f[3]);
        }
    }
}

// The streams after the centre that are the same for every vertex of particle p's copy.
void PrepareParticleMeshExtras(const ParticleSystemParticles& particles, size_t p, uint32_t flags,
                               ParticleMeshCopy& copy)
{
    uint8_t* out = copy.extras;
    const bool threeAxes = particles.Uses3DRotation();
    if (flags & kParticleStreamSize)
    {
        // The stored size, before the size modules.
        const float x = particles.Float(kParticleSizeX)[p];
        PutMesh(out, particles.Uses3DSize()
                         ? Vector3f(x, particles.Float(kParticleSizeY)[p], particles.Float(kParticleSizeZ)[p])
                         : Vector3f(x, x, x));
    }
    if (flags & kParticleStreamRotation)
    {
        const float z = particles.Float(kParticleRotationZ)[p];
        PutMesh(out, threeAxes
                         ? Vector3f(particles.Float(kParticleRotationX)[p], particles.Float(kParticleRotationY)[p], z)
                         : Vector3f(z, z, z));
    }
    if (flags & kParticleStreamVelocity)
    {
        const Vector3f w(particles.Float(kParticleVelocityX)[p] + particles.Float(kParticleModuleVelocityX)[p],
                         particles.Float(kParticleVelocityY)[p] + particles.Float(kParticleModuleVelocityY)[p],
                         particles.Float(kParticleVelocityZ)[p] + particles.Float(kParticleModuleVelocityZ)[p]);
        PutMesh(out, copy.axis[0] * w.x + copy.axis[1] * w.y + copy.axis[2] * w.z);
    }
    const float age = particles.Float(kParticleAgePercent)[p];
    if (flags & kParticleStreamAgeAndInverseLifetime)
    {
        PutMesh(out, age * 0.01F);
        PutMesh(out, particles.Float(kParticleInvStartLifetime)[p]);
    }
    for (int stream = 0; stream < 2; ++stream)
        if (flags & (stream == 0 ? kParticleStreamCustomData1 : kParticleStreamCustomData2))
        {
            const float zero[4] = {0, 0, 0, 0};
            const ParticleCustomData* custom = particles.CustomData(stream);
            PutMeshFloats(out, particles.UsesCustomData(stream) && custom != nullptr ? custom[p].values : zero, 4);
        }
    if (flags & kParticleStreamRandomValues)
    {
        const uint32_t seed = particles.Seeds()[p];
        const uint32_t aged = uint32_t(int64_t(age * 100000.0F));
        const float random[4] = {ParticleRandomValue(seed, 0), ParticleRandomValue(seed, 1),
                                 ParticleRandomValue(seed, 2), ParticleRandomValue(seed, aged)};
        PutMeshFloats(out, random, 4);
    }
    copy.extraBytes = uint32_t(out - copy.extras);
}
} // namespace

void DrawParticleMeshes(uint8_t* vertices, uint16_t* indices, const ParticleSystemTempData& record,
                        const ParticleSystemParticles& particles, const ParticleSortData* order)
{
    const ParticleSystemRendererData& data = record.rendererData;
    const ParticleSystemTempMeshData& plan = record.meshBatches;
    // A record longer or shorter than the layout's stride would spill into the next vertex.
    if (plan.batchCount == 0 || vertices == nullptr || ParticleMeshVertexBytes(data) != data.vertexStride)
        return;
    const uint32_t flags = data.activeStreamMask | kParticleStreamPosition;
    const float* px = particles.Float(kParticlePositionX);
    const float* py = particles.Float(kParticlePositionY);
    const float* pz = particles.Float(kParticlePositionZ);
    const float* rotations = particles.Float(kParticleRotationZ);
    const bool threeAxes = particles.Uses3DRotation();
    const float* rotationsX = threeAxes ? particles.Float(kParticleRotationX) : nullptr;
    const float* rotationsY = threeAxes ? particles.Float(kParticleRotationY) : nullptr;
    const float* ages = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    const size_t end = size_t(plan.batchEndParticle[plan.batchCount - 1]);
    // The sizes the copies are drawn with: the size modules' update over the record's particles
    // (a sorted order names any of them).
    const size_t count = std::min<size_t>(record.particleCount, particles.array_size());
    const ParticleDrawnSizes drawn(record.modules, particles, count);
    // The sheet animates the copies' texture sets (those of the flags word's channel bits).
    const bool animated = (record.flags & kParticleFlagSheetFrames) != 0;
    int batch = 0;
    int64_t v = 0, batchFirst = 0;
    uint8_t* out = vertices;
    ParticleMeshCopy copy;
    for (size_t slot = 0; slot < end; ++slot)
    {
        while (batch < plan.batchCount - 1 && int32_t(slot) >= plan.batchEndParticle[batch])
        {
            batchFirst = plan.batchEndVertex[batch];
            ++batch;
        }
        const size_t p = order != nullptr ? order[slot].index : slot;
        const int mesh = p < count ? ChooseParticleMesh(seeds[p], plan.meshCount) : -1;
        if (mesh < 0)
            continue;
        const ParticleMeshData& source = record.meshes[mesh];
        // The particle's matrix: its position, its turn (about z, or about y, x and z in that
        // order), its size on each axis (none once dead). Written in the simulation space: the draw
        // takes a local system's copies to the world.
        const Vector3f size =
            ages[p] < 100.0F ? Vector3f(drawn.axis[0][p], drawn.axis[1][p], drawn.axis[2][p]) : Vector3f(0, 0, 0);
        copy.scale = record.worldSpace ? Vector3f(size.x * record.systemScale.x, size.y * record.systemScale.y,
                                                  size.z * record.systemScale.z)
                                       : size;
        Matrix3x3f turn;
        EulerToMatrix(Vector3f(threeAxes ? rotationsX[p] : 0.0F, threeAxes ? rotationsY[p] : 0.0F, rotations[p]), turn);
        for (int c = 0; c < 3; ++c)
            copy.axis[c] = turn.GetColumn(c);
        copy.centre = Vector3f(px[p], py[p], pz[p]);
        copy.pivot = Vector3f(data.pivot.x * size.x, -(data.pivot.z * size.y), data.pivot.y * size.z);
        copy.color = (flags & kParticleStreamColor) ? ParticleDrawColor(record, particles, p) : ColorRGBA32();
        // The sheet's frame of the particle (the same for every set it animates).
        copy.frame = animated ? record.sheet.SheetPosition(ages[p], seeds[p]) * record.sheet.totalFrames : 0.0F;
        PrepareParticleMeshExtras(particles, p, flags, copy);
        if (animated)
            TransformParticleMeshAnimatedUVs<true>(source, record, copy, flags, out);
        else
            TransformParticleMeshAnimatedUVs<false>(source, record, copy, flags, out);
        const uint32_t count = std::min(source.vertexCount, source.shared->m_VertexData.GetVertexCount());
        if (indices != nullptr)
            for (uint32_t k = 0; k < source.indexCount; ++k)
                *indices++ = uint16_t(int64_t(source.indices[k]) + v - batchFirst);
        v += count;
    }
}
