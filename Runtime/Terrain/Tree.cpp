#include "Runtime/Terrain/Tree.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(Tree, "Tree", "", 193, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tree)
