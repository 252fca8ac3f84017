#include "Runtime/Objects/NamedObject.h"

#include <cstring>

#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(NamedObject, "NamedObject", "", 130, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    const char* current = m_Name.c_str();
    if (current != nullptr && strcmp(current, name) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}
