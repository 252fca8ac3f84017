#include "Runtime/Animation/Avatar.h"

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(Avatar, "Avatar", "", 90, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Avatar)

void Avatar::SetAsset(const velkran::animation::AvatarConstant& constant)
{
    m_Avatar = std::make_unique<velkran::animation::AvatarConstant>(constant);
    m_Avatar->CheckRead();
}
