#pragma once
// The render-node side of every drawable thing: its transform info (matrices, bounds, transform type),
// static-batch range, sorting key, lightmap settings and the flags word that culling and the render
// loops read. Components derive through Renderer; the renderer scene and the render loops call them
// through this table. Main thread, except that node preparation jobs read the fields between culling
// and the end of rendering, while the main thread leaves them alone.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererParticle = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererBillboard = 8,
    kRendererIntermediate = 9
};

enum LightmapType
{
    kStaticLightmap = 0,
    kDynamicLightmap = 1,
    kLightmapTypeCount = 2
};

// The sub-mesh range of a static batch; a count of 0 means not batched.
struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;

    static const char* GetTypeString() { return "StaticBatchInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSubMesh, "firstSubMesh");
        transfer.Transfer(subMeshCount, "subMeshCount");
    }
};

struct TransformInfo
{
    Matrix4x4f worldMatrix;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType = 0;
};

// Both signed 16-bit values with their sign bit flipped, so that keys compare as unsigned integers
// by layer value, then by order.
inline uint32_t ComputeSortingKey(int layerValue, int order)
{
    return (uint32_t(layerValue + 0x8000) & 0xFFFF) << 16 | (uint32_t(order + 0x8000) & 0xFFFF);
}

// The block every render node copies verbatim from its renderer.
struct SharedRendererData
{
    TransformInfo m_TransformInfo;
    StaticBatchInfo m_StaticBatchInfo;
    uint32_t m_SortingKey = 0x80008000;
    Vector4f m_LightmapST[kLightmapTypeCount] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)};
    uint16_t m_LightmapIndex[kLightmapTypeCount] = {0xFFFF, 0xFFFF};
    int m_LastLightProbeTetIndex = -1;
    uint32_t m_RendererFlags = 0;
};

class RenderNodeQueue;
class SharedShaderPropertySheet;
struct RenderNode;
struct DeprecatedSourceData;
class PerThreadPageAllocator;
class GameObject;
struct LightProbeContext;

class BaseRenderer : protected SharedRendererData
{
public:
    // Bits of the renderer flags word (24 bits used).
    enum : uint32_t
    {
        kRendererTypeMask = 0x3F,
        kCastShadowsShift = 6,
        kCastShadowsMask = 3u << kCastShadowsShift,
        kReceiveShadowsBit = 1u << 8,
        kMotionVectorsShift = 10,
        kMotionVectorsMask = 3u << kMotionVectorsShift,
        kVisibleBit = 1u << 12,
        // The probe lookup takes the last probe tetrahedron as an explicit probe index.
        kExplicitProbeCoordinatesBit = 1u << 13,
        kReflectionProbeUsageShift = 14,
        kReflectionProbeUsageMask = 3u << kReflectionProbeUsageShift,
        kLightProbeUsageShift = 16,
        kLightProbeUsageMask = 3u << kLightProbeUsageShift
    };

    explicit BaseRenderer(RendererType type);
    // Drops the reference to the renderer's own property values when the owner has not.
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    virtual void RendererBecameVisible() { m_RendererFlags |= kVisibleBit; }
    virtual void RendererBecameInvisible() { m_RendererFlags &= ~kVisibleBit; }
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    // The instance identifier of slot i.
    virtual int GetMaterial(int i) const = 0;
    virtual int GetSubsetIndex(int i) const = 0;
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual void UpdatePreviousFrameData() { m_TransformInfo.prevWorldMatrix = m_TransformInfo.worldMatrix; }
    virtual void UpdateTransformInfo() = 0;
    // The renderer scene moved this renderer's node to handle.
    virtual void NotifySceneHandleChange(int /*handle*/) {}
    // What the scene's messages call the renderer.
    virtual const char* GetRendererName() const { return ""; }

    // Refreshed first when the transform or the bounds are dirty, which clears both flags.
    const AABB& GetWorldAABB();
    const AABB& GetLocalAABB();
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }

    RendererType GetRendererType() const { return RendererType(m_RendererFlags & kRendererTypeMask); }
    uint32_t GetRendererFlags() const { return m_RendererFlags; }
    bool IsVisibleInScene() const { return (m_RendererFlags & kVisibleBit) != 0; }
    void SetCastShadows(int mode) { SetFlagBits(kCastShadowsMask, kCastShadowsShift, uint32_t(mode)); }
    int GetCastShadows() const { return int((m_RendererFlags & kCastShadowsMask) >> kCastShadowsShift); }
    bool GetReceiveShadows() const { return (m_RendererFlags & kReceiveShadowsBit) != 0; }
    int GetMotionVectorGenerationMode() const
    {
        return int((m_RendererFlags & kMotionVectorsMask) >> kMotionVectorsShift);
    }
    void SetMotionVectorGenerationMode(int mode)
    {
        SetFlagBits(kMotionVectorsMask, kMotionVectorsShift, uint32_t(mode));
    }
    int GetReflectionProbeUsage() const
    {
        return int((m_RendererFlags & kReflectionProbeUsageMask) >> kReflectionProbeUsageShift);
    }
    int GetLightProbeUsage() const { return int((m_RendererFlags & kLightProbeUsageMask) >> kLightProbeUsageShift); }
    void SetReceiveShadows(bool receive) { SetFlagBits(kReceiveShadowsBit, 8, receive ? 1u : 0u); }
    void SetLightProbeUsage(int usage) { SetFlagBits(kLightProbeUsageMask, kLightProbeUsageShift, uint32_t(usage)); }
    void SetReflectionProbeUsage(int usage)
    {
        SetFlagBits(kReflectionProbeUsageMask, kReflectionProbeUsageShift, uint32_t(usage));
    }

    const StaticBatchInfo& GetStaticBatchInfo() const { return m_StaticBatchInfo; }
    uint32_t GetSortingKey() const { return m_SortingKey; }
    uint16_t GetLightmapIndex(LightmapType type = kStaticLightmap) const { return m_LightmapIndex[type]; }
    const Vector4f& GetLightmapST(LightmapType type = kStaticLightmap) const { return m_LightmapST[type]; }
    // Sets the lightmap without telling anything (a renderer made for one frame); -1 is none.
    void SetLightmapIndexIntNoDirty(int index, LightmapType type)
    {
        m_LightmapIndex[type] = index < 0 ? uint16_t(0xFFFF) : uint16_t(index);
    }
    void SetLightmapSTNoDirty(const Vector4f& st, LightmapType type) { m_LightmapST[type] = st; }
    int GetLastLightProbeTetIndex() const { return m_LastLightProbeTetIndex; }
    void SetLastLightProbeTetIndex(int index) { m_LastLightProbeTetIndex = index; }
    bool GetUseExplicitProbeCoordinates() const { return (m_RendererFlags & kExplicitProbeCoordinatesBit) != 0; }
    void SetUseExplicitProbeCoordinates(bool use)
    {
        SetFlagBits(kExplicitProbeCoordinatesBit, 13, use ? 1u : 0u);
    }
    // Instance identifiers of the probe anchor (a Transform) and of the game object whose light
    // probe proxy volume lights the renderer; 0 for none.
    virtual int GetProbeAnchorInstanceID() const { return 0; }
    virtual int GetLightProbeVolumeOverrideInstanceID() const { return 0; }
    // Resolving either identifier reads the object table, which only the main thread may do.
    bool HasProbeObjectReferences() const
    {
        return GetProbeAnchorInstanceID() != 0 || GetLightProbeVolumeOverrideInstanceID() != 0;
    }
    // The game object of a renderer component (null for renderers that are not components).
    virtual GameObject* GetRendererGameObject() const { return nullptr; }
    bool IsTransformDirty() const { return m_TransformDirty != 0; }
    bool IsBoundsDirty() const { return m_BoundsDirty != 0; }
    void ClearDirtyFlags() { m_TransformDirty = m_BoundsDirty = 0; }

    const SharedRendererData& GetSharedRendererData() const { return *this; }
    // The renderer's own shader property values (null for none); render nodes hold references.
    SharedShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    // How many renderers hold their own property values (render queues skip looking when none does).
    static int GetCustomPropertiesHolderCount() { return s_CustomPropertiesHolders.load(std::memory_order_relaxed); }
    // The instance identifier of the component behind it (0 for renderers that are not components).
    virtual int GetRendererInstanceID() const { return 0; }

    // Called before a renderer is flattened outside culling (AddRenderersToRenderNodeQueue), where
    // a renderer that refreshes its draw data on becoming visible gets that chance. Main thread.
    virtual void RendererCullingCallback() {}
    // Flattens the renderer into the node at the source's index; the index, or -1 for no node.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source);
    // Common data, then materials (loaded as needed), no per-type draw data: the node's index.
    static int FlattenToRenderQueue(RenderNodeQueue& queue, const DeprecatedSourceData& source);
    static void FlattenCommonData(BaseRenderer& renderer, const TransformInfo& info, float lodFade, RenderNode& node);
    // Reflection-probe bounds and indices, the proxy volume handle and the light probe sampling
    // coordinates of the node; the renderer keeps the tetrahedron found as the next search's hint.
    // Objects named by the renderer's probe identifiers are looked up, never loaded.
    static void FlattenProbeData(BaseRenderer& renderer, const TransformInfo& info, const LightProbeContext& lightProbes,
                                 RenderNode& node);
    // The node uses no probes.
    static void ClearProbes(RenderNode& node);
    // The material slots into page memory. The job form (kFromJob) fails for a slot that is not
    // ready for jobs; the renderer must then be prepared on the main thread.
    template<bool kFromJob>
    static bool FlattenSharedMaterialData(BaseRenderer& renderer, PerThreadPageAllocator& allocator, RenderNode& node);

protected:
    // Replaces the pointer (the caller has dealt with the old reference) and keeps the holder count.
    void SetCustomProperties(SharedShaderPropertySheet* sheet)
    {
        if ((m_CustomProperties == nullptr) != (sheet == nullptr))
            s_CustomPropertiesHolders.fetch_add(sheet != nullptr ? 1 : -1, std::memory_order_relaxed);
        m_CustomProperties = sheet;
    }

    // Writes value into the bits of mask (value masked to the field's width).
    void SetFlagBits(uint32_t mask, uint32_t shift, uint32_t value)
    {
        m_RendererFlags = (m_RendererFlags & ~mask) | ((value << shift) & mask);
    }

    uint8_t m_TransformDirty = 1;
    uint8_t m_BoundsDirty = 1;

private:
    SharedShaderPropertySheet* m_CustomProperties = nullptr;
    static std::atomic<int> s_CustomPropertiesHolders;
};
