#include "Runtime/Mono/CoreScriptingClasses.h"

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
CoreScriptingClasses s_Classes;
MonoImage* s_FilledFrom = nullptr;

MonoClass* Find(MonoImage* image, const char* name)
{
    return mono_class_from_name(image, "TavloEngine", name);
}

MonoMethod* FindMethod(MonoClass* klass, const char* name, int parameters)
{
    return klass != nullptr ? mono_class_get_method_from_name(klass, name, parameters) : nullptr;
}
} // namespace

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    MonoImage* image = GetEngineImage();
    if (image == s_FilledFrom)
        return s_Classes;
    s_Classes = CoreScriptingClasses();
    s_FilledFrom = image;
    if (image == nullptr)
        return s_Classes;
    s_Classes.object = Find(image, "Object");
    s_Classes.monoBehaviour = Find(image, "MonoBehaviour");
    s_Classes.scriptableObject = Find(image, "ScriptableObject");
    s_Classes.iSerializationCallbackReceiver = Find(image, "ISerializationCallbackReceiver");
    s_Classes.onBeforeSerialize = FindMethod(s_Classes.iSerializationCallbackReceiver, "OnBeforeSerialize", 0);
    s_Classes.onAfterDeserialize = FindMethod(s_Classes.iSerializationCallbackReceiver, "OnAfterDeserialize", 0);
    s_Classes.vector2 = Find(image, "Vector2");
    s_Classes.vector3 = Find(image, "Vector3");
    s_Classes.vector4 = Find(image, "Vector4");
    s_Classes.rect = Find(image, "Rect");
    s_Classes.quaternion = Find(image, "Quaternion");
    s_Classes.matrix4x4 = Find(image, "Matrix4x4");
    s_Classes.bounds = Find(image, "Bounds");
    s_Classes.color = Find(image, "Color");
    s_Classes.color32 = Find(image, "Color32");
    s_Classes.layerMask = Find(image, "LayerMask");
    s_Classes.animationCurve = Find(image, "AnimationCurve");
    s_Classes.gradient = Find(image, "Gradient");
    s_Classes.rectOffset = Find(image, "RectOffset");
    s_Classes.serializeField = Find(image, "SerializeField");
    s_Classes.serializePrivateVariables = Find(image, "SerializePrivateVariables");
    s_Classes.gameObject = Find(image, "GameObject");
    s_Classes.transform = Find(image, "Transform");
    return s_Classes;
}
