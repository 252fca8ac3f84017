#include "Runtime/Input/GUIEventManager.h"

namespace
{
GUIEventManager s_GUIEventManager;
}

GUIEventManager& GetGUIEventManager()
{
    return s_GUIEventManager;
}
