// Trail strips: each particle's recorded points, newest first behind the particle itself, become a
// ribbon facing the viewer whose width and colour follow the trail module's settings.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
// Per channel, the high byte of the 16-bit product.
ColorRGBA32 MultiplyTrailColor(ColorRGBA32 a, ColorRGBA32 plusOne)
{
    // Adding one to the second factor makes 255 neutral and lets 0 clear the channel: 200 by 255
    // gives 200 * 256 >> 8 = 200, and 200 by 0 gives 200 >> 8 = 0. Two halves, 128 and 128, give
    // 128 * 129 >> 8 = 64. The largest product, 255 * 256, still fits in 16 bits.
    auto channel = [](uint8_t x, uint8_t y) { return uint8_t((uint32_t(x) * (uint32_t(y) + 1)) >> 8); };
    return ColorRGBA32(channel(a.r, plusOne.r), channel(a.g, plusOne.g), channel(a.b, plusOne.b),
                       channel(a.a, plusOne.a));
}

// One job's working set for rings of up to maxPoints points.
struct TrailScratch
{
    // Takes one block and cuts it into six arrays of maxPoints + 1 entries, the extra one being
    // the particle itself ahead of its recorded points. For zero points, an oversized request or a
    // refused allocation, block stays null, which DrawParticleTrails tests before it touches the
    // arrays.
    explicit TrailScratch(uint64_t maxPoints)
    {
        const uint64_t n = maxPoints + 1;
        // With twelve-byte positions the arrays take 48 bytes a point, so at most 2^40 / 64 points
        // keep the total under 2^40 bytes and the products below from wrapping in 64-bit sizes.
        if (maxPoints == 0 || n > (uint64_t(1) << 40) / 64)
            return;
        const size_t points = sizeof(Vector3f) * size_t(n);
        const size_t floats = sizeof(float) * size_t(n);
        const size_t pairs = sizeof(Vector2f) * size_t(n);
        block = static_cast<uint8_t*>(TAVLO_MALLOC(kMemTempJobAlloc, 2 * points + 2 * floats + 2 * pairs));
        if (block == nullptr)
            return;
        input = reinterpret_cast<Vector3f*>(block);
        data.positions = reinterpret_cast<Vector3f*>(block + points);
        data.segmentLengths = reinterpret_cast<float*>(block + 2 * points);
        data.distances = reinterpret_cast<float*>(block + 2 * points + floats);
        data.normals = reinterpret_cast<Vector2f*>(block + 2 * points + 2 * floats);
        data.miters = reinterpret_cast<Vector2f*>(block + 2 * points + 2 * floats + pairs);
    }
    ~TrailScratch()
    {
        if (block != nullptr)
            TAVLO_FREE(kMemTempJobAlloc, block);
    }
    // The destructor frees block and the other pointers lead into it, so a copy would free the
    // same memory twice.
    TrailScratch(const TrailScratch&) = delete;
    TrailScratch& operator=(const TrailScratch&) = delete;

    uint8_t* block = nullptr;
    Vector3f* input = nullptr;
    LineBuilderData data;
};
} // namespace

void PrepareParticleTrailJobData(ParticleTrailJobData& record, const ParticleSystem& system, const Matrix4x4f& view,
                                 const Matrix4x4f& invView, bool meshMode)
{
    const TrailModule& trail = system.GetTrailModule();
    const ParticleSystemState& state = system.GetState();
    const bool worldSim = system.GetReadOnlyState().moveWithTransform == kSimWorld;
    record.worldTrailLocalSim = trail.worldSpace && !worldSim;
    // In a world simulation, or with world-space trails, the points are already in world space and
    // the view matrix alone is enough. Otherwise they are local and pass through localToWorld
    // first.
    record.lineMatrix = record.worldTrailLocalSim || worldSim ? view : view * state.localToWorld;
    record.invViewMatrix = invView;
    record.emitterMatrix = state.localToWorld;
    record.emitterScale = state.emitterScale;
    record.sizeAffectsWidth = trail.sizeAffectsWidth;
    record.inheritParticleColor = trail.inheritParticleColor;
    record.meshMode = meshMode;
    record.tileTexture = trail.textureMode == kParticleTrailTextureTile;
    ParticleSystem& writable = const_cast<ParticleSystem&>(system);
    record.modules.From(writable);
    record.trailColorOverLifetime = trail.colorOverLifetime;
    record.colorOverTrail = trail.colorOverTrail;
    record.widthOverTrail.From(trail.widthOverTrail);
}

// Writes one strip for each particle with recorded points, as far as the room goes, and returns
// how many vertices the strips took. The output is filled to its end in either case: with the last
// vertex repeated, or with zeros if no strip was written, as when the scratch block could not be
// had.
uint64_t DrawParticleTrails(LineVertex* out, uint64_t vertexCount, const ParticleTrailJobData& record,
                            const ParticleSystemParticles& particles)
{
    LineVertex* const begin = out;
    LineVertex* const end = out + vertexCount;
    const ParticleTrails& trails = particles.Trails();
    const size_t count = std::min<size_t>(particles.array_size(), size_t(trails.allocated));
    const uint64_t C = trails.maxPoints;
    TrailScratch scratch(C);
    if (scratch.block != nullptr && count != 0)
    {
        const Vector3f& s = record.emitterScale;
        // The cube root of the scale's volume serves as one width factor for the three axes: a
        // scale of (1, 1, 8) gives 2. The absolute value keeps a mirrored axis from turning the
        // width negative.
        const float g = std::cbrt(std::fabs(s.x * s.y * s.z));
        const float* pos[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                               particles.Float(kParticlePositionZ)};
        // The sizes the particles are drawn with.
        const ParticleDrawnSizes drawn(record.modules, particles, count);
        const bool threeSizes = particles.Uses3DSize();
        const float* ages = particles.Float(kParticleAgePercent);
        const uint32_t* seeds = particles.Seeds();
        // The particles' own colours, tinted a batch ahead of the strips that inherit them.
        const bool tints = record.inheritParticleColor && record.modules.TintsColors();
        ParticleColourChunk chunk;
        size_t chunkStart = 0;
        for (size_t j = 0; j < count; ++j)
        {
            // Must come before the skip of particles without points. The refill happens at the
            // first index of a batch; if that particle had no trail and were skipped first, the
            // rest of the batch would read the colours of the batch before.
            if (tints && j % ParticleColourChunk::kCapacity == 0)
            {
                chunk.Tint(record.modules, particles, j, std::min(ParticleColourChunk::kCapacity, count - j));
                chunkStart = j;
            }
            const uint64_t n = std::min(trails.pointCount[j], C);
            if (n == 0)
                continue;
            // A strip that no longer fits is left out whole.
            if (uint64_t(end - out) < 2 * (n + 1) + 2)
                break;
            // The particle now, then its points from the newest back to the oldest.
            Vector3f* points = scratch.input;
            // firstIndex is the oldest slot in particle j's ring of C slots. With C = 4,
            // firstIndex 3 and n = 3, the slots 3, 0, 1 go to points[3], points[2], points[1], and
            // points[0] is left for the particle's present position.
            for (uint64_t k = 0; k < n; ++k)
                points[n - k] = trails.points[size_t(j * C + (trails.firstIndex[j] + k) % C)].position;
            const Vector3f now(pos[0][j], pos[1][j], pos[2][j]);
            // World-space points of a local simulation need the particle's own position in world
            // space too. A dead particle's position would still travel with the emitter, so its
            // strip starts at the newest recorded point instead.
            if (record.worldTrailLocalSim)
                points[0] = ages[j] > 100.0F ? points[1] : record.emitterMatrix.MultiplyPoint3(now);
            else
                points[0] = now;
            const uint32_t seed = seeds[j];
            float width = 1.0F;
            if (record.sizeAffectsWidth)
            {
                const float x = drawn.axis[0][j];
                if (threeSizes)
                {
                    // A strip has one width per particle, so separate sizes are merged into their
                    // geometric mean, over three axes in mesh mode and over x and y otherwise.
                    // Sizes of 4 and 1 give 2.
                    const float y = drawn.axis[1][j], z = drawn.axis[2][j];
                    width = record.meshMode ? std::cbrt(x * y * z) : std::sqrt(std::fabs(x * y));
                }
                else
                    width = x;
            }
            width *= g;
            ColorRGBA32 c(255, 255, 255, 255);
            if (record.inheritParticleColor)
                c = tints ? chunk.colours[j - chunkStart] : particles.Colors()[j];
            const float age = std::clamp(ages[j] * 0.01F, 0.0F, 1.0F);
            const ColorRGBA32 lifeColor = record.trailColorOverLifetime.Evaluate(
                age, ParticleRandomValue(seed, kParticleSaltTrailColorOverLifetime));
            c = MultiplyTrailColor(c, lifeColor);
            LineBuilderData& data = scratch.data;
            data.pointCount = n + 1;
            data.cornerVertices = 0;
            data.capVertices = 0;
            const float length = StoreLineData(data, record.lineMatrix, points);
            const float uScale = record.tileTexture ? length : 1.0F;
            const float rw = ParticleRandomValue(seed, kParticleSaltTrailWidth);
            const float rc = ParticleRandomValue(seed, kParticleSaltTrailColorOverTrail);
            for (uint64_t q = 0; q <= n; ++q)
            {
                const float along = data.distances[q];
                // Runs from 0 at the particle to 1 at its oldest point. A strip whose points
                // coincide has no length; its vertices then take the width and colour at 0 instead
                // of dividing by zero.
                const float f = length > 0.0F ? std::clamp(along / length, 0.0F, 1.0F) : 0.0F;
                const float u = f * uScale;
                const ColorRGBA32 color = MultiplyTrailColor(record.colorOverTrail.Evaluate(f, rc), c);
                const float h = record.widthOverTrail.Evaluate(f, rw) * width * 0.5F;
                const Vector3f& p = data.positions[q];
                if (q != 0 && q != n)
                {
                    const Vector2f& m = data.miters[q - 1];
                    const Vector3f o(m.x * h, m.y * h, 0.0F);
                    WriteLineVertex(out, record.invViewMatrix, p - o, color, u, 1.0F);
                    WriteLineVertex(out, record.invViewMatrix, p + o, color, u, 0.0F);
                    continue;
                }
                const Vector2f& d = data.normals[std::min(q + 1, n)];
                const Vector3f o(d.x * h, d.y * h, 0.0F);
                WriteLineVertex(out, record.invViewMatrix, p + o, color, u, 1.0F);
                // The doubled first vertex, like the doubled last one below, makes degenerate
                // triangles that part this strip from its neighbours. These two are the + 2 in the
                // room test above: three recorded points take 3 + 2 + 2 + 3 = 10 vertices.
                if (q == 0)
                    WriteLineVertex(out, record.invViewMatrix, p + o, color, u, 1.0F);
                WriteLineVertex(out, record.invViewMatrix, p - o, color, u, 0.0F);
                if (q == n)
                    WriteLineVertex(out, record.invViewMatrix, p - o, color, u, 0.0F);
            }
        }
    }
    const uint64_t written = uint64_t(out - begin);
    // Room the strips did not take repeats the last vertex (degenerate triangles).
    if (written != 0)
        std::fill(out, end, out[-1]);
    else if (vertexCount != 0)
        memset(static_cast<void*>(out), 0, sizeof(LineVertex) * vertexCount);
    return written;
}
