/*
 * Binds a native component to the managed instance of its script and sends that instance its
 * messages. SetScript and SetClass lead to RebuildMonoInstance, which takes a reference on a
 * shared script cache and then creates or adopts the managed object. The life-cycle methods and
 * CallUpdateMethod fetch methods from that cache by index, and a missing method means that the
 * message is skipped. m_AwakeCalled and m_StartCalled keep Awake and Start from being sent again
 * when the behaviour rejoins its managers. A script may destroy its own behaviour inside a
 * message, so the call helpers report whether the instance is still valid and their callers stop
 * when it is not.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <type_traits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Mono/ThreadAndSerializationSafeCheck.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(MonoBehaviour, "MonoBehaviour", "", 114, kClassSealed, &MonoBehaviour::InitializeClass,
                                 nullptr, &MonoBehaviour::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
// Start runs from whichever of the fixed-step, frame and start-up passes of delayed calls comes first.
constexpr int kStartDelayedCallMode = 1 | 2 | 4;
constexpr float kStartDelay = -10.0f;
constexpr int kCreatedFromCodeAwake = 4;
constexpr int kDidApplyAnimationPropertiesAwake = 0x10;

// Type 0 is the one that may sit on a game object; RebuildMonoInstance gives types 1 and 2 an
// instance only without one. A value outside 0 to 2 gets no instance at all.
bool IsValidType(int scriptType)
{
    return scriptType >= 0 && scriptType <= 2;
}

MonoScript* FindScript(const PPtr<MonoScript>& script)
{
    const int instanceID = script.GetInstanceID();
    // ID 0 is the null reference, so it is answered before any thread check or lock.
    if (instanceID == 0)
        return nullptr;
    // A behaviour read on the loading thread looks its script up under the creation lock: the main
    // thread may be registering the objects of a file read before (time-sliced integration).
    if (!Thread::CurrentThreadIsMainThread())
        return dynamic_pptr_cast<MonoScript>(InstanceIDToObjectPartiallyLoadedThreadSafe(instanceID, true));
    return script.GetPtr();
}
} // namespace

// The managed object can outlive its native one, and its cached pointer is null then. Callers keep
// the instance in a local and ask this after a script call, because members of the behaviour may
// not be read until the answer is known.
bool IsInstanceValid(MonoObject* instance)
{
    return instance != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

// The native defaults come first, then the script's own Reset, then Awake, so that Awake sees the
// finished defaults and nothing it sets is overwritten by them.
void ResetAndApplyDefaultReferencesOnNewMonoBehaviour(MonoBehaviour& behaviour, bool awake)
{
    behaviour.Reset();
    behaviour.SmartReset();
    if (awake)
        behaviour.AwakeFromLoad(AwakeFromLoadMode(kCreatedFromCodeAwake));
}

MonoArray* RequiredComponentsOf(MonoClass* klass)
{
    return ManagedAttributeManager::GetRequiredComponents(klass);
}

// A null behaviour becomes a null class, for which the manager answers null.
MonoArray* RequiredComponentsOf(MonoBehaviour* behaviour)
{
    return RequiredComponentsOf(behaviour != nullptr ? behaviour->GetClass() : nullptr);
}

MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateListNode(this), m_FixedUpdateListNode(this), m_LateUpdateListNode(this),
      m_GUIListNode(this)
{
    // The render list knows just an untyped owner and a plain function, so the lambda must capture
    // nothing and cast back to the exact type stored as owner.
    m_RenderObjectListNode.owner = this;
    m_RenderObjectListNode.invoke = [](void* owner) { static_cast<MonoBehaviour*>(owner)->InvokeOnRenderObject(); };
}

MonoBehaviour::~MonoBehaviour()
{
    // The node is a member of this object: if it stayed linked, the list would point into freed
    // memory.
    m_RenderObjectListNode.Unlink();
    ThreadedCleanup();
    DetachCoroutines();
}

void MonoBehaviour::InitializeClass()
{
    // A behaviour whose OnDisable or OnDestroy destroys it again is refused by the object model.
    SetScriptDestructionBegunFunction(
        [](const Tavlo::Component& component)
        {
            // A component of another kind fails the cast and is reported as not being destroyed.
            const MonoBehaviour* behaviour =
                dynamic_pptr_cast<MonoBehaviour>(const_cast<Tavlo::Component*>(&component));
            return behaviour != nullptr && behaviour->IsDestroying();
        });
    // These pairs let data stored under the first field name be read into the second.
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    InitializeMonoBehaviourAnimationBindingInterface();
    MessageHandler::Get().RegisterAllMessagesCallback(TypeOf<MonoBehaviour>(), &HandleNotifications,
                                                      &CanHandleNotifications);
    SetDelayedCallPassHook(&Coroutine::ProcessQueuedReleases);
    InstallBehaviourComponentScripting(true);
}

void MonoBehaviour::CleanupClass()
{
    SetScriptDestructionBegunFunction(nullptr);
    InstallBehaviourComponentScripting(false);
    CleanupMonoBehaviourAnimationBindingInterface();
    // With the hook gone no later pass would work off the queue, so the releases still waiting are
    // processed directly below.
    SetDelayedCallPassHook(nullptr);
    Coroutine::ProcessQueuedReleases();
}

void MonoBehaviour::ThreadedCleanup()
{
    delete m_GUIState;
    // The pointer is cleared because the destructor calls this method too, and a second run then
    // deletes nothing.
    m_GUIState = nullptr;
}

void MonoBehaviour::MainThreadCleanup()
{
    DetachCoroutines();
    // The nodes leave their lists before the script cache is released, so no manager calls a
    // behaviour that has already lost its methods.
    RemoveNodesFromLists();
    if (m_AudioFilter != nullptr)
    {
        // The filter belongs to the audio module and has to be deleted there; the module's
        // interface may be null.
        if (IAudio* audio = GetIAudio())
            audio->DeleteAudioCustomFilter(m_AudioFilter);
        m_AudioFilter = nullptr;
    }
    ReleaseScriptCache();
    Super::MainThreadCleanup();
}

ScriptingMethodMono MonoBehaviour::GetMethod(int index) const
{
    // The table exists only while an instance does.
    if (m_MethodTable == nullptr || m_ScriptCacheRef == nullptr)
        return ScriptingMethodMono();
    // The table pointer acts as a sign that an instance is bound; the read itself goes through the
    // cache that owns the array.
    return m_ScriptCacheRef->GetMethod(index);
}

bool MonoBehaviour::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// Returns false when the script destroyed its behaviour during the call. After the invoke just the
// local instance is used, as this object may be gone, and a caller that gets false must return
// without touching members.
bool MonoBehaviour::CallMethodChecked(int index, MonoObject* instance)
{
    ScriptingInvocation invocation(instance, GetMethod(index));
    invocation.SetContextInstanceID(GetInstanceID());
    invocation.AdjustArgumentsToMatchMethod();
    MonoObject* exception = nullptr;
    invocation.InvokeChecked(&exception);
    return IsInstanceValid(instance);
}

// The method's form decides the route: one that returns an enumerator is started as a coroutine,
// and any other is called like a normal message. The result means the same as that of
// CallMethodChecked.
bool MonoBehaviour::CallStartMethod(int index, MonoObject* instance)
{
    const ScriptingMethodMono method = GetMethod(index);
    if (!IsCoroutine(method))
        return CallMethodChecked(index, instance);
    InvokeMethodOrCoroutineChecked(method, nullptr);
    return IsInstanceValid(instance);
}

// Differs from CallMethodChecked in using Invoke and in not adjusting the arguments; false again
// means that the instance is gone.
bool MonoBehaviour::CallMethod(int index, MonoObject* instance)
{
    ScriptingInvocation invocation(instance, GetMethod(index));
    invocation.SetContextInstanceID(GetInstanceID());
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    return IsInstanceValid(instance);
}

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetSupportedMessagesDirty();
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    const bool stateMachine = IsStateMachineBehaviour();
    // The mode is tested as a bit: 0x10 & 0x10 is nonzero and sends the message, while the
    // created-from-code mode gives 4 & 0x10 = 0 and skips it.
    if ((int(mode) & kDidApplyAnimationPropertiesAwake) != 0 && IsGameObjectActive() && !stateMachine &&
        HasMethod(kDidApplyAnimationProperties))
    {
        if (!CallMethod(kDidApplyAnimationProperties, instance))
            return;
    }
    // For an enabled component on an active object AddToManager runs CallAwake itself, so Awake is
    // not sent from here.
    if (!stateMachine && GetEnabled() && IsGameObjectActive())
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    // All three cases are worked out before CallAwake, which sets m_AwakeCalled and would turn
    // them false. As the branch above has returned, awakeOnly means a disabled component on an
    // active object: it gets its Awake but not kAddToManager.
    const bool awakeOnly = !stateMachine && !m_AwakeCalled && IsGameObjectActive();
    const bool scriptable = !m_AwakeCalled && !stateMachine && IsScriptableObject();
    const bool machine = stateMachine && !m_AwakeCalled && ShouldRunStateMachineBehaviour() && GetEnabled();
    if (awakeOnly || scriptable || machine)
    {
        CallAwake();
        if (!IsInstanceValid(instance))
            return;
    }
    // Scriptable objects and state machine behaviours get this message here, because AddToManager
    // returns early for a state machine and sends it only with an active game object.
    if ((scriptable || machine) && HasMethod(kAddToManager))
    {
        if (!CallMethodChecked(kAddToManager, instance))
            return;
    }
    Super::AwakeFromLoad(mode);
}

void MonoBehaviour::CallAwake()
{
    // Set before any script code runs, so an Awake that leads back here through activation is not
    // sent twice.
    m_AwakeCalled = true;
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    if (HasMethod(kInternalAwake) && !CallMethodChecked(kInternalAwake, instance))
        return;
    if (!HasMethod(kAwake))
        return;
    // Written out instead of using CallMethodChecked because the exception is needed afterwards to
    // decide whether the behaviour gets disabled.
    ScriptingInvocation invocation(instance, GetMethod(kAwake));
    invocation.SetContextInstanceID(GetInstanceID());
    invocation.AdjustArgumentsToMatchMethod();
    MonoObject* exception = nullptr;
    invocation.InvokeChecked(&exception);
    // A behaviour whose Awake failed does not run.
    if (exception != nullptr && IsInstanceValid(instance))
        SetEnabled(false);
}

// The order matters: Start is scheduled, the lists are joined, Awake runs, then kAddToManager is
// sent and the external callbacks come last. Either message may destroy or disable the behaviour,
// and then the remaining steps are left out.
void MonoBehaviour::AddToManager()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || IsStateMachineBehaviour())
        return;
    // Start is queued even for a script without per-frame methods. If an update comes first it
    // runs Start itself, and the queued call then finds m_StartCalled set and does nothing.
    if (HasMethod(kCoroutineStart) || HasMethod(kCoroutineMain))
        CallDelayed(&MonoBehaviour::DelayedStartCall, PPtr<Object>(this), kStartDelay, nullptr, 0.0f, nullptr,
                    kStartDelayedCallMode);
    AddBehaviourCallbacksToManagers();
    if (!m_AwakeCalled)
    {
        CallAwake();
        // Validity is asked first: GetEnabled reads a member and may run only once the object is
        // known to exist.
        if (!IsInstanceValid(instance) || !GetEnabled())
            return;
    }
    if (HasMethod(kAddToManager) && IsGameObjectActive())
    {
        if (!CallMethod(kAddToManager, instance) || !GetEnabled())
            return;
    }
    AddExternalDependencyCallbacksToManagers();
}

// A behaviour joins just the lists for which its script has a method, so one without Update costs
// nothing in the update pass.
void MonoBehaviour::AddBehaviourCallbacksToManagers()
{
    const int order = GetExecutionOrder();
    if (HasMethod(kUpdate) && GetBehaviourManager() != nullptr)
        GetBehaviourManager()->AddBehaviour(m_UpdateListNode, order);
    if (HasMethod(kFixedUpdate) && GetFixedBehaviourManager() != nullptr)
        GetFixedBehaviourManager()->AddBehaviour(m_FixedUpdateListNode, order);
    if (HasMethod(kLateUpdate) && GetLateBehaviourManager() != nullptr)
        GetLateBehaviourManager()->AddBehaviour(m_LateUpdateListNode, order);
    if (HasMethod(kRenderObject))
        GetRenderManager().AddRenderObjectCallback(m_RenderObjectListNode);
    // The GUI part stands last because it returns when the module is absent; a list joined after
    // it would be missed then.
    if (HasMethod(kGUI))
    {
        IIMGUI* gui = GetIIMGUI();
        if (gui == nullptr)
        {
            printf_console(
                "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
            return;
        }
        m_GUIDisplayMask = gui->QueryGUIDisplayTarget(GetClass());
        gui->AddGUIScript(m_GUIListNode);
    }
}

// Which lists were joined is not recorded, so all five nodes are taken out regardless.
void MonoBehaviour::RemoveNodesFromLists()
{
    m_UpdateListNode.RemoveFromList();
    m_FixedUpdateListNode.RemoveFromList();
    m_LateUpdateListNode.RemoveFromList();
    m_RenderObjectListNode.Unlink();
    m_GUIListNode.RemoveFromList();
}

void MonoBehaviour::RemoveFromManager()
{
    RemoveNodesFromLists();
    // The image filter goes before the state machine check and before any script call, while the
    // behaviour and its game object can still be read.
    if (GetInstance() != nullptr && HasMethod(kRenderImageFilter))
    {
        // The camera of the game object now, which need not be the one the filter joined.
        Camera* camera = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Camera>() : nullptr;
        if (camera != nullptr)
            camera->RemoveImageFilter(MakeImageFilter());
    }
    if (IsStateMachineBehaviour())
        return;
    MonoObject* instance = GetInstance();
    if (!IsInstanceValid(instance))
        return;
    // A behaviour that never had its Awake gets neither of the two removal messages. The second is
    // sent only if the instance survived the first.
    if (m_AwakeCalled && HasMethod(kRemoveFromManager) && !CallMethodChecked(kRemoveFromManager, instance))
        return;
    if (m_AwakeCalled && HasMethod(kRemoveFromManagerInternal) &&
        !CallMethodChecked(kRemoveFromManagerInternal, instance))
        return;
    // The same condition as in AddToManager: a Start still waiting must not run once the behaviour
    // has left its managers. If Start already ran, there is nothing left to cancel.
    if (HasMethod(kCoroutineStart) || HasMethod(kCoroutineMain))
    {
        Object* manager = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
        if (DelayedCallManager* calls = dynamic_pptr_cast<DelayedCallManager>(manager))
            calls->CancelCallDelayed(PPtr<Object>(this), &MonoBehaviour::DelayedStartCall, nullptr, nullptr);
    }
    SetByPassOnDSP(true);
}

void MonoBehaviour::CallStartIfNeeded()
{
    if (m_StartCalled)
        return;
    // Set before the calls, so script code that leads back here, or the delayed call arriving
    // after an update, does not start the script again.
    m_StartCalled = true;
    MonoObject* instance = GetInstance();
    // A Main or Start that returns an enumerator runs on as a coroutine.
    if (HasMethod(kCoroutineMain) && !CallStartMethod(kCoroutineMain, instance))
        return;
    if (HasMethod(kCoroutineStart))
        CallStartMethod(kCoroutineStart, instance);
}

CallObjectState MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    // The cast also covers a null object, in which case nothing is called.
    if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(object))
        behaviour->CallStartIfNeeded();
    return kCallObjectFinished;
}

void MonoBehaviour::CallUpdateMethod(int kind)
{
    if (IsStateMachineBehaviour())
        return;
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Start has to come before the first update, and the delayed call may not have run yet. Start
    // can destroy the behaviour, hence the check that follows.
    if (!m_StartCalled)
    {
        CallStartIfNeeded();
        if (!IsInstanceValid(instance))
            return;
    }
    // A kind that is neither late nor fixed falls through to kUpdate.
    const int slot = kind == kLateUpdateKind ? kLateUpdate : kind == kFixedUpdateKind ? kFixedUpdate : kUpdate;
    const ScriptingMethodMono method = GetMethod(slot);
    // Tested after Start, which may have deactivated the game object.
    if (method.method == nullptr || !IsGameObjectActive())
        return;
    // Nothing follows the call, so whether the script destroyed its behaviour needs no check here.
    // The method's native entry spares the runtime's general invoke its look-ups and packing per
    // call; a handler in the runtime's place takes every call.
    if (!ScriptingInvocation::HasHandler())
    {
        // m_ScriptCacheRef cannot be null here: GetMethod returns a method only when the cache is
        // set. A null entry falls through to the general invocation below.
        if (const MonoScriptCache::PerFrameEntry entry = m_ScriptCacheRef->GetPerFrameEntry(slot))
        {
            MonoObject* exception = nullptr;
            entry(instance, &exception);
            if (exception != nullptr) [[unlikely]]
                Scripting::LogException(exception, GetInstanceID());
            return;
        }
    }
    ScriptingInvocation invocation(instance, method);
    invocation.SetContextInstanceID(GetInstanceID());
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

// The coroutines are stopped before the base class does its part, so none of them is resumed on a
// deactivated behaviour.
void MonoBehaviour::Deactivate(DeactivateOperation operation)
{
    StopAllCoroutines();
    Super::Deactivate(operation);
}

void MonoBehaviour::WillDestroyComponent()
{
    // The flag is set on the first pass and not cleared here, so a destroy call made from within
    // the messages below ends in this error instead of sending them again.
    if (m_InWillDestroy)
    {
        ErrorStringObject(
            "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
            GetInstanceID());
        return;
    }
    m_InWillDestroy = true;
    MonoObject* instance = GetInstance();
    // Without an earlier Awake the script gets no message about its end either.
    if (instance == nullptr || !m_AwakeCalled)
        return;
    // A component gets these two messages from RemoveFromManager; a scriptable object is sent them
    // here, before kOnDestroy.
    if (IsScriptableObject())
    {
        if (HasMethod(kRemoveFromManager) && !CallMethodChecked(kRemoveFromManager, instance))
            return;
        if (HasMethod(kRemoveFromManagerInternal) && !CallMethodChecked(kRemoveFromManagerInternal, instance))
            return;
    }
    if (HasMethod(kOnDestroy))
        CallMethodChecked(kOnDestroy, instance);
}

// Returns false if the instance did not survive its messages, and true when there was no script or
// instance to tell.
bool MonoBehaviour::WillUnloadScriptableObject()
{
    if (FindScript(m_Script) == nullptr)
        return true;
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return true;
    // A state machine behaviour is told only if it is shared between animators or not persistent:
    // a persistent, unshared one gives run = false, keeps its instance and returns true without a
    // message.
    const bool run = (!IsStateMachineBehaviour() && IsScriptableObject()) ||
                     (IsStateMachineBehaviour() && (IsSharedBetweenAnimators() || !IsPersistent()));
    if (m_ScriptCacheRef != nullptr && run)
    {
        if (HasMethod(kRemoveFromManager) && !CallMethodChecked(kRemoveFromManager, instance))
            return false;
        if (HasMethod(kRemoveFromManagerInternal))
            CallMethodChecked(kRemoveFromManagerInternal, instance);
    }
    return IsInstanceValid(instance);
}

void MonoBehaviour::ReleaseScriptCache()
{
    // The table points into the cache's array, so it is cleared before the reference that keeps
    // the array alive is given up.
    m_MethodTable = nullptr;
    if (m_ScriptCacheRef != nullptr)
    {
        m_ScriptCacheRef->Release();
        m_ScriptCacheRef = nullptr;
    }
}

void MonoBehaviour::SmartReset()
{
    // Reset messages are an editor feature: the player never plays without the world running.
    if (GetInstance() == nullptr || IsWorldPlaying())
        return;
    MonoObject* instance = GetInstance();
    // Reset is looked up by its name here, not by an index into the script cache as the other
    // messages are.
    ScriptingInvocation invocation(instance, "Reset");
    invocation.SetContextInstanceID(GetInstanceID());
    invocation.AdjustArgumentsToMatchMethod();
    invocation.InvokeChecked(nullptr);
}

const char* MonoBehaviour::GetName() const
{
    if (const GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    // The component's own name counts only without a game object; SetName follows the same rule,
    // so the two stay in step.
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        gameObject->SetName(name);
        return;
    }
    m_Name = name != nullptr ? name : "";
}

core::string MonoBehaviour::GetDebugDescription() const
{
    return core::string(Format("id:%d, script:%s", GetInstanceID(), GetScriptClassName().c_str()).c_str());
}

core::string MonoBehaviour::GetScriptClassName() const
{
    // Never loads: this may run on any thread.
    LockObjectCreation();
    // The name is copied while the creation lock is held, as the script asset might be destroyed
    // on another thread. After the unlock the pointer is merely compared with null and not
    // followed.
    Object* found = Object::IDToPointer(m_Script.GetInstanceID());
    MonoScript* script = dynamic_pptr_cast<MonoScript>(found);
    core::string name = script != nullptr ? core::string(script->GetScriptClassName()) : core::string();
    UnlockObjectCreation();
    if (script == nullptr && GetClass() != nullptr)
        name = scripting_class_get_name(GetClass());
    return name;
}

core::string MonoBehaviour::GetScriptFullClassName() const
{
    LockObjectCreation();
    Object* found = Object::IDToPointer(m_Script.GetInstanceID());
    MonoScript* script = dynamic_pptr_cast<MonoScript>(found);
    core::string name = script != nullptr ? script->GetScriptFullClassName() : core::string();
    UnlockObjectCreation();
    // A class bound without a loaded script asset is named from its metadata: namespace "Game" and
    // class "Door" give "Game.Door", and an empty namespace gives just "Door".
    if (script != nullptr || GetClass() == nullptr)
        return name;
    const char* nameSpace = scripting_class_get_namespace(GetClass());
    const char* className = scripting_class_get_name(GetClass());
    if (nameSpace == nullptr || *nameSpace == '\0')
        return className;
    return core::string(nameSpace) + "." + className;
}

// ---------------------------------------------------------------------------------------------------
// Binding

bool MonoBehaviour::CanAssignScript(const PPtr<MonoScript>& script) const
{
    MonoScript* asset = FindScript(script);
    // A reference that finds no asset is accepted, so SetScript keeps it in m_Script and the link
    // to the missing script is not lost.
    if (asset == nullptr)
        return true;
    const int type = asset->GetScriptType();
    // Without a game object, an object that has no script yet may take any type, while a
    // scriptable object refuses type 0. Other cases fall through to the rule for components, which
    // turns down 1 and 2 but lets an invalid type such as -1 pass; RebuildMonoInstance then warns
    // about that.
    if (GetGameObjectPtr() == nullptr)
    {
        if (FindScript(m_Script) == nullptr)
            return true;
        if (IsScriptableObject())
            return type != 0;
    }
    // A scriptable-object script never goes on a component of a game object.
    return type != 1 && type != 2;
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, MonoObject* existing)
{
    // Setting the same script again does not rebuild, so the instance and its field values stay.
    if (m_Script == script)
    {
        DoScriptRebuildWarning();
        return;
    }
    if (CanAssignScript(script))
    {
        // Stored before the rebuild, which finds the script through m_Script.
        m_Script = script;
        MonoScript* asset = FindScript(m_Script);
        RebuildMonoInstanceFromScriptChange(asset != nullptr ? asset->GetClass() : nullptr, existing);
        return;
    }
    // The refused asset keeps its own cache: other behaviours bound to it still need its class.
    m_Script = PPtr<MonoScript>();
    RebuildMonoInstanceFromScriptChange(nullptr, existing);
}

void MonoBehaviour::RebuildMonoInstanceFromScriptChange(MonoClass* klass, MonoObject* existing)
{
    // Leaving comes first because RemoveFromManager needs the old script's methods and instance.
    // Rejoining afterwards puts the behaviour on the lists that the new script asks for.
    if (IsAddedToManager())
        RemoveFromManager();
    RebuildMonoInstance(klass, existing, FindScript(m_Script));
    if (IsAddedToManager())
        AddToManager();
}

void MonoBehaviour::RebuildMonoInstance()
{
    RebuildMonoInstance(nullptr, nullptr, FindScript(m_Script));
}

void MonoBehaviour::SetupScriptingCache(MonoClass* klass, MonoScript* script)
{
    // A cache already held is kept, so the reference is counted once. To change the script,
    // ReleaseScriptCache has to run first.
    if (m_ScriptCacheRef != nullptr)
        return;
    // A script asset takes precedence over klass and brings its execution order; a class bound
    // without an asset gets order 0.
    MonoScriptCache* cache = script != nullptr
                                 ? FindOrCreateMonoScriptCache(script->GetClass(), script->GetExecutionOrder(), this)
                                 : FindOrCreateMonoScriptCache(klass, 0, this);
    cache->Retain();
    m_ScriptCacheRef = cache;
}

void MonoBehaviour::RebuildMonoInstance(MonoClass* klass, MonoObject* existing, MonoScript* script)
{
    // The messages the game object's components take change with the script.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->BumpMessageVersion();
    // The old managed object is disconnected before its cache goes, so it no longer leads to this
    // behaviour.
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
    SetupScriptingCache(klass, script);
    const int type = m_ScriptCacheRef->scriptType;
    MonoClass* const bound = m_ScriptCacheRef->klass;
    if (IsWorldPlaying() && !IsValidType(type))
        WarningStringObject(FormatScriptTypeError(type, GetScriptFullClassName().c_str()).c_str(), GetInstanceID());
    // Type 1 or 2 on a game object ends here: the cache is held, but the table stays null and
    // GetMethod finds nothing.
    if (!IsValidType(type) || (type != 0 && GetGameObjectPtr() != nullptr))
        return;
    m_MethodTable = m_ScriptCacheRef->methods.data();
    // An object that already exists is merely connected; its constructor is not run again.
    if (existing != nullptr)
    {
        Scripting::ConnectScriptingWrapperToObject(existing, this);
        return;
    }
    // The mark covers just the constructor and has to be cleared straight after it, or later
    // engine calls would be judged as if made from a constructor.
    ThreadAndSerializationSafeCheckSetMonoBehaviourConstructorBeingCalled(this);
    MonoObject* exception = nullptr;
    MonoObject* instance = scripting_tavlo_engine_object_new_and_invoke_default_constructor(bound, this, &exception);
    ThreadAndSerializationSafeCheckSetMonoBehaviourConstructorBeingCalled(nullptr);
    // A constructor that throws has its exception logged, but the instance stays bound.
    if (instance != nullptr && exception != nullptr)
        Scripting::LogException(exception, GetInstanceID());
    if (instance == nullptr)
    {
        // Withdrawn again so that no message is looked up for an instance that does not exist.
        m_MethodTable = nullptr;
        if (IsWorldPlaying())
            WarningStringObject(
                Format("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str())
                    .c_str(),
                GetInstanceID());
    }
}

// The releasing half of RebuildMonoInstance: m_Script is kept, so a later rebuild can bind the
// same script again.
void MonoBehaviour::ReleaseMonoInstance()
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->BumpMessageVersion();
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
}

void MonoBehaviour::DoScriptRebuildWarning()
{
    // A bound class means the script was found, so the warning is limited to behaviours without
    // one while the world plays.
    if (!IsWorldPlaying() || GetClass() != nullptr)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const char* name = gameObject != nullptr ? gameObject->GetName() : nullptr;
    WarningStringObject(Format("The referenced script on this Behaviour (Game Object '%s') is missing!",
                               name != nullptr && *name != '\0' ? name : "<null>")
                            .c_str(),
                        GetInstanceID());
}

void MonoBehaviour::SetClass(MonoClass* klass, MonoObject* existing)
{
    if (klass == nullptr)
    {
        DoScriptRebuildWarning();
        return;
    }
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Binding through the asset is preferred because SetScript records it in m_Script, which is
    // what gets stored; a class alone is not.
    MonoScript* script = manager != nullptr ? manager->GetScriptManager().FindRuntimeScript(klass) : nullptr;
    if (script != nullptr)
    {
        const char* name = scripting_class_get_name(klass);
        if (!IsValidType(script->GetScriptType()))
            ErrorStringObject(Format("Instance of %s couldn't be created. The the script class needs to derive from "
                                     "ScriptableObject.",
                                     name)
                                  .c_str(),
                              GetInstanceID());
        else if (script->GetClass() != nullptr)
        {
            SetScript(PPtr<MonoScript>(script), existing);
            return;
        }
        else
            ErrorStringObject(
                Format("Instance of %s couldn't be created. All script needs to successfully compile first!", name)
                    .c_str(),
                GetInstanceID());
    }
    // Reached without an asset or after one of the errors above. m_Script is left as it is, and
    // klass is used only if that reference finds no asset.
    RebuildMonoInstanceFromScriptChange(klass, existing);
}

void MonoBehaviour::SetScriptingDataFrom(const MonoBehaviour& other)
{
    // A script asset is copied by reference; a behaviour bound by class alone passes on just its
    // class.
    if (FindScript(other.m_Script) != nullptr)
        SetScript(other.m_Script, nullptr);
    else
        SetClass(other.GetClass(), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void MonoBehaviour::TransferEngineData(TransferFunction& transfer, PPtr<MonoScript>& script)
{
    // The order of these transfers is the stored layout, so moving one would misread existing
    // data. The alignment closes the name's bytes before the script's own fields follow.
    Super::Transfer(transfer);
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", TransferMetaFlags(1));
    transfer.Align();
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    // Reading goes into a copy: if m_Script itself were overwritten, SetScript would find the two
    // equal and skip the rebuild.
    PPtr<MonoScript> script = m_Script;
    TransferEngineData(transfer, script);
    constexpr bool kReads = std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                            std::is_same_v<TransferFunction, StreamedBinaryRead<true>> ||
                            std::is_same_v<TransferFunction, SafeBinaryRead>;
    if constexpr (kReads)
        SetScript(script, nullptr);
    else if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // While references are being remapped the script is set only when the pass may have
        // replaced it; a pass that merely visits references leaves the binding alone.
        if (transfer.IsReadingPPtr())
            SetScript(script, nullptr);
    }
    // Fetched after SetScript, which may have replaced the instance. Without one just the engine's
    // fields are transferred, as the script's fields live in the managed object.
    MonoObject* instance = GetInstance();
    if (instance == nullptr || GetClass() == nullptr)
        return;
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite<true>>)
        return; // the player writes no byte-swapped data
    else
    {
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            // The reader keeps the pointer for the rest of the read: the class's own name outlives it.
            transfer.OverrideRootTypeName(scripting_class_get_name(GetClass()));
        TransferScriptingObject(transfer, instance, GetClass(), m_ScriptCacheRef);
    }
}
