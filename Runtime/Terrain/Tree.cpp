/*
 * Fills a renderer's shader properties with wind just before it is drawn. The will-render message
 * reaches OnWillRenderObject, which goes one of two ways: with a wind asset the full tree wind is
 * computed, without one the zones' force goes in as a single vector. In an LOD group the first
 * mesh tree with the same asset stands for the others: it holds the clocks, the local wind and the
 * time stamp, and they copy from its sheet. The stamp keeps the clocks from moving twice in one
 * frame, whichever level renders first.
 */
#include "Runtime/Terrain/Tree.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Wind/WindZone.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Tree, "Tree", "", 193, kClassSealed, &Tree::InitializeClass, nullptr,
                                 &Tree::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tree)

namespace
{
// Looked up each time: the name table may be rebuilt with the engine.
Lumivex::FastPropertyName WindName()
{
    return Lumivex::FastPropertyName("_Wind");
}
// Looked up each time: the name table may be rebuilt with the engine.
Lumivex::FastPropertyName WindQualityName()
{
    return Lumivex::FastPropertyName("_WindQuality");
}
// Looked up each time: the name table may be rebuilt with the engine.
Lumivex::FastPropertyName TreeWindEnabledName()
{
    return Lumivex::FastPropertyName("_WindEnabled");
}

// The tree on a cached renderer's game object when it blows with the same asset.
Tree* TreeWithAsset(Renderer* renderer, int assetID)
{
    GameObject* go = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
    Tree* tree = go != nullptr ? go->QueryComponent<Tree>() : nullptr;
    // Comparing instance IDs is enough to tell the same asset. A null renderer, one without a game
    // object and one without a Tree all give null.
    return tree != nullptr && tree->GetSpeedTreeWindAsset().GetInstanceID() == assetID ? tree : nullptr;
}

// No time manager before the settings load: time stands at 0.
float FrameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetCurTime()) : 0.0F;
}
} // namespace

// Connects the message to the method through a lambda without captures, which gets the component
// as a void pointer. While the message has no number, nothing is registered.
void Tree::InitializeClass()
{
    // Hosts that bring the classes up before the messages are numbered register again later.
    if (MessageIdentifier::kOnWillRenderObject.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<Tree>(), MessageIdentifier::kOnWillRenderObject,
            [](void* receiver, int, MessageData&) { static_cast<Tree*>(receiver)->OnWillRenderObject(); },
            MessageIdentifier::kOnWillRenderObject.parameterType);
}

void Tree::OnWillRenderObject()
{
    GameObject* go = GetGameObjectPtr();
    Renderer* renderer = go != nullptr ? go->QueryComponent<Renderer>() : nullptr;
    if (renderer == nullptr)
        return;
    bool result = false;
    SpeedTreeWindAsset* asset =
        m_SpeedTreeWindAsset.GetInstanceID() != 0 ? static_cast<SpeedTreeWindAsset*>(m_SpeedTreeWindAsset) : nullptr;
    if (asset != nullptr)
        result = ComputeSpeedTreeWindProperties(*asset);
    else
    {
        const AABB& bounds = renderer->GetWorldAABB();
        Vector4f w = WindManager::GetInstance().ComputeWindForce(bounds);
        ShaderPropertySheet& sheet = renderer->GetCustomPropertiesRememberToUpdateHash();
        // Emptied first, so that values from an earlier asset don't stay beside "_Wind".
        sheet.Clear(true);
        // A zero vector is the same in any frame, so the turn is skipped. The fourth value is not
        // part of the direction and passes through unchanged.
        if (w.x != 0.0F || w.y != 0.0F || w.z != 0.0F || w.w != 0.0F)
            if (Transform* transform = go->QueryComponentTransform())
            {
                const Vector3f local = transform->InverseTransformDirection(Vector3f(w.x, w.y, w.z));
                w = Vector4f(local.x, local.y, local.z, w.w);
            }
        sheet.SetVector(WindName(), w);
        // The hash is computed after the last write, so that it covers the new vector.
        sheet.ComputeHash();
    }
    // Written on each render, so a mesh renderer loses the flag at its next render once the asset
    // is removed or the wind is no longer enabled.
    if (renderer->Is<MeshRenderer>())
        static_cast<MeshRenderer*>(renderer)->SetUseTreeWind(result);
}

bool Tree::ComputeSpeedTreeWindProperties(SpeedTreeWindAsset& asset)
{
    GameObject* go = GetGameObjectPtr();
    Renderer* renderer = go != nullptr ? go->QueryComponent<Renderer>() : nullptr;
    if (renderer == nullptr)
        return false;
    const Tavlo::Type* type = renderer->GetType();
    const dynamic_array<PPtr<Material>>& materials = renderer->GetMaterialArray();
    Material* first =
        !materials.empty() && materials[0].GetInstanceID() != 0 ? static_cast<Material*>(materials[0]) : nullptr;
    // Materials after the first are not looked at. A missing property and a value of 0 both mean
    // no tree wind.
    if (first == nullptr || !first->HasProperty(WindQualityName()) || first->GetFloat(WindQualityName()) == 0.0F)
    {
        // No frame time equals -1, so the next call with a usable material computes at once. With
        // the old stamp kept, a later call in the same frame would skip the computation and leave
        // the cleared sheet empty.
        m_LastWindTime = -1.0F;
        renderer->ClearCustomProperties();
        return false;
    }

    const int assetID = asset.GetInstanceID();
    LODGroup* group = renderer->GetLODGroup();
    const bool grouped = group != nullptr && !group->GetCachedRenderers().empty();
    // A tree stands for itself unless the group has a matching mesh tree. Billboards don't
    // qualify, because their sheet holds just part of the values that meshes need.
    Tree* representative = this;
    if (grouped)
        for (Renderer* cached : group->GetCachedRenderers())
            if (cached != nullptr && cached->GetType() == TypeOf<MeshRenderer>())
                if (Tree* candidate = TreeWithAsset(cached, assetID))
                {
                    representative = candidate;
                    break;
                }
    Renderer* representativeRenderer =
        representative == this ? renderer : representative->GetGameObjectPtr()->QueryComponent<Renderer>();

    const float now = FrameTime();
    // Example: at time 2.5 the first level to render ticks and stamps 2.5 on the representative;
    // another level or camera at 2.5 goes straight to the copying below.
    if (representative->m_LastWindTime != now)
    {
        AABB bounds = renderer->GetWorldAABB();
        if (grouped)
        {
            // The wind is sampled over the box round all levels that share the asset, so the
            // result doesn't depend on which level asked first.
            MinMaxAABB box;
            bool any = false;
            for (Renderer* cached : group->GetCachedRenderers())
                if (TreeWithAsset(cached, assetID) != nullptr)
                {
                    const AABB& each = cached->GetWorldAABB();
                    box.Encapsulate(each.GetMin());
                    box.Encapsulate(each.GetMax());
                    any = true;
                }
            if (any)
                bounds = AABB(box.GetCenter(), box.GetExtent());
        }
        SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
        // The clocks and local wind are the representative's, not this tree's; otherwise the
        // levels would sway out of step and jump when one replaces another.
        SpeedTreeWind* wind = manager.TickWind(representative->m_WindTimes, representative->m_LocalWind, bounds, asset);
        // The small set is for a billboard that stands for itself. A representative found in the
        // group is a mesh and gets the full set.
        const bool billboardOnly = representative == this && type == TypeOf<BillboardRenderer>();
        ShaderPropertySheet& sheet = representativeRenderer->GetCustomPropertiesRememberToUpdateHash();
        SpeedTreeWindManager::PrepareWindProperties(sheet, billboardOnly);
        SpeedTreeWindManager::FillWindProperties(sheet, billboardOnly, wind, representative->m_WindTimes);
        representative->m_LastWindTime = now;
    }

    ShaderPropertySheet& source = representativeRenderer->GetCustomPropertiesRememberToUpdateHash();
    if (representative != this)
    {
        if (type == TypeOf<MeshRenderer>())
            renderer->CopyCustomPropertiesFrom(source);
        else if (type == TypeOf<BillboardRenderer>())
        {
            ShaderPropertySheet& own = renderer->GetCustomPropertiesRememberToUpdateHash();
            SpeedTreeWindManager::FillGlobalWindOnlyPropertiesFrom(own, source);
            own.ComputeHash();
            static_cast<BillboardRenderer*>(renderer)->SetWindTime(representative->m_WindTimes.m_OscillationTimes[0]);
        }
    }
    else if (type == TypeOf<BillboardRenderer>())
        static_cast<BillboardRenderer*>(renderer)->SetWindTime(m_WindTimes.m_OscillationTimes[0]);
    // Read from the representative's sheet, so the levels of a group agree. A sheet without the
    // property counts as no wind.
    const int enabled = source.FindProperty(TreeWindEnabledName(), ShaderPropertySheet::kFloat);
    return enabled >= 0 && *source.GetFloatValue(enabled) == 1.0F;
}

// The renderer can outlive this component, so what was written to it is undone here, while the
// game object can still be reached.
void Tree::WillDestroyComponent()
{
    GameObject* go = GetGameObjectPtr();
    if (MeshRenderer* renderer = go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr)
    {
        renderer->ClearCustomProperties();
        renderer->SetUseTreeWind(false);
    }
    SpeedTreeWindManager::GetInstance().DeleteLocalWind(m_LocalWind);
    // Nulled so that GetLocalWind can't hand out the wind just given back.
    m_LocalWind = nullptr;
}
