/*
 * Computes the vertices one mesh particle should produce, in a form simple enough to check by eye.
 * A ReferenceMesh and a ReferenceParticle go in, and ReferenceMeshVertices appends a flat run of
 * 4-byte ReferenceWords, vertex after vertex, with the fields in layout order. The order of the
 * blocks in that function is therefore the expected layout itself: moving one shifts all the words
 * after it. Output is appended and not cleared, so a caller can gather several particles in one
 * vector.
 */
#pragma once
// A plain writer of one mesh particle's vertices, field by field as the layout lists them, for the
// tests to hold the mesh writer's bytes against: the particle turned about z only, no texture sheet.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace particlegeometry
{
// The mesh as plain arrays; an empty array is a channel the mesh lacks.
struct ReferenceMesh
{
    // The number of positions sets the vertex count. Another array must be empty or at least as
    // long, because it is indexed with the same k.
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<uint32_t> colors; // RGBA bytes, r first in memory
    std::vector<Vector2f> sets[4];
};

// Holds the inputs of one particle as they were given, before any scaling for age. Rotation is in
// radians, and agePercent runs from 0 to 100, where 100 or more counts as dead.
struct ReferenceParticle
{
    Vector3f position, velocity, animatedVelocity;
    float rotation = 0.0F, size = 1.0F, agePercent = 0.0F, inverseLifetime = 1.0F;
    uint8_t color[4] = {255, 255, 255, 255};
    uint32_t seed = 0;
    bool custom[2] = {false, false};
    float customValues[2][4] = {};
};

// One 4-byte word of a written vertex: a float, or the colour's bytes.
struct ReferenceWord
{
    // Tells which of the other two members holds the word: bytes when true, value when false. The
    // unused one is zero.
    bool isColor;
    float value;
    uint32_t bytes;
};

// With meshSets the first setCount texture sets are written whatever the texture flags say;
// without it the flags choose them. Position needs no flag.
inline void ReferenceMeshVertices(const ReferenceMesh& mesh, const ReferenceParticle& p, uint32_t flags, bool meshSets,
                                  int setCount, const Vector3f& pivot, std::vector<ReferenceWord>& out)
{
    const float c = std::cos(p.rotation), s = std::sin(p.rotation);
    // Turns counterclockwise about z and leaves z alone: at a quarter turn (1, 0, 0) becomes (0,
    // 1, 0).
    const auto turn = [&](const Vector3f& v) { return Vector3f(c * v.x - s * v.y, s * v.x + c * v.y, v.z); };
    const auto put = [&](float v) { out.push_back({false, v, 0}); };
    const auto put3 = [&](const Vector3f& v)
    {
        put(v.x);
        put(v.y);
        put(v.z);
    };
    const auto set = [&](int j, size_t k) { return mesh.sets[j].empty() ? Vector2f(0, 0) : mesh.sets[j][k]; };
    // A dead particle gets zero size, so its vertices all land on its position and cover nothing,
    // while the vertex count stays the same.
    const float size = p.agePercent < 100.0F ? p.size : 0.0F;
    // The pivot's y and z trade places, with z negated. Pivot (0.3, -0.2, 0.1) at size 2 gives o =
    // (0.6, -0.2, -0.4).
    const Vector3f o(pivot.x * size, -(pivot.z * size), pivot.y * size);
    for (size_t k = 0; k < mesh.positions.size(); ++k)
    {
        // o already carries the size once and is scaled again here, so the pivot's shift grows
        // with the square of the size. Continuing the numbers above, mesh position (1, 0, 0)
        // becomes (1.6, -0.2, -0.4) * 2 = (3.2, -0.4, -0.8) before the turn.
        put3(p.position + turn((mesh.positions[k] + o) * size));
        if (flags & kParticleStreamNormal)
            put3(turn(mesh.normals.empty() ? Vector3f(0, 0, 0) : mesh.normals[k]));
        if (flags & kParticleStreamColor)
        {
            uint8_t m[4] = {255, 255, 255, 255};
            if (!mesh.colors.empty())
                memcpy(m, &mesh.colors[k], 4);
            uint8_t w[4];
            // Adding 1 makes a white mesh channel neutral: (255 + 1) * c >> 8 is exactly c. A mesh
            // value of 127 with a particle value of 255 gives 32640 >> 8 = 127, and 0 gives 0.
            for (int i = 0; i < 4; ++i)
                w[i] = uint8_t(((m[i] + 1) * p.color[i]) >> 8);
            uint32_t bytes;
            memcpy(&bytes, w, 4);
            out.push_back({true, 0.0F, bytes});
        }
        const int sets = meshSets ? setCount
                                  : ((flags & kParticleStreamTexCoord0) ? 1 : 0) +
                                        ((flags & kParticleStreamTexCoord1AndBlend) ? 1 : 0);
        for (int j = 0; j < sets; ++j)
        {
            // Custom streams name set 1 only with its blend pair; alone it stands as set 1.
            const int source = !meshSets && !(flags & kParticleStreamTexCoord0) ? 1 : j;
            put(set(source, k).x);
            put(set(source, k).y);
            // Set 1 takes four words, its coordinates and then the blend pair, which is zero as
            // there is no sheet. With only the set 1 flag, sets is 1, j is 0 and source is 1, so
            // the four words still come out.
            if (source == 1)
            {
                put(0.0F);
                put(0.0F);
            }
        }
        if (flags & kParticleStreamCenterAndVertexIndex)
        {
            put3(p.position);
            put(float(k));
        }
        // This is the particle's own size, not the local one above, so a dead particle still
        // reports it here.
        if (flags & kParticleStreamSize)
            put3(Vector3f(p.size, p.size, p.size));
        if (flags & kParticleStreamRotation)
            put3(Vector3f(p.rotation, p.rotation, p.rotation));
        if (flags & kParticleStreamVelocity)
            put3(turn(p.velocity + p.animatedVelocity));
        if (flags & kParticleStreamAgeAndInverseLifetime)
        {
            put(p.agePercent * 0.01F);
            put(p.inverseLifetime);
        }
        // A set named by the mask takes its four words even when the particle has no such data;
        // leaving them out would change the stride.
        for (int d = 0; d < 2; ++d)
            if (flags & (d == 0 ? kParticleStreamCustomData1 : kParticleStreamCustomData2))
                for (int i = 0; i < 4; ++i)
                    put(p.custom[d] ? p.customValues[d][i] : 0.0F);
        if (flags & kParticleStreamRandomValues)
        {
            put(ParticleRandomValue(p.seed, 0));
            put(ParticleRandomValue(p.seed, 1));
            put(ParticleRandomValue(p.seed, 2));
            // The first three values depend on the seed alone and hold for life. The fourth is
            // salted with the age, 5000000 at 50 percent, and so changes as the particle ages.
            // Going through int64_t keeps the conversion defined for products that a uint32_t
            // could not hold.
            put(ParticleRandomValue(p.seed, uint32_t(int64_t(p.agePercent * 100000.0F))));
        }
        if (flags & kParticleStreamTangent)
        {
            // Only the direction is turned. The fourth component is a sign and passes through
            // unchanged.
            const Vector4f t = mesh.tangents.empty() ? Vector4f(0, 0, 0, 0) : mesh.tangents[k];
            put3(turn(Vector3f(t.x, t.y, t.z)));
            put(t.w);
        }
    }
}
} // namespace particlegeometry
