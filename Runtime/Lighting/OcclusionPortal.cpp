#include "Runtime/Lighting/OcclusionPortal.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(OcclusionPortal, "OcclusionPortal", "", 41, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)

void OcclusionPortal::SetIsOpen(bool open)
{
    m_Open = open;
}
