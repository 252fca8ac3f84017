#pragma once
// The engine's managed classes and methods that native code compares against or calls, looked up
// in the engine assembly (GetEngineImage) on first use and again whenever that image changes. A
// member the assembly lacks is null. Main thread, or any attached thread once filled.
#include "Runtime/Mono/MonoTypes.h"

struct CoreScriptingClasses
{
    MonoClass* object = nullptr; // TavloEngine.Object
    MonoClass* monoBehaviour = nullptr;
    MonoClass* scriptableObject = nullptr;
    MonoClass* iSerializationCallbackReceiver = nullptr;
    MonoMethod* onBeforeSerialize = nullptr;
    MonoMethod* onAfterDeserialize = nullptr;
    MonoClass* vector2 = nullptr;
    MonoClass* vector3 = nullptr;
    MonoClass* vector4 = nullptr;
    MonoClass* rect = nullptr;
    MonoClass* quaternion = nullptr;
    MonoClass* matrix4x4 = nullptr;
    MonoClass* bounds = nullptr;
    MonoClass* color = nullptr;
    MonoClass* color32 = nullptr;
    MonoClass* layerMask = nullptr;
    MonoClass* animationCurve = nullptr;
    MonoClass* gradient = nullptr;
    MonoClass* rectOffset = nullptr;
    MonoClass* serializeField = nullptr;
    MonoClass* serializePrivateVariables = nullptr;
    MonoClass* gameObject = nullptr;
    MonoClass* transform = nullptr;
};

const CoreScriptingClasses& GetCoreScriptingClasses();
