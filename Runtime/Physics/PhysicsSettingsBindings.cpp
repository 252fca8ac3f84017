// Physics settings and the check of script enumeration values.
#include "Runtime/Physics/PhysicsBindingsInternal.h"

namespace physicsbindings
{
// ---- Physics settings. The three of an older interface read 0 and ignore sets, without asking
// for the manager.
float Physics_Obsolete_get()
{
    return 0.0f;
}
void Physics_Obsolete_set(float)
{
}

// Any non-zero byte is true; no manager setter is involved.
void Physics_set_queriesHitBackfaces(uint8_t value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->m_QueriesHitBackfaces = value != 0;
}

// ---- values outside a script enumeration are refused with one error; the old value stays.
bool CheckScriptEnum(int value, std::initializer_list<int> valid, const char* what)
{
    for (int v : valid)
        if (v == value)
            return true;
    char message[128];
    snprintf(message, sizeof(message), "%d is not a valid %s", value, what);
    ErrorString(message);
    return false;
}

} // namespace physicsbindings
