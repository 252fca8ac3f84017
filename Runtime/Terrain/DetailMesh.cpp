// The meshes of detail patches: per sample square a share of its count at the density (an ordered
// dither spreads the share evenly), scattered reproducibly inside the square, set on the height map,
// sized and coloured by a noise field, all objects of one render mode in one mesh.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

namespace
{
// Both passes share this limit. Index values are stored as uint16_t, so a vertex number has to
// stay below 65536; raising the limit past that would wrap indices round to the wrong vertices.
const int kMaxPatchVertices = 65000;

// Indexed by (lx mod 8) * 8 + (ly mod 8).
const uint8_t kDither[64] = {1,  49, 13, 61, 4,  52, 16, 64, 33, 17, 45, 29, 36, 20, 48, 32, 9,  57, 5,  53, 12, 60,
                             8,  56, 41, 25, 37, 21, 44, 28, 40, 24, 3,  51, 15, 63, 2,  50, 14, 62, 35, 19, 47, 31,
                             34, 18, 46, 30, 11, 59, 7,  55, 10, 58, 6,  54, 43, 27, 39, 23, 42, 26, 38, 22};

// Table entry 1 gives 0.5/64 = 0.0078 and entry 64 gives 63.5/64 = 0.992, so the offset lies
// strictly between 0 and 1. lx and ly must not be negative, since % would then yield a negative
// table index.
float DitherOffset(int lx, int ly)
{
    return (float(kDither[(lx % 8) * 8 + (ly % 8)]) - 0.5F) / 64.0F;
}

int ObjectsAt(int count, float density, int lx, int ly)
{
    // The cast drops the fraction, so the offset decides which squares round up. A count of 3 at
    // density 0.5 is 1.5 plus the offset: 1 object where the offset is below 0.5, otherwise 2. At
    // density 1 the offset never reaches the next integer and the count comes out unchanged.
    return int(float(count) * density + DitherOffset(lx, ly));
}

uint8_t ColorByte(float c)
{
    // A NaN fails c == c and becomes 0, because converting it to int would be undefined. Otherwise
    // the value is clamped and rounded: 0.5 gives 127.5 + 0.5 = 128.
    return c == c ? uint8_t(int(std::min(std::max(c, 0.0F), 1.0F) * 255.0F + 0.5F)) : 0;
}

uint8_t Modulate(uint8_t a, uint8_t b)
{
    // Adding 1 to b makes 255 the neutral factor without a division: 200 * 256 >> 8 is 200 again.
    // With b = 0 the product stays below 256 and shifts down to 0.
    return uint8_t((unsigned(a) * (unsigned(b) + 1)) >> 8);
}

bool LayerDrawn(const DetailPrototype& prototype, DetailRenderMode mode)
{
    // Both passes must select prototypes with this same test, or the arrays would be sized for
    // other objects than are written. Rejecting empty prototypes also protects their divisions by
    // the vertex count.
    return prototype.renderMode == mode && !prototype.vertices.empty();
}
} // namespace

// First of two passes: it applies the rounding of ObjectsAt without placing anything, and
// GenerateMesh sizes its arrays by the result. The second output counts index entries, not
// triangles.
void DetailDatabase::ComputeVertexAndTriangleCount(const DetailPatch& patch, DetailRenderMode mode, float density,
                                                   int* vertexCount, int* indexCount) const
{
    const int s = m_PatchSamples;
    int vertices = 0, indices = 0;
    for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
    {
        const size_t index = patch.layerIndices[layer];
        if (index >= m_DetailPrototypes.size() || !LayerDrawn(m_DetailPrototypes[index], mode))
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[index];
        // Counts are stored by the layer's position in this patch, not by prototype index, in
        // blocks of s * s with lx running fastest. With s = 8 the block of layer 2 starts at 128,
        // so a skipped layer still keeps its block.
        const uint8_t* counts = &patch.numberOfObjects[layer * size_t(s) * size_t(s)];
        int objects = 0;
        for (int ly = 0; ly < s; ++ly)
            for (int lx = 0; lx < s; ++lx)
            {
                const int c = counts[ly * s + lx];
                if (c > 0)
                    objects += std::max(ObjectsAt(c, density, lx, ly), 0);
            }
        const int pv = int(prototype.vertices.size());
        // Rounds down so that only whole objects fit into what earlier layers left over. In an
        // empty patch a prototype of 4 vertices may appear 65000 / 4 = 16250 times. Layers are
        // served in order, so later ones lose their objects first.
        const int cap = (kMaxPatchVertices - vertices) / pv;
        if (objects > cap)
        {
            WarningString("The combined number of detail object vertices in one single patch is exceeding the limit "
                          "(65k). Try decreasing detail density or detail resolution per patch.");
            objects = cap;
        }
        indices += objects * int(prototype.triangles.size());
        vertices += objects * pv;
    }
    *vertexCount = vertices;
    *indexCount = indices;
}

// Null means there is nothing to draw: the patch is outside the grid, no object survives the
// density, or no mesh could be created. Otherwise the new mesh goes to the caller, which has to
// destroy it, as DetailRenderer does through DestroyEntry.
Mesh* DetailDatabase::BuildMesh(int px, int py, const Vector3f& terrainSize, DetailRenderMode mode, float density)
{
    if (px < 0 || py < 0 || px >= m_PatchCount || py >= m_PatchCount)
        return nullptr;
    int vertexCount = 0, indexCount = 0;
    ComputeVertexAndTriangleCount(m_Patches[size_t(py) * size_t(m_PatchCount) + size_t(px)], mode, density,
                                  &vertexCount, &indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Mesh* mesh = CreateHiddenTerrainMesh();
    if (mesh == nullptr)
        return nullptr;
    GenerateMesh(*mesh, px, py, terrainSize, mode, density, vertexCount, indexCount);
    return mesh;
}

// vertexCount and indexCount must come from ComputeVertexAndTriangleCount for the same patch, mode
// and density. Larger counts waste memory and smaller ones cut objects off.
void DetailDatabase::GenerateMesh(Mesh& mesh, int px, int py, const Vector3f& size, DetailRenderMode mode,
                                  float density, int vertexCount, int indexCount)
{
    const int n = m_PatchCount, s = m_PatchSamples;
    const DetailPatch& patch = m_Patches[size_t(py) * size_t(n) + size_t(px)];
    const Heightmap& heightmap = m_OwnerData->GetHeightmap();
    const bool billboard = mode == kDetailModeBillboard;
    std::vector<Vector3f> positions(static_cast<size_t>(vertexCount)), normals(static_cast<size_t>(vertexCount));
    std::vector<ColorRGBA32> colors(static_cast<size_t>(vertexCount));
    std::vector<Vector2f> uv0(static_cast<size_t>(vertexCount)), uv1(static_cast<size_t>(vertexCount));
    std::vector<Vector4f> tangents(billboard ? size_t(vertexCount) : 0);
    std::vector<uint16_t> indices(static_cast<size_t>(indexCount));
    int v = 0, i = 0;
    float largestHalfWidth = 0.0F, largestHeight = 0.0F;
    const float samples = float(n) * float(s);
    for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
    {
        const size_t index = patch.layerIndices[layer];
        if (index >= m_DetailPrototypes.size() || !LayerDrawn(m_DetailPrototypes[index], mode))
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[index];
        const int pv = int(prototype.vertices.size()), pi = int(prototype.triangles.size());
        // An optional attribute counts only when it has one value per vertex; a shorter array
        // would be read past its end. Otherwise the loops below fall back to an up normal, white,
        // or a zero texture coordinate.
        const bool hasNormals = prototype.normals.size() == prototype.vertices.size();
        const bool hasColors = prototype.colors.size() == prototype.vertices.size();
        const bool hasUvs = prototype.uvs.size() == prototype.vertices.size();
        const uint8_t* counts = &patch.numberOfObjects[layer * size_t(s) * size_t(s)];
        for (int ly = 0; ly < s; ++ly)
            for (int lx = 0; lx < s; ++lx)
            {
                const int c = counts[ly * s + lx];
                if (c == 0)
                    continue;
                // Reseeding per square makes its objects independent of all other squares. Each
                // object takes a fixed number of random values within a mode, so a higher density
                // adds objects behind the existing ones without moving them. The patch term is px
                // * n + py, unlike the py * n + px of the storage; altering the formula would
                // shift every plant.
                m_PlacementRandom.SetSeed(
                    (uint32_t(px) * uint32_t(n) + uint32_t(py)) * 1013U +
                    (uint32_t(layer) * uint32_t(s) * uint32_t(s) + uint32_t(ly) * uint32_t(s) + uint32_t(lx)));
                const int m = std::min(c, (kMaxPatchVertices - v) / pv);
                const int k = ObjectsAt(m, density, lx, ly);
                for (int object = 0; object < k; ++object)
                {
                    // The counted sizes bound what is written, whatever the per-sample cap allows.
                    if (v + pv > vertexCount || i + pi > indexCount)
                        break;
                    // Two declarators are evaluated in order, so f1 is always drawn first. As
                    // arguments of one call their order would be unspecified, and placement could
                    // differ between compilers.
                    const float f1 = m_PlacementRandom.GetFloat(), f2 = m_PlacementRandom.GetFloat();
                    // Normalised place on the terrain: patch, then square, then the random part of
                    // a square. With 16 patches of 8 squares, px = 2, lx = 3 and f1 = 0.5 give
                    // 0.125 + 3/128 + 0.5/128 = 0.1523.
                    const float nx = f1 / samples + (float(lx) / samples + float(px) / float(n));
                    const float nz = f2 / samples + (float(ly) / samples + float(py) / float(n));
                    const Vector3f p(size.x * nx, heightmap.GetInterpolatedHeight(nx, nz), size.z * nz);
                    // q blends dry to healthy and minimum to maximum size together, so healthier
                    // plants are also larger. A noise value of 0 gives 0.69 / 1.483 = 0.465. q is
                    // not clamped here; ColorByte limits the colours made from it.
                    const float q =
                        (PerlinNoise::Noise(p.x * prototype.noiseSpread, p.z * prototype.noiseSpread) + 0.69F) / 1.483F;
                    const ColorRGBAf mixed = prototype.healthyColor * q + prototype.dryColor * (1.0F - q);
                    const ColorRGBA32 objectColor(ColorByte(mixed.r), ColorByte(mixed.g), ColorByte(mixed.b),
                                                  ColorByte(mixed.a));
                    if (!billboard)
                    {
                        // A third random value, drawn only for modes with real geometry. The
                        // quaternion takes half the angle and turns about the vertical axis, so
                        // objects stay upright whatever the slope.
                        const float angle = m_PlacementRandom.GetFloat() * 6.2831850F;
                        const Quaternionf rotation(0.0F, std::sin(angle * 0.5F), 0.0F, std::cos(angle * 0.5F));
                        const float w = prototype.minWidth * (1.0F - q) + prototype.maxWidth * q;
                        const float h = prototype.minHeight * (1.0F - q) + prototype.maxHeight * q;
                        Matrix4x4f trs;
                        trs.SetTRS(p, rotation, Vector3f(w, h, w));
                        const Vector3f groundNormal = heightmap.GetInterpolatedNormal(nx, nz);
                        for (int j = 0; j < pv; ++j)
                        {
                            positions[size_t(v + j)] = trs.MultiplyPoint3(prototype.vertices[size_t(j)]);
                            // Texture prototypes carry no normals of their own: lit from straight above.
                            if (mode == kDetailModeWavingGrass)
                                normals[size_t(v + j)] = groundNormal;
                            else if (!hasNormals)
                                normals[size_t(v + j)] = Vector3f(0.0F, 1.0F, 0.0F);
                            else
                                normals[size_t(v + j)] = RotateVectorByQuat(rotation, prototype.normals[size_t(j)]);
                        }
                    }
                    else
                    {
                        // Half the blended width, since the corners lie on both sides of the base
                        // point: widths 1 to 2 at q = 0.5 give 0.5 + 0.25 = 0.75, a quad 1.5 wide.
                        const float hw =
                            prototype.minWidth * 0.5F + (prototype.maxWidth - prototype.minWidth) * 0.5F * q;
                        const float hh = prototype.minHeight + (prototype.maxHeight - prototype.minHeight) * q;
                        largestHalfWidth = std::max(largestHalfWidth, hw);
                        largestHeight = std::max(largestHeight, hh);
                        const Vector2f corners[4] = {Vector2f(-hw, 0.0F), Vector2f(-hw, hh), Vector2f(hw, hh),
                                                     Vector2f(hw, 0.0F)};
                        const Vector3f groundNormal = heightmap.GetInterpolatedNormal(nx, nz);
                        for (int j = 0; j < pv; ++j)
                        {
                            // The vertices of a billboard coincide at its base point, so the quad
                            // has no area in the mesh itself. The corner offset travels in the
                            // tangent's x and y, and a vertex past the fourth gets a zero offset.
                            positions[size_t(v + j)] = p;
                            normals[size_t(v + j)] = groundNormal;
                            const Vector2f corner = j < 4 ? corners[j] : Vector2f(0.0F, 0.0F);
                            tangents[size_t(v + j)] = Vector4f(corner.x, corner.y, 0.0F, 0.0F);
                        }
                    }
                    for (int j = 0; j < pv; ++j)
                    {
                        const ColorRGBA32 base =
                            hasColors ? prototype.colors[size_t(j)] : ColorRGBA32(255, 255, 255, 255);
                        colors[size_t(v + j)] =
                            ColorRGBA32(Modulate(base.r, objectColor.r), Modulate(base.g, objectColor.g),
                                        Modulate(base.b, objectColor.b), Modulate(base.a, objectColor.a));
                        uv0[size_t(v + j)] = hasUvs ? prototype.uvs[size_t(j)] : Vector2f(0.0F, 0.0F);
                        uv1[size_t(v + j)] = Vector2f(nx, nz);
                    }
                    // Prototype indices start at 0 for each object and are shifted by the vertices
                    // already written. With v = 8, index 3 becomes 11.
                    for (int j = 0; j < pi; ++j)
                        indices[size_t(i + j)] = uint16_t(prototype.triangles[size_t(j)] + uint16_t(v));
                    v += pv;
                    i += pi;
                }
            }
    }
    mesh.Clear(true);
    // The mesh is sized by what was written, not by the counted sizes, because the loop above can
    // stop early and the rest of the arrays would be unused zero vertices.
    mesh.ResizeVertices(uint32_t(v), billboard ? 0x9FU : 0x1FU);
    mesh.SetVertices(positions.data(), uint32_t(v));
    mesh.SetColors(colors.data(), uint32_t(v));
    mesh.SetNormals(normals.data(), uint32_t(v));
    mesh.SetUv(0, uv0.data(), uint32_t(v));
    mesh.SetUv(1, uv1.data(), uint32_t(v));
    if (billboard)
        mesh.SetTangents(tangents.data(), uint32_t(v));
    mesh.SetIndicesComplex(indices.data(), uint32_t(i), 0, kPrimitiveTriangles, kIndices16Bit);
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
    mesh.RecalculateBounds();
    if (billboard)
    {
        // The bounds hold the base points only: grow them by the quads built around them.
        AABB bounds = mesh.GetBounds();
        Vector3f centre = bounds.m_Center, extent = bounds.m_Extent;
        // Moving the centre up by half the height while growing the extent by the same amount
        // keeps the lower face where it is: base points at y = 0 with height 2 give centre 1,
        // extent 1, so 0 to 2.
        centre.y += largestHeight * 0.5F;
        extent.y += largestHeight * 0.5F;
        // Height counts sideways too, because the up vector computed in DetailRenderer::Render
        // lies in the view plane and leans over the ground when the camera is pitched. With the
        // half width alone, visible quads could be culled.
        const float grow = std::max(largestHeight, largestHalfWidth);
        extent.x += grow;
        extent.z += grow;
        mesh.SetBounds(AABB(centre, extent));
    }
}
