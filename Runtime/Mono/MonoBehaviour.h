#pragma once
// MonoBehaviour: the component that binds one instance of a game script to a game object, and,
// without a game object, the host of a scriptable object. The script instance is the object's
// cached managed wrapper; the class's shared script cache gives the methods the engine calls, in
// the fixed order of the life cycle (Awake, OnEnable, Start, the per-frame calls, OnDisable,
// OnDestroy). After every call into the script the instance is checked: a script that destroyed its
// own behaviour ends the sequence at once. Main thread; the reading transfers bind on the thread
// that reads.
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/PPtr.h"

class AudioCustomFilter;
class AudioDSP;
class MonoScript;
class Coroutine;
class RenderTexture;
struct ImageFilter;
struct ObjectGUIState;
struct MessageData;

class MonoBehaviour : public Behaviour
{
    TAVLO_DECLARE_OBJECT(MonoBehaviour, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // The per-frame kinds of CallUpdateMethod.
    enum
    {
        kUpdateKind = 0,
        kLateUpdateKind = 1,
        kFixedUpdateKind = 2
    };

    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool GetNeedsPerObjectTypeTree() const override { return true; }
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation operation) override;
    void Update() override { CallUpdateMethod(kUpdateKind); }
    void LateUpdate() override { CallUpdateMethod(kLateUpdateKind); }
    void FixedUpdate() override { CallUpdateMethod(kFixedUpdateKind); }
    void AddToManager() override;
    void RemoveFromManager() override;

    void CallAwake();
    void CallUpdateMethod(int kind);
    // The delayed call that runs Main and Start once.
    static CallObjectState DelayedStartCall(Object* object, void* userData);
    // Unlinks the behaviour from every list it is in.
    void RemoveNodesFromLists();
    void ReleaseScriptCache();
    // Whether an asset of this class may be unloaded; a scriptable object gets its OnDisable first.
    bool WillUnloadScriptableObject();

    // Binding by script asset or class (an existing managed object becomes the instance).
    void SetScript(const PPtr<MonoScript>& script, MonoObject* existing = nullptr);
    bool CanAssignScript(const PPtr<MonoScript>& script) const;
    void SetClass(MonoClass* klass, MonoObject* existing = nullptr);
    void SetScriptingDataFrom(const MonoBehaviour& other);
    PPtr<MonoScript> GetScript() const { return m_Script; }

    void RebuildMonoInstance();
    void RebuildMonoInstance(MonoClass* klass, MonoObject* existing, MonoScript* script);
    void RebuildMonoInstanceFromScriptChange(MonoClass* klass, MonoObject* existing);
    void ReleaseMonoInstance();
    void SetupScriptingCache(MonoClass* klass, MonoScript* script);
    void DoScriptRebuildWarning();

    // Calls a script method with at most one argument, fitted to its parameter (a number converted
    // between int, float and double; else handed to SetupCoroutine.InvokeMember, which calls it by
    // reflection). A refused call is logged and gives null; the exception goes to *exception.
    MonoObject* InvokeMethodOrCoroutineChecked(const ScriptingMethodMono& method, MonoObject* argument,
                                               MonoObject** exception);
    // The same, logging the exception itself; the coroutine started from an enumerator result, or null.
    Coroutine* InvokeMethodOrCoroutineChecked(const ScriptingMethodMono& method, MonoObject* argument);
    // The coroutine of an enumerator the method returned; null when none was started.
    Coroutine* HandleCoroutineReturnValue(const ScriptingMethodMono& method, MonoObject* returned);
    // Calls regardless of the enabled flag and the game object's activity (Invoke relies on this).
    // The handle form: whether no exception was thrown. The name form looks among the methods
    // without parameters of the class and its bases: false when there is none, else true.
    bool CallMethodInactive(const ScriptingMethodMono& method);
    bool CallMethodInactive(const char* methodName);
    // The first instance method of that name on the bound class or a base; null without an instance.
    ScriptingMethodMono FindMethod(const char* name) const;

    // Coroutines. The start forms give the running coroutine, or null when none was started or it
    // ended in its first step (the managed forms wrap it in a managed Coroutine handle).
    Coroutine* StartCoroutine(const char* name, MonoObject* argument);
    MonoObject* StartCoroutineManaged(const char* name, MonoObject* argument);
    MonoObject* StartCoroutineManaged2(MonoObject* enumerator);
    // Starts from an enumerator and runs its first step. False when it could not start or the step
    // threw; *result is the record while it still waits, else null.
    bool TryCreateAndRunCoroutine(MonoObject* enumerator, const ScriptingMethodMono& method, Coroutine** result);
    Coroutine* CreateCoroutine(MonoObject* enumerator, const ScriptingMethodMono& method);
    // Each stop form first cancels the matching pending resumptions, then stops the first listed match.
    void StopCoroutine(const char* name);
    void StopCoroutineFromEnumeratorManaged(MonoObject* enumerator);
    void StopCoroutineManaged(Coroutine* coroutine);
    void StopAllCoroutines();
    bool HasCoroutines() const { return m_FirstCoroutine != nullptr; }

    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }

    // Hooks of the messages other engine parts deliver from their own receiver lists.
    // Image effects: a script with OnRenderImage on a game object with a camera adds its filter to
    // that camera (when it joins its managers); the camera's chain calls RenderImageFilter.
    void AddImageEffectCallbacksToManagers();
    static void RenderImageFilter(Object* component, RenderTexture* source, RenderTexture* destination);
    // The render manager's call after the cameras rendered.
    void InvokeOnRenderObject();
    // The GUI manager's call for each event on a display: whether the event was used.
    enum GUILayoutType
    {
        kGameLayout = 0,
        kEditorWindowLayout = 1
    };
    bool DoGUI(GUILayoutType layout, int value, int display);
    ObjectGUIState& GetObjectGUIState();
    int GetGUIDisplayMask() const { return m_GUIDisplayMask; }
    // Audio filter: made when first asked for (only for a script with OnAudioFilterRead on an active
    // game object); bypassed while the behaviour is out of its managers.
    void AddExternalDependencyCallbacksToManagers();
    AudioDSP* GetOrCreateDSP();
    AudioDSP* GetDSP() const;
    void SetByPassOnDSP(bool bypass);
    bool HaveAudioCallback() const;
    // The audio module's call from its mixer thread: the script's OnAudioFilterRead over the
    // interleaved samples (changed in place), the thread attached to the runtime for the call.
    // False when the script was not called or threw.
    bool CallAudioFilterRead(float* samples, int sampleCount, int channels);
    // The same over a managed float array the caller holds, on a thread already attached: false
    // when the script was not called or threw (the exception logged with the behaviour as context).
    bool CallAudioFilterRead(MonoArray* data, int channels);

    // The message handler's catch-all pair for every script behaviour.
    static void HandleNotifications(void* receiver, int messageID, MessageData& data);
    static bool CanHandleNotifications(void* receiver, int messageID, MessageData& data);
    // The game object's supported-message bits for the script's collision, trigger and animator methods.
    uint32_t CalculateSupportedMessages() override;
    // Converters from a native contact to the managed Collision and Collision2D that stand in for
    // the physics modules' own (reached through their interfaces) while installed; null gives the
    // modules' (null without a module).
    using CollisionConverter = MonoObject* (*)(void* nativeContact);
    static void SetCollisionConverters(CollisionConverter collision3D, CollisionConverter collision2D);

    // The script's class name (of the live script asset, else of the bound class), empty when none.
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassName() const;
    // "id:%d, script:%s".
    core::string GetDebugDescription() const;

    MonoObject* GetInstance() const { return GetCachedScriptingObject(); }
    const MonoScriptCache* GetScriptCache() const { return m_ScriptCacheRef; }
    ScriptingMethodMono GetMethod(int index) const;

    bool IsStateMachineBehaviour() const
    {
        return m_ScriptCacheRef != nullptr && m_ScriptCacheRef->isStateMachineBehaviour;
    }
    bool IsSharedBetweenAnimators() const
    {
        return m_ScriptCacheRef != nullptr && m_ScriptCacheRef->sharedBetweenAnimators;
    }
    bool IsPersistentStateMachineBehaviour() const { return IsStateMachineBehaviour() && IsPersistent(); }
    bool ShouldRunStateMachineBehaviour() const
    {
        return IsStateMachineBehaviour() && (IsSharedBetweenAnimators() || !IsPersistent());
    }
    bool ShouldRunBehaviour() const { return m_ScriptCacheRef == nullptr || !IsStateMachineBehaviour(); }
    bool IsScriptableObject() const { return GetScriptType() == 1 || GetScriptType() == 2; }
    bool ShouldRunScriptableObject() const { return !IsStateMachineBehaviour() && IsScriptableObject(); }
    int GetScriptType() const { return m_ScriptCacheRef != nullptr ? m_ScriptCacheRef->scriptType : -1; }
    int GetExecutionOrder() const { return m_ScriptCacheRef != nullptr ? m_ScriptCacheRef->executionOrder : 0; }
    MonoClass* GetClass() const { return m_ScriptCacheRef != nullptr ? m_ScriptCacheRef->klass : nullptr; }
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    // The destruction notification has run (or runs now).
    bool IsDestroying() const { return m_InWillDestroy; }
    bool IsStartCalled() const { return m_StartCalled; }

    // Stored form after the Behaviour part: "m_Script", "m_Name", then the script's fields.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup();

private:
    friend class Coroutine;
    // Unlinks a listed record from this behaviour and drops the reference its wait holds.
    void StopListedCoroutine(Coroutine* coroutine);
    // The records still listed lose their owner (the behaviour is going away).
    void DetachCoroutines();

    bool HasMethod(int index) const { return GetMethod(index).method != nullptr; }
    bool IsGameObjectActive() const;
    // Calls a method of the table on the instance; false when the instance died in the call.
    bool CallMethodChecked(int index, MonoObject* instance);
    bool CallMethod(int index, MonoObject* instance);
    // Main or Start: one that returns an enumerator starts a coroutine.
    bool CallStartMethod(int index, MonoObject* instance);
    // Main then Start, once.
    void CallStartIfNeeded();
    void AddBehaviourCallbacksToManagers();
    // This behaviour's image-filter record (flags from the OnRenderImage method's attributes).
    ImageFilter MakeImageFilter() const;
    template<class TransferFunction>
    void TransferEngineData(TransferFunction& transfer, PPtr<MonoScript>& script);

    PPtr<MonoScript> m_Script;
    core::string m_Name;
    MonoScriptCache* m_ScriptCacheRef = nullptr;
    const ScriptingMethodMono* m_MethodTable = nullptr;
    BehaviourListNode m_UpdateListNode;
    BehaviourListNode m_FixedUpdateListNode;
    BehaviourListNode m_LateUpdateListNode;
    RenderObjectCallbackNode m_RenderObjectListNode;
    ListNode<MonoBehaviour> m_GUIListNode;
    ObjectGUIState* m_GUIState = nullptr;
    AudioCustomFilter* m_AudioFilter = nullptr;
    int m_GUIDisplayMask = 1;
    bool m_AwakeCalled = false;
    bool m_StartCalled = false;
    bool m_UseGUILayout = true;
    bool m_InWillDestroy = false;
    Coroutine* m_FirstCoroutine = nullptr;
    Coroutine* m_LastCoroutine = nullptr;
};

// The managed object is non-null and still bound to its native object.
bool IsInstanceValid(MonoObject* instance);

// Reset, then SmartReset, then (when awake) AwakeFromLoad as for an object made from code.
void ResetAndApplyDefaultReferencesOnNewMonoBehaviour(MonoBehaviour& behaviour, bool awake);

// The System.Type array of the class's required components (null when none); the behaviour form
// asks for its bound class.
MonoArray* RequiredComponentsOf(MonoClass* klass);
MonoArray* RequiredComponentsOf(MonoBehaviour* behaviour);

// Puts the script assets, classes and attributes behind the object model's component additions
// (script components added by class or name are bound to their script); false takes them away.
// The class's initialisation and clean-up call it.
void InstallBehaviourComponentScripting(bool install);
