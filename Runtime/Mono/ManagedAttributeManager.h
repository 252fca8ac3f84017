#pragma once
// Questions about a script class's attributes, answered by the engine assembly's
// TavloEngine.AttributeHelperEngine. An exception thrown there is logged and gives the empty
// answer (null or 0), as does an engine assembly without the helper. Main thread.
#include "Runtime/Mono/MonoTypes.h"

namespace ManagedAttributeManager
{
// The calls into the helper, one per question.
MonoClass* CallManagedGetParentTypeDisallowingMultipleInclusion(MonoClass* klass);
// An array of System.Type, or null.
MonoArray* CallManagedGetRequiredComponents(MonoClass* klass);
int CallManagedGetDefaultExecutionOrder(MonoClass* klass);

// What engine code asks; each answers through the call above.
MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass);
MonoArray* GetRequiredComponents(MonoClass* klass);
int GetDefaultExecutionOrder(MonoClass* klass);
} // namespace ManagedAttributeManager
