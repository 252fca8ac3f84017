/*
 * Turns a projector's settings into matrices and then into one extra render node that draws the
 * hit geometry again with the projector's material. Registration hands the projector to the render
 * manager under a queue; during extraction PrepareRenderNode fills the settings, tests the queue's
 * nodes against the frustum and stores the hits as node indices in page memory. Projector_Render
 * later reads that data back through the node's customData, and Projector_Cleanup drops the
 * material reference taken while the node was built. The indices refer to one particular queue, so
 * the callbacks must be given the queue the node was built in.
 */
#include "Runtime/Lighting/Projector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/StoredLayerMask.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Projector, "Projector", "", 119, kClassNone, &Projector::InitializeClass, nullptr,
                                 nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Projector)

namespace
{
// Also the lowest near plane in perspective. Keeping the planes apart keeps the divisor far - near
// in SetupProjectorSettings away from zero.
const float kMinimumPlaneGap = 0.01F;
// An extent of zero would make the projection divide by zero.
const float kMinimumExtent = 1e-8F;
// Projectors draw after the opaque geometry unless their material asks for a later queue.
const int kProjectorDefaultQueue = 2501;
// A material at exactly this queue is moved to kProjectorDefaultQueue; no other queue is changed.
const int kGeometryQueue = 2000;

float AtLeastInMagnitude(float value)
{
    // A NaN is left as it is.
    if (!(std::fabs(value) < kMinimumExtent))
        return value;
    // The sign is kept, so a mirrored extent stays mirrored: -1e-9 becomes -1e-8, while 0 becomes
    // +1e-8.
    return value < 0.0F ? -kMinimumExtent : kMinimumExtent;
}

void SetProjectorBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    // The name is looked up on each call. A name that is no built-in matrix leaves the device's
    // values as they were.
    int index = -1;
    if (IsMatrixBuiltinParam(name, &index))
        device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(index), value);
}

Lumivex::IntShader* LumivexShaderOf(Shader* shader)
{
    // A null shader gives null, so callers need one test for both a missing shader and one without
    // its parsed form.
    return shader != nullptr ? shader->GetLumivexShader() : nullptr;
}

// A renderer's material slot whose shader says projectors leave it alone.
bool SlotIgnoresProjectors(const RenderNode& node, int slot)
{
    // An unresolved material, or one without a shader, does not count as ignoring projectors, so
    // its slot is still drawn. The slot must be below the node's materialCount; it is not checked
    // here.
    if (node.materials == nullptr)
        return false;
    const int id = node.materials[slot].materialInstanceID;
    const Material* material = id != 0 ? dynamic_cast<Material*>(Object::IDToPointer(id)) : nullptr;
    if (material == nullptr)
        return false;
    const Lumivex::IntShader* shader = LumivexShaderOf(material->GetShader());
    return shader != nullptr && shader->GetIgnoreProjector();
}

// Page memory comes 8-byte aligned; the settings' matrices want their own alignment.
void* AllocateProjectorData(PerThreadPageAllocator& allocator, size_t size, size_t alignment = 8)
{
    // Room for the shift to the next aligned address is added before rounding to 8. For 100 bytes
    // at alignment 16 this asks for (100 + 15 + 7) & ~7 = 120; a block starting 8 bytes off moves
    // up by 8 and still has 112 bytes left.
    auto* raw = static_cast<uint8_t*>(allocator.Allocate((size + alignment - 1 + 7) & ~size_t(7)));
    if (raw == nullptr)
        return nullptr;
    // The mask works only for an alignment that is a power of two.
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + alignment - 1) & ~uintptr_t(alignment - 1));
}
} // namespace

void Projector::InitializeClass()
{
    // The second names must match those used in Transfer, or data stored under the first names no
    // longer finds its field.
    RegisterAllowNameConversion("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterAllowNameConversion("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
    // Extraction reaches PrepareRenderNode only through this function pointer, so without this
    // call projectors register but produce no nodes.
    SetPrepareProjectorNodeFunction(&Projector::PrepareRenderNode);
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    // The bool takes a single byte; the alignment puts the following float back on its boundary.
    // Removing it would shift every later field in the stored data.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material");
    StoredLayerMask mask{m_IgnoreLayers};
    transfer.Transfer(mask, "m_IgnoreLayers");
}

// The material is not among the fields put back, so an assigned one survives a reset.
void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1F;
    m_FarClipPlane = 100.0F;
    m_FieldOfView = 60.0F;
    m_AspectRatio = 1.0F;
    m_Orthographic = false;
    m_OrthographicSize = 10.0F;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        // Orthographic planes may be negative or reversed, so only their distance is corrected, on
        // the side where far already lies: near 5 and far 4.995 give far 4.99. Equal planes put
        // far above near.
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < kMinimumPlaneGap)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - kMinimumPlaneGap
                                                              : m_NearClipPlane + kMinimumPlaneGap;
    }
    else
    {
        // Near is corrected first because far's limit depends on it: near -5 and far 0 become 0.01
        // and 0.02.
        if (m_NearClipPlane < kMinimumPlaneGap)
            m_NearClipPlane = kMinimumPlaneGap;
        if (m_FarClipPlane < m_NearClipPlane + kMinimumPlaneGap)
            m_FarClipPlane = m_NearClipPlane + kMinimumPlaneGap;
    }
    m_FieldOfView = AtLeastInMagnitude(m_FieldOfView);
    m_AspectRatio = AtLeastInMagnitude(m_AspectRatio);
    m_OrthographicSize = AtLeastInMagnitude(m_OrthographicSize);
}

int Projector::CalculateRenderQueue() const
{
    const Material* material = m_Material;
    if (material == nullptr)
        return kProjectorDefaultQueue;
    const int queue = material->GetActualRenderQueue();
    // Only an exact 2000 is replaced. A material at 2100 keeps its queue and so comes before the
    // default of 2501.
    return queue == kGeometryQueue ? kProjectorDefaultQueue : queue;
}

void Projector::AddToManager()
{
    RenderManager& manager = GetRenderManager();
    // Removing first lets a repeated call move the projector to its current queue instead of
    // registering it twice. The queue is worked out at this moment, so a later change of the
    // material's queue needs another call.
    manager.RemoveCameraProjector(this);
    manager.AddCameraProjector(this, CalculateRenderQueue());
}

void Projector::RemoveFromManager()
{
    GetRenderManager().RemoveCameraProjector(this);
}

Matrix4x4f Projector::CalculateProjectionMatrix() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        // The size is half the height: size 10 with aspect ratio 2 covers x from -20 to 20 and y
        // from -10 to 10.
        const float halfWidth = m_OrthographicSize * m_AspectRatio;
        projection.SetOrtho(-halfWidth, halfWidth, -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane,
                            m_FarClipPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

namespace
{
Matrix4x4f WorldToProjector(const Projector& projector)
{
    const Transform* transform =
        projector.GetGameObjectPtr() != nullptr ? projector.GetGameObject().QueryComponent<Transform>() : nullptr;
    // The scale is left out so that scaling the object does not stretch the projection; size and
    // aspect ratio alone decide it. Without a game object or transform the projector sits at the
    // world origin, looking along +z.
    return transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
}

Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f TranslateMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// The identity with its first row (0, 0, 1, 0): the output x is the input z.
Matrix4x4f ZToX()
{
    // Used to place a depth in the x coordinate, where a lookup in a one-dimensional ramp can read
    // it.
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0.0F;
    m.Get(0, 2) = 1.0F;
    return m;
}
} // namespace

Matrix4x4f Projector::GetProjectorToPerspectiveMatrix() const
{
    // The projector looks along its local +z.
    return CalculateProjectionMatrix() * ScaleMatrix(1.0F, 1.0F, -1.0F) * WorldToProjector(*this);
}

void Projector::SetupProjectorSettings(Material& material, ProjectorRenderSettings& settings) const
{
    const Matrix4x4f world = WorldToProjector(*this);
    const Matrix4x4f projection = CalculateProjectionMatrix();
    const Matrix4x4f zFlip = ScaleMatrix(1.0F, 1.0F, -1.0F);
    // Halving x and y before the projection and adding 0.5 after it maps the frustum to 0..1
    // texture space. The offset is multiplied by w, so it survives the perspective divide: the
    // edges at -1 and 1 become 0 and 1, and the axis lands on 0.5.
    settings.projectorMatrix =
        (((TranslateMatrix(0.5F, 0.5F, 0.0F) * projection) * zFlip) * ScaleMatrix(0.5F, 0.5F, 1.0F)) * world;
    const float inverseFar = 1.0F / m_FarClipPlane;
    // Output x is local z / far, so with far 100 a point 25 units ahead gives 0.25.
    settings.distanceMatrix = (ZToX() * ScaleMatrix(inverseFar, inverseFar, inverseFar)) * world;
    const float inverseDepth = 1.0F / (m_FarClipPlane - m_NearClipPlane);
    // The translation comes first, giving x = (z - near) / (far - near). With planes at 0.1 and
    // 100, z = 50.05 gives 49.95 / 99.9 = 0.5.
    settings.clipMatrix = ((ZToX() * ScaleMatrix(inverseDepth, inverseDepth, inverseDepth)) *
                           TranslateMatrix(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane)) *
                          world;
    // Takes world positions straight to clip space, so the planes extracted from it can be tested
    // against world-space boxes.
    settings.frustumMatrix = (projection * zFlip) * world;
    settings.material = &material;
    settings.subShaderIndex = 0;
    const Lumivex::IntShader* shader = LumivexShaderOf(material.GetShader());
    // Zero passes, for a missing shader or one without sub-shaders, makes Projector_Render draw
    // nothing.
    settings.passCount = shader != nullptr && shader->GetSubShaderCount() > 0
                             ? uint32_t(shader->GetSubShader(0).GetValidPassCount())
                             : 0u;
}

bool Projector::PrepareRenderNode(int renderQueue, uint32_t nodeIndex, Projector& projector, RenderNodeQueue& queue,
                                  PerThreadPageAllocator& allocator)
{
    Material* material = projector.m_Material;
    if (material == nullptr || nodeIndex >= queue.GetNodes().size())
        return false;
    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (camera == nullptr || projector.GetGameObjectPtr() == nullptr)
        return false;
    // The mask with 31 keeps the shift in range, as shifting a 32-bit value by 32 or more is
    // undefined.
    const uint32_t layerBit = 1u << (projector.GetGameObject().GetLayer() & 31u);
    if ((camera->GetCullingMask() & layerBit) == 0 || camera->GetReplacementShader() != nullptr)
        return false;

    ProjectorRenderSettings settings;
    projector.SetupProjectorSettings(*material, settings);
    Plane planes[6];
    ExtractProjectionPlanes(settings.frustumMatrix, planes);
    dynamic_array<int32_t> affected(kMemTempJobAlloc);
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Tested before the box because it is the cheaper of the two.
        if ((projector.m_IgnoreLayers & (1u << (node.layer & 31u))) != 0)
            continue;
        if (IntersectAABBFrustumFull(node.rendererData.m_TransformInfo.worldAABB, planes))
        {
            // Asking for double the size keeps reallocation rare in queues with many hits.
            if (affected.size() == affected.capacity())
                affected.reserve(affected.empty() ? 1 : affected.size() * 2);
            affected.push_back(int32_t(i));
        }
    }
    if (affected.empty())
        return false;

    // Both blocks are obtained before the material reference is taken, so a failed allocation can
    // return without a reference to give back.
    auto* indices = static_cast<int32_t*>(AllocateProjectorData(allocator, affected.size() * sizeof(int32_t)));
    auto* data = static_cast<ProjectorNodeData*>(
        AllocateProjectorData(allocator, sizeof(ProjectorNodeData), alignof(ProjectorNodeData)));
    if (indices == nullptr || data == nullptr)
        return false;
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    if (shared == nullptr)
        return false;
    // The temporary list ends with this function, while the node is drawn later, hence the copy
    // into page memory.
    memcpy(indices, affected.data(), affected.size() * sizeof(int32_t));
    // Page memory is raw, so the object is constructed in place before its fields are assigned.
    new (data) ProjectorNodeData();
    data->sharedMaterialData = shared;
    data->settings = settings;
    data->nodeCount = int32_t(affected.size());
    data->nodeIndices = indices;

    RenderNode& node = queue.GetNode(nodeIndex);
    // Clears whatever the slot held before, so no stale callback or material pointer remains.
    node = RenderNode();
    node.nodeKind = kRenderNodeSelfDrawn;
    // For this self-drawn node the layer field carries the render queue, not a game object layer.
    node.layer = uint32_t(renderQueue);
    node.selfRenderCallback = &Projector_Render;
    // Pairs with AcquireSharedMaterialData above: this callback is what releases that reference.
    node.cleanupCallback = &Projector_Cleanup;
    node.customData = data;
    return true;
}

void Projector_Render(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& passContext)
{
    const auto* data = static_cast<const ProjectorNodeData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr || data->sharedMaterialData == nullptr)
        return;
    const ProjectorRenderSettings& settings = data->settings;
    Shader* shader = data->sharedMaterialData->shader;
    Lumivex::IntShader* lumivex = LumivexShaderOf(shader);
    if (settings.material == nullptr || lumivex == nullptr ||
        int(settings.subShaderIndex) >= lumivex->GetSubShaderCount())
        return;
    const Lumivex::SubShader& subShader = lumivex->GetSubShader(int(settings.subShaderIndex));
    // The shader may have fewer valid passes now than when the settings were filled; the smaller
    // count keeps GetPass in range.
    const uint32_t passCount = std::min(settings.passCount, uint32_t(subShader.GetValidPassCount()));
    GfxDevice& device = GetGfxDevice();
    // Copied by value, since SetupObjectMatrix below replaces the device's matrices for each
    // renderer. The earlier returns need no restore because nothing has been changed by then.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    for (int32_t k = 0; k < data->nodeCount; ++k)
    {
        const uint32_t index = uint32_t(data->nodeIndices[k]);
        if (index >= queue.GetNodeCount())
            continue;
        const RenderNode& node = queue.GetNode(index);
        const Matrix4x4f& world = node.rendererData.m_TransformInfo.worldMatrix;
        // The settings start from world space, while the vertices are in the renderer's object
        // space, so its world matrix is multiplied in for each node. This must come before
        // SetPassFast, which sets the pass up with the values current at that time.
        SetProjectorBuiltinMatrix(device, "tavlo_Projector", settings.projectorMatrix * world);
        SetProjectorBuiltinMatrix(device, "tavlo_ProjectorDistance", settings.distanceMatrix * world);
        SetProjectorBuiltinMatrix(device, "tavlo_ProjectorClip", settings.clipMatrix * world);
        SetupObjectMatrix(device, world, TransformType(node.rendererData.m_TransformInfo.transformType));
        if (node.renderCallback == nullptr)
            continue;
        const StaticBatchInfo& subMeshes = node.rendererData.m_StaticBatchInfo;
        for (uint32_t p = 0; p < passCount; ++p)
        {
            const ChannelAssigns* channels =
                settings.material->SetPassFast(*subShader.GetPass(int(p)), passContext, shader, int(p));
            // A pass that could not be set is skipped, and the remaining ones are still tried.
            if (channels == nullptr)
                continue;
            for (int m = 0; m < node.materialCount; ++m)
            {
                if (SlotIgnoresProjectors(node, m))
                    continue;
                // Materials beyond the last sub-mesh draw that last one again. With firstSubMesh 4
                // and subMeshCount 2, slots 0, 1 and 2 draw 4, 5 and 5. A count of zero means no
                // limit is applied.
                const int subMesh = subMeshes.subMeshCount != 0 && m >= int(subMeshes.subMeshCount)
                                        ? int(subMeshes.firstSubMesh) + int(subMeshes.subMeshCount) - 1
                                        : int(subMeshes.firstSubMesh) + m;
                node.renderCallback(queue, index, *channels, subMesh);
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void Projector_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<ProjectorNodeData*>(node.customData);
    if (data == nullptr || data->sharedMaterialData == nullptr)
        return;
    data->sharedMaterialData->Release();
    // Makes a second clean-up harmless and a later Projector_Render return early. The data block
    // itself is not freed, as it belongs to the page memory.
    data->sharedMaterialData = nullptr;
}
