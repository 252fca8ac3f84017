// The IMGUI module's registration: the interface other code reaches it by, and the internal calls
// of the managed Event, GUIUtility, GUIClip and GUIStyle classes (RectOffset's are the GUI element
// group's).
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// Carries calls from other code into the GUI module. It keeps no state: each answer is looked up
// again in the engine image or forwarded to a native function, so it gives usable fallbacks while
// the engine assembly or the manager is absent.
class IMGUIInterface : public IIMGUI
{
public:
    MonoClass* GetGUIStyleScriptingClass() override
    {
        MonoImage* image = GetEngineImage();
        return image != nullptr ? scripting_class_from_name(image, "TavloEngine", "GUIStyle") : nullptr;
    }
    // Runs the managed GetGUITargetAttrValue for the class and the method name "OnGUI" and unboxes
    // the int it returns. A missing attribute class, a null klass, a managed exception or a null
    // result all give -1, so a script is shown on all displays when the query fails.
    int QueryGUIDisplayTarget(MonoClass* klass) override
    {
        MonoImage* image = GetEngineImage();
        MonoClass* attribute =
            image != nullptr ? scripting_class_from_name(image, "TavloEngine", "GUITargetAttribute") : nullptr;
        if (attribute == nullptr || klass == nullptr)
            return kAllDisplays;
        ScriptingInvocation query(attribute, "GetGUITargetAttrValue");
        query.AddObject(scripting_class_get_object(klass));
        query.AddString("OnGUI");
        MonoObject* exception = nullptr;
        MonoObject* result = query.Invoke(&exception);
        return exception == nullptr && result != nullptr ? *static_cast<int*>(scripting_object_unbox(result))
                                                         : kAllDisplays;
    }
    void AddGUIScript(GUIScriptListNode& node) override
    {
        // Without a manager the node is left unlinked and nothing is reported.
        if (GUIManager* manager = GetGUIManagerPtr())
            manager->AddGUIScript(node);
    }
    bool MonoBehaviourDoGUI(int display, ObjectGUIState& state, int layoutType, int value,
                            const ScriptingMethodMono& method, MonoBehaviour& behaviour) override
    {
        // The leading :: selects the free function. Without it the name would find this member and
        // the call would recurse without end.
        return ::MonoBehaviourDoGUI(display, state, layoutType, value, method, behaviour);
    }

private:
    static constexpr int kAllDisplays = -1;
};
// Static storage keeps the object alive for as long as SetIIMGUI's pointer to it is in use.
IMGUIInterface s_Interface;

} // namespace

// The registration test compares this order: the style group comes before the GUIUtility and
// GUIClip group.
void RegisterModuleICalls_IMGUI()
{
    ExportEventBindings();
    ExportGUIBindings();
    ExportGUILayoutUtilityBindings();
    ExportGUISkinBindings();
    ExportGUIStyleBindings();
    ExportGUIUtilityBindings();
    ExportGUIDebuggerBindings();
}

void InitializeModule_IMGUI()
{
    SetIIMGUI(&s_Interface);
    SetupIMGUIScriptingClasses();
    GUIManager::InitGUIManager();
}

// Undoes InitializeModule_IMGUI from the back: the manager goes while the interface is still
// reachable, then the pointer is withdrawn. The scripting class table stays registered, and its
// own flag keeps a later start from registering it twice.
void CleanupModule_IMGUI()
{
    GUIManager::CleanupGUIManager();
    SetIIMGUI(nullptr);
}

void RegisterModule_IMGUI()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_IMGUI, &InitializeModule_IMGUI, &CleanupModule_IMGUI);
}
