// Internal calls of TavloEngine.ClusterInput. Without the cluster-input manager or the cluster
// renderer every call does nothing and answers its type's default.
#include "Runtime/ClusterInput/ClusterInputBindings.h"
#include "Runtime/ClusterInput/ClusterInputManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"

namespace
{
// Looked up anew on every call, so no binding holds a manager pointer that could outlive the
// manager.
ClusterInputManager* Manager()
{
    ClusterInputManager* manager = GetClusterInputManagerPtr();
    return manager != nullptr && GetIClusterRenderer() != nullptr ? manager : nullptr;
}

// The result points into one of the manager's vectors. Adding an entry can move that vector's
// elements, so the bindings use the pointer at once and do not keep it.
ClusterInput* FindInput(MonoString* name)
{
    // Going through c_str() ends the key at the first zero character.
    const core::string key = MonoStringToCpp(name).c_str();
    ClusterInputManager* manager = Manager();
    return manager != nullptr ? manager->GetInput(key) : nullptr;
}

// Only entries of type custom take values from scripts.
ClusterInput* FindCustomInput(MonoString* name)
{
    ClusterInput* input = FindInput(name);
    // Entries of the other types get their values from Update on the master, which would overwrite
    // a script's value on the next frame; a custom entry is left alone there.
    return input != nullptr && input->m_Type == kClusterInputCustom ? input : nullptr;
}

// Reads from an entry of any type, without comparing the type: a button entry answers its axis
// field, which stays 0 unless something sets it.
float ClusterInput_CUSTOM_GetAxis(MonoString* name)
{
    const ClusterInput* input = FindInput(name);
    return input != nullptr ? input->GetAxis() : 0.0F;
}
bool ClusterInput_CUSTOM_GetButton(MonoString* name)
{
    const ClusterInput* input = FindInput(name);
    return input != nullptr && input->GetButton();
}
// The vector goes back through the out pointer, which is written whether or not the entry exists.
void ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerPosition(MonoString* name, Vector3f* out)
{
    const ClusterInput* input = FindInput(name);
    *out = input != nullptr ? input->GetTrackerPosition() : Vector3f(0.0F, 0.0F, 0.0F);
}
void ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerRotation(MonoString* name, Quaternionf* out)
{
    // An unknown name gives the identity rotation, the same value a new entry starts with.
    const ClusterInput* input = FindInput(name);
    *out = input != nullptr ? input->GetTrackerRotation() : Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
}
// Gives the script no sign of a refusal: an unknown name and an entry of another type are both
// passed over silently.
void ClusterInput_CUSTOM_SetAxis(MonoString* name, float value)
{
    if (ClusterInput* input = FindCustomInput(name))
        input->SetAxis(value);
}
void ClusterInput_CUSTOM_SetButton(MonoString* name, bool value)
{
    if (ClusterInput* input = FindCustomInput(name))
        input->SetButton(value);
}
void ClusterInput_CUSTOM_INTERNAL_CALL_SetTrackerPosition(MonoString* name, const Vector3f* value)
{
    // The value pointer is read only once a custom entry has been found.
    if (ClusterInput* input = FindCustomInput(name))
        input->SetTrackerPosition(*value);
}
void ClusterInput_CUSTOM_INTERNAL_CALL_SetTrackerRotation(MonoString* name, const Quaternionf* value)
{
    if (ClusterInput* input = FindCustomInput(name))
        input->SetTrackerRotation(*value);
}
// False stands for a missing manager or cluster renderer as well as for a name already taken; in
// the latter case the manager also prints the reason to the console.
bool ClusterInput_CUSTOM_AddInput(MonoString* name, MonoString* device, MonoString* server, int index, int type)
{
    const core::string n = MonoStringToCpp(name).c_str(), d = MonoStringToCpp(device).c_str(),
                       s = MonoStringToCpp(server).c_str();
    ClusterInputManager* manager = Manager();
    return manager != nullptr && manager->AddInput(n, d, s, index, type);
}
// Reaches only entries that were added at run time; the manager refuses the declared ones.
bool ClusterInput_CUSTOM_EditInput(MonoString* name, MonoString* device, MonoString* server, int index, int type)
{
    const core::string n = MonoStringToCpp(name).c_str(), d = MonoStringToCpp(device).c_str(),
                       s = MonoStringToCpp(server).c_str();
    ClusterInputManager* manager = Manager();
    return manager != nullptr && manager->EditInput(n, d, s, index, type);
}
// False covers an unknown name, an entry with no device yet and a link that is not up, so a script
// cannot tell these apart.
bool ClusterInput_CUSTOM_CheckConnectionToServer(MonoString* name)
{
    const core::string n = MonoStringToCpp(name).c_str();
    ClusterInputManager* manager = Manager();
    return manager != nullptr && manager->CheckConnectionToServer(n);
}
} // namespace

void ExportClusterInputBindings()
{
    struct Call
    {
        const char* name;
        // The functions differ in signature, so their addresses are held untyped. The compiler
        // therefore cannot check them against the managed declarations; change both sides
        // together.
        const void* function;
    };
    const Call calls[] = {
        {"GetAxis", reinterpret_cast<const void*>(&ClusterInput_CUSTOM_GetAxis)},
        {"GetButton", reinterpret_cast<const void*>(&ClusterInput_CUSTOM_GetButton)},
        {"INTERNAL_CALL_GetTrackerPosition",
         reinterpret_cast<const void*>(&ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerPosition)},
        {"INTERNAL_CALL_GetTrackerRotation",
         reinterpret_cast<const void*>(&ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerRotation)},
        {"SetAxis", reinterpret_cast<const void*>(&ClusterInput_CUSTOM_SetAxis)},
        {"SetButton", reinterpret_cast<const void*>(&ClusterInput_CUSTOM_SetButton)},
        {"INTERNAL_CALL_SetTrackerPosition",
         reinterpret_cast<const void*>(&ClusterInput_CUSTOM_INTERNAL_CALL_SetTrackerPosition)},
        {"INTERNAL_CALL_SetTrackerRotation",
         reinterpret_cast<const void*>(&ClusterInput_CUSTOM_INTERNAL_CALL_SetTrackerRotation)},
        {"AddInput", reinterpret_cast<const void*>(&ClusterInput_CUSTOM_AddInput)},
        {"EditInput", reinterpret_cast<const void*>(&ClusterInput_CUSTOM_EditInput)},
        {"CheckConnectionToServer", reinterpret_cast<const void*>(&ClusterInput_CUSTOM_CheckConnectionToServer)},
    };
    // Each name is joined to its class, so the first one registers as
    // "TavloEngine.ClusterInput::GetAxis".
    for (const Call& call : calls)
        scripting_add_internal_call((std::string("TavloEngine.ClusterInput::") + call.name).c_str(), call.function);
}
