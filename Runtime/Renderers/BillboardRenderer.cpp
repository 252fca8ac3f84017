/*
 * Keeps a billboard's scale, angle and bounds in step with its game object and asset, and passes
 * the billboard to the render queue as a node that carries its own copy of what the draw needs.
 * Changes reach the renderer through the cached asset pointer, which follows m_Billboard and is
 * dropped when the asset reports its deletion. UpdateTransformInfo reduces the object's transform
 * to the values that AddAsRenderNode later copies into page memory, next to a counted reference on
 * the asset's data. The callbacks at the top read the node alone, and the clean-up callback gives
 * that reference back.
 */
#include "Runtime/Renderers/BillboardRenderer.h"

#include <cmath>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Shaders/Material.h"

TAVLO_IMPLEMENT_CLASS(BillboardRenderer, "BillboardRenderer", "", 227, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BillboardRenderer)

namespace
{
const float kBillboardTwoPi = 6.2831855F;

// The renderer's own values go to the device before the draw hands over the asset's, so the asset's
// billboard values win where both name the same property.
void SetNodeProperties(const RenderNode& node)
{
    if (node.customProperties != nullptr)
        GetGfxDevice().SetShaderPropertiesShared(*node.customProperties);
}

void BillboardRenderer_Render(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    SetNodeProperties(node);
    const BillboardRenderingData* data = static_cast<const BillboardRenderingData*>(node.customData);
    if (data != nullptr)
        BillboardBatchManager::Get().DrawSingleBillboard(*data, channels);
}

void BillboardRenderer_RenderMultiple(RenderNodeQueue& queue, const RenderMultipleData& run,
                                      const ChannelAssigns& channels)
{
    // The first instance is read below, so an empty run has to leave before that.
    if (run.count == 0)
        return;
    // A run joins only nodes whose own values are equal: the first node's stand for all.
    const RenderNode& node = queue.GetNode(run.instances[0].nodeIndex);
    SetNodeProperties(node);
    if (run.count >= 2)
    {
        BillboardBatchManager::Get().BatchBillboards(queue, run, channels);
        return;
    }
    const BillboardRenderingData* data = static_cast<const BillboardRenderingData*>(node.customData);
    if (data == nullptr)
        return;
    // BillboardRenderer_Render sets no matrix itself, but a run of one does: the node's world
    // matrix goes to the device before the draw.
    const TransformInfo& info = node.rendererData.m_TransformInfo;
    GetGfxDevice().SetWorldMatrixAndType(info.worldMatrix, TransformType(info.transformType));
    BillboardBatchManager::Get().DrawSingleBillboard(*data, channels);
}

// Gives back the reference that AddBillboardRenderNode acquired. The block itself is not freed,
// since it lies in the queue's page memory, and clearing customData keeps a second call from
// releasing twice.
void BillboardRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    BillboardRenderingData* data = static_cast<BillboardRenderingData*>(node.customData);
    if (data != nullptr && data->shared != nullptr)
        data->shared->Release();
    node.customData = nullptr;
}
} // namespace

BillboardRenderer::BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererBillboard, label, mode)
{
    m_ListenerNode.owner = this;
    SetFlagBits(kCastShadowsMask, kCastShadowsShift, 0);
    SetFlagBits(kReceiveShadowsBit, 8, 0);
    SetFlagBits(kReflectionProbeUsageMask, kReflectionProbeUsageShift, 0);
    SetFlagBits(kLightProbeUsageMask, kLightProbeUsageShift, 0);
}

BillboardRenderer::~BillboardRenderer()
{
    // The node is a member, so it has to leave the asset's listener list before this object's
    // memory goes. MainThreadCleanup may have unlinked it already; the code relies on Unlink
    // accepting a node that is in no list.
    m_ListenerNode.Unlink();
    ThreadedCleanup();
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // Loading writes m_Billboard directly, without SetBillboard, so the cached pointer and the
    // listener are brought up to date here. BoundsChanged follows in any case, because
    // UpdateCachedBillboard returns early when the asset is the same.
    UpdateCachedBillboard();
    Renderer::BoundsChanged();
}

void BillboardRenderer::MainThreadCleanup()
{
    m_ListenerNode.Unlink();
    Renderer::MainThreadCleanup();
}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> billboard)
{
    if (billboard == m_Billboard)
        return;
    m_Billboard = billboard;
    UpdateCachedBillboard();
}

void BillboardRenderer::UpdateCachedBillboard()
{
    BillboardAsset* asset = m_Billboard.IsNull() ? nullptr : static_cast<BillboardAsset*>(m_Billboard);
    if (asset == m_CachedAsset)
        return;
    m_CachedAsset = asset;
    // The cached pointer is switched first because UpdateLocalAABB takes the bounds from it. The
    // single listener node then moves from the old asset's list to the new one's.
    OnBoundsChanged();
    m_ListenerNode.Unlink();
    if (asset != nullptr)
        asset->AddListener(m_ListenerNode);
}

int BillboardRenderer::GetMaterialCount() const
{
    // Tests the material's ID without loading it, so a count of 1 does not promise a usable
    // material; AddAsRenderNode checks that itself.
    return m_CachedAsset != nullptr && m_CachedAsset->GetMaterial().GetInstanceID() != 0 ? 1 : 0;
}

int BillboardRenderer::GetMaterial(int) const
{
    return m_CachedAsset != nullptr ? m_CachedAsset->GetMaterial().GetInstanceID() : 0;
}

void BillboardRenderer::OnAssetDeleted()
{
    // m_Billboard keeps its reference; only the pointer goes. From here GetMaterial gives 0 and
    // AddAsRenderNode gives -1 until UpdateCachedBillboard finds an asset again.
    m_CachedAsset = nullptr;
}

void BillboardRenderer::OnBoundsChanged()
{
    // Without this flag UpdateTransformInfo would return early for an object that has not moved,
    // and the world box would keep the old asset's size.
    m_TransformDirty = 1;
    Renderer::BoundsChanged();
}

void BillboardRenderer::UpdateLocalAABB()
{
    m_TransformInfo.localAABB =
        m_CachedAsset != nullptr ? m_CachedAsset->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void BillboardRenderer::UpdateTransformInfo()
{
    // Sampled before the base update, so that the test below does not depend on what that update
    // leaves in the flag.
    const bool transformDirty = m_TransformDirty != 0;
    Renderer::UpdateTransformInfo();
    if (!transformDirty)
        return;
    const Transform* transform = GetGameObject().QueryComponentTransform();
    const Quaternionf rotation = transform->GetRotation();
    const Vector3f scale = transform->GetWorldScaleLossy();
    const Vector3f position = transform->GetPosition();
    m_BillboardTransform.scaleX = scale.x;
    m_BillboardTransform.scaleY = scale.y;
    const float angle = QuaternionToEuler(rotation, math::kOrderZXY).y;
    // Wraps the angle into one turn: -1.5708 divided by two pi is -0.25, its floor is -1, and
    // subtracting -1 turn gives 4.7124.
    m_BillboardTransform.rotation = angle - std::floor(angle / kBillboardTwoPi) * kBillboardTwoPi;
    m_BillboardTransform.reserved = 0.0F;
    // The billboard faces the camera itself: no rotation, and its depth follows its width.
    m_TransformInfo.worldMatrix.SetTRS(position, Quaternionf::identity(), Vector3f(scale.x, scale.y, scale.x));
    // The box is rebuilt from the matrix just set, so it fits the unrotated billboard. An object
    // scaled (2, 3, 5) gets a box scaled by (2, 3, 2).
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

int BillboardRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    const int materialID = GetMaterial(0);
    if (materialID == 0 || m_CachedAsset == nullptr)
        return -1;
    // An ID other than 0 can still name a material that cannot be loaded.
    if (static_cast<Material*>(PPtr<Material>(materialID)) == nullptr)
        return -1;
    return AddBillboardRenderNode(queue, source, *m_CachedAsset, m_BillboardTransform, GetInstanceID());
}

int BillboardRenderer::AddBillboardRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source,
                                              const BillboardAsset& asset, const BillboardTransform& transform,
                                              int instanceID)
{
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    // Page memory is not aligned; the size taken stays a multiple of 16 so that what follows in the
    // page keeps its alignment.
    const size_t bytes = (sizeof(BillboardRenderingData) + alignof(BillboardRenderingData) - 1 + 15) & ~size_t(15);
    void* memory = source.allocator->Allocate(bytes);
    if (memory == nullptr)
        return -1;
    // Rounds the address up to the next aligned one: with an alignment of 8, 0x1004 + 7 is 0x100B,
    // and masking gives 0x1008. The size above includes room for this shift.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(memory) + alignof(BillboardRenderingData) - 1) &
                              ~uintptr_t(alignof(BillboardRenderingData) - 1);
    BillboardRenderingData* data = new (reinterpret_cast<void*>(aligned)) BillboardRenderingData();
    // Taken after the last early return, so a failed call holds no reference. From here the node's
    // clean-up callback is responsible for releasing it.
    data->shared = asset.AcquireBillboardData();
    data->scaleX = transform.scaleX;
    data->scaleY = transform.scaleY;
    data->rotation = transform.rotation;
    data->reserved = transform.reserved;
    data->instanceID = instanceID;
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.customData = data;
    node.renderCallback = &BillboardRenderer_Render;
    node.renderMultipleCallback = &BillboardRenderer_RenderMultiple;
    node.cleanupCallback = &BillboardRenderer_Cleanup;
    node.batchFlags = 1;
    return index;
}
