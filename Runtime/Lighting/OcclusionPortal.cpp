/*
 * Passes a portal's state to the renderer scene whenever it is set, loaded or deactivated. Index
 * -1 means the portal is not bound to a gate; changes are then only kept in m_Open and nothing is
 * sent.
 */
#include "Runtime/Lighting/OcclusionPortal.h"

#include "Runtime/Lighting/RendererScene.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(OcclusionPortal, "OcclusionPortal", "", 41, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)

bool OcclusionPortal::CalculatePortalEnabled() const
{
    const GameObject* go = GetGameObjectPtr();
    // True lets visibility through, so a portal blocks only when it is closed and its game object
    // is active.
    return go == nullptr || !go->IsActive() || m_Open;
}

void OcclusionPortal::SetIsOpen(bool open)
{
    m_Open = open;
    if (m_PortalIndex != -1)
        GetRendererScene().SetOcclusionPortalEnabled(unsigned(m_PortalIndex), CalculatePortalEnabled());
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_PortalIndex != -1)
        GetRendererScene().SetOcclusionPortalEnabled(unsigned(m_PortalIndex), CalculatePortalEnabled());
}

// A portal on its way out (or whose object goes inactive) blocks nothing, whatever it was set to.
void OcclusionPortal::Deactivate(DeactivateOperation)
{
    if (m_PortalIndex != -1)
        GetRendererScene().SetOcclusionPortalEnabled(unsigned(m_PortalIndex), true);
}
