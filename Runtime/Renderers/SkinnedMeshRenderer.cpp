/*
 * Deforms meshes by bones, blend shapes and cloth, and turns the result into render nodes. Visible
 * renderers sit in an intrusive list that UpdateAllSkinnedMeshes walks: PrepareSkin fills a
 * SkinMeshInfo, then SkinMesh either skins on the GPU or emits an instruction for a geometry job
 * that writes m_CurrentBuffer. AddAsRenderNode later puts that job's fence and shares the buffer
 * with the node, and UpdatePreviousFrameData swaps it with last frame's buffer for motion vectors.
 * Bone poses come from the m_Bones transforms or, when that array is empty, from an animator
 * through indices cached in m_OptimizedBones. A matrix job reads those indices in place, so
 * m_MatricesFence has to be completed before they are changed or freed.
 */
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/ICloth.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/BlendShapeAnimationBinding.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(SkinnedMeshRenderer, "SkinnedMeshRenderer", "", 137, kClassNone,
                                 &SkinnedMeshRenderer::InitializeClass, nullptr, &SkinnedMeshRenderer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

CalculateAnimatorSkinMatricesFunc gCalculateAnimatorSkinMatricesFunc = nullptr;

namespace
{
const int kAnimatorClassID = 95;
// AnimatorModified drops the cached binding on this event and ignores other values.
const int kAnimatorClearedEvent = 3;
// Set or cleared on a node by AddAsRenderNode, following m_SkinnedMotionVectors.
const uint32_t kSkinnedMotionVectorsNodeBit = 1u << 9;
const uint32_t kRenderNodePageBytes = 0x8000;
// Size limit of the instruction array that UpdateAllSkinnedMeshes keeps on the stack. A batch that
// reaches it goes to temporary memory: if an instruction took 40 bytes, 49 items (1960 bytes)
// would stay on the stack and 50 (2000 bytes) would not.
const size_t kStackInstructionBytes = 2000;
// Exactly 32 bones still fit the stack; the 33rd moves the whole array to temporary memory.
const int kStackPoseCount = 32;

// Counts the frames' updates of the renderers without cloth.
uint32_t s_SkinFrame = 1;

// The renderers skinned this frame, in the order they joined; the root is its own sentinel.
SkinnedMeshListNode& ActiveSkinnedMeshes()
{
    // A function-local static, so the sentinel is linked to itself before the first caller sees
    // it. An empty list is root.next == &root, and neither linking nor walking needs a null test.
    static SkinnedMeshListNode root{&root, &root, nullptr};
    return root;
}

// A null prev marks a node that is in no list, so a second call does nothing. A linked node has
// two non-null neighbours because the sentinel closes the ring, which leaves no special case for
// the first or last node.
void UnlinkSkinnedNode(SkinnedMeshListNode& node)
{
    if (node.prev == nullptr)
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    // Restores the unlinked state that the test at the top relies on. Without it a second unlink
    // would write through stale neighbours.
    node.prev = node.next = nullptr;
}

// The node must not be linked yet: linking it again would leave its old neighbours pointing at it.
// UpdateVisibleSkinnedMeshQueue compares membership before it calls this.
void LinkAtEnd(SkinnedMeshListNode& node)
{
    SkinnedMeshListNode& root = ActiveSkinnedMeshes();
    node.prev = root.prev;
    node.next = &root;
    // root.prev must still be the old last node here, so it is replaced after this line. In an
    // empty list it is the root itself, and the node becomes both first and last.
    root.prev->next = &node;
    root.prev = &node;
}

// Poses of up to kStackPoseCount bones on the stack, more in temporary memory.
class PoseArray
{
public:
    // The heap matrices are left uninitialized, so they have to be filled before they are read. A
    // count of zero or less takes the stack array.
    explicit PoseArray(int count) : m_Heap(kMemTempAlloc)
    {
        if (count > kStackPoseCount)
        {
            m_Heap.resize_uninitialized(size_t(count));
            m_Poses = m_Heap.data();
        }
        else
            m_Poses = m_Stack;
    }
    Matrix4x4f* data() { return m_Poses; }

private:
    Matrix4x4f m_Stack[kStackPoseCount];
    dynamic_array<Matrix4x4f> m_Heap;
    // Points into this same object when the stack array is used, so a copied PoseArray would still
    // refer to the original's matrices.
    Matrix4x4f* m_Poses;
};

void OnMeshDelete(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

// A message with a negative ID is skipped instead of being registered.
void RegisterIfNumbered(const MessageIdentifier& message, MessageForwarder::MessagePtr handler)
{
    if (message.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<SkinnedMeshRenderer>(), message, handler,
                                                      message.parameterType);
}

// Registered with the renderer as receiver. The call that unregisters it passes the same function
// and receiver, so the two calls in the binding code have to stay in step.
void AnimatorEvent(void* receiver, int event)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->AnimatorModified(event);
}

// Looks at the influences, not at the bind poses. The two are separate arrays, and UsesBones asks
// for both.
bool HasBoneWeights(const Mesh& mesh)
{
    return !mesh.GetSharedMeshData().m_Skinning.m_Skin.empty();
}

const dynamic_array<Matrix4x4f>& BindPoses(const Mesh& mesh)
{
    return mesh.GetSharedMeshData().m_Skinning.m_BindPose;
}

AABB ToAABB(const MinMaxAABB& box)
{
    return AABB(box.GetCenter(), box.GetExtent());
}

// Job that has the animator write an item's bone palette. It owns the task: after the calculation
// it gives back the mesh data reference taken in PrepareSkinCommon and then frees the block, so
// the scheduling code must not touch the task again.
void RunSkinMatricesTask(void* data)
{
    CalculateSkinMatricesTask* task = static_cast<CalculateSkinMatricesTask*>(data);
    if (gCalculateAnimatorSkinMatricesFunc != nullptr)
        gCalculateAnimatorSkinMatricesFunc(task);
    if (task->meshData != nullptr)
        task->meshData->Release();
    TAVLO_FREE(kMemTempJobAlloc, task);
}

void DeformForCloth(void* data)
{
    DeformSkinnedMeshJob(static_cast<SkinMeshInfo*>(data));
}

} // namespace

void SkinnedMeshRenderer_Render(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int subMesh)
{
    DrawUtil::DrawMeshRawFromNodeQueue(queue, nodeIndex, channels, subMesh);
}

// The same draw with last frame's skinned vertices as the motion-vector stream.
void SkinnedMeshRenderer_RenderWithLastPosition(RenderNodeQueue& queue, uint32_t nodeIndex,
                                                const ChannelAssigns& channels, int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
    if (data == nullptr)
        return;
    MeshBuffers buffers;
    DrawBuffersRange range;
    // Both calls fill the same struct. The first also yields the draw range; the second, with its
    // last flag set, supplies the streams that are then drawn. If either fails, nothing is drawn.
    if (!data->ExtractMeshBuffersAndDrawRange(channels.GetSourceMap(), subMesh, buffers, range, false) ||
        !data->ExtractMeshBuffers(channels.GetSourceMap(), buffers, false, true))
        return;
    GetGfxDevice().DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                               buffers.vertexDecl, channels);
}

// ---- class

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_Bones(label), m_BlendShapeWeights(kMemRenderer), m_MeshNode(this),
      m_OptimizedBones(label), m_CPUSkinBuffer(label)
{
    // The list walk gets from a node back to its renderer through owner, so it is set before the
    // node can be linked.
    m_ListNode.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    ThreadedCleanup();
    // Normally the main-thread clean-up did these already.
    UnlinkSkinnedNode(m_ListNode);
    ReleaseBuffer(m_CurrentBuffer);
    ReleaseBuffer(m_PreviousBuffer);
}

// Waits for the matrix job scheduled last, whose task points at the memory of m_OptimizedBones.
// Destroying the renderer earlier would pull the indices away from a running job, which is why the
// destructor calls this too.
void SkinnedMeshRenderer::ThreadedCleanup()
{
    CompleteFenceInternal(m_MatricesFence);
}

void SkinnedMeshRenderer::InitializeClass()
{
    RegisterIfNumbered(MessageIdentifier::kDidDeleteMesh, &OnMeshDelete);
    InitializeBlendShapeAnimationBindingInterface();
}

void SkinnedMeshRenderer::CleanupClass()
{
    CleanupBlendShapeAnimationBindingInterface();
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_GPUPoseBuffer == nullptr && IsGfxDevice())
        m_GPUPoseBuffer = GetGfxDevice().CreateGPUSkinPoseBuffer();
    Renderer::AwakeFromLoad(mode);
    // Has to come before the list update and TransformChanged, because bounds and skinning work
    // from m_CachedMesh and not from m_Mesh.
    UpdateCachedMesh();
    // Vertices kept from before the load may belong to another mesh or pose, so they are dropped
    // rather than drawn as last frame's positions.
    ReleaseBuffer(m_PreviousBuffer);
    GameObject* go = GetGameObjectPtr();
    UpdateVisibleSkinnedMeshQueue(go != nullptr && go->IsActive());
    TransformChanged(0);
}

// Detaches the renderer from whatever can still reach it (the mesh's user list, the skinned list,
// the animator's callback) before the device objects are released and the base class cleans up.
void SkinnedMeshRenderer::MainThreadCleanup()
{
    m_MeshNode.Clear();
    LeaveSkinnedList();
    ClearCachedAnimatorBinding();
    if (IsGfxDevice())
    {
        // A geometry job may still be writing m_CurrentBuffer, so its fence is dealt with before
        // the buffer is released below.
        EndCurrentSkinningInstance();
        if (m_GPUPoseBuffer != nullptr)
            GetGfxDevice().DeleteGPUSkinPoseBuffer(m_GPUPoseBuffer);
    }
    // Nulling the handle keeps a later UnloadFromGfxDevice from deleting the same buffer again.
    m_GPUPoseBuffer = nullptr;
    ReleaseBuffer(m_CurrentBuffer);
    ReleaseBuffer(m_PreviousBuffer);
    Renderer::MainThreadCleanup();
}

void SkinnedMeshRenderer::SmartReset()
{
    Renderer::SmartReset();
    // 0 means that the number of bones per vertex comes from the quality settings, see
    // GetBonesPerVertexCount.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB::zero;
}

// Leaves the list whatever the visibility flag and the active state say. m_VisibleFlag is not
// changed here, so UpdateRenderer can link the node again from the flag alone.
void SkinnedMeshRenderer::Deactivate(DeactivateOperation operation)
{
    Renderer::Deactivate(operation);
    LeaveSkinnedList();
    ClearCachedAnimatorBinding();
}

// Takes the member by reference and nulls it, so a repeated call drops just one reference. Render
// nodes may hold their own, and the device buffer lives until the last one is released.
void SkinnedMeshRenderer::ReleaseBuffer(SharedGfxBuffer*& buffer)
{
    if (buffer != nullptr)
        buffer->Release();
    buffer = nullptr;
}

// ---- visibility and the skinned list

void SkinnedMeshRenderer::UpdateVisibleSkinnedMeshQueue(bool active)
{
    // Membership needs visible, active and enabled together. If a visible, listed renderer is
    // disabled, member becomes false and the node is unlinked; the same call again finds both
    // sides false and returns.
    const bool member = m_VisibleFlag && active && GetEnabled();
    // Returning when nothing changes keeps a listed renderer at its place and keeps LinkAtEnd from
    // linking a node twice.
    if (member == m_ListNode.IsInList())
        return;
    if (member)
        LinkAtEnd(m_ListNode);
    else
        UnlinkSkinnedNode(m_ListNode);
}

void SkinnedMeshRenderer::LeaveSkinnedList()
{
    UnlinkSkinnedNode(m_ListNode);
}

void SkinnedMeshRenderer::RendererBecameVisible()
{
    Renderer::RendererBecameVisible();
    m_VisibleFlag = true;
    // With either setting the bounds depend on bones that may have moved while the renderer was
    // out of view, so they are marked stale.
    if (m_UpdateWhenOffscreen || !m_RootBone.IsNull())
        m_TransformDirty = 1;
    GameObject* go = GetGameObjectPtr();
    UpdateVisibleSkinnedMeshQueue(go != nullptr && go->IsActive());
    // This frame's batch update may have run already, so AddAsRenderNode is told to skin the
    // renderer itself. If a batch gets to it first, PrepareSkinCommon clears the flag.
    m_NeedsImmediateSkin = true;
}

void SkinnedMeshRenderer::RendererBecameInvisible()
{
    Renderer::RendererBecameInvisible();
    m_VisibleFlag = false;
    GameObject* go = GetGameObjectPtr();
    UpdateVisibleSkinnedMeshQueue(go != nullptr && go->IsActive());
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    GameObject* go = GetGameObjectPtr();
    const bool active = go != nullptr && go->IsActive();
    if (GetEnabled() && active && (m_UpdateWhenOffscreen || !m_RootBone.IsNull()))
    {
        // Revisited every pass, so that the bounds follow the bones.
        UpdateManagerState(true);
        TransformChanged(0);
    }
    // Outside the branch above, so that a renderer that was disabled or deactivated is unlinked
    // here as well.
    UpdateVisibleSkinnedMeshQueue(active);
    Renderer::UpdateRenderer();
}

// ---- mesh, bones and settings

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh.IsNull() ? nullptr : static_cast<Mesh*>(m_Mesh);
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

// Brings m_CachedMesh in line with m_Mesh. Skinning, bounds and node creation read the cached
// pointer, so a change to m_Mesh has no effect on them until this has run.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        BoundsChanged();
        m_TransformDirty = 1;
        // The node still sits in the old mesh's user list and has to leave it before it can join
        // the new one.
        m_MeshNode.Clear();
        if (mesh != nullptr)
            mesh->GetObjectUsers().AddUser(m_MeshNode);
        // The cloth was fed with vertices of the old mesh, so it gets a freshly skinned set with
        // the mesh-changed flag.
        if (m_Cloth != nullptr)
            UpdateClothData();
    }
    // Runs for an unchanged mesh too. Setup relies on this, since it replaces m_Bones just before;
    // the binding is built again on demand.
    ClearCachedAnimatorBinding();
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    // A job still reading the mesh's blend shapes (which live on the mesh, not in its counted record)
    // ends first. The mesh empties its user list itself.
    EndCurrentSkinningInstance();
    // m_Mesh is left as it is. With a null cached mesh, PrepareSkinCommon and AddAsRenderNode
    // return early until UpdateCachedMesh runs again.
    m_CachedMesh = nullptr;
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    m_Bones.assign(bones.begin(), bones.end());
    // With bones given, the transforms become the source of the poses and the animator binding is
    // of no more use. With an empty list the animator is the source, so an existing binding is
    // kept.
    if (!m_Bones.empty())
        ClearCachedAnimatorBinding();
}

// The bones are stored before UpdateCachedMesh is called, because that call may skin at once for a
// cloth and must see the new mesh together with its new bones.
void SkinnedMeshRenderer::Setup(Mesh* mesh, const dynamic_array<PPtr<Transform>>& bones)
{
    m_Bones.assign(bones.begin(), bones.end());
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::SetRootBone(Transform* root)
{
    m_RootBone = root;
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    return m_RootBone.IsNull() ? nullptr : static_cast<Transform*>(m_RootBone);
}

// Callers use the result without a null test, so there is a fallback at each step: the root bone,
// the object's own transform, then the identity transform.
Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    // A root bone whose ID resolves to no object, or to one that is not a Transform, is passed
    // over and the own transform is used.
    if (!m_RootBone.IsNull())
        if (Object* loaded = Object::IDToPointer(m_RootBone.GetInstanceID()))
            if (Transform* root = dynamic_pptr_cast<Transform>(loaded))
                return root;
    GameObject* go = GetGameObjectPtr();
    Transform* own = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return own != nullptr ? own : GetIdentityTransform();
}

int SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? int(BindPoses(*m_CachedMesh).size()) : 0;
}

// A count set on the renderer wins over the quality level. With m_Quality 2 and blendWeights 4 the
// result is 2; with m_Quality 0 it is 4. Without settings it is 1.
int SkinnedMeshRenderer::GetBonesPerVertexCount() const
{
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrent().blendWeights : 1;
}

int SkinnedMeshRenderer::GetSkinningBonesPerVertexCount() const
{
    return GetSkinningBonesPerVertex(GetBonesPerVertexCount());
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    GameObject* go = GetGameObjectPtr();
    UpdateManagerState(go != nullptr && go->IsActive());
    // The flag switches between the stored box and one computed from the bones, so bounds worked
    // out under the old setting no longer hold.
    BoundsChanged();
}

// Turning this off drops last frame's vertices at once. After turning it on there are none until
// UpdatePreviousFrameData has swapped a skinned buffer in, and nodes get a null previous buffer
// until then.
void SkinnedMeshRenderer::SetSkinnedMeshMotionVectors(bool keep)
{
    if (keep == m_SkinnedMotionVectors)
        return;
    m_SkinnedMotionVectors = keep;
    if (!keep)
        ReleaseBuffer(m_PreviousBuffer);
}

// ---- blend shapes

uint32_t SkinnedMeshRenderer::GetBlendShapeChannelCount() const
{
    return m_CachedMesh != nullptr ? uint32_t(m_CachedMesh->GetBlendShapeData().channels.size()) : 0;
}

// The weight array can be shorter than the channel count, because it first grows when a weight is
// set, or longer after a change to a mesh with fewer channels. An index outside either one reads
// as 0.
float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    return index < GetBlendShapeChannelCount() && index < m_BlendShapeWeights.size() ? m_BlendShapeWeights[index]
                                                                                     : 0.0F;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float value)
{
    const uint32_t count = GetBlendShapeChannelCount();
    if (index >= count)
    {
        ErrorStringObject(Format("Array index (%d) is out of bounds (size=%d)", int(index), int(count)).c_str(),
                          GetInstanceID());
        return;
    }
    // Grows straight to the full channel count: setting index 3 of a mesh with 10 channels on an
    // empty array makes 10 weights, the other nine 0. If the memory cannot be had, the new value
    // is dropped.
    if (index >= m_BlendShapeWeights.size() && !m_BlendShapeWeights.resize_initialized(count, 0.0F))
        return;
    m_BlendShapeWeights[index] = value;
}

// Gives the number of leading weights skinning has to look at, with the negligible ones at the end
// cut off. For the weights 0, 50, 0, 0 the scan from the end stops at i = 2 and returns 2, so the
// zero before the used weight is still counted. A result of 0 is also what lets PrepareSkinCommon
// consider the GPU.
int SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const size_t m = std::min<size_t>(GetBlendShapeChannelCount(), m_BlendShapeWeights.size());
    for (size_t i = m; i > 0; --i)
    {
        if (m_BlendShapeWeights[i - 1] > 1e-4F)
            return int(i);
    }
    return 0;
}

// ---- poses and bounds

void SkinnedMeshRenderer::SetLocalAABB(const AABB& box)
{
    m_AABB = box;
    // The given box now stands; with the flag cleared, UpdateTransformInfo does not replace it
    // with a computed one.
    m_DirtyAABB = false;
    BoundsChanged();
}

void SkinnedMeshRenderer::GetSkinnedMeshLocalAABB(AABB& out)
{
    // m_AABB may still be waiting to be computed, which happens inside UpdateTransformInfo, so
    // stale bounds are refreshed before a box is picked.
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        ClearDirtyFlags();
    }
    out = m_UpdateWhenOffscreen ? m_TransformInfo.localAABB : m_AABB;
}

// Writes count bone-to-world matrices to out, from the animator when m_Bones is empty and from the
// transforms otherwise. On false the contents of out must not be used: they may be untouched or
// just identities.
bool SkinnedMeshRenderer::CalculateAnimatedPoses(Matrix4x4f* out, int count)
{
    if (m_Bones.empty())
    {
        if (m_CachedMesh == nullptr || BindPoses(*m_CachedMesh).empty() ||
            gCalculateAnimatorSkinMatricesFunc == nullptr)
            return false;
        if (m_OptimizedBones.empty())
            CreateCachedAnimatorBinding();
        if (m_OptimizedBones.empty() || m_CachedAnimator == nullptr)
            return false;
        CalculateSkinMatricesTask task;
        task.animator = m_CachedAnimator;
        task.bones = m_OptimizedBones.data();
        task.rootIndex = m_RootSkeletonIndex;
        // The smaller of the two counts, so that neither out nor the index array is overrun.
        task.boneCount = std::min<int>(count, int(m_OptimizedBones.size()));
        // The bare poses are wanted here, as callers multiply the root and bind matrices in
        // themselves.
        task.globalPosesOnly = true;
        task.output = out;
        // Called directly and not as a job, so the poses are in out on return and the task can
        // live on the stack.
        gCalculateAnimatorSkinMatricesFunc(&task);
        return true;
    }
    // Too few bones fail as a whole, while surplus ones are ignored. A negative count is compared
    // as 0, since the cast would turn -1 into a huge size.
    if (m_Bones.size() < size_t(count < 0 ? 0 : count))
        return false;
    bool found = false;
    for (int k = 0; k < count; ++k)
    {
        Transform* bone = m_Bones[size_t(k)].IsNull() ? nullptr : static_cast<Transform*>(m_Bones[size_t(k)]);
        // A missing bone still gets a defined matrix, and the others are posed as usual. The
        // method reports failure when not a single bone was found, which includes a count of 0.
        if (bone == nullptr)
        {
            out[k] = Matrix4x4f::identity;
            continue;
        }
        found = true;
        bone->GetLocalToWorldMatrix(out[k]);
    }
    return found;
}

bool SkinnedMeshRenderer::CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* out, int count)
{
    if (!CalculateAnimatedPoses(out, count))
        return false;
    // The root matrix goes on the left: a point is first taken from bone to world space and then
    // into the space root leads to.
    for (int k = 0; k < count; ++k)
        out[k] = root * out[k];
    return true;
}

bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count)
{
    // The bind poses are indexed up to count below, so their number is checked before the work of
    // posing is done.
    if (m_CachedMesh == nullptr || BindPoses(*m_CachedMesh).size() < size_t(count < 0 ? 0 : count) ||
        !CalculateAnimatedPoses(out, count))
        return false;
    const dynamic_array<Matrix4x4f>& bind = BindPoses(*m_CachedMesh);
    // Reads from right to left: the bind pose takes a vertex from mesh space into its bone's
    // space, the pose takes it to world space, and root into the space the caller wants.
    for (int k = 0; k < count; ++k)
        out[k] = root * out[k] * bind[size_t(k)];
    return true;
}

// Moves each bone's box of mesh vertices by that bone's pose and unites the results. The box comes
// out in the space of the poses, so world poses give a world box and root-relative poses a
// root-local one.
bool SkinnedMeshRenderer::CalculateBoneBasedBounds(const Matrix4x4f* poses, int count, MinMaxAABB& out)
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->VerifyBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetCachedBonesBounds();
    if (boxes.size() < size_t(count < 0 ? 0 : count))
        return false;
    out.Init();
    const Vector3f inf = Vector3f::infinityVec;
    for (int k = 0; k < count; ++k)
    {
        const MinMaxAABB& box = boxes[size_t(k)];
        // These infinities mark a bone without any vertices. Transforming such a box would bring
        // infinities or NaN into the union. If no bone has a box, out stays as Init left it and
        // the result is still true.
        if (box.m_Min == inf || box.m_Max == -inf)
            continue;
        AABB moved;
        TransformAABB(ToAABB(box), poses[k], moved);
        out.Encapsulate(moved.GetMin());
        out.Encapsulate(moved.GetMax());
    }
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalSpaceBounds(MinMaxAABB& out)
{
    const int n = GetBindposeCount();
    PoseArray poses(n);
    const Matrix4x4f worldToRoot = GetActualRootBone()->GetWorldToLocalMatrix();
    if (!CalculateAnimatedPoses(poses.data(), n))
        return false;
    // The poses are moved into root space before the boxes are united. Uniting in world space and
    // converting the finished box afterwards would give a looser fit as soon as the root is
    // rotated.
    for (int k = 0; k < n; ++k)
        poses.data()[k] = worldToRoot * poses.data()[k];
    return CalculateBoneBasedBounds(poses.data(), n, out);
}

// Fills m_TransformInfo with the world matrix, its type and both boxes. Skinned and cloth meshes
// get a matrix of rotation and translation alone, because their vertices already contain the
// root's scale; a plain mesh takes the root's full matrix.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetActualRootBone();
    Vector3f p;
    Quaternionf q;
    root->GetPositionAndRotation(p, q);
    const uint32_t t = root->GetTransformType();
    // No mesh counts as skinned, so the branch below that asks the mesh for its bounds is not
    // entered with a null pointer.
    const bool skinned = m_CachedMesh == nullptr || HasBoneWeights(*m_CachedMesh);
    bool rescale = false;
    // A plain mesh under an unscaled root takes the other branch, where rotation and translation
    // give the same matrix and rescale stays false.
    if (!skinned && m_Cloth == nullptr && t != kNoScaleTransform)
    {
        m_TransformInfo.worldMatrix = root->GetLocalToWorldMatrix();
        m_TransformInfo.transformType = t;
    }
    else
    {
        // The scale has moved into the vertices, but a mirrored root still reverses the winding of
        // the triangles, so that one bit is kept.
        m_TransformInfo.transformType = t & kOddNegativeScaleTransform;
        m_TransformInfo.worldMatrix.SetTR(p, q);
        rescale = t != kNoScaleTransform;
        if (m_UpdateWhenOffscreen && skinned)
        {
            const int n = GetBindposeCount();
            PoseArray poses(n);
            MinMaxAABB box;
            if (CalculateAnimatedPoses(poses.data(), n) && CalculateBoneBasedBounds(poses.data(), n, box))
            {
                // The poses are in world space, so the world box comes first and the local one is
                // derived through the inverse of the unscaled p and q. This early return leaves
                // m_AABB and m_DirtyAABB as they were; if posing fails, the stored box is used
                // instead.
                m_TransformInfo.worldAABB = ToAABB(box);
                InverseTransformAABB(m_TransformInfo.worldAABB, p, q, m_TransformInfo.localAABB);
                return;
            }
        }
    }
    // A set flag asks for the stored box to be computed. When that fails for a skinned mesh, the
    // box is zero for now and the flag stays set, so that the next update tries again.
    if (m_DirtyAABB)
    {
        if (skinned)
        {
            MinMaxAABB box;
            if (CalculateRootLocalSpaceBounds(box))
            {
                m_AABB = ToAABB(box);
                m_DirtyAABB = false;
            }
            else
                m_AABB = AABB::zero;
        }
        else
        {
            m_AABB = m_CachedMesh->GetBounds();
            m_DirtyAABB = false;
        }
    }
    m_TransformInfo.localAABB = m_AABB;
    if (t == kNoScaleTransform)
    {
        TransformAABB(m_TransformInfo.localAABB, p, q, m_TransformInfo.worldAABB);
        return;
    }
    // m_AABB is in the root's scaled local space, so the full matrix is needed to reach world
    // space.
    const Matrix4x4f rootMatrix = root->GetLocalToWorldMatrix();
    TransformAABB(m_TransformInfo.localAABB, rootMatrix, m_TransformInfo.worldAABB);
    // worldMatrix has no scale in this case, so the local box has to carry it. The inverse of
    // rotation and translation times the full matrix leaves just the scale: under a root scaled by
    // 2, an extent of (1, 1, 1) becomes (2, 2, 2).
    if (rescale)
    {
        Matrix4x4f unscaledInverse;
        unscaledInverse.SetTRInverse(p, q);
        TransformAABB(m_AABB, unscaledInverse * rootMatrix, m_TransformInfo.localAABB);
    }
}

// ---- animator binding

Tavlo::Component* SkinnedMeshRenderer::GetAnimator()
{
    if (m_CachedAnimator == nullptr)
        CreateCachedAnimatorBinding();
    return m_CachedAnimator;
}

const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetOptBones()
{
    if (m_CachedAnimator == nullptr)
        CreateCachedAnimatorBinding();
    return m_OptimizedBones;
}

// The matrix job reads this array in place, so it is waited for before a caller gets to write.
dynamic_array<uint16_t>& SkinnedMeshRenderer::GetOptBonesWritable()
{
    CompleteFenceInternal(m_MatricesFence);
    return m_OptimizedBones;
}

void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    // The animator is stored before its callback is registered, so a null pointer means that there
    // is no callback to take back.
    if (m_CachedAnimator == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->SetAnimatorEventCallback(*m_CachedAnimator, &AnimatorEvent, this, false);
    // The job may still be reading the indices that the next line frees.
    CompleteFenceInternal(m_MatricesFence);
    m_OptimizedBones.clear_dealloc();
    m_CachedAnimator = nullptr;
}

void SkinnedMeshRenderer::AnimatorModified(int event)
{
    if (event == kAnimatorClearedEvent)
        ClearCachedAnimatorBinding();
}

// Maps the mesh's bone name hashes to indices in the animator's skeleton and finds the index of
// the renderer's root there. The old binding is dropped first, so a return before m_CachedAnimator
// is set leaves the renderer unbound.
void SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    ClearCachedAnimatorBinding();
    if (m_CachedMesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = m_CachedMesh->GetBoneNameHashes();
    // Entry k of both arrays describes the same bone. With different lengths, matrices would be
    // paired with the wrong bind poses.
    if (BindPoses(*m_CachedMesh).size() != hashes.size())
    {
        ErrorStringObject("Bones do not match bindpose.", m_CachedMesh->GetInstanceID());
        return;
    }
    GameObject* go = GetGameObjectPtr();
    IAnimation* animation = GetIAnimation();
    if (go == nullptr || animation == nullptr)
        return;
    Tavlo::Component* animator = FindAncestorComponentImpl(*go, kAnimatorClassID);
    if (animator == nullptr)
        return;
    CompleteFenceInternal(m_MatricesFence);
    // A renderer on the animator's own object takes index 0. A renderer further down has to be
    // looked up by the hash of a path.
    if (animator->GetGameObjectPtr() == go)
        m_RootSkeletonIndex = 0;
    else
    {
        uint32_t hash = m_CachedMesh->GetRootBoneNameHash();
        // A mesh without a stored root hash falls back to the path between the animator's
        // transform and this object, hashed in the same way as a lookup key.
        if (hash == 0)
        {
            Transform* from = animator->GetGameObjectPtr() != nullptr
                                  ? animator->GetGameObjectPtr()->QueryComponentTransform()
                                  : nullptr;
            Transform* to = go->QueryComponentTransform();
            if (to == nullptr)
                return;
            const std::string path = CalculateTransformPath(*to, from);
            hash = CRC32(path.data(), path.size());
        }
        if (hash == 0)
            return;
        uint16_t rootIndex = 0;
        if (!animation->PathHashesToIndices(*animator, &hash, 1, &rootIndex))
            return;
        m_RootSkeletonIndex = rootIndex;
    }
    m_CachedAnimator = animator;
    // On failure the indices are dropped while the animator stays cached and its callback is still
    // registered. UsesBones then finds the array empty and tries the binding again on its next
    // call.
    if (!m_OptimizedBones.resize_uninitialized(hashes.size()) ||
        !animation->PathHashesToIndices(*animator, hashes.data(), hashes.size(), m_OptimizedBones.data()))
        m_OptimizedBones.clear_dealloc();
    animation->SetAnimatorEventCallback(*animator, &AnimatorEvent, this, true);
}

// ---- skinning

bool SkinnedMeshRenderer::DoesQualifyForGPUSkinning() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // A cloth reads the skinned vertices from processor memory, so its renderer does not qualify.
    return m_Cloth == nullptr && m_GPUPoseBuffer != nullptr && settings != nullptr && settings->gpuSkinning &&
           GetGraphicsCaps().hasGPUSkinning;
}

// Can build the animator binding as a side effect, which replaces m_OptimizedBones.
// PrepareSkinCommon therefore calls it before it hands the array's address to a task.
bool SkinnedMeshRenderer::UsesBones()
{
    if (m_CachedMesh == nullptr || BindPoses(*m_CachedMesh).empty() || !HasBoneWeights(*m_CachedMesh))
        return false;
    if (!m_Bones.empty())
        return true;
    if (m_OptimizedBones.empty())
        CreateCachedAnimatorBinding();
    return !m_OptimizedBones.empty();
}

// An influence that names a bone beyond the palette would make skinning read past its end. A mesh
// without bind poses or without weights passes, as there is nothing to compare.
bool SkinnedMeshRenderer::InfluencesMatchBones(Mesh& mesh, int bindPoseCount)
{
    if (bindPoseCount > 0 && HasBoneWeights(mesh) && !mesh.VerifyBoneIndices(bindPoseCount))
    {
        ErrorStringObject("Bone influences do not match bones.", GetInstanceID());
        return false;
    }
    return true;
}

// count has to be the number the item was allocated for. The weights are copied, so they can be
// set again while a job runs; the shapes are just pointed to and have to stay alive on the mesh,
// which OnMeshDeleted takes care of.
void SkinnedMeshRenderer::SetBlendShapeInput(SkinMeshInfo& info, const Mesh& mesh, int count) const
{
    if (count <= 0)
        return;
    memcpy(info.blendshapeWeights, m_BlendShapeWeights.data(), size_t(count) * sizeof(float));
    info.blendshapeData = &mesh.GetBlendShapeData();
}

// Builds the item for one skinning: checks the mesh, chooses between GPU and processor, fills the
// palette or schedules the job that does, and readies the output. Null means that there is nothing
// to skin or that a step failed, and an item already allocated is then deallocated here. Otherwise
// the caller owns the item.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCommon(uint32_t flags, JobBatchDispatcher* dispatcher)
{
    m_NeedsImmediateSkin = false;
    // Noted ahead of the checks, so that a failed attempt counts as this frame's preparation and
    // AddAsRenderNode does not take the renderer for stale.
    m_PreparedFrame = s_SkinFrame;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    const VertexData& vertices = mesh->GetVertexData();
    const StreamInfo& stream = vertices.GetStream(0);
    const int vertexCount = int(vertices.GetVertexCount());
    // Stream 0 is the input that gets deformed, and it is read from processor memory even if the
    // GPU is chosen later.
    if (vertexCount == 0 || stream.stride == 0 || vertices.GetDataPtr() == nullptr)
        return nullptr;
    const int b = GetBindposeCount();
    const int n = GetValidBlendShapeWeightCount();
    if (!InfluencesMatchBones(*mesh, b))
        return nullptr;
    const bool bones = UsesBones();
    int boneCount = 0;
    bool gpu = false;
    if (bones)
    {
        boneCount = b;
        // Blend shapes are applied on the processor, so a single weight above the threshold rules
        // the GPU out.
        gpu = (flags & kPrepareAllowGPU) != 0 && n == 0 && DoesQualifyForGPUSkinning();
    }
    m_MeshChannelMask = mesh->GetAvailableChannels();
    SkinMeshInfo* info = SkinMeshInfo::Allocate(boneCount, n, n == 0 || m_Cloth != nullptr);
    if (info == nullptr)
        return nullptr;
    info->vertexCount = vertexCount;
    if (bones)
    {
        info->bonesPerVertex = GetSkinningBonesPerVertexCount();
        info->compactSkin = mesh->GetSkinInfluence(info->bonesPerVertex);
        if (info->compactSkin == nullptr)
        {
            SkinMeshInfo::Deallocate(info);
            return nullptr;
        }
        // The device reads the influences from the mesh's skin source buffer of this density. A mesh
        // that cannot give one (no index buffer) is skinned on the processor rather than handing the
        // device no source.
        if (gpu)
        {
            info->gpuSourceBuffer = mesh->QueryGpuSkinSourceBuffer(info->bonesPerVertex);
            gpu = info->gpuSourceBuffer != nullptr;
        }
        // Taken without scale, so that the root's scale ends up in the vertices, as the unscaled
        // world matrix from UpdateTransformInfo expects. A scaled inverse would cancel it and the
        // mesh would be drawn unscaled.
        const Matrix4x4f worldToRoot = GetActualRootBone()->GetWorldToLocalMatrixNoScale();
        if (m_Bones.empty())
        {
            if (m_CachedAnimator == nullptr || gCalculateAnimatorSkinMatricesFunc == nullptr)
            {
                SkinMeshInfo::Deallocate(info);
                return nullptr;
            }
            CalculateSkinMatricesTask* task = static_cast<CalculateSkinMatricesTask*>(
                TAVLO_MALLOC(kMemTempJobAlloc, sizeof(CalculateSkinMatricesTask)));
            if (task == nullptr)
            {
                SkinMeshInfo::Deallocate(info);
                return nullptr;
            }
            new (task) CalculateSkinMatricesTask();
            task->animator = m_CachedAnimator;
            task->bones = m_OptimizedBones.data();
            task->rootIndex = m_RootSkeletonIndex;
            task->boneCount = std::min<int>(boneCount, int(m_OptimizedBones.size()));
            // Keeps the mesh's counted data alive until the job is done, even if the mesh is
            // changed or destroyed meanwhile. RunSkinMatricesTask releases it.
            task->meshData = mesh->AcquireSharedMeshData();
            task->output = info->cachedPose;
            JobFence* animatorFence = GetIAnimation() != nullptr
                                          ? GetIAnimation()->GetReadWriteGlobalSpaceSkeletonPoseFence(*m_CachedAnimator)
                                          : nullptr;
            // Copied before scheduling, because the animator's fence is overwritten below while
            // this job must wait for the work that fence stood for until now.
            const JobFence dependency = animatorFence != nullptr ? *animatorFence : JobFence();
            JobFence fence;
            if (dispatcher != nullptr)
                dispatcher->ScheduleJobDependsInternal(fence, &RunSkinMatricesTask, task, dependency);
            else
                ScheduleJobDependsInternal(fence, &RunSkinMatricesTask, task, dependency);
            // Later writers of the animator's pose wait for this job; nothing waits here.
            if (animatorFence != nullptr)
                *animatorFence = fence;
            // The same job is recorded for two purposes: m_MatricesFence protects
            // m_OptimizedBones, and dependsOn tells the skinning step when cachedPose is filled.
            m_MatricesFence = fence;
            info->dependsOn = fence;
        }
        else
        {
            // Transforms are read on this thread and the palette is finished here, so this path
            // sets no fence.
            if (!CalculateAnimatedPoses(info->cachedPose, b))
            {
                SkinMeshInfo::Deallocate(info);
                return nullptr;
            }
            const dynamic_array<Matrix4x4f>& bind = BindPoses(*mesh);
            for (int k = 0; k < b; ++k)
                info->cachedPose[k] = worldToRoot * info->cachedPose[k] * bind[size_t(k)];
        }
    }
    else
    {
        // A cloth mesh without bones gets one matrix holding just the root's world scale, so that
        // its vertices carry the scale in the same way as bone-skinned ones.
        if (m_Cloth != nullptr && info->cachedPose != nullptr)
        {
            const Matrix3x3f scale = GetActualRootBone()->GetWorldScale();
            Matrix4x4f& m = info->cachedPose[0];
            m.SetIdentity();
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    m.Get(r, c) = scale.Get(r, c);
        }
        else
            info->cachedPose = nullptr;
        info->compactSkin = nullptr;
    }
    info->skinOnGPU = gpu;
    SetBlendShapeInput(*info, *mesh, n);
    info->inVertices = vertices.GetDataPtr() + stream.offset;
    // Input and output share one layout, so the normal and tangent offsets set below hold for
    // both.
    info->inStride = info->outStride = stream.stride;

    if ((flags & kPrepareNoGPUBuffer) == 0 && IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        // Nodes of earlier frames may still draw from the buffer, and Unshare then hands out
        // another. As either branch can yield a brand-new buffer, the mode and size check has to
        // follow.
        if (m_CurrentBuffer != nullptr)
            m_CurrentBuffer = m_CurrentBuffer->Unshare(device);
        else
            m_CurrentBuffer = TAVLO_NEW(SharedGfxBuffer, kMemRenderer)(kMemRenderer, device.CreateVertexBuffer());
        const GfxDeviceRenderer renderer = device.GetRenderer();
        const GfxBufferMode mode = gpu ? 3
                                       : (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                                                  renderer == kGfxRendererOpenGLCore
                                              ? 2
                                              : 1);
        // Widened before multiplying, so that a large mesh cannot wrap a 32-bit product. 50,000
        // vertices with a stride of 40 need 2,000,000 bytes.
        const uint64_t size = uint64_t(vertexCount) * stream.stride;
        GfxBuffer* buffer = m_CurrentBuffer->GetGfxBuffer();
        // A switch between GPU and processor skinning changes the mode, so the buffer is set up
        // anew even when its size stays the same. No data is passed, since skinning writes the
        // contents.
        if (buffer != nullptr && (buffer->GetMode() != mode || buffer->GetBufferSize() != size))
            device.UpdateBuffer(buffer, mode, kGfxBufferLabelDefault, size_t(size), nullptr, 0);
    }
    if (!gpu)
    {
        // The kernels address the channels inside stream 0 only.
        const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
        const ChannelInfo& tangent = vertices.GetChannel(kShaderChannelTangent);
        info->skinNormals = normal.IsValid() && normal.stream == 0;
        info->normalOffset = normal.offset;
        info->skinTangents = tangent.IsValid() && tangent.stream == 0;
        info->tangentOffset = tangent.offset;
        // Without this flag outVertices is not set here: BakeMesh points it into the target mesh,
        // and SkinMesh puts a device buffer into the instruction instead.
        if (flags & kPrepareToCPUBuffer)
        {
            if (!m_CPUSkinBuffer.resize_uninitialized(size_t(vertexCount) * stream.stride))
            {
                SkinMeshInfo::Deallocate(info);
                return nullptr;
            }
            info->outVertices = m_CPUSkinBuffer.data();
        }
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(uint32_t flags, JobBatchDispatcher* dispatcher)
{
    // A GPU item gets its skin source buffer where the GPU is chosen, in the common preparation.
    return PrepareSkinCommon(flags, dispatcher);
}

// Variant for a caller that brings its own matrix in place of the root's inverse. It poses on this
// thread, chooses the processor, and leaves m_PreparedFrame and the device buffers alone. Input
// and output streams are not filled in here.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCustom(const Matrix4x4f& matrix)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const int b = GetBindposeCount();
    const int n = GetValidBlendShapeWeightCount();
    if (!InfluencesMatchBones(*mesh, b))
        return nullptr;
    const bool bones = UsesBones();
    const int boneCount = bones ? b : 0;
    m_MeshChannelMask = mesh->GetAvailableChannels();
    SkinMeshInfo* info = SkinMeshInfo::Allocate(boneCount, n, n == 0);
    if (info == nullptr)
        return nullptr;
    info->vertexCount = int(mesh->GetVertexCount());
    info->skinOnGPU = false;
    if (bones)
    {
        info->bonesPerVertex = GetSkinningBonesPerVertexCount();
        info->compactSkin = mesh->GetSkinInfluence(info->bonesPerVertex);
        // A palette that cannot be posed has no defined value: no item, as for a failed bone check.
        if (info->compactSkin == nullptr || !CalculateAnimatedPoses(info->cachedPose, b))
        {
            SkinMeshInfo::Deallocate(info);
            return nullptr;
        }
        const dynamic_array<Matrix4x4f>& bind = BindPoses(*mesh);
        for (int k = 0; k < b; ++k)
            info->cachedPose[k] = matrix * info->cachedPose[k] * bind[size_t(k)];
    }
    else
        info->cachedPose = nullptr;
    SetBlendShapeInput(*info, *mesh, n);
    return info;
}

// Consumes the item: the GPU path and the path without a buffer deallocate it, and the job path
// passes it on in an instruction. instructions needs room for one more entry; count advances on
// the job path alone. The item must come from a preparation with the present m_CachedMesh, which
// is used without a null test.
void SkinnedMeshRenderer::SkinMesh(SkinMeshInfo* info, bool last, GfxDevice& device,
                                   GeometryJobInstruction* instructions, uint32_t& count)
{
    // One member holds the pending fence, so one left from an earlier skinning is put into the
    // device before its number is lost.
    if (m_GeometryJobInstance != 0)
    {
        device.PutGeometryJobFence(m_GeometryJobInstance);
        m_GeometryJobInstance = 0;
    }
    if (info->skinOnGPU)
    {
        // The pose upload reads cachedPose right away, so an animator's matrix job has to be
        // finished by then.
        if (!info->dependsOn.IsEmpty())
            CompleteFenceInternal(info->dependsOn);
        device.UpdateSkinPoseBuffer(m_GPUPoseBuffer, info->cachedPose, info->boneCount);
        const VertexStreamSource& source = m_CachedMesh->GetSharedMeshRenderingData().m_VertexStreams[0];
        device.SkinOnGPU(source, info->gpuSourceBuffer, m_GPUPoseBuffer,
                         m_CurrentBuffer != nullptr ? m_CurrentBuffer->GetGfxBuffer() : nullptr, info->vertexCount,
                         info->bonesPerVertex, m_CachedMesh->GetVertexData().GetStream(0).channelMask, last);
        SkinMeshInfo::Deallocate(info);
        return;
    }
    GfxBuffer* buffer = m_CurrentBuffer != nullptr ? m_CurrentBuffer->GetGfxBuffer() : nullptr;
    if (buffer == nullptr)
    {
        SkinMeshInfo::Deallocate(info);
        return;
    }
    // The job reads its input from the mesh's counted data, so the item takes a reference that
    // outlasts a change of the mesh.
    info->meshDataRef = m_CachedMesh->AcquireSharedMeshData();
    // The member and the instruction share this ID, which lets EndCurrentSkinningInstance refer to
    // exactly this job later.
    const UniqueSmallID instance = device.GetGeometryJobFenceIDs().CreateID();
    m_GeometryJobInstance = instance;
    GeometryJobInstruction& instruction = instructions[count++];
    instruction = GeometryJobInstruction();
    instruction.fence = instance;
    instruction.data = info;
    instruction.vertexBuffer = buffer;
    instruction.vertexOffset = 0;
    instruction.vertexSize = uint32_t(buffer->GetBufferSize());
}

// Skins one renderer outside the batch, as a batch of one: no dispatcher, so a matrix job is
// scheduled directly, and the item is marked as the last. After GPU skinning count is still 0 and
// no geometry job is scheduled.
bool SkinnedMeshRenderer::SkinMeshImmediate()
{
    if (!IsGfxDevice())
        return false;
    SkinMeshInfo* info = PrepareSkin(kPrepareAllowGPU, nullptr);
    if (info == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    GeometryJobInstruction instruction;
    uint32_t count = 0;
    SkinMesh(info, true, device, &instruction, count);
    if (count != 0)
        device.ScheduleGeometryJobsInternal(&DeformSkinnedMeshJob, &instruction, 1);
    return true;
}

// Puts the fence of the pending geometry job into the device and forgets it, so a second call does
// nothing. 0 means that none is pending; without a device the number is just cleared.
void SkinnedMeshRenderer::EndCurrentSkinningInstance()
{
    if (m_GeometryJobInstance == 0)
        return;
    if (IsGfxDevice())
        GetGfxDevice().PutGeometryJobFence(m_GeometryJobInstance);
    m_GeometryJobInstance = 0;
}

// Runs one pass over the listed renderers, either those without a cloth or those with one: it
// prepares an item for each, starts the matrix jobs, then skins. If skinned is given, it receives
// the renderers that got an item and is left empty when there is nothing to do.
void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(UpdateType type, dynamic_array<SkinnedMeshRenderer*>* skinned)
{
    const uint32_t flags = type == kUpdateNonCloth ? kPrepareAllowGPU : kPrepareToCPUBuffer;
    if (type == kUpdateNonCloth)
        ++s_SkinFrame;
    SkinnedMeshListNode& root = ActiveSkinnedMeshes();
    // Counted first so that both arrays are reserved up front. They are filled in step, and
    // items[i] has to stay the item of renderers[i].
    size_t listed = 0;
    for (SkinnedMeshListNode* node = root.next; node != &root; node = node->next)
        ++listed;
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinMeshInfo*> items(kMemTempAlloc);
    if (skinned != nullptr)
        skinned->clear();
    if (listed == 0 || !renderers.reserve(listed) || !items.reserve(listed))
        return;
    // Animator matrix jobs gathered during preparation start together once every renderer is prepared.
    JobBatchDispatcher* dispatcher = nullptr;
    // The object is built in this storage just when a job queue exists, so its destructor is
    // called by hand at the end.
    alignas(JobBatchDispatcher) unsigned char dispatcherStorage[sizeof(JobBatchDispatcher)];
    if (JobQueueCreated())
        dispatcher = new (dispatcherStorage) JobBatchDispatcher(kNormalJobPriority, JobBatchDispatcher::kKickNever);

    // The device is told which GPU item closes the batch, and that is known only after the whole
    // list has been prepared.
    SkinMeshInfo* lastGPU = nullptr;
    for (SkinnedMeshListNode* node = root.next; node != &root; node = node->next)
    {
        SkinnedMeshRenderer& renderer = *node->owner;
        // Skips the renderers of the other pass: without a cloth the left side is true, so the
        // renderer is kept just when type is kUpdateNonCloth.
        if ((renderer.m_Cloth == nullptr) != (type == kUpdateNonCloth))
            continue;
        SkinMeshInfo* info = renderer.PrepareSkin(flags, dispatcher);
        if (info == nullptr)
            continue;
        // An item with a cloth is still read after its job has run and is deallocated further
        // down, so the job must not free it.
        info->deallocateAfterJob = renderer.m_Cloth == nullptr;
        renderers.push_back(&renderer);
        items.push_back(info);
        if (info->skinOnGPU)
            lastGPU = info;
    }
    // Has to come before the skinning below, because SkinMesh waits for the matrix jobs of GPU
    // items and the dispatcher does not start them on its own.
    if (dispatcher != nullptr)
        dispatcher->KickJobs();

    if (!items.empty() && type == kUpdateNonCloth && IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        const size_t bytes = items.size() * sizeof(GeometryJobInstruction);
        GeometryJobInstruction stackInstructions[kStackInstructionBytes / sizeof(GeometryJobInstruction)];
        dynamic_array<GeometryJobInstruction> heapInstructions(kMemTempAlloc);
        GeometryJobInstruction* instructions = stackInstructions;
        if (bytes >= kStackInstructionBytes)
        {
            // Nothing has been handed to the device yet, so the items are freed here. With both
            // arrays cleared, the loop below does nothing and no renderer is reported as skinned.
            if (!heapInstructions.resize_initialized(items.size(), GeometryJobInstruction()))
            {
                for (SkinMeshInfo* info : items)
                    SkinMeshInfo::Deallocate(info);
                items.clear();
                renderers.clear();
            }
            instructions = heapInstructions.data();
        }
        // GPU items add no instruction, so this can end below the number of items: 5 items with 2
        // on the GPU leave 3 to schedule.
        uint32_t count = 0;
        for (size_t i = 0; i < items.size(); ++i)
            renderers[i]->SkinMesh(items[i], items[i] == lastGPU, device, instructions, count);
        if (count != 0)
            device.ScheduleGeometryJobsInternal(&DeformSkinnedMeshJob, instructions, count);
    }
    else if (!items.empty() && type == kUpdateCloth)
    {
        // Renderers with a cloth: deformed by jobs into their processor copies, which the cloths then read.
        dynamic_array<JobFence> fences(kMemTempAlloc);
        // Without a job queue, or without memory for the fences, the vertices are deformed on this
        // thread in the loop below.
        const bool jobs = dispatcher != nullptr && fences.resize_initialized(items.size(), JobFence());
        if (jobs)
        {
            for (size_t i = 0; i < items.size(); ++i)
                dispatcher->ScheduleJobDependsInternal(fences[i], &DeformForCloth, items[i], JobFence());
            dispatcher->KickJobs();
        }
        for (size_t i = 0; i < items.size(); ++i)
        {
            // The wait is per item, so the first cloth can be fed while later items are still
            // being deformed.
            if (jobs)
                CompleteFenceInternal(fences[i]);
            else
                DeformSkinnedMesh(*items[i]);
            renderers[i]->ReadSkinningDataForCloth(*items[i], false);
            SkinMeshInfo::Deallocate(items[i]);
        }
    }
    else
    {
        // No device to skin for: the items have no taker and are freed.
        for (SkinMeshInfo* info : items)
            SkinMeshInfo::Deallocate(info);
    }
    if (skinned != nullptr)
        skinned->assign(renderers.begin(), renderers.end());
    if (dispatcher != nullptr)
        dispatcher->~JobBatchDispatcher();
}

// Returns the index of the new node, or -1 if the renderer cannot be drawn. The mesh is uploaded
// and skinned before the node is made, since the node takes the finished buffers.
int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (m_CachedMesh == nullptr)
        return -1;
    // Comes before skinning, because the GPU path reads the mesh's own vertex stream on the
    // device.
    if (m_CachedMesh->NeedsUpload())
        m_CachedMesh->CreateMesh();
    // A renderer drawn without having been listed (no visibility notice reached it) and not yet skinned
    // this frame is skinned now, so that it never shows a stale pose.
    const bool unlistedAndStale = !m_ListNode.IsInList() && m_PreparedFrame != s_SkinFrame;
    // The buffer can be missing even for a listed renderer, for example after a swap with a
    // previous buffer that was still null or after UnloadFromGfxDevice.
    if (m_NeedsImmediateSkin || unlistedAndStale || m_CurrentBuffer == nullptr ||
        m_CurrentBuffer->GetGfxBuffer() == nullptr)
    {
        if (!SkinMeshImmediate())
            return -1;
    }
    // Draws of this node wait for the job that writes its vertices.
    EndCurrentSkinningInstance();
    if (m_CurrentBuffer == nullptr)
        return -1;
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(index));
    void* memory = source.allocator->Allocate(sizeof(MeshRenderingData));
    if (memory == nullptr)
        return -1;
    MeshRenderingData* data = new (memory) MeshRenderingData();
    // The node shares the buffers with the renderer. While it holds them, the next
    // PrepareSkinCommon finds more than one reference and writes to another buffer.
    data->Init(m_CachedMesh, nullptr, GetInstanceID(), m_CurrentBuffer,
               m_SkinnedMotionVectors ? m_PreviousBuffer : nullptr);
    node.meshID = m_CachedMesh->GetMeshID();
    node.customData = data;
    node.cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    node.renderCallback = &SkinnedMeshRenderer_Render;
    // The motion-vector pass draws through this one where the node supplies last-position data
    // (bit 9), so that last frame's skinned vertices reach the shader.
    node.renderSingleOverride = &SkinnedMeshRenderer_RenderWithLastPosition;
    if (m_SkinnedMotionVectors)
        node.rendererData.m_RendererFlags |= kSkinnedMotionVectorsNodeBit;
    else
        node.rendererData.m_RendererFlags &= ~kSkinnedMotionVectorsNodeBit;
    return index;
}

// Swaps instead of copying: this frame's vertices become last frame's, and the older buffer is the
// next target. Starting with current A and previous null, the swap gives null and A; the next
// preparation creates B, and the swap after that gives A and B.
void SkinnedMeshRenderer::UpdatePreviousFrameData()
{
    BaseRenderer::UpdatePreviousFrameData();
    if (m_SkinnedMotionVectors)
        std::swap(m_CurrentBuffer, m_PreviousBuffer);
}

// Writes the vertices of the present pose into target as an ordinary mesh without bone weights,
// and copies the indices and submeshes. If nothing can be prepared, target is left as it was.
void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = m_CachedMesh;
    // Baking a mesh into itself would replace the vertices while they are being read.
    if (source == nullptr || &target == source)
        return;
    const PPtr<Transform> rootBone = m_RootBone;
    // With no root bone, GetActualRootBone falls back to the object's own transform, so the baked
    // vertices are relative to the renderer's object. Both exits below have to put the bone back.
    m_RootBone = PPtr<Transform>();
    SkinMeshInfo* info = PrepareSkin(kPrepareNoGPUBuffer, nullptr);
    if (info == nullptr)
    {
        m_RootBone = rootBone;
        return;
    }
    target.SetBoneWeights(nullptr, 0);
    SharedMeshData& out = target.GetSharedMeshDataForWriting();
    const SharedMeshData& in = source->GetSharedMeshData();
    // Exactly the source's channels and layout; the other streams arrive as copies.
    VertexData copy(in.m_VertexData, in.m_VertexData.GetChannelMask());
    out.m_VertexData.Swap(copy);
    out.m_VertexData.SetOwnerInstanceID(target.GetInstanceID());
    if (out.m_VertexData.GetDataPtr() != nullptr)
    {
        // The copy has the source's layout, so stream 0 can be overwritten with the stride the
        // item was prepared with.
        info->outVertices = out.m_VertexData.GetDataPtr() + out.m_VertexData.GetStream(0).offset;
        DeformSkinnedMesh(*info);
    }
    SkinMeshInfo::Deallocate(info);
    out.m_IndexBuffer = in.m_IndexBuffer;
    out.m_SubMeshes = in.m_SubMeshes;
    target.SetChannelsDirty(out.m_VertexData.GetChannelMask(), true);

    const int n = GetBindposeCount();
    PoseArray poses(n);
    // Without scale, like the matrix used for the vertices, so that the box fits them as they were
    // baked.
    const Matrix4x4f worldToLocal = GetActualRootBone()->GetWorldToLocalMatrixNoScale();
    MinMaxAABB box;
    // Without bones, or when posing fails, SetBounds is not called.
    if (n > 0 && CalculateAnimatedPosesWithRoot(worldToLocal, poses.data(), n) &&
        CalculateBoneBasedBounds(poses.data(), n, box))
        target.SetBounds(ToAABB(box));
    m_RootBone = rootBone;
}

// A new cloth gets its vertices at once. Null detaches the cloth, and the renderer falls into the
// non-cloth pass of UpdateAllSkinnedMeshes again.
void SkinnedMeshRenderer::SetCloth(void* cloth)
{
    m_Cloth = cloth;
    if (cloth != nullptr)
        UpdateClothData();
}

// Skins once on this thread into m_CPUSkinBuffer, outside the batch, and passes the result on with
// the mesh-changed flag set. No device buffer is touched.
void SkinnedMeshRenderer::UpdateClothData()
{
    SkinMeshInfo* info = PrepareSkinCommon(kPrepareNoGPUBuffer | kPrepareToCPUBuffer, nullptr);
    if (info == nullptr)
        return;
    DeformSkinnedMesh(*info);
    ReadSkinningDataForCloth(*info, true);
    SkinMeshInfo::Deallocate(info);
}

// Passes pointers into the interleaved output, positions at the start of a vertex. With a stride
// of 40 and a normalOffset of 12, the normal of vertex 2 lies at byte 2 * 40 + 12 = 92. Normals or
// tangents that were not skinned are passed as null.
void SkinnedMeshRenderer::ReadSkinningDataForCloth(const SkinMeshInfo& info, bool meshChanged)
{
    ICloth* cloth = GetICloth();
    if (cloth == nullptr || m_Cloth == nullptr || info.outVertices == nullptr)
        return;
    uint8_t* vertices = static_cast<uint8_t*>(info.outVertices);
    cloth->SetUpSkinnedBuffersOnSkinnedCloth(
        m_Cloth, vertices, info.skinNormals ? vertices + info.normalOffset : nullptr,
        info.skinTangents ? vertices + info.tangentOffset : nullptr, size_t(info.outStride), meshChanged);
}

// Copies the processor-side vertices of the given renderers into their device buffers and takes
// over the bounds of their cloths. Renderers that lack either buffer are skipped.
void SkinnedMeshRenderer::UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    ICloth* cloth = GetICloth();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        if (renderer->m_CPUSkinBuffer.empty() || renderer->m_CurrentBuffer == nullptr)
            continue;
        renderer->m_CurrentBuffer = renderer->m_CurrentBuffer->Unshare(device);
        GfxBuffer* buffer = renderer->m_CurrentBuffer->GetGfxBuffer();
        // The smaller of both sizes, so that neither buffer is overrun; with 0 bytes nothing is
        // mapped.
        const size_t bytes =
            std::min<size_t>(renderer->m_CPUSkinBuffer.size(), buffer != nullptr ? size_t(buffer->GetBufferSize()) : 0);
        if (void* mapped = bytes != 0 ? device.BeginBufferWrite(buffer, 0, bytes) : nullptr)
        {
            memcpy(mapped, renderer->m_CPUSkinBuffer.data(), bytes);
            device.EndBufferWrite(buffer, bytes);
        }
        if (cloth != nullptr && renderer->m_Cloth != nullptr)
        {
            // A cloth can move outside the stored box, so its world bounds, brought into the
            // root's space, replace it. Clearing the dirty flag keeps UpdateTransformInfo from
            // computing the box from the bones again.
            TransformAABB(cloth->GetClothWorldBounds(renderer->m_Cloth),
                          renderer->GetActualRootBone()->GetWorldToLocalMatrix(), renderer->m_AABB);
            renderer->m_DirtyAABB = false;
            renderer->BoundsChanged();
        }
    }
}

void SkinnedMeshRenderer::UnloadFromGfxDevice()
{
    // The pending job writes into the buffer that is released next, so its fence goes first.
    EndCurrentSkinningInstance();
    ReleaseBuffer(m_CurrentBuffer);
    ReleaseBuffer(m_PreviousBuffer);
    if (m_GPUPoseBuffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteGPUSkinPoseBuffer(m_GPUPoseBuffer);
    m_GPUPoseBuffer = nullptr;
}

// Only the pose buffer is made here. The vertex buffer comes back with the next preparation, which
// AddAsRenderNode forces while it is missing.
void SkinnedMeshRenderer::ReloadToGfxDevice()
{
    if (m_GPUPoseBuffer == nullptr && IsGfxDevice())
        m_GPUPoseBuffer = GetGfxDevice().CreateGPUSkinPoseBuffer();
}

void SkinnedMeshRenderer::RecreateSkinnedMeshResources()
{
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<SkinnedMeshRenderer>(), renderers);
    // Two passes, so that the renderers found have let go of their device objects before the first
    // new one is created.
    for (Object* object : renderers)
        static_cast<SkinnedMeshRenderer*>(object)->UnloadFromGfxDevice();
    for (Object* object : renderers)
        static_cast<SkinnedMeshRenderer*>(object)->ReloadToGfxDevice();
}
