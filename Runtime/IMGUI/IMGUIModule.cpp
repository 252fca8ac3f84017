// The IMGUI module's registration: the interface other code reaches it by, and the internal calls
// that give the managed GUIStyle its native value (RectOffset's are the GUI element group's).
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
class IMGUIInterface : public IIMGUI
{
public:
    MonoClass* GetGUIStyleScriptingClass() override
    {
        MonoImage* image = GetEngineImage();
        return image != nullptr ? scripting_class_from_name(image, "TavloEngine", "GUIStyle") : nullptr;
    }
};
IMGUIInterface s_Interface;

void GUIStyle_CUSTOM_Init(MonoObject* self)
{
    InitNativeValue<GUIStyle>(self);
}

void GUIStyle_CUSTOM_Cleanup(MonoObject* self)
{
    CleanupNativeValue<GUIStyle>(self);
}
} // namespace

void RegisterModuleICalls_IMGUI()
{
    scripting_add_internal_call("TavloEngine.GUIStyle::Init", reinterpret_cast<const void*>(&GUIStyle_CUSTOM_Init));
    scripting_add_internal_call("TavloEngine.GUIStyle::Cleanup",
                                reinterpret_cast<const void*>(&GUIStyle_CUSTOM_Cleanup));
}

void InitializeModule_IMGUI()
{
    SetIIMGUI(&s_Interface);
}

void CleanupModule_IMGUI()
{
    SetIIMGUI(nullptr);
}

void RegisterModule_IMGUI()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_IMGUI, &InitializeModule_IMGUI, &CleanupModule_IMGUI);
}
