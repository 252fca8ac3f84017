#include "Runtime/Lighting/OcclusionArea.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(OcclusionArea, "OcclusionArea", "", 192, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)
