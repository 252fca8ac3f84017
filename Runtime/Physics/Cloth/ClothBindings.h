#pragma once
#include <cstddef>

#include "Runtime/Mono/MonoTypes.h"
// The script calls of TavloEngine.Cloth (42 of them), registered by the cloth module.
void ExportClothBindings();
// The managed value types the calls build arrays of (null when the engine assembly lacks them);
// made on first use and refilled after each script-domain reload.

struct ClothScriptingClasses
{
    MonoClass* clothSkinningCoefficient = nullptr;
    MonoClass* clothSphereColliderPair = nullptr;
};
ClothScriptingClasses& GetClothScriptingClasses();
// The registered names, in table order, for tests.
size_t GetClothInternalCallCount();
const char* GetClothInternalCallName(size_t index);
