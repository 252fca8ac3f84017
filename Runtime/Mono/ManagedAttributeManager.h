#pragma once
// Questions about a script class's attributes, answered by the engine assembly's
// TavloEngine.AttributeHelperEngine. An exception thrown there is left unlogged and gives the
// empty answer (null or 0), as does an engine assembly without the helper.
#include "Runtime/Mono/MonoTypes.h"

namespace ManagedAttributeManager
{
MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass);
// An array of System.Type, or null.
MonoArray* GetRequiredComponents(MonoClass* klass);
int GetDefaultExecutionOrder(MonoClass* klass);
} // namespace ManagedAttributeManager
