#include "Runtime/Objects/Tests/ComponentStandIns.h"

TAVLO_IMPLEMENT_CLASS(Collider, "Collider", "", 56, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Collider)
TAVLO_IMPLEMENT_CLASS(BoxCollider, "BoxCollider", "", 65, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)
TAVLO_IMPLEMENT_CLASS(MeshCollider, "MeshCollider", "", 64, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)
