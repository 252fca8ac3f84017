#include "Runtime/Animation/Director/DirectorPlayer.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(DirectorPlayer, "DirectorPlayer", "", 320, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(DirectorPlayer)
