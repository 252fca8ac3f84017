#pragma once
// The height part of a terrain asset: a square grid of 16-bit samples (0 ... 32766, world height
// sample × scale.y / 32766, first index along world X), its world scale, and per patch of the
// level-of-detail quad tree the largest height error and the height range. Patches are indexed
// x + offset(level) + y × 2^(levels - level), finest level first and the root last. Reads clamp
// coordinates to the grid. A plain member of its TerrainData; main thread.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

class TerrainData;
class TerrainRenderer;
namespace physx
{
class PxHeightField;
struct PxHeightFieldDesc;
struct PxHeightFieldSample;
} // namespace physx

// What is built from the heightmap's height field (a terrain's collider): rebuilt from scratch each
// time the height field is rebuilt, and told when the heightmap goes (it is unlinked then). A user
// unlinks itself before it goes.
class HeightmapPhysicsUser
{
public:
    virtual void HeightFieldRebuilt() = 0;
    virtual void HeightmapDestroyed() = 0;

protected:
    ~HeightmapPhysicsUser() = default;
};

// A write cursor over one channel of interleaved vertices.
template<class T>
struct StridedOut
{
    uint8_t* data = nullptr;
    int stride = 0;
    void Write(int index, const T& value) const { memcpy(data + size_t(index) * size_t(stride), &value, sizeof(T)); }
};

class Heightmap
{
public:
    // The largest number of levels a stored heightmap may name: 16 × 2^9 + 1 = 8193 samples a side,
    // 134 MB of heights. A stored heights array of the wrong size is replaced by zeros sized from the
    // level count alone, so a few bytes of input could otherwise ask for gigabytes.
    static constexpr int kMaxLevels = 9;
    static constexpr float kNormalizeScale = 1.0F / 32766.0F;
    // Bit 7 of a physics sample's first material byte: the cell's diagonal runs as the renderer's.
    static constexpr uint8_t kTessellationFlag = 0x80;

    explicit Heightmap(TerrainData* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;
    static const char* GetTypeString() { return "Heightmap"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Sizes follow the stored level count; wrong-sized arrays are rebuilt (heights as zeros, errors
    // recomputed). A level count outside 0 ... kMaxLevels leaves the heightmap empty, with one error.
    void CheckConsistency();

    // The resolution SetResolution would choose for a request: 16 × 2^levels + 1, levels at least 1.
    static int GetAdjustedSize(int requested);
    // An all-zero grid of the adjusted resolution; users are told the heights changed.
    void SetResolution(int requested);
    Vector3f GetSize() const;
    void SetSize(const Vector3f& size);

    float GetHeight(int x, int y) const;
    // Normalised heights of a rectangle, out[j × width + i] for sample (xBase + i, yBase + j).
    void GetHeights(int xBase, int yBase, int width, int height, float* out) const;
    // Writes normalised heights (clamped to 0 ... 1); refreshes the touched patches (their errors
    // only marked out of date when delayed) and tells the users.
    void SetHeights(int xBase, int yBase, int width, int height, const float* values, bool delayLodUpdate);
    // The raw samples of a rectangle, row i for x = xBase + i holding y = yBase ... (clamped reads).
    void ExtractRawHeightData(dynamic_array<int16_t>& out, int xBase, int yBase, int width, int height) const;
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    float GetSteepness(float u, float v) const;
    Vector3f CalculateNormalSobel(int x, int y) const;
    Vector3f CalculateNormalSobelRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const;
    float GetHeightRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const;

    // -1 for a level outside 0 ... levels, or when the level count itself is out of bounds.
    int GetPatchIndex(int x, int y, int level) const;
    int GetPatchCount() const { return GetPatchIndex(0, 0, m_Levels) + 1; }
    // The place of a patch index within its level and that level's patches per side; the outputs
    // are left alone for an index past the root or a negative level count.
    void GetPatchRegion(int index, int& x, int& y, int& count) const;
    // Sizes and array lengths agree with the level count (as CheckConsistency leaves them); a
    // heightmap read but not yet checked may not.
    bool IsConsistent() const;
    float GetMaximumHeightError(int x, int y, int level) const;
    float ComputeMaximumHeightError(int x, int y, int level) const;
    void PrecomputeError(int xBase, int yBase, int width, int height, bool delayLodUpdate);
    void RecomputeInvalidPatches(dynamic_array<int>& out);
    void RecalculateMinMaxHeight(int x, int y, int level);
    AABB CalculateBounds(int x, int y, int level) const;

    // 289 vertices of a patch at 17i + j (i along X): positions relative to the terrain origin.
    void FillPatchVertices(StridedOut<Vector3f> positions, int x, int y, int level) const;
    // With normals computed across neighbouring terrains and texture coordinates over the terrain.
    void FillPatchVertices(StridedOut<Vector3f> positions, StridedOut<Vector3f> normals, StridedOut<Vector2f> uvs,
                           int x, int y, int level, const TerrainRenderer* renderer) const;

    // Builds the physics side after loading (with a physics module) and rebuilds the linked users.
    void AwakeFromLoad();
    // The physics module's height field of the samples, built on first use: rows along X, columns
    // along Z, each sample its stored height with material 0 and the tessellation bit, thickness
    // -thickness. Null without the physics module, for an empty grid or when its memory cannot be
    // had (logged).
    physx::PxHeightField* GetPxHeightField();
    // With a physics module: the height field is made anew (users are not rebuilt).
    void CreatePhysics();
    // An existing height field is made anew from the samples (users are not rebuilt).
    void UpdatePhysics();
    void CleanupPhysics();
    // Every linked user rebuilds its shape over the current height field.
    void RecreateShapes();
    // A description of the whole grid over freshly allocated samples (the caller frees
    // desc.samples.data from GetPhysicsScratchLabel()); false, logged, when the memory cannot be had.
    bool BuildDesc(physx::PxHeightFieldDesc& desc);
    // The label the physics samples are drawn from while a height field is built: the temporary
    // one, or one whose allocator is made to fail, to show the grid outlives a refused build.
    MemLabelIdentifier GetPhysicsScratchLabel() const { return m_PhysicsScratchLabel; }
    void SetPhysicsScratchLabel(MemLabelIdentifier label) { m_PhysicsScratchLabel = label; }
    void InitPxHeightFieldDesc(physx::PxHeightFieldDesc& desc, int rows, int columns,
                               physx::PxHeightFieldSample* samples) const;
    void AddPhysicsUser(HeightmapPhysicsUser* user);
    void RemovePhysicsUser(HeightmapPhysicsUser* user);
    bool HasPhysicsUser(const HeightmapPhysicsUser* user) const;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    const Vector3f& GetScale() const { return m_Scale; }
    float GetThickness() const { return m_Thickness; }
    // A different thickness rebuilds an existing height field and the users' shapes.
    void SetThickness(float thickness);
    const dynamic_array<int16_t>& GetHeights() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    TerrainData* GetOwner() const { return m_Owner; }

private:
    int Sample(int x, int y) const;
    // The fill for a patch that may reach past the grid (or a grid that does not match its levels):
    // every sample clamped, every normal through the neighbour-aware reads.
    void FillPatchVerticesChecked(StridedOut<Vector3f> positions, StridedOut<Vector3f> normals,
                                  StridedOut<Vector2f> uvs, int x, int y, int level,
                                  const TerrainRenderer* renderer) const;
    void Rebuild(int levels);
    void ReleaseHeightField();
    void CreateHeightField();
    // A stored scale or thickness that is not finite is replaced by its default, with one error:
    // the sizes, heights and normals made from them reach integer conversions.
    void KeepStoredFloatsFinite();
    int OwnerInstanceID() const;

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights = dynamic_array<int16_t>(kMemTerrain);
    dynamic_array<float> m_PrecomputedError = dynamic_array<float>(kMemTerrain);
    dynamic_array<float> m_MinMaxPatchHeights = dynamic_array<float>(kMemTerrain);
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    float m_Thickness = 1.0F;
    Vector3f m_Scale = Vector3f(1, 1, 1);
    bool m_RecomputeErrorsAfterRead = false;
    physx::PxHeightField* m_PxHeightField = nullptr;
    MemLabelIdentifier m_PhysicsScratchLabel = kMemTempAlloc;
    dynamic_array<HeightmapPhysicsUser*> m_PhysicsUsers{kMemTerrain};
};

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale", TransferMetaFlags(1 << 21));
    if (transfer.IsReading())
        KeepStoredFloatsFinite();
    // Errors of the first stored form are recomputed once the sizes are known to be sound.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_RecomputeErrorsAfterRead = true;
}
