#pragma once
// Skinned mesh renderers (persistent class 137): a renderer that draws its mesh deformed by bone
// transforms (or an animator's skeleton) and blend-shape weights. Every visible renderer is skinned once
// a frame into a vertex buffer of its own, on the processor in geometry jobs that write straight into
// the mapped buffer (or on the GPU where the device can), and its render node draws from that buffer;
// the previous frame's buffer is kept for motion vectors. Main thread, apart from the geometry jobs,
// which touch only their work item and the mapped memory.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/UserList.h"
#include "Runtime/Renderers/Renderer.h"

class GfxDevice;
class JobBatchDispatcher;
class Mesh;
class SharedGfxBuffer;
struct GeometryJobInstruction;
struct GPUSkinPoseBuffer;
struct SkinMeshInfo;
struct ChannelAssigns;
namespace Tavlo
{
class Component;
}

class SkinnedMeshRenderer;
class RenderNodeQueue;

// The draw callbacks of a skinned renderer's node: from its skinned buffer, and with last frame's
// skinned vertices as the motion-vector stream.
void SkinnedMeshRenderer_Render(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                int subMesh);
void SkinnedMeshRenderer_RenderWithLastPosition(RenderNodeQueue& queue, uint32_t nodeIndex,
                                                const ChannelAssigns& channels, int subMesh);

// Membership in the list of renderers skinned this frame.
struct SkinnedMeshListNode
{
    SkinnedMeshListNode* prev = nullptr;
    SkinnedMeshListNode* next = nullptr;
    SkinnedMeshRenderer* owner = nullptr;
    bool IsInList() const { return prev != nullptr; }
};

// The animator's skin-matrix job: matrix k = (inverse of the root skeleton node's translation and
// rotation) × global pose of bone k × bind pose k, or only the global poses. Null while no animator
// module installs it.
struct CalculateSkinMatricesTask
{
    Tavlo::Component* animator = nullptr;
    const uint16_t* bones = nullptr;
    uint16_t rootIndex = 0;
    int boneCount = 0;
    class SharedMeshData* meshData = nullptr; // counted, or null
    bool globalPosesOnly = false;
    Matrix4x4f* output = nullptr;
};
using CalculateAnimatorSkinMatricesFunc = void (*)(CalculateSkinMatricesTask* task);
extern CalculateAnimatorSkinMatricesFunc gCalculateAnimatorSkinMatricesFunc;

class SkinnedMeshRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(SkinnedMeshRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum UpdateType
    {
        kUpdateCloth = 0,
        kUpdateNonCloth = 1
    };
    // Preparation flags.
    enum : uint32_t
    {
        kPrepareNoGPUBuffer = 1,
        kPrepareToCPUBuffer = 2,
        kPrepareAllowGPU = 8
    };

    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    // Registers the visibility and mesh messages and the blend-shape weight binding; clean-up
    // releases the binding.
    static void InitializeClass();
    static void CleanupClass();

    // ---- component
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void UpdatePreviousFrameData() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    // ---- mesh and bones
    // The mesh, loaded from the persistent store when needed; null when there is none.
    Mesh* GetMesh() const;
    void SetMesh(Mesh* mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    // Non-empty bones drop the animator binding.
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    // The bones as given (the binding stays) and the mesh.
    void Setup(Mesh* mesh, const dynamic_array<PPtr<Transform>>& bones);
    void SetRootBone(Transform* root);
    Transform* GetRootBone() const;
    // The root bone when loaded, else the renderer's own transform.
    Transform* GetActualRootBone() const;
    int GetBindposeCount() const;

    // ---- settings
    // Bones per vertex: 0 follows the quality level's setting, else 1, 2 or 4 (other values are kept
    // as stored and skinned with 4).
    void SetQuality(int quality) { m_Quality = quality; }
    int GetQuality() const { return m_Quality; }
    // The stored quality when not 0, else the current quality level's "blendWeights".
    int GetBonesPerVertexCount() const;
    // The bones per vertex the skinning kernels run with for this renderer.
    int GetSkinningBonesPerVertexCount() const;
    void SetUpdateWhenOffscreen(bool update);
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    // Turning it off releases last frame's buffer.
    void SetSkinnedMeshMotionVectors(bool keep);
    bool GetSkinnedMeshMotionVectors() const { return m_SkinnedMotionVectors; }

    // ---- blend shapes
    // The weight when the index is below both the mesh's channel count and the weights stored, else 0.
    float GetBlendShapeWeight(uint32_t index) const;
    // Stores the weight of a channel of the mesh, growing the weights to the channel count (new ones 0)
    // as needed; an index at or past the channel count logs "Array index (%d) is out of bounds (size=%d)".
    void SetBlendShapeWeight(uint32_t index, float value);
    uint32_t GetBlendShapeWeightCount() const { return uint32_t(m_BlendShapeWeights.size()); }
    // 1 + the highest channel (below both counts) whose weight is above 1e-4; 0 when none. Only this
    // many weights are handed to skinning.
    int GetValidBlendShapeWeightCount() const;

    // ---- bounds
    // The box in the root bone's space; no longer dirty.
    void SetLocalAABB(const AABB& box);
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsStoredAABBDirty() const { return m_DirtyAABB; }
    // The bone-derived bounds when updating off screen, else the stored box (refreshed first when dirty).
    void GetSkinnedMeshLocalAABB(AABB& out);
    // World matrices of the first count bones (missing ones identity); false when there are fewer
    // bones than count, none of them was found, or an optimised hierarchy cannot be posed.
    bool CalculateAnimatedPoses(Matrix4x4f* out, int count);
    bool CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* out, int count);
    // out k = root × pose k × bind pose k.
    bool CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count);
    // The union of the mesh's per-bone boxes moved by the poses (still inverted when no bone is used).
    bool CalculateBoneBasedBounds(const Matrix4x4f* poses, int count, MinMaxAABB& out);
    bool CalculateRootLocalSpaceBounds(MinMaxAABB& out);

    // ---- animator skeleton (hierarchies whose bone transforms the animator removed)
    Tavlo::Component* GetAnimator();
    const dynamic_array<uint16_t>& GetOptBones();
    dynamic_array<uint16_t>& GetOptBonesWritable();
    uint16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }
    void ClearCachedAnimatorBinding();
    void CreateCachedAnimatorBinding();
    // The animator cleared its bound state (event 3): the binding goes.
    void AnimatorModified(int event);

    // ---- skinning
    bool DoesQualifyForGPUSkinning() const;
    // The frame's update of one group; skinned, when given, receives the renderers that got a work item.
    static void UpdateAllSkinnedMeshes(UpdateType type, dynamic_array<SkinnedMeshRenderer*>* skinned);
    static void UpdateAllSkinnedMeshes() { UpdateAllSkinnedMeshes(kUpdateNonCloth, nullptr); }
    // Joins or leaves the list of renderers skinned this frame (member: visible, active, enabled).
    void UpdateVisibleSkinnedMeshQueue(bool active);
    bool IsInSkinnedList() const { return m_ListNode.IsInList(); }
    bool NeedsImmediateSkin() const { return m_NeedsImmediateSkin; }
    // The frame's work item, or null (nothing skinned this frame). An item skinned on the GPU carries
    // the mesh's skin source buffer for its bones per vertex; without one the item stays on the processor.
    SkinMeshInfo* PrepareSkinCommon(uint32_t flags, JobBatchDispatcher* dispatcher);
    SkinMeshInfo* PrepareSkin(uint32_t flags, JobBatchDispatcher* dispatcher);
    // An item whose palette is relative to matrix; null without mesh or when the poses fail. The caller
    // fills source, destination and channel fields and frees it.
    SkinMeshInfo* PrepareSkinCustom(const Matrix4x4f& matrix);
    // Submits one prepared item: GPU items at once, processor items as an instruction appended to
    // instructions (count grows).
    void SkinMesh(SkinMeshInfo* info, bool last, GfxDevice& device, GeometryJobInstruction* instructions,
                  uint32_t& count);
    bool SkinMeshImmediate();
    void EndCurrentSkinningInstance();
    // The current deformed mesh written into target (no skin afterwards, the source's channels).
    void BakeMesh(Mesh& target);
    void UnloadFromGfxDevice();
    void ReloadToGfxDevice();
    // Every renderer unloads, then every one reloads (a lost device).
    static void RecreateSkinnedMeshResources();

    // ---- cloth
    // Set by the cloth component (null: none); a new cloth reads the skinned mesh at once.
    void SetCloth(void* cloth);
    void* GetCloth() const { return m_Cloth; }
    // Skins on this thread into the processor copy and hands it to the cloth (after a mesh change).
    void UpdateClothData();
    void ReadSkinningDataForCloth(const SkinMeshInfo& info, bool meshChanged);
    // After the simulation: each renderer's processor copy into its device buffer, its box from the cloth.
    static void UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& renderers);
    const dynamic_array<uint8_t>& GetCPUSkinBuffer() const { return m_CPUSkinBuffer; }

    SharedGfxBuffer* GetCurrentSkinnedBuffer() const { return m_CurrentBuffer; }
    SharedGfxBuffer* GetPreviousSkinnedBuffer() const { return m_PreviousBuffer; }
    uint32_t GetPendingGeometryJob() const { return m_GeometryJobInstance; }

    // Mesh messages.
    void OnMeshDeleted();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup();

private:
    // Read from the cached mesh, so that channels added to the mesh later count at once.
    uint32_t GetBlendShapeChannelCount() const;
    bool UsesBones();
    // False, logged, when the mesh's influences name bones past its bind poses.
    bool InfluencesMatchBones(Mesh& mesh, int bindPoseCount);
    // The first count weights and the mesh's blend shapes into the work item.
    void SetBlendShapeInput(SkinMeshInfo& info, const Mesh& mesh, int count) const;
    void ReleaseBuffer(SharedGfxBuffer*& buffer);
    void LeaveSkinnedList();

    // Stored.
    int m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    dynamic_array<float> m_BlendShapeWeights;
    PPtr<Transform> m_RootBone;
    AABB m_AABB = AABB::zero;
    bool m_DirtyAABB = true;

    // Runtime.
    Mesh* m_CachedMesh = nullptr;
    UserListNode m_MeshNode;
    JobFence m_MatricesFence;
    uint32_t m_GeometryJobInstance = 0;
    Tavlo::Component* m_CachedAnimator = nullptr;
    dynamic_array<uint16_t> m_OptimizedBones;
    uint16_t m_RootSkeletonIndex = 0;
    bool m_VisibleFlag = false;
    bool m_NeedsImmediateSkin = false;
    uint32_t m_PreparedFrame = 0; // the frame update's count at the last preparation
    SharedGfxBuffer* m_CurrentBuffer = nullptr;
    SharedGfxBuffer* m_PreviousBuffer = nullptr;
    dynamic_array<uint8_t> m_CPUSkinBuffer;
    uint32_t m_MeshChannelMask = 0;
    void* m_Cloth = nullptr;
    GPUSkinPoseBuffer* m_GPUPoseBuffer = nullptr;
    SkinnedMeshListNode m_ListNode;
};

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality");
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", TransferMetaFlags(0x1));
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", TransferMetaFlags(0x1));
    transfer.Align();
}
