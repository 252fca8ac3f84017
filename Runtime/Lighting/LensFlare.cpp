/*
 * Feeds two kinds of component into the flare manager: sources that own a slot there, and camera
 * layers that own a visibility record. A LensFlare keeps its settings in its own fields and pushes
 * them all through UpdateFlare when it is added, when its transform changes and when a setter runs
 * while it holds a slot. FlareLayer also installs the stage hook by which cameras draw the flares.
 * In both, the stored handle or camera tells whether there is anything to update or remove.
 */
#include "Runtime/Lighting/LensFlare.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/StoredLayerMask.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(LensFlare, "LensFlare", "", 123, kClassNone, &LensFlare::InitializeClass, nullptr,
                                 nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LensFlare)
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(FlareLayer, "FlareLayer", "", 124, kClassNone, &FlareLayer::InitializeClass, nullptr,
                                 &FlareLayer::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

namespace
{
void OnLensFlareTransformChanged(void* receiver, int, MessageData&)
{
    static_cast<LensFlare*>(receiver)->TransformChanged();
}
} // namespace

void LensFlare::InitializeClass()
{
    // Hosts that bring the classes up before the messages are numbered register it later.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<LensFlare>(), MessageIdentifier::kTransformChanged,
                                                      &OnLensFlareTransformChanged, GetBuiltinTypeRecord("int"));
}

// The slot handle is not transferred: it means something only to the running manager, and
// AddToManager obtains a new one.
template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    StoredLayerMask ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}

// Only fields change here; a slot already held receives the new values with the next UpdateFlare.
void LensFlare::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBAf(1.0F, 1.0F, 1.0F, 0.0F);
    m_Brightness = 1.0F;
    m_FadeSpeed = 3.0F;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // The persistent manager's pass for loaded objects was just added with its stored state.
    if ((int(mode) & 1) == 0 && m_FlareHandle != -1)
        UpdateFlare();
}

// Needs a held slot, so callers test the handle first. The one vector is a world direction for a
// directional source and a position otherwise; it stays zero without a transform.
void LensFlare::UpdateFlare()
{
    const Transform* transform = GetGameObject().QueryComponentTransform();
    Vector3f vector(0.0F, 0.0F, 0.0F);
    if (transform != nullptr)
        vector = m_Directional ? transform->TransformDirection(Vector3f(0.0F, 0.0F, 1.0F)) : transform->GetPosition();
    const Flare* flare = m_Flare;
    GetFlareManager().UpdateFlare(m_FlareHandle, flare, vector, m_Directional, m_Brightness, m_Color, m_FadeSpeed,
                                  m_IgnoreLayers);
}

void LensFlare::AddToManager()
{
    // The slot must exist before UpdateFlare can fill it.
    m_FlareHandle = GetFlareManager().AddFlare();
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    if (m_FlareHandle != -1)
        GetFlareManager().DeleteFlare(m_FlareHandle);
    // From here on setters and transform changes touch only the fields, and a second removal does
    // nothing.
    m_FlareHandle = -1;
}

void LensFlare::TransformChanged()
{
    if (m_FlareHandle != -1)
        UpdateFlare();
}

// Like the setters below, stores the value in any case and pushes it only into a held slot; a
// change made while disabled reaches the manager through AddToManager.
void LensFlare::SetFlare(int flareInstanceID)
{
    m_Flare = PPtr<Flare>(flareInstanceID);
    if (m_FlareHandle != -1)
        UpdateFlare();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    if (m_FlareHandle != -1)
        UpdateFlare();
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
    if (m_FlareHandle != -1)
        UpdateFlare();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    if (m_FlareHandle != -1)
        UpdateFlare();
}

void FlareLayer::InitializeClass()
{
    // The camera draws the flares after its scene through its stage table.
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    hooks.flares = &RenderCameraFlares;
    SetRenderLoopStageHooks(hooks);
}

void FlareLayer::CleanupClass()
{
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    // Another flare hook installed since then is left in place.
    if (hooks.flares == &RenderCameraFlares)
    {
        hooks.flares = nullptr;
        SetRenderLoopStageHooks(hooks);
    }
}

void FlareLayer::AddToManager()
{
    const Camera* camera = GetGameObject().QueryComponent<Camera>();
    // Without a camera m_Camera stays null, so the later removal has nothing to erase.
    if (camera == nullptr)
        return;
    m_Camera = camera;
    GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    // The camera is passed by reference, so it must still exist when its layer is removed.
    if (m_Camera != nullptr)
        GetFlareManager().RemoveCamera(*m_Camera);
    m_Camera = nullptr;
}
