#include "Runtime/Animation/Avatar.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(Avatar, "Avatar", "", 90, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Avatar)

void Avatar::SetAsset(const velkran::animation::AvatarConstant& constant)
{
    m_Avatar = std::make_unique<velkran::animation::AvatarConstant>(constant);
    m_Avatar->CheckRead();
}

void Avatar::DropUnreadableConstant()
{
    ErrorStringObject(Format("The avatar '%s' has a constant that cannot be read (its stored data is cut short or "
                             "corrupt): it is dropped",
                             GetName())
                          .c_str(),
                      GetInstanceID());
    m_Avatar.reset();
}
