/*
 * Keeps a group's LOD settings and its registration with the LOD group manager in step. A change
 * to the LOD list, reference point or size goes through Cleanup and then Create, which give back
 * the old description, claim a new one and rewrite the LOD fields in the scene nodes of the listed
 * renderers. Fade settings and transform changes update the existing description in place. The
 * manager index is the state these paths share: it tells them whether there is anything to undo or
 * update. The free functions at the end measure the group's bounds, store them as point and size,
 * and force a level.
 */
#include "Runtime/Renderers/LODGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(LODGroup, "LODGroup", "", 205, kClassNone, &LODGroup::InitializeClass, nullptr,
                                 nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

namespace
{
const int kBillboardRendererPersistentTypeID = 227;
// Tested by OnTransformChanged against the mask that the transform message carries.
const int kScaleChangedBit = 0x08;

// Adapts the untyped message callback to the member function. The cast relies on the callback
// being registered for this class, as InitializeClass does.
void OnLODGroupTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<LODGroup*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void WriteSceneLODFields(Renderer& renderer, uint32_t groupIndex, uint32_t mask)
{
    // A renderer outside the scene has no node to write. GetLODGroupIndexAndMask can work out its
    // index and mask on request.
    if (!renderer.IsInScene())
        return;
    SceneNode& node = GetRendererScene().GetNode(renderer.GetSceneHandle());
    node.lodIndexArray = 0;
    node.lodGroupIndex = uint16_t(groupIndex & 0xFFFF);
    node.lodMask = mask;
}
} // namespace

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Tavlo::Component(label, mode), m_CachedRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup()
{
    // Nothing is unregistered here. The manager's description holds a raw pointer to this group,
    // so MainThreadCleanup or Deactivate has to run before destruction.
    ThreadedCleanup();
}

void LODGroup::InitializeClass()
{
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<LODGroup>(), MessageIdentifier::kTransformChanged,
                                                      &OnLODGroupTransformChanged,
                                                      MessageIdentifier::kTransformChanged.parameterType);
}

// ---- component

void LODGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    // UpdateEnabledState starts with Cleanup, so waking an already registered group does not leave
    // a second description behind.
    UpdateEnabledState(go != nullptr && go->IsActive());
    SyncLODGroupManager();
}

void LODGroup::MainThreadCleanup()
{
    // Does nothing if Deactivate already ran, because the index is then -1.
    Cleanup();
    Tavlo::Component::MainThreadCleanup();
}

void LODGroup::CheckConsistency()
{
    Tavlo::Component::CheckConsistency();
    // Extra LODs are dropped together with their renderer lists. SetLODArray does not cut the
    // list, which is why the registration loops apply the same limit themselves.
    if (m_LODs.size() > size_t(kMaximumLODLevels))
        m_LODs.resize(size_t(kMaximumLODLevels));
}

void LODGroup::Reset()
{
    // Only stored settings change here; the manager index and the cached renderers stay as they
    // are.
    Tavlo::Component::Reset();
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1.0F;
    m_LODs.clear();
}

void LODGroup::SmartReset()
{
    Tavlo::Component::SmartReset();
    // The LODs are appended, so the result is exactly these three only when the list was empty, as
    // Reset leaves it.
    for (float height : {0.6F, 0.3F, 0.1F})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::Deactivate(DeactivateOperation operation)
{
    Tavlo::Component::Deactivate(operation);
    Cleanup();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    GameObject* go = GetGameObjectPtr();
    // Disabling a group on an active object does not leave it unregistered: Create runs again and
    // gives it index 0, so it still claims its renderers but has no description to cull them by.
    UpdateEnabledState(go != nullptr && go->IsActive());
}

// ---- settings

void LODGroup::SetLODArray(const std::vector<LOD>& lods)
{
    // The old list can be overwritten before unregistering because ClearCachedRenderers walks the
    // cached renderers, not m_LODs. Renderers missing from the new list are therefore still
    // released.
    m_LODs = lods;
    SyncLODGroupManager();
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    SyncLODGroupManager();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    SyncLODGroupManager();
}

void LODGroup::SetFadeMode(int mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    // Updating in place keeps the index, a forced LOD and the per-camera fade state, which a new
    // registration would lose. Indices 0 and -1 have no description to update.
    if (m_LODGroupManagerIndex > 0)
        GetLODGroupManager().UpdateLODGroupParameters(uint32_t(m_LODGroupManagerIndex), *this, GetWorldReferencePoint(),
                                                      GetWorldSpaceSize());
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (animate == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = animate;
    if (m_LODGroupManagerIndex > 0)
        GetLODGroupManager().UpdateLODGroupParameters(uint32_t(m_LODGroupManagerIndex), *this, GetWorldReferencePoint(),
                                                      GetWorldSpaceSize());
}

bool LODGroup::IsLastLODBillboard() const
{
    // Counts references, so two entries naming the same billboard do not qualify. The manager uses
    // the answer to choose where percentage fading hands over to a transition.
    if (m_LODs.empty() || m_LODs.back().renderers.size() != 1)
        return false;
    const PPtr<Renderer>& reference = m_LODs.back().renderers[0].renderer;
    if (reference.IsNull())
        return false;
    // A reference that is not null can still resolve to no object, hence the second test below.
    const Renderer* renderer = reference;
    return renderer != nullptr && renderer->GetType()->GetPersistentTypeID() == kBillboardRendererPersistentTypeID;
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // Without a transform the local point is used as the world point.
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

Vector3f LODGroup::GetWorldSpaceScale() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
}

float LODGroup::GetWorldSpaceSize() const
{
    const Vector3f scale = GetWorldSpaceScale();
    // The largest absolute axis scale counts, so mirroring does not make the size negative. Scale
    // (2, -3, 1) with m_Size 1.5 gives 4.5.
    return std::max(std::max(std::fabs(scale.x), std::fabs(scale.y)), std::fabs(scale.z)) * m_Size;
}

// ---- registration

void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint32_t& mask) const
{
    // Built by OR, so a renderer listed in LODs 0 and 2 gets mask 5, and a repeated entry within
    // one LOD changes nothing. A renderer that is not listed gets 0.
    mask = 0;
    const int id = renderer.GetInstanceID();
    // Only the LODs a description can hold have a bit.
    const size_t count = std::min(m_LODs.size(), size_t(kMaximumLODLevels));
    for (size_t i = 0; i < count; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == id)
                mask |= 1u << i;
    // An unregistered group's -1 becomes the largest uint32_t value here, not 0.
    index = uint32_t(m_LODGroupManagerIndex);
}

void LODGroup::RemoveFromCachedRenderers(Renderer* renderer)
{
    // The cache holds raw pointers, so a renderer has to be removed before it dies or
    // ClearCachedRenderers would follow a dead pointer. The renderer's own group pointer and scene
    // node are not touched here.
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
        if (m_CachedRenderers[i] == renderer)
        {
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
}

void LODGroup::RegisterCachedRenderers()
{
    // Needs the manager index to be set already, since it is copied into the scene nodes. The
    // first visit to a renderer claims it and later visits only add bits: one listed in LODs 0 and
    // 1 gets mask 1, then 3.
    const size_t count = std::min(m_LODs.size(), size_t(kMaximumLODLevels));
    for (size_t i = 0; i < count; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            if (entry.renderer.IsNull())
                continue;
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            // A renderer belongs to one group at a time. If another group holds it, that group
            // keeps it: this one only warns and does not cache it, so clearing this group later
            // cannot detach it from its owner.
            LODGroup* owner = renderer->GetLODGroup();
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                WriteSceneLODFields(*renderer, uint32_t(m_LODGroupManagerIndex), 1u << i);
                m_CachedRenderers.push_back(renderer);
            }
            else if (owner == this)
            {
                // The node already has the group index from the first visit, and the renderer is
                // already cached.
                if (renderer->IsInScene())
                    GetRendererScene().GetNode(renderer->GetSceneHandle()).lodMask |= 1u << i;
            }
            else
                WarningStringObject(Format("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                           renderer->GetName(), GetName(), owner->GetName())
                                        .c_str(),
                                    renderer->GetInstanceID());
        }
}

void LODGroup::ClearCachedRenderers()
{
    for (Renderer* renderer : m_CachedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        // Group 0 with mask 0 is the state of a renderer that belongs to no group.
        WriteSceneLODFields(*renderer, 0, 0);
    }
    m_CachedRenderers.clear();
}

void LODGroup::NotifyLODGroupManagerIndexChange(int index)
{
    // Called by RemoveLODGroup when this group's description fills a freed slot. The LOD lists
    // have not changed, so the masks in the nodes stay valid and only the index is rewritten.
    m_LODGroupManagerIndex = index;
    for (Renderer* renderer : m_CachedRenderers)
        if (renderer->IsInScene())
        {
            SceneNode& node = GetRendererScene().GetNode(renderer->GetSceneHandle());
            node.lodIndexArray = 0;
            node.lodGroupIndex = uint16_t(uint32_t(index) & 0xFFFF);
        }
}

void LODGroup::Create()
{
    // Callers run Cleanup first. Create overwrites the index without giving back the description
    // it named.
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (m_Enabled && manager != nullptr)
        m_LODGroupManagerIndex = int(manager->AddLODGroup(*this, GetWorldReferencePoint(), GetWorldSpaceSize()));
    else
        m_LODGroupManagerIndex = 0;
    // Runs for index 0 too, so a disabled group still owns its renderers. It has to follow the
    // assignment above because it writes the index into the nodes.
    RegisterCachedRenderers();
}

void LODGroup::Cleanup()
{
    if (m_LODGroupManagerIndex == -1)
        return;
    // The renderers let go of the index before the manager frees it. RemoveLODGroup may move
    // another group into that slot, and nodes still holding the index would then follow the wrong
    // group.
    ClearCachedRenderers();
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (m_LODGroupManagerIndex != 0 && manager != nullptr)
        manager->RemoveLODGroup(uint32_t(m_LODGroupManagerIndex));
    // Marks the group unregistered, which makes a second Cleanup harmless and turns
    // SyncLODGroupManager into a no-op.
    m_LODGroupManagerIndex = -1;
}

void LODGroup::UpdateEnabledState(bool active)
{
    Cleanup();
    if (active)
        Create();
}

void LODGroup::SyncLODGroupManager()
{
    if (m_LODGroupManagerIndex == -1)
        return;
    // The index usually changes for a group that is not last. With entries 0 to 4, removing group
    // 2 moves entry 4 into slot 2, and this group comes back as 4. A forced LOD is cleared on the
    // way.
    Cleanup();
    Create();
}

void LODGroup::OnTransformChanged(int changeMask)
{
    if (m_LODGroupManagerIndex <= 0)
        return;
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (manager == nullptr)
        return;
    // The LOD distances are derived from the world size, so a scale change needs them all
    // recomputed. Moving or rotating affects just the reference point.
    if ((changeMask & kScaleChangedBit) != 0)
        manager->UpdateLODGroupParameters(uint32_t(m_LODGroupManagerIndex), *this, GetWorldReferencePoint(),
                                          GetWorldSpaceSize());
    else
        manager->UpdateLODGroupPosition(uint32_t(m_LODGroupManagerIndex), GetWorldReferencePoint());
}

void LODGroup::UpgradeFrom50Asset(const std::vector<LODStruct50>& old)
{
    // An empty old list leaves the current LODs and fade mode as they are. Otherwise the first
    // LOD's fade mode becomes the mode of the whole group and those of the other LODs are dropped;
    // a first mode other than 1 or 2 leaves m_FadeMode unchanged.
    if (old.empty())
        return;
    m_LODs.resize(old.size());
    for (size_t i = 0; i < old.size(); ++i)
    {
        m_LODs[i].screenRelativeHeight = old[i].screenRelativeHeight;
        m_LODs[i].fadeTransitionWidth = old[i].fadeTransitionWidth;
        m_LODs[i].renderers = old[i].renderers;
    }
    // The two non-zero modes swapped their numbers.
    if (old[0].fadeMode == 1)
        m_FadeMode = kFadePercentage;
    else if (old[0].fadeMode == 2)
        m_FadeMode = kFadeCrossFade;
}

// ---- bounds

void GetLODGroupAABB(MinMaxAABB& out, const LODGroup& group)
{
    out.Init();
    GameObject* go = group.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // A transform that never woke (a damaged prefab's) has no matrices to read: there is no space to
    // give the bounds in, and the box stays empty.
    if (transform != nullptr && !transform->HasHierarchy())
        return;
    // With no transform the identity is used, so the box comes out in world space.
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const LODGroup::LOD& lod : group.GetLODs())
        for (const LODGroup::LODRenderer& entry : lod.renderers)
        {
            if (entry.renderer.IsNull())
                continue;
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            const AABB local = renderer->GetLocalAABB();
            // Goes from renderer space to world space and then into the group's space, so the box
            // does not depend on where the group stands.
            const Matrix4x4f toGroup = worldToLocal * renderer->GetLocalToWorldMatrix();
            AABB transformed;
            TransformAABBSlow(local, toGroup, transformed);
            // Both boxes are axis-aligned in group space, so the two extreme corners are enough to
            // enclose the whole renderer.
            out.Encapsulate(transformed.GetMin());
            out.Encapsulate(transformed.GetMax());
        }
}

void GetLODGroupAABBUnawaken(MinMaxAABB& out, const LODGroup& group)
{
    out.Init();
    GameObject* go = group.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // A transform that never woke (a damaged prefab's) has no matrices to read: there is no space to
    // give the bounds in, and the box stays empty.
    if (transform != nullptr && !transform->HasHierarchy())
        return;
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const LODGroup::LOD& lod : group.GetLODs())
        for (const LODGroup::LODRenderer& entry : lod.renderers)
        {
            if (entry.renderer.IsNull())
                continue;
            Renderer* renderer = entry.renderer;
            MeshRenderer* meshRenderer = dynamic_pptr_cast<MeshRenderer>(renderer);
            GameObject* owner = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
            if (meshRenderer == nullptr || owner == nullptr)
                continue;
            // The bounds come from the shared mesh rather than from the renderer as in
            // GetLODGroupAABB, so a renderer without a mesh filter or mesh adds nothing.
            MeshFilter* filter = owner->QueryComponent<MeshFilter>();
            Mesh* mesh = filter != nullptr ? filter->GetSharedMesh().GetPtr() : nullptr;
            // Nor can a renderer whose transform never woke be placed: it yields no bounds.
            const Transform* placed = renderer->GetTransform();
            if (mesh == nullptr || placed == nullptr || !placed->HasHierarchy())
                continue;
            // The matrix used below is a cached one, so it has to be refreshed before it is read.
            if (renderer->IsTransformDirty())
                renderer->UpdateTransformInfo();
            AABB transformed;
            TransformAABBSlow(mesh->GetBounds(), worldToLocal * renderer->GetTransformInfo().worldMatrix, transformed);
            const Vector3f low = transformed.GetMin(), high = transformed.GetMax();
            // One NaN or infinite corner would spoil the box gathered from all the other
            // renderers.
            if (!(std::isfinite(low.x) && std::isfinite(low.y) && std::isfinite(low.z) && std::isfinite(high.x) &&
                  std::isfinite(high.y) && std::isfinite(high.z)))
                continue;
            out.Encapsulate(low);
            out.Encapsulate(high);
        }
}

void CalculateLODGroupBoundsCenterAndSize(const MinMaxAABB& box, Vector3f& centre, float& size)
{
    const float inf = std::numeric_limits<float>::infinity();
    // An empty box has its minimum at +infinity and its maximum at -infinity. It is caught before
    // the arithmetic below, where adding the two would give a NaN centre.
    const bool empty = (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
                       (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
    if (empty)
    {
        centre = Vector3f(0, 0, 0);
        size = 1.0F;
        return;
    }
    // A box from (-1, 0, -2) to (3, 2, 2) gives centre (1, 1, 0) and size 4, the longest of the
    // sides 4, 2 and 4.
    centre = (box.m_Min + box.m_Max) * 0.5F;
    const Vector3f sides = box.m_Max - box.m_Min;
    size = std::max(std::max(sides.x, sides.y), sides.z);
}

void CalculateLODGroupBoundsCenterAndSize(Vector3f& centre, float& size, const LODGroup& group)
{
    MinMaxAABB box;
    GetLODGroupAABB(box, group);
    CalculateLODGroupBoundsCenterAndSize(box, centre, size);
}

bool NeedUpdateLODGroupBoundingBox(LODGroup& group)
{
    Vector3f centre;
    float size;
    CalculateLODGroupBoundsCenterAndSize(centre, size, group);
    const Vector3f offset = centre - group.GetLocalReferencePoint();
    const float squared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    // Compares squared lengths, which saves a square root. Both tolerances are absolute, in the
    // group's local units.
    return squared > Vector3f::epsilon * Vector3f::epsilon || std::fabs(size - group.GetSize()) > 1e-6F;
}

void UpdateLODGroupBoundingBox(LODGroup& group)
{
    Vector3f centre;
    float size;
    CalculateLODGroupBoundsCenterAndSize(centre, size, group);
    // Each setter registers a registered group anew, so a manager index read before this call may
    // be out of date after it.
    group.SetLocalReferencePoint(centre);
    group.SetSize(size);
}

void ForceLODLevel(const LODGroup& group, int level)
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    const int index = group.GetLODGroupManagerIndex();
    // A negative level passes the first test even for a group without LODs, so clearing is
    // possible there too.
    if (level >= int(group.GetLODCount()) || index < 0 || manager == nullptr)
    {
        WarningString("SetLODs: Attempting to force a LOD outside the number available LODs");
        return;
    }
    // A group registered without the manager has no description to force.
    if (index == 0)
        return;
    // Level 2 gives mask 4. Mask 0 means nothing is forced and returns the group to selection by
    // distance.
    manager->SetForceLODMask(uint32_t(index), level < 0 ? 0u : 1u << level);
}
