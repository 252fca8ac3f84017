/*
 * Ties an Animator to the engine around it: class-wide registration of script methods and
 * messages, the life cycle, the setters that change what it plays, and the lists of animated
 * renderers and event receivers. What is built from the avatar, the controller and the clips is
 * treated as a cache. ClearObject drops it, Rebind builds it again at once for an active game
 * object, and the other paths leave that to the next Prepare. Setters with such an effect return
 * early on an unchanged value, so that repeating a call costs no rebuild or restart.
 */
#include "Runtime/Animation/Animator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Velkran/Crc32.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Renderers/Renderer.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(Animator, "Animator", "", 95, kClassNone, &Animator::InitializeClass, nullptr,
                                        &Animator::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Animator)

namespace anim = TavloEngine::Animation;

namespace
{
// The behaviour methods scripts may declare: the state methods take the Animator, the state's
// information and the layer; the nested-machine methods the Animator and the machine's path. Either
// may take the controller node last.
ScriptingMethodMono ValidateBehaviourMethod(const ScriptingMethodMono& method, MonoClass* klass, Object* askingObject,
                                            bool state)
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    MonoClass* int32 = manager != nullptr ? manager->GetCommonClasses().int32 : nullptr;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    MonoClass* expected[4] = {classes.animator, state ? classes.animatorStateInfo : int32, int32,
                              classes.animatorControllerPlayable};
    // With state true, expected reads Animator, state info, int, controller node and count is 3: a
    // method of 4 parameters is checked against all four, one of any other number against the
    // first three. With state false, slot 2 becomes the controller node and count is 2, so 3
    // parameters are checked as Animator, int, controller node and any other number as Animator,
    // int.
    const int count = state ? 3 : 2;
    if (!state)
        expected[2] = classes.animatorControllerPlayable;
    const int given = scripting_method_get_argument_count(method);
    return CheckMethodParameters(method, klass, expected, given == count + 1 ? count + 1 : count, askingObject)
               ? method
               : ScriptingMethodMono();
}

ScriptingMethodMono ValidateStateBehaviourMethod(const ScriptingMethodMono& method, MonoClass* klass,
                                                 Object* askingObject)
{
    return ValidateBehaviourMethod(method, klass, askingObject, true);
}

ScriptingMethodMono ValidateStateMachineBehaviourMethod(const ScriptingMethodMono& method, MonoClass* klass,
                                                        Object* askingObject)
{
    return ValidateBehaviourMethod(method, klass, askingObject, false);
}
} // namespace

void Animator::InitializeClass()
{
    // The evaluation core's shared CRC table; a keyword looked up earlier has built it already.
    velkran::crc32_table::Get();
    // The behaviour messages' method slots, in the order the behaviour player calls them by.
    const char* const stateMethods[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK"};
    // The slot is the position in stateMethods, so reordering the names would make the player call
    // the wrong method. The nested-machine methods take the two slots after these five.
    for (int i = 0; i < 5; ++i)
        RegisterValidateMethodCallback(kFirstModuleMethod + i, &ValidateStateBehaviourMethod, stateMethods[i]);
    RegisterValidateMethodCallback(kFirstModuleMethod + 5, &ValidateStateMachineBehaviourMethod, "OnStateMachineEnter");
    RegisterValidateMethodCallback(kFirstModuleMethod + 6, &ValidateStateMachineBehaviourMethod, "OnStateMachineExit");
    // All four notices share one handler that ignores the message data: whichever asset changed,
    // everything bound is dropped.
    for (const MessageIdentifier* message :
         {&MessageIdentifier::kDidModifyAnimatorController, &MessageIdentifier::kDidModifyMotion,
          &MessageIdentifier::kDidDeleteMotion, &MessageIdentifier::kDidModifyAvatar})
    {
        // Hosts that bring the classes up before the messages are numbered register again later.
        if (message->messageID >= 0)
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<Animator>(), *message,
                [](void* receiver, int, MessageData&) { static_cast<Animator*>(receiver)->ClearObject(); },
                message->parameterType);
    }
    if (MessageIdentifier::kDidAddComponent.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Animator>(), MessageIdentifier::kDidAddComponent,
                                                      &Animator::OnComponentAdded,
                                                      MessageIdentifier::kDidAddComponent.parameterType);
    // A full list logs the failure itself.
    CallbackArray& reloaded = GlobalCallbacks::Get().didReloadMonoDomain;
    // The check keeps a single entry when this method runs more than once, which the numbering of
    // the messages allows for.
    if (!reloaded.IsRegistered(&Animator::ClearBindingsOnDomainReload))
        reloaded.Register(&Animator::ClearBindingsOnDomainReload);
}

void Animator::CleanupClass()
{
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&Animator::ClearBindingsOnDomainReload);
}

// Looks up the Animators afresh instead of keeping a registry, so there is no list to maintain as
// they come and go.
void Animator::ClearBindingsOnDomainReload()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Animator>(), animators);
    for (Object* object : animators)
        static_cast<Animator*>(object)->ClearBindings();
}

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_ObjectUsers(this, label)
{
}

// Schedules and releases no graph or controller node: that is left to MainThreadCleanup.
Animator::~Animator()
{
    ThreadedCleanup();
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullingNone;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateWithGameTime;
    m_HasTransformHierarchy = true;
}

// Passes false so that the values found in the hierarchy after loading stay as they are instead of
// being overwritten with defaults.
void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Rebind(false);
}

void Animator::MainThreadCleanup()
{
    // Here, not in the destructor: that may run on the deleting thread.
    ReleaseBoundGraph();
    ClearObject();
    ClearContainedRenderers();
    if (m_ControllerPlayable != nullptr)
    {
        // Its clip nodes go with it, at the director's next stage.
        GetDirectorManager().ScheduleForDestruction(m_ControllerPlayable);
        // Destruction is deferred, so the pointer is dropped now: nothing may reach the node
        // through this Animator in the meantime.
        m_ControllerPlayable = nullptr;
    }
    Super::MainThreadCleanup();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (m_Controller == PPtr<RuntimeAnimatorController>(controller))
        return;
    m_Controller = controller;
    Rebind(true);
    // An Animator already added is added again, after the rebind, so that AddToManager runs with
    // the new controller in place. One that is not added is left alone.
    if (IsAddedToManager())
        AddToManager();
}

void Animator::SetAvatar(Avatar* avatar)
{
    if (m_Avatar == PPtr<Avatar>(avatar))
        return;
    m_Avatar = avatar;
    Rebind(true);
}

void Animator::SetUpdateMode(int mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    OnUpdateModeChanged();
}

void Animator::OnUpdateModeChanged()
{
    // A playing controller moves to the stages of its mode.
    if (IsAddedToManager() && GetPlayableController() != nullptr)
    {
        // The handle is taken before Stop so that the same playable can be handed back to Play.
        const HPlayable playing = GetPlaying();
        Stop();
        Play(playing, nullptr);
    }
}

// Defaults are written before ClearObject because they come from the current bindings, which
// ClearObject drops. For an inactive or missing game object the method ends with everything
// cleared.
void Animator::Rebind(bool writeDefaults)
{
    if (writeDefaults)
        WriteDefaultValuesNoDirty();
    // A call that arrives while properties are being written must not clear the bindings that the
    // write is still working from.
    if ((m_StateFlags & kWritingProperties) != 0)
        return;
    ClearObject();
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
    {
        CreateObject();
        InitializeVisibilityCulling();
    }
}

// Appends to renderers without emptying it first. Only a matching curve updates previous, so
// curves of another kind in between do not break a run: targets A, A, B, A give A, B, A.
void Animator::CollectAnimatedRenderers(const anim::AnimatorGenericBindingConstant& bindings,
                                        std::vector<int>& renderers)
{
    // Bound through the renderer class's material-property binding.
    constexpr uint32_t kRendererMaterialBinding = 22;
    const Object* previous = nullptr;
    for (const BoundCurve& curve : bindings.genericBindings)
    {
        if (curve.kind != kRendererMaterialBinding || curve.targetObject == nullptr || curve.targetObject == previous)
            continue;
        previous = curve.targetObject;
        renderers.push_back(curve.targetObject->GetInstanceID());
    }
}

// The list holds instance identifiers rather than pointers, so a renderer destroyed since binding
// resolves to nothing and is skipped. Emptying the list makes a second call do nothing.
void Animator::ClearRelatedPropertyBlocks()
{
    for (int id : m_AnimatedRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            renderer->ClearCustomProperties();
    m_AnimatedRenderers.clear();
}

void Animator::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    ClearRelatedPropertyBlocks();
    ClearObject();
    ClearContainedRenderers();
}

// The callback and receiver together identify an entry: one callback may serve several receivers.
// Adding a known pair or removing an unknown one changes nothing.
void Animator::SetEventCallback(EventCallback callback, void* receiver, bool add)
{
    const auto found = std::find(m_EventReceivers.begin(), m_EventReceivers.end(), std::make_pair(callback, receiver));
    if (add && found == m_EventReceivers.end())
        m_EventReceivers.emplace_back(callback, receiver);
    else if (!add && found != m_EventReceivers.end())
        m_EventReceivers.erase(found);
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    // Only clears: the next Prepare builds the data for the new kind of hierarchy.
    ClearObject();
}

// Not a plain query: Prepare may build the bound state first.
std::string Animator::GetStats()
{
    Prepare();
    if (!IsInitialized())
        return "Not initialized";
    std::vector<AnimationClip*> clips;
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->GetAnimationClips(clips);
    // Pointers to members let one loop sum every counter listed; a counter left out of this table
    // would not be summed.
    static constexpr int AnimationClipStats::*kCounters[] = {
        &AnimationClipStats::size,           &AnimationClipStats::positionCurves, &AnimationClipStats::quaternionCurves,
        &AnimationClipStats::eulerCurves,    &AnimationClipStats::scaleCurves,    &AnimationClipStats::muscleCurves,
        &AnimationClipStats::genericCurves,  &AnimationClipStats::pptrCurves,     &AnimationClipStats::totalCurves,
        &AnimationClipStats::constantCurves, &AnimationClipStats::denseCurves,    &AnimationClipStats::streamCurves};
    AnimationClipStats total;
    for (const AnimationClip* clip : clips)
    {
        if (clip == nullptr)
            continue;
        AnimationClipStats stats;
        clip->GetStats(stats);
        for (int AnimationClipStats::*counter : kCounters)
            total.*counter += stats.*counter;
    }
    // Share of all curves: 50 of 200 gives 25.0. Without any curves the answer is 0, which avoids
    // dividing by zero.
    const auto percent = [&](int count)
    { return total.totalCurves > 0 ? double(float(count) / float(total.totalCurves) * 100.0f) : 0.0; };
    char text[512];
    // Bounded by the buffer's size: a longer text would be cut off, not written past the end.
    std::snprintf(text, sizeof(text),
                  "Clip Count: %d\nCurves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n"
                  "Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n",
                  int(clips.size()), total.positionCurves, total.quaternionCurves, total.eulerCurves, total.scaleCurves,
                  total.muscleCurves, total.genericCurves, total.pptrCurves, total.totalCurves, total.constantCurves,
                  percent(total.constantCurves), total.denseCurves, percent(total.denseCurves), total.streamCurves,
                  percent(total.streamCurves));
    return text;
}
