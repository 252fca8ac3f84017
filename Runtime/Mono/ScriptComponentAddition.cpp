#include "Runtime/Mono/ScriptComponentAddition.h"

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
enum
{
    kMonoBehaviourClassID = 114
};
// How objects made from code are awoken.
constexpr int kInstantiateOrCreateFromCodeAwakeFromLoad = 4;

CreateMonoScriptFunction s_CreateMonoScript = nullptr;

void LogPlain(const std::string& text, int instanceID)
{
    DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeLog, instanceID);
}

MonoObject* WrapperOrLog(Tavlo::Component* component, const std::string& error, GameObject& gameObject)
{
    if (component != nullptr)
        return Scripting::ScriptingWrapperFor(component);
    if (!error.empty())
        LogPlain(error, gameObject.GetInstanceID());
    return nullptr;
}
} // namespace

void SetCreateMonoScriptFromScriptingType(CreateMonoScriptFunction function)
{
    s_CreateMonoScript = function;
}

Object* MakeMonoScriptForClass(MonoClass* klass)
{
    return s_CreateMonoScript != nullptr ? s_CreateMonoScript(klass) : CreateMonoScriptFromScriptingType(klass);
}

GameObject* MonoCreateGameObject(const char* name)
{
    GameObject* gameObject =
        static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (gameObject == nullptr)
        return nullptr;
    gameObject->Reset();
    gameObject->SetName(name != nullptr ? name : "New Game Object");
    gameObject->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    std::string error;
    if (AddComponent(*gameObject, "Transform", &error) == nullptr)
        ErrorStringObject(error.c_str(), gameObject->GetInstanceID());
    gameObject->Activate();
    return gameObject;
}

MonoObject* MonoAddComponent(GameObject& gameObject, const char* className)
{
    std::string error;
    Tavlo::Component* component = AddComponent(gameObject, className, &error);
    if (component == nullptr)
    {
        LogPlain(error, gameObject.GetInstanceID());
        return nullptr;
    }
    return Scripting::ScriptingWrapperFor(component);
}

MonoObject* MonoAddComponentWithType(GameObject& gameObject, MonoObject* systemType)
{
    MonoClass* klass = scripting_class_from_systemtypeinstance(systemType);
    if (klass == nullptr)
    {
        WarningStringObject("AddComponent asking for invalid type", gameObject.GetInstanceID());
        return nullptr;
    }
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (klass == core.monoBehaviour)
    {
        ErrorStringObject("AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
                          "MonoBehaviour and add it instead.",
                          gameObject.GetInstanceID());
        return nullptr;
    }
    std::string error;
    Tavlo::Component* component = nullptr;
    ScriptingClassPtr scriptClass = reinterpret_cast<ScriptingClassPtr>(klass);
    if (scripting_class_has_parent(klass, core.monoBehaviour))
    {
        ComponentScripting* scripting = GetComponentScripting();
        MonoManager* manager = GetMonoManagerPtr();
        const bool hasScript =
            (manager != nullptr && manager->GetScriptManager().FindRuntimeScript(klass) != nullptr) ||
            (scripting != nullptr && scripting->FindRuntimeScript(scriptClass) != nullptr);
        if (!hasScript)
            MakeMonoScriptForClass(klass);
        component = AddComponent(gameObject, kMonoBehaviourClassID, scriptClass, &error);
    }
    else
    {
        const char* name = scripting_class_get_name(klass);
        const int classID = Object::StringToClassID(name);
        if (classID == -1)
        {
            WarningStringObject(
                Format("AddComponent asking for \"%s\" which is not a Tavlo engine type.", name).c_str(),
                gameObject.GetInstanceID());
            return nullptr;
        }
        component = AddComponent(gameObject, classID, nullptr, &error);
    }
    return WrapperOrLog(component, error, gameObject);
}
