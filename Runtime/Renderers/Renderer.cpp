/*
 * Ties a renderer component to the render scene and keeps its transform, materials, property
 * values and sorting in step with it. Activation and showing put the renderer's list node on
 * gRenderersToUpdate; a later UpdateAllRenderersInternal pass calls UpdateRenderer, which enters
 * it into the scene and refreshes its scene node, or takes it out. m_SceneHandle is -1 while the
 * renderer is outside the scene, and code that touches the scene node tests it first. Transform
 * and bounds changes set dirty flags and notify the scene, leaving the boxes to be computed later.
 * Changes to the number of material slots also limit the static batch's sub-mesh count.
 */
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Renderer, "Renderer", "", 25, kClassAbstract, &Renderer::InitializeClass, nullptr,
                                 &Renderer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Renderer)

RendererUpdateList gRenderersToUpdate;
// Holds renderers queued while an update pass was running, until a pass is asked to include them.
RendererUpdateList gNextFrameUpdateRenderers;

namespace
{
const uint32_t kWillRenderObjectMessageBit = 0x10;
const int kIdentityTransformHideFlags = 0x7D;
// The value above with bit 0x40 cleared; it replaces the first one when the cleanup of all objects
// begins.
const int kIdentityTransformDestroyableHideFlags = 0x3D;

// May stop resolving once the object is destroyed; GetIdentityTransform then makes a new one.
PPtr<Transform> s_IdentityTransform;

void AllowIdentityTransformDestruction()
{
    if (Transform* transform = s_IdentityTransform)
        if (GameObject* go = transform->GetGameObjectPtr())
            go->SetHideFlags(kIdentityTransformDestroyableHideFlags);
}

void OnTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Renderer*>(receiver)->TransformChanged(data.GetData<int>());
}

void OnLayersChanged(void* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->LayerChanged();
}

// Without a tag manager only the default layer exists.
TagManager* FindTagManager()
{
    return static_cast<TagManager*>(GetManagerPtrFromContext(ManagerContext::kTagManager));
}

int SortingLayerValueOf(int id)
{
    TagManager* tags = FindTagManager();
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(id) : 0;
}
// Hosts that bring the classes up before the messages are numbered register the handlers again once
// they are (the engine numbers them first).
void RegisterIfNumbered(const MessageIdentifier& message, MessageForwarder::MessagePtr handler)
{
    if (message.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Renderer>(), message, handler, message.parameterType);
}
} // namespace

// ---- update lists

void RendererListNode::RemoveFromList()
{
    // A null prev marks a node that is in no list, so removing twice is harmless. The nodes form a
    // ring through the list's root, so a linked node has two neighbours and the ends need no
    // special case.
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

void RendererUpdateList::push_front(RendererListNode& node)
{
    // A node can stand in one list at a time; pushing one that is queued elsewhere moves it here.
    node.RemoveFromList();
    node.prev = &m_Root;
    node.next = m_Root.next;
    m_Root.next->prev = &node;
    m_Root.next = &node;
}

void RendererUpdateList::append(RendererUpdateList& other)
{
    if (other.empty())
        return;
    // Both ends are saved before the other root is reset, as that root is the only way to reach
    // them. The chain is then hooked in behind the current last node without visiting its members:
    // A, B with C, D appended becomes A, B, C, D, and the other list is empty.
    RendererListNode* first = other.m_Root.next;
    RendererListNode* last = other.m_Root.prev;
    other.m_Root.prev = other.m_Root.next = &other.m_Root;
    first->prev = m_Root.prev;
    m_Root.prev->next = first;
    last->next = &m_Root;
    m_Root.prev = last;
}

bool RendererUpdateList::contains(const RendererListNode& node) const
{
    for (const RendererListNode* it = m_Root.next; it != &m_Root; it = it->next)
        if (it == &node)
            return true;
    return false;
}

Transform* GetIdentityTransform()
{
    if (Transform* transform = s_IdentityTransform)
        return transform;
    GameObject& go = CreateGameObjectWithHideFlags("InternalIdentityTransform", true, kIdentityTransformHideFlags,
                                                   "Transform", nullptr);
    s_IdentityTransform = go.QueryComponentTransform();
    // Shutdown may destroy it only once everything else goes.
    CallbackArray& shutdown = GlobalCallbacks::Get().beginCleanupAllObjects;
    // The transform can be created more than once in a run, but the callback must be registered
    // once.
    if (!shutdown.IsRegistered(&AllowIdentityTransformDestruction))
        shutdown.Register(&AllowIdentityTransformDestruction);
    return s_IdentityTransform;
}

// ---- class

Renderer::Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode)
    : Tavlo::Component(label, mode), BaseRenderer(type), m_Materials(label)
{
    // The update pass sees list nodes only; this pointer leads it back to the renderer.
    m_UpdateNode.owner = this;
    SetFlagBits(kMotionVectorsMask, kMotionVectorsShift, 1);
    SetFlagBits(kReflectionProbeUsageMask, kReflectionProbeUsageShift, 1);
    SetFlagBits(kLightProbeUsageMask, kLightProbeUsageShift, 1);
}

Renderer::~Renderer()
{
    // The node is a member of the renderer, so a list still linking it would point into freed
    // memory.
    m_UpdateNode.RemoveFromList();
    ThreadedCleanup();
}

void Renderer::InitializeClass()
{
    RegisterIfNumbered(MessageIdentifier::kTransformChanged, &OnTransformChanged);
    RegisterIfNumbered(MessageIdentifier::kLayerChanged, &OnLayersChanged);
    InitializeRendererAnimationBindingInterface();
}

void Renderer::CleanupClass()
{
    CleanupRendererAnimationBindingInterface();
    s_IdentityTransform = PPtr<Transform>();
    GlobalCallbacks::Get().beginCleanupAllObjects.Unregister(&AllowIdentityTransformDestruction);
}

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    if ((mode & 1) == 0)
        SetVisible(m_Visible != 0);
    // The value is derived from the stored ID and is looked up again when the mode has bit 0, 2 or
    // 3 set; mode 2, for example, keeps the present value.
    if (mode & 0xD)
        m_SortingLayerValue = int16_t(SortingLayerValueOf(m_SortingLayerID));
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
    {
        const bool active = go->IsActive();
        // Brings the queue in line with the game object's active state. An active renderer is
        // queued even when disabled or hidden, because UpdateRenderer decides whether it enters or
        // leaves the scene.
        if (active != m_UpdateNode.IsInList())
        {
            if (active)
                gRenderersToUpdate.push_front(m_UpdateNode);
            else
                m_UpdateNode.RemoveFromList();
        }
    }
    else
        m_UpdateNode.RemoveFromList();
    SetupSortingOverride();
}

void Renderer::MainThreadCleanup()
{
    // Normally deactivation took it out already; a scene node must never outlive its renderer.
    RemoveFromScene();
    m_UpdateNode.RemoveFromList();
    if (m_LODGroup != nullptr)
    {
        // Must come before the pointer is cleared, so that the group does not go on caching a
        // renderer that is going away.
        m_LODGroup->RemoveFromCachedRenderers(this);
        m_LODGroup = nullptr;
    }
    Tavlo::Component::MainThreadCleanup();
}

void Renderer::CheckConsistency()
{
    Tavlo::Component::CheckConsistency();
    ClampStaticBatchToMaterials();
}

void Renderer::SmartReset()
{
    Tavlo::Component::SmartReset();
    // Resizing keeps the first slot's material or, starting from none, adds an empty slot. With
    // exactly one slot, nothing here changes.
    if (m_Materials.size() != 1)
    {
        ResizeMaterials(1);
        ClampStaticBatchToMaterials();
        BoundsChanged();
    }
}

void Renderer::SupportedMessagesDidChange(int)
{
    // A renderer outside the scene can ignore the change, since UpdateSceneHandle works out the
    // same flag when it is registered.
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    const bool wants = GetGameObjectPtr() != nullptr &&
                       (GetGameObjectPtr()->GetSupportedMessages() & kWillRenderObjectMessageBit) != 0;
    node.flags = uint8_t((node.flags & ~SceneNode::kNeedsWillRenderObject) | (wants ? 1 : 0));
}

void Renderer::Deactivate(DeactivateOperation operation)
{
    Tavlo::Component::Deactivate(operation);
    // m_Enabled and m_Visible keep their values, so the renderer can be queued again once its game
    // object is active.
    RemoveFromScene();
    m_UpdateNode.RemoveFromList();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    // Passes the current visibility again just to apply the new enabled state: enabling queues the
    // renderer, disabling takes it out of the scene at once.
    SetVisible(m_Visible != 0);
}

// ---- visibility and registration

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(0);
    MessageData data;
    SendMessageAny(MessageIdentifier::kBecameVisible, data);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    MessageData data;
    SendMessageAny(MessageIdentifier::kBecameInvisible, data);
    InvokeEvent(1);
}

int Renderer::GetLayer() const
{
    return GetGameObjectPtr() != nullptr ? int(GetGameObjectPtr()->GetLayer()) : 0;
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible ? 1 : 0;
    GameObject* go = GetGameObjectPtr();
    if (m_Enabled != 0 && m_Visible != 0 && go != nullptr)
    {
        const bool active = go->IsActive();
        if (active && m_SceneHandle == -1)
        {
            // Registration waits for the update pass.
            if (!m_UpdateNode.IsInList())
                gRenderersToUpdate.push_front(m_UpdateNode);
        }
        else if (!active && m_SceneHandle != -1)
            RemoveFromSceneAndLists();
        return;
    }
    // Hiding acts immediately, unlike showing. A renderer that is queued but not yet registered
    // stays in the queue, and UpdateRenderer then finds it disabled or hidden and does not add it.
    if (m_SceneHandle != -1)
        RemoveFromSceneAndLists();
}

void Renderer::RemoveFromSceneAndLists()
{
    RemoveFromScene();
    m_UpdateNode.RemoveFromList();
    InvokeEvent(1);
}

void Renderer::UpdateRenderer()
{
    GameObject* go = GetGameObjectPtr();
    // The state is tested again because it may have changed since the renderer was queued. For one
    // already in the scene, AddToScene does nothing and the update just refreshes its node.
    if (m_Enabled != 0 && m_Visible != 0 && go != nullptr && go->IsActive())
    {
        AddToScene();
        UpdateSceneHandle();
    }
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    AddToScene(GetRendererScene());
}

void Renderer::RemoveFromScene()
{
    RemoveFromScene(GetRendererScene());
}

void Renderer::AddToScene(RendererScene& scene)
{
    if (m_SceneHandle == -1)
        m_SceneHandle = scene.AddRenderer(this);
}

void Renderer::RemoveFromScene(RendererScene& scene)
{
    if (m_SceneHandle == -1)
        return;
    // Read before the removal, so that nothing done there to the flags can hide that the renderer
    // was visible. The handle is reset before the notification too, so handlers find the renderer
    // already outside the scene.
    const uint32_t flags = m_RendererFlags;
    scene.RemoveRenderer(m_SceneHandle);
    m_SceneHandle = -1;
    if (flags & kVisibleBit)
        RendererBecameInvisible();
}

void Renderer::UpdateManagerState(bool needsUpdate)
{
    if (needsUpdate == m_UpdateNode.IsInList())
        return;
    if (needsUpdate)
        gRenderersToUpdate.push_front(m_UpdateNode);
    else
        m_UpdateNode.RemoveFromList();
}

void Renderer::UpdateAllRenderersInternal(bool includeNextFrame)
{
    if (includeNextFrame)
        gRenderersToUpdate.append(gNextFrameUpdateRenderers);
    // The pass walks the renderers queued when it began: those queued during it wait for the next
    // pass, and one unlinked by another's update before its turn is not visited.
    RendererUpdateList walking;
    walking.append(gRenderersToUpdate);
    while (RendererListNode* node = walking.front())
    {
        // Unlinked before its update, so that the renderer can queue itself again while it runs.
        node->RemoveFromList();
        node->owner->UpdateRenderer();
    }
    // If updating A queues B, B landed in gRenderersToUpdate and not in the list being walked, so
    // the loop ends. B moves to the next-frame list here and waits for a pass with
    // includeNextFrame set.
    gNextFrameUpdateRenderers.append(gRenderersToUpdate);
}

// For changes to the geometry itself: both boxes become stale. Nothing is computed here, so
// repeated calls before the next update are cheap.
void Renderer::BoundsChanged()
{
    m_LocalBoundsDirty = 1;
    m_BoundsDirty = 1;
    if (m_SceneHandle != -1)
        GetRendererScene().SetDirtyBounds(m_SceneHandle);
}

void Renderer::TransformChanged(int)
{
    // The world box follows the transform; the local one comes from the renderer's source alone.
    m_TransformDirty = 1;
    m_BoundsDirty = 1;
    if (m_SceneHandle != -1)
        GetRendererScene().SetDirtyBounds(m_SceneHandle);
}

void Renderer::LayerChanged()
{
    if (m_SceneHandle != -1)
        GetRendererScene().GetNode(m_SceneHandle).layer = uint32_t(GetLayer());
}

void Renderer::UpdateSceneHandle()
{
    if (m_SceneHandle == -1)
        return;
    RendererScene& scene = GetRendererScene();
    // GetWorldAABB supplies the current box and it is written straight into the scene's slot,
    // which is why the node's mark for a queued bounds update can be dropped below.
    scene.GetBounds(m_SceneHandle) = GetWorldAABB();
    SceneNode& node = scene.GetNode(m_SceneHandle);
    node.flags &= uint8_t(~SceneNode::kQueuedForBoundsUpdate);
    const bool wants = GetGameObjectPtr() != nullptr &&
                       (GetGameObjectPtr()->GetSupportedMessages() & kWillRenderObjectMessageBit) != 0;
    node.flags = uint8_t((node.flags & ~SceneNode::kNeedsWillRenderObject) | (wants ? 1 : 0));
    node.layer = uint32_t(GetLayer());
    UpdateLODGroup();
}

void Renderer::UpdateLODGroup()
{
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    // Without a LOD group, index and mask stay 0, which also wipes what an earlier group left in
    // the node.
    uint32_t index = 0;
    uint32_t mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(*this, index, mask);
    node.lodIndexArray = 0;
    node.lodGroupIndex = uint16_t(index & 0xFFFF);
    node.lodMask = mask;
}

// ---- transforms

Transform* Renderer::GetTransform() const
{
    // A nonzero sub-mesh count is what marks a renderer as batched. A missing root, or one that no
    // longer resolves, gives the identity transform, as does a renderer without a transform of its
    // own. Callers rely on this and use the result without a null test.
    if (m_StaticBatchInfo.subMeshCount != 0)
    {
        // The batch's vertices are in the root's space.
        if (m_StaticBatchRoot.IsNull())
            return GetIdentityTransform();
        Transform* root = m_StaticBatchRoot;
        return root != nullptr ? root : GetIdentityTransform();
    }
    GameObject* go = GetGameObjectPtr();
    Transform* own = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return own != nullptr ? own : GetIdentityTransform();
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    return GetTransform()->GetLocalToWorldMatrix();
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    return GetTransform()->GetWorldToLocalMatrix();
}

void Renderer::UpdateTransformInfo()
{
    // Matrix and local box are refreshed separately, so a renderer that just moved does not
    // rebuild its local box.
    if (m_TransformDirty)
    {
        const Transform* transform = GetTransform();
        m_TransformInfo.transformType = transform->GetTransformType();
        transform->GetLocalToWorldMatrix(m_TransformInfo.worldMatrix);
    }
    if (m_LocalBoundsDirty)
    {
        UpdateLocalAABB();
        m_LocalBoundsDirty = 0;
    }
    // Comes last because it combines the matrix and the local box brought up to date above.
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

Vector3f Renderer::GetLightProbeInterpolationPosition()
{
    // The anchor wins over the bounds. One that is set but no longer resolves falls through to the
    // centre of the world box.
    if (!m_ProbeAnchor.IsNull())
        if (Transform* anchor = m_ProbeAnchor)
            return anchor->GetPosition();
    const AABB& bounds = GetWorldAABB();
    const float values[6] = {bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z,
                             bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z};
    // A non-finite extent also rejects the box, even though the centre alone would be returned;
    // the origin is used instead.
    for (float v : values)
        if (!std::isfinite(v))
            return Vector3f(0, 0, 0);
    return bounds.m_Center;
}

// ---- materials

int Renderer::GetMaterial(int i) const
{
    // Returns an instance ID, so an index out of range looks the same as an empty slot: 0.
    if (i < 0 || size_t(i) >= m_Materials.size())
        return 0;
    return m_Materials[size_t(i)].GetInstanceID();
}

int Renderer::GetSubsetIndex(int i) const
{
    const int count = m_StaticBatchInfo.subMeshCount;
    // In a batch, slots past the end share its last sub-mesh. With firstSubMesh 4 and subMeshCount
    // 3, slot 1 gives 5 and slot 7 gives 4 + min(7, 2) = 6. Outside a batch the slot number is
    // added unclamped.
    return m_StaticBatchInfo.firstSubMesh + (count == 0 ? i : std::min(i, count - 1));
}

void Renderer::ResizeMaterials(size_t count)
{
    m_Materials.resize_initialized(count, PPtr<Material>());
}

void Renderer::ClampStaticBatchToMaterials()
{
    const uint16_t slots = uint16_t(m_Materials.size());
    // Lowers the count but never raises it: a batch of 5 sub-meshes with 2 slots becomes 2 and
    // stays 2 when slots are added later. With no slots it becomes 0, and GetTransform then treats
    // the renderer as not batched.
    m_StaticBatchInfo.subMeshCount = std::min(m_StaticBatchInfo.subMeshCount, slots);
}

void Renderer::SetMaterialCount(int count)
{
    // A negative count is ignored without a message. Growing adds empty slots; shrinking drops the
    // last ones.
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    ResizeMaterials(size_t(count));
    ClampStaticBatchToMaterials();
    BoundsChanged();
}

void Renderer::SetMaterial(PPtr<Material> material, int slot)
{
    // This setter does not grow the array, unlike GetAndAssignInstantiatedMaterial; a bad slot is
    // logged and nothing changes.
    if (slot < 0 || size_t(slot) >= m_Materials.size())
    {
        ErrorStringObject(Format("Material slot %d is out of range: the renderer has %d material slots.", slot,
                                 int(m_Materials.size()))
                              .c_str(),
                          GetInstanceID());
        return;
    }
    m_Materials[size_t(slot)] = material;
}

void Renderer::SetMaterialArray(const dynamic_array<PPtr<Material>>& materials)
{
    m_Materials.assign(materials.begin(), materials.end());
    ClampStaticBatchToMaterials();
}

Material* Renderer::GetAndAssignInstantiatedMaterial(int slot, bool allowInEditMode)
{
    if (slot < 0)
    {
        ErrorStringObject(Format("Material slot %d is out of range.", slot).c_str(), GetInstanceID());
        return nullptr;
    }
    Material* instance = nullptr;
    if (slot < GetMaterialCount() && GetMaterial(slot) != 0)
    {
        Material* material = m_Materials[size_t(slot)];
        if (material != nullptr)
        {
            instance = Material::GetInstantiatedMaterial(material, *this, allowInEditMode);
            // The slot already holds the renderer's instance, so there is nothing to store.
            if (instance == material)
                return instance;
        }
    }
    // An empty slot, or one whose material cannot be loaded, gets a copy of the default material.
    if (instance == nullptr)
        instance = Material::GetInstantiatedMaterial(nullptr, *this, allowInEditMode);
    // With no instance to store, return before the array is resized, leaving the slots untouched.
    if (instance == nullptr)
        return nullptr;
    // Grows the array just far enough: slot 3 on a renderer with one material gives max(1, 4) = 4
    // slots, with slots 1 and 2 left empty. An existing slot leaves the size alone.
    const int count = std::max(GetMaterialCount(), slot + 1);
    if (size_t(count) != m_Materials.size())
    {
        ResizeMaterials(size_t(count));
        ClampStaticBatchToMaterials();
        BoundsChanged();
    }
    m_Materials[size_t(slot)] = PPtr<Material>(instance->GetInstanceID());
    return instance;
}

void Renderer::SetStaticBatchInfo(int firstSubMesh, int subMeshCount)
{
    // Narrowed to the stored 16-bit width before comparing, so that the test sees what would be
    // written. Equal values return early and leave the boxes valid.
    const uint16_t first = uint16_t(firstSubMesh), count = uint16_t(subMeshCount);
    if (first == m_StaticBatchInfo.firstSubMesh && count == m_StaticBatchInfo.subMeshCount)
        return;
    m_StaticBatchInfo.firstSubMesh = first;
    m_StaticBatchInfo.subMeshCount = count;
    // The local box is the batch's sub-meshes' box, drawn with its root's matrix.
    m_TransformDirty = 1;
    BoundsChanged();
}

void Renderer::ResetStaticBatchInfo()
{
    m_StaticBatchInfo = StaticBatchInfo();
    BoundsChanged();
}

void Renderer::CheckStaticBatchConsistency()
{
    ClampStaticBatchToMaterials();
}

// ---- the renderer's own shader property values

ShaderPropertySheet& Renderer::GetCustomPropertiesRememberToUpdateHash()
{
    // Returns a sheet this renderer may write to, creating one if needed. Unshare keeps the write
    // from showing through to other holders of the old sheet, and the result has to be stored
    // because it may be a different object. After writing, the caller must bring the hash up to
    // date, since CopyCustomPropertiesFrom compares by it.
    SharedShaderPropertySheet* sheet = GetCustomProperties();
    if (sheet == nullptr)
        sheet = TAVLO_NEW(SharedShaderPropertySheet, GetMemoryLabel())(GetMemoryLabel());
    else
        sheet = sheet->Unshare();
    SetCustomProperties(sheet);
    return *sheet;
}

void Renderer::CopyCustomPropertiesFrom(const ShaderPropertySheet& source)
{
    const SharedShaderPropertySheet* sheet = GetCustomProperties();
    // Equal hashes are taken as equal contents, which spares unsharing and copying the sheet.
    if (sheet != nullptr && sheet->GetHash() == source.GetHash())
        return;
    GetCustomPropertiesRememberToUpdateHash().CopyFrom(source);
}

void Renderer::ClearCustomProperties()
{
    // The renderer holds a reference on its sheet and gives it back here before forgetting the
    // pointer.
    if (SharedShaderPropertySheet* sheet = GetCustomProperties())
        sheet->Release();
    SetCustomProperties(nullptr);
}

// ---- lightmaps and sorting

void Renderer::SetLightmapIndexInt(int index, LightmapType type)
{
    // Indices are kept in 16 bits. Both -1 and a rejected index end up as 0xFFFF; 70000 or -2 also
    // logs an error and does not keep the previous index.
    if (index == -1)
        m_LightmapIndex[type] = 0xFFFF;
    else if (index >= 0 && index <= 0xFFFF)
        m_LightmapIndex[type] = uint16_t(index);
    else
    {
        m_LightmapIndex[type] = 0xFFFF;
        ErrorStringObject(Format("Lightmap index must be less than %d", 0xFFFF).c_str(), GetInstanceID());
    }
}

void Renderer::SetLightmapST(const Vector4f& st, LightmapType type)
{
    // A NaN compares unequal, so it is stored.
    const Vector4f& current = m_LightmapST[type];
    if (st.x != current.x || st.y != current.y || st.z != current.z || st.w != current.w)
        m_LightmapST[type] = st;
}

void Renderer::SetSortingLayerID(int id)
{
    if (id == m_SortingLayerID)
        return;
    TagManager* tags = FindTagManager();
    // ID 0 is accepted even without a tag manager, any other ID only if the manager knows it. A
    // rejected ID leaves layer, value and sorting override as they were.
    const bool valid = id == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(id));
    if (!valid)
    {
        ErrorStringObject("Invalid layer id. Please use the unique id of the layer (which is not the same as its "
                          "index in the list).",
                          GetInstanceID());
        return;
    }
    m_SortingLayerID = id;
    // The value depends on the ID just stored, and the override is set up last so that it sees
    // both.
    m_SortingLayerValue = int16_t(SortingLayerValueOf(id));
    SetupSortingOverride();
}

void Renderer::SetSortingLayerName(const std::string& name)
{
    TagManager* tags = FindTagManager();
    // An empty name, or having no tag manager, selects layer 0.
    SetSortingLayerID(tags != nullptr && !name.empty() ? tags->GetSortingLayerUniqueIDFromName(name.c_str()) : 0);
}

std::string Renderer::GetSortingLayerName() const
{
    TagManager* tags = FindTagManager();
    // Without a tag manager, ID 0 still has the name "Default", while any other ID gives an empty
    // string.
    return tags != nullptr ? std::string(tags->GetSortingLayerNameFromUniqueID(m_SortingLayerID).c_str())
                           : std::string(m_SortingLayerID == 0 ? "Default" : "");
}

void Renderer::SetSortingOrder(int order)
{
    // Compared after narrowing to 16 bits, as it is stored. An order outside -32768 to 32767
    // wraps: 65536 becomes 0, so on a renderer with order 0 it changes nothing.
    if (int16_t(order) == m_SortingOrder)
        return;
    m_SortingOrder = int16_t(order);
    SetupSortingOverride();
}
