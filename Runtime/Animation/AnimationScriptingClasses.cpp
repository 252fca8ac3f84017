/*
 * Resolves the managed animation classes by name and keeps the results in one heap table for
 * native code to share. The table is built on first demand or by the runtime's module callback,
 * and a rebuild drops the old one first. References from GetAnimationScriptingClasses therefore
 * last only until the next rebuild or cleanup. The static pointer is used without locking.
 */
#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

namespace
{
AnimationScriptingClasses* s_AnimationScriptingClasses = nullptr;
// The runtime keeps module callbacks for the process's life: handing them over again on each
// refill would add a pair per assembly load until its list is full.
bool s_AnimationScriptingClassesRegistered = false;

constexpr const char* kEngineAssembly = "TavloEngine.dll";
constexpr const char* kDirector = "TavloEngine.Experimental.Director";
} // namespace

void InitializeAnimationScriptingClasses()
{
    // Frees the previous table, so a refill does not leak it.
    CleanupAnimationScriptingClasses();
    AnimationScriptingClasses* table = TAVLO_NEW(AnimationScriptingClasses, kMemScriptManager)();
    // Each row ties a table field to its class name and says whether RequireType or OptionalType
    // looks it up: AnimationEvent uses the first, Animator the second.
    const struct
    {
        MonoClass** field;
        const char* nameSpace;
        const char* name;
        bool required;
    } classes[] = {
        {&table->animationEvent, "TavloEngine", "AnimationEvent", true},
        {&table->animationState, "TavloEngine", "AnimationState", false},
        {&table->animator, "TavloEngine", "Animator", false},
        {&table->animatorClipInfo, "TavloEngine", "AnimatorClipInfo", false},
        {&table->animatorControllerParameter, "TavloEngine", "AnimatorControllerParameter", false},
        {&table->animatorStateInfo, "TavloEngine", "AnimatorStateInfo", true},
        {&table->animatorTransitionInfo, "TavloEngine", "AnimatorTransitionInfo", true},
        {&table->animationClipPlayable, kDirector, "AnimationClipPlayable", false},
        {&table->animationLayerMixerPlayable, kDirector, "AnimationLayerMixerPlayable", false},
        {&table->animationMixerPlayable, kDirector, "AnimationMixerPlayable", false},
        {&table->animationOffsetPlayable, kDirector, "AnimationOffsetPlayable", false},
        {&table->animationPlayable, kDirector, "AnimationPlayable", false},
        {&table->animatorControllerPlayable, kDirector, "AnimatorControllerPlayable", false},
        {&table->customAnimationPlayable, kDirector, "CustomAnimationPlayable", true},
        {&table->humanBone, "TavloEngine", "HumanBone", true},
        {&table->skeletonBone, "TavloEngine", "SkeletonBone", true},
    };
    for (const auto& entry : classes)
        *entry.field = entry.required ? RequireType(kEngineAssembly, entry.nameSpace, entry.name)
                                      : OptionalType(kEngineAssembly, entry.nameSpace, entry.name);
    // Published only once the rows are filled, so the static never points to a half-built table.
    s_AnimationScriptingClasses = table;
    // The flag takes the call's result, so a registration answered with false is tried again on
    // the next refill.
    if (!s_AnimationScriptingClassesRegistered)
        s_AnimationScriptingClassesRegistered =
            SetupModuleScriptingClasses(&InitializeAnimationScriptingClasses, &CleanupAnimationScriptingClasses);
}

// Leaves the registered flag alone, because the callbacks outlive the table.
void CleanupAnimationScriptingClasses()
{
    if (s_AnimationScriptingClasses != nullptr)
        TAVLO_DELETE(s_AnimationScriptingClasses, kMemScriptManager);
    s_AnimationScriptingClasses = nullptr;
}

AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    if (s_AnimationScriptingClasses == nullptr)
        InitializeAnimationScriptingClasses();
    return *s_AnimationScriptingClasses;
}

AnimationScriptingClasses* GetAnimationScriptingClassesPtr()
{
    // Does not build the table, so the result is null before the first fill and after a cleanup.
    return s_AnimationScriptingClasses;
}
