// Internal calls of TavloEngine.AnimatorUtility: a script optimises an animated object's transform
// hierarchy, keeping the transforms it names, and restores it.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationWrapperLookup.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
void AnimatorUtility_OptimizeTransformHierarchy(MonoObject* go, MonoArray* exposedTransforms)
{
    // Resolved first: raising unwinds past this frame, which then must hold nothing to free.
    GameObject& gameObject = ResolvedWrappedNative<GameObject>(go);
    const uint32_t count = scripting_array_length_safe(exposedTransforms);
    std::vector<std::string> names(count);
    for (uint32_t i = 0; i < count; ++i)
        if (MonoString* name = *Scripting::GetScriptingArrayStringElementImpl(exposedTransforms, int(i)))
            names[i] = MonoStringToCpp(name);
    OptimizeTransformHierarchy(gameObject, names.empty() ? nullptr : names.data(), names.size());
}
void AnimatorUtility_DeoptimizeTransformHierarchy(MonoObject* go)
{
    DeoptimizeTransformHierarchy(ResolvedWrappedNative<GameObject>(go));
}
} // namespace

void ExportAnimatorUtilityBindings()
{
    scripting_add_internal_call("TavloEngine.AnimatorUtility::OptimizeTransformHierarchy",
                                reinterpret_cast<const void*>(&AnimatorUtility_OptimizeTransformHierarchy));
    scripting_add_internal_call("TavloEngine.AnimatorUtility::DeoptimizeTransformHierarchy",
                                reinterpret_cast<const void*>(&AnimatorUtility_DeoptimizeTransformHierarchy));
}
