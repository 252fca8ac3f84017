/*
 * Builds the shared record of a managed script class: its script type, the table of methods the
 * engine calls on it and a few class flags. FindOrCreateMonoScriptCache asks the scripting
 * manager's registry first and builds a record on a miss; the user's first Retain offers that
 * record to the registry, and Release lets it go after its last user. Building sorts the class by
 * type, then matches its methods by name to fixed slots and to messages, leaving a slot empty when
 * the signature is refused. The name and callback tables are shared by the whole process and read
 * during building, so a registration affects only records built afterwards.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// Raised when a record is created and lowered in its destructor. Relaxed order is enough, since no
// other data is published through the number.
std::atomic<int> s_LiveCacheCount{0};

// The first test that matches decides, so an abstract class derived from MonoBehaviour is reported
// as abstract and not as a valid script. If the core classes are not filled in yet, the null tests
// let a class fall through to "not derived".
int ScriptTypeOf(MonoClass* klass)
{
    if (klass == nullptr)
        return kScriptTypeNothingAssigned;
    // Interfaces are abstract in metadata too: they are told apart first.
    if (scripting_class_is_interface(klass))
        return kScriptTypeClassIsInterface;
    if (scripting_class_is_abstract(klass))
        return kScriptTypeClassIsAbstract;
    // The two tests cover the open definition, such as Foo<T>, and a closed form of it, such as
    // Foo<int>.
    if (scripting_class_is_generic(klass) || scripting_class_is_inflated(klass))
        return kScriptTypeClassIsGeneric;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (core.monoBehaviour != nullptr && scripting_class_is_subclass_of(klass, core.monoBehaviour))
        return kScriptTypeMonoBehaviourDerived;
    if (core.scriptableObject != nullptr && scripting_class_is_subclass_of(klass, core.scriptableObject))
        return kScriptTypeScriptableObjectDerived;
    return kScriptTypeClassNotDerivedFromMonoBehaviour;
}

// The index is the slot number, so the order has to match the slot constants. "Start" and "Main"
// appear twice because each has a plain slot and a coroutine slot. A null name switches its slot
// off.
const char* s_MethodNames[kMethodCount] = {"Update",
                                           "LateUpdate",
                                           "FixedUpdate",
                                           "Awake",
                                           "__internalAwake",
                                           "Start",
                                           "Main",
                                           "OnRenderObject",
                                           "OnEnable",
                                           "OnDisable",
                                           "OnDisableINTERNAL",
                                           "Start",
                                           "Main",
                                           "OnRenderImage",
                                           "OnDrawGizmos",
                                           "OnGUI",
                                           "OnValidate",
                                           "OnSerializeNetworkView",
                                           "OnNetworkInstantiate",
                                           "OnDestroy",
                                           "OnAudioFilterRead",
                                           "OnDidApplyAnimationProperties"};
// A callback set here replaces the default parameter and coroutine checks of its slot. The array
// is zeroed before any constructor runs, so the registration object at the end of the file can
// fill it during static initialisation.
ValidateMethodCallback s_ValidateMethodCallbacks[kMethodCount] = {};
RPCCallback s_RPCCallback = nullptr;

const char* const kDeprecatedMessages[] = {"OnLevelWasLoaded"};
const char* const kOnLevelWasLoadedAdvice =
    "This message has been deprecated and will be removed in a later version of Tavlo.\nAdd a delegate to "
    "SceneManager.sceneLoaded instead to get notifications after scene loading has completed";

int ScriptingManagerInstanceID()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

int AskingInstanceID(Object* askingObject)
{
    return askingObject != nullptr ? askingObject->GetInstanceID() : 0;
}

// Carries the identifiers of the asking object and of the scripting manager; each is 0 when there
// is no such object.
void LogScriptError(const std::string& message, Object* askingObject)
{
    DebugStringToFile(message.c_str(), 0, "Runtime/Mono/MonoScriptCache", 0, kLogModeError,
                      AskingInstanceID(askingObject), ScriptingManagerInstanceID());
}

// Null without a manager, in which case IsCoroutine answers false for every method.
MonoClass* IEnumeratorClass()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().iEnumerator : nullptr;
}

MonoClass* SystemObjectClass()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().systemObject : nullptr;
}

// Null when the runtime gives no type for that index; both parameter checks treat that as a
// refusal.
MonoClass* ParameterClass(const ScriptingMethodMono& method, int index)
{
    MonoType* type = scripting_method_get_nth_argumenttype(method, index);
    return type != nullptr ? scripting_class_from_type(type) : nullptr;
}

// The methods of the class, then of each base up to and including the engine's Object class.
void CollectMethods(MonoClass* klass, std::vector<ScriptingMethodMono>& methods)
{
    MonoClass* engineObject = GetCoreScriptingClasses().object;
    for (MonoClass* current = klass; current != nullptr; current = scripting_class_get_parent(current))
    {
        scripting_class_get_methods(current, methods);
        // Tested after the methods were collected, so the engine's Object class still contributes
        // its own while the bases above it do not. If that class is not known, the walk goes on to
        // the root.
        if (current == engineObject)
            break;
    }
}

// Instance methods by name: a derived class's method hides a base's, and within one class the
// first declared wins; so the collected list is taken from the last to the first.
std::unordered_map<std::string, ScriptingMethodMono> MethodsByName(MonoClass* klass)
{
    std::vector<ScriptingMethodMono> collected;
    CollectMethods(klass, collected);
    std::unordered_map<std::string, ScriptingMethodMono> byName;
    // With Player derived from Base, the list may be Player.Update(), Player.Update(int),
    // Base.Update(). Going backwards, Base.Update() is stored first, then overwritten by
    // Update(int) and last by Update(), which stays.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it)
    {
        // Static methods are left out before names are compared, so a static Update in a derived
        // class does not hide an instance Update of its base.
        if (it->method == nullptr || !scripting_method_is_instance(*it))
            continue;
        byName[scripting_method_get_name(*it)] = *it;
    }
    return byName;
}

// Fills the slots below kMethodCount. A name the class lacks leaves its slot empty without a
// message, while a method with a refused signature is logged and left out.
void FillFixedSlots(MonoScriptCache& cache, const std::unordered_map<std::string, ScriptingMethodMono>& byName,
                    Object* askingObject)
{
    const char* className = scripting_class_get_name(cache.klass);
    for (int slot = 0; slot < kMethodCount; ++slot)
    {
        if (s_MethodNames[slot] == nullptr)
            continue;
        const auto found = byName.find(s_MethodNames[slot]);
        if (found == byName.end())
            continue;
        const ScriptingMethodMono& method = found->second;
        if (s_ValidateMethodCallbacks[slot] != nullptr)
        {
            // The result is stored as it is, and an empty method means refused. The checks below
            // are skipped, so the callback has to log and to judge the whole signature itself.
            cache.methods[slot] = s_ValidateMethodCallbacks[slot](method, cache.klass, askingObject);
            continue;
        }
        if (scripting_method_get_argument_count(method) != 0)
        {
            LogScriptError(std::string("Script error (") + className + "): " + s_MethodNames[slot] +
                               "() can not take parameters.",
                           askingObject);
            continue;
        }
        if (IsCoroutine(method))
        {
            // The plain Start/Main slots leave the coroutine form to its own slots.
            if (slot == kStart || slot == kMain)
                continue;
            if (slot != kCoroutineStart && slot != kCoroutineMain)
            {
                LogScriptError(std::string("Script error (") + className + "): " + s_MethodNames[slot] +
                                   "() can not be a coroutine.",
                               askingObject);
                continue;
            }
        }
        cache.methods[slot] = method;
    }
}

// Tells whether a message's value may be passed to a parameter of this class. The tests go from
// the script class named by the message, over System.Object, to the native type, and the first
// that matches accepts.
bool AcceptsMessageParameter(const MessageIdentifier& message, MonoClass* parameter)
{
    if (parameter == nullptr)
        return false;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // Image and namespace are compared as well as the name, so a game class that merely shares the
    // name of an engine class is not accepted by this test.
    if (message.scriptParamName != nullptr && core.object != nullptr &&
        scripting_class_get_image(parameter) == scripting_class_get_image(core.object) &&
        std::string("TavloEngine") == scripting_class_get_namespace(parameter) &&
        std::string(message.scriptParamName) == scripting_class_get_name(parameter))
        return true;
    // A parameter declared as plain object takes any value. The parameter is known to be non-null
    // here, so an unknown System.Object class cannot match by accident.
    if (parameter == SystemObjectClass())
        return true;
    const Tavlo::Type* expected = message.parameterType;
    if (expected == nullptr)
        return false;
    if (expected->GetPersistentTypeID() < 100000)
    {
        const Tavlo::Type* native = Scripting::GetTypeFromScriptingClass(parameter);
        // The declared parameter may be the expected type or one of its bases. If a message
        // carries a Collider, a Component parameter is accepted, but a parameter of a type derived
        // from Collider is not.
        return native != nullptr && expected->IsDerivedFrom(native);
    }
    // For this type name the parameter's class is not compared at all.
    if (expected->GetName() != nullptr && std::string("MonoObject") == expected->GetName())
        return true;
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The remaining types have to match exactly; no base class is accepted.
    return manager != nullptr && manager->NativeTypeForScriptingClass(parameter) == expected;
}

// Message slots follow the fixed ones: the message with index 3 is stored at kMethodCount + 3.
// Callers have to add the same offset to find it.
void FillMessageSlots(MonoScriptCache& cache, const std::unordered_map<std::string, ScriptingMethodMono>& byName,
                      Object* askingObject)
{
    const MessageHandler& handler = MessageHandler::Get();
    const char* className = scripting_class_get_name(cache.klass);
    for (uint32_t index = 0; index < handler.GetMessageCount(); ++index)
    {
        const MessageIdentifier message = handler.MessageIDToMessageIdentifier(int(index));
        if (!message.HasOption(MessageIdentifier::kSendToScripts) || message.messageName == nullptr)
            continue;
        const auto found = byName.find(message.messageName);
        if (found == byName.end())
            continue;
        for (const char* deprecated : kDeprecatedMessages)
        {
            if (std::string(deprecated) == message.messageName)
            {
                // Only a warning: the method goes on to the signature checks and still gets its
                // slot when it passes them.
                DebugStringToFile(
                    Format("%s was found on %s\n%s", message.messageName, className, kOnLevelWasLoadedAdvice).c_str(),
                    0, "Runtime/Mono/MonoScriptCache", 0, kLogModeWarning, AskingInstanceID(askingObject));
            }
        }
        const ScriptingMethodMono& method = found->second;
        const std::string prefix = std::string("Script error: ") + message.messageName + "\n";
        const char* const suffix = "The message will be ignored.";
        // A method without parameters passes even when the message carries a value; only a
        // declared parameter has to fit.
        const int count = scripting_method_get_argument_count(method);
        if (count >= 2)
        {
            LogScriptError(prefix + "The message must have 0 or 1 parameters.\n" + suffix, askingObject);
            continue;
        }
        if (count == 1)
        {
            if (message.parameterType == nullptr && message.scriptParamName == nullptr)
            {
                LogScriptError(prefix + "The message may not have any parameters.\n" + suffix, askingObject);
                continue;
            }
            if (!AcceptsMessageParameter(message, ParameterClass(method, 0)))
            {
                // At least one of the two is set, or the check above would have refused the method
                // already. The type's own name can still be null, and adding a null pointer to a
                // string is not allowed, hence the empty text below.
                const char* expected = message.parameterType != nullptr     ? message.parameterType->GetName()
                                       : message.scriptParamName != nullptr ? message.scriptParamName
                                                                            : nullptr;
                if (expected == nullptr)
                    expected = "";
                LogScriptError(prefix + "This message parameter has to be of type: " + expected + "\n" + suffix,
                               askingObject);
                continue;
            }
        }
        cache.methods[kMethodCount + index] = method;
    }
}

void BuildMethodTable(MonoScriptCache& cache, Object* askingObject)
{
    // Every slot starts as an empty method, which is how an unmatched name stays recognisable. The
    // size comes from the message count at this moment, so a message registered later has no slot
    // in this record.
    cache.methods.resize_initialized(kMethodCount + MessageHandler::Get().GetMessageCount(), ScriptingMethodMono());
    const auto byName = MethodsByName(cache.klass);
    FillFixedSlots(cache, byName, askingObject);
    FillMessageSlots(cache, byName, askingObject);
}

void ReportRPCMethods(MonoClass* klass)
{
    MonoClass* rpc = GetCoreScriptingClasses().rpc;
    if (s_RPCCallback == nullptr || rpc == nullptr)
        return;
    std::vector<ScriptingMethodMono> collected;
    // Takes the full list rather than the map by name, so overloads and base methods hidden by a
    // derived class are reported too, and one name can be reported several times.
    CollectMethods(klass, collected);
    for (const ScriptingMethodMono& method : collected)
    {
        if (method.method != nullptr && scripting_method_is_instance(method) &&
            scripting_method_has_attribute(method, rpc))
            s_RPCCallback(scripting_method_get_name(method));
    }
}
} // namespace

uint64_t GenerateMonoScriptCacheHash(MonoClass* klass)
{
    // The class pointer is the key, so a null class gives 0 and all missing classes share one
    // record.
    return uint64_t(reinterpret_cast<uintptr_t>(klass));
}

// Makes a record but does not register it; that is left to the first Retain. The class may be null
// or unsuitable, and the record then just carries the script type that says why.
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, int executionOrder, Object* askingObject)
{
    MonoScriptCache* cache = new MonoScriptCache;
    s_LiveCacheCount.fetch_add(1, std::memory_order_relaxed);
    cache->klass = klass;
    cache->key = GenerateMonoScriptCacheHash(klass);
    cache->executionOrder = executionOrder;
    cache->scriptType = ScriptTypeOf(klass);
    // Other types get no method table, and their class is not searched for RPC methods or
    // attributes.
    if (cache->scriptType != kScriptTypeMonoBehaviourDerived && cache->scriptType != kScriptTypeScriptableObjectDerived)
        return cache;
    BuildMethodTable(*cache, askingObject);
    ReportRPCMethods(klass);
    // 0 counts as "not set". A script asset with order 5 keeps 5, and one with order 0 takes the
    // default order of the class.
    if (cache->executionOrder == 0)
        cache->executionOrder = ManagedAttributeManager::GetDefaultExecutionOrder(klass);
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    cache->isStateMachineBehaviour =
        core.stateMachineBehaviour != nullptr && scripting_class_is_subclass_of(klass, core.stateMachineBehaviour);
    cache->sharedBetweenAnimators = core.sharedBetweenAnimatorsAttribute != nullptr &&
                                    scripting_class_has_attribute(klass, core.sharedBetweenAnimatorsAttribute);
    return cache;
}

MonoScriptCache* GetMonoScriptCache(uint64_t key)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetMonoScriptCache(key) : nullptr;
}

// The result carries no reference for the caller, who has to call Retain on it. Since a new record
// enters the registry only then, two calls for the same class without a Retain between them make
// two records.
MonoScriptCache* FindOrCreateMonoScriptCache(MonoClass* klass, int executionOrder, Object* askingObject)
{
    if (MonoScriptCache* registered = GetMonoScriptCache(GenerateMonoScriptCacheHash(klass)))
    {
        // The record is shared, so the new order applies to every user of the class. An order of 0
        // leaves the present one alone.
        if (executionOrder != 0)
            registered->executionOrder = executionOrder;
        return registered;
    }
    return CreateMonoScriptCache(klass, executionOrder, askingObject);
}

MonoScriptCache::~MonoScriptCache()
{
    // The exchange takes the pointer out of the record in one step, so the data is handed over for
    // deletion once.
    DeleteCachedSerializationData(serializationData.exchange(nullptr, std::memory_order_acq_rel));
    s_LiveCacheCount.fetch_sub(1, std::memory_order_relaxed);
}

int GetLiveMonoScriptCacheCount()
{
    return s_LiveCacheCount.load(std::memory_order_relaxed);
}

void MonoScriptCache::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
    // Only a record whose creation reference has no owner is offered to the registry; for
    // registered and dropped ones the count alone is enough.
    if (m_CreationReference.load(std::memory_order_acquire) != kCreationReferenceUnowned)
        return;
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return;
    // The creation reference becomes the registry's; a key already held keeps its earlier record,
    // and this one stays unowned, to be freed with its last user.
    if (manager->RegisterScriptCache(*this))
    {
        int expected = kCreationReferenceUnowned;
        // Changes the state only if it is still unowned, so of several threads arriving here at
        // once a single one makes the change.
        m_CreationReference.compare_exchange_strong(expected, kCreationReferenceRegistered);
    }
}

// A registered record with one user has a count of 2. That user's Release brings it to 1 and asks
// the manager; if the manager lets go, DropCreationReference calls Release again, which reaches 0
// and deletes the record.
void MonoScriptCache::Release()
{
    // fetch_sub returns the count before the subtraction, hence the extra - 1.
    const int remaining = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
    {
        delete this;
        return;
    }
    const int state = m_CreationReference.load(std::memory_order_acquire);
    bool dropCreationReference = false;
    if (state == kCreationReferenceRegistered)
    {
        // Only the registry's reference is left: the manager takes the record out (touching only
        // this record's own entry).
        ScriptingManager* manager = GetScriptingManagerPtr();
        dropCreationReference = manager != nullptr && manager->NotifyScriptCacheRelease(*this);
    }
    else if (state == kCreationReferenceUnowned && remaining == 1)
    {
        // A record no registry took: only its creation reference is left, and it has no owner.
        dropCreationReference = true;
    }
    if (dropCreationReference)
        DropCreationReference(state);
}

// Gives up the creation reference at most once: the state moves to dropped only from the expected
// one, and a caller that comes too late changes nothing. The parameter is a copy because a failed
// exchange overwrites it.
void MonoScriptCache::DropCreationReference(int expectedState)
{
    if (m_CreationReference.compare_exchange_strong(expectedState, kCreationReferenceDropped))
        Release();
}

// For the registry to give up its share. Users keep the record alive; once the state is dropped,
// their Release calls only count down, and the last one deletes it. Without a registered reference
// this does nothing.
void MonoScriptCache::ReleaseRegistryReference()
{
    DropCreationReference(kCreationReferenceRegistered);
}

// Sets both entries of the slot. A null callback brings back the default checks, and a null name
// stops the slot from being filled. The name is kept as a pointer, so its text has to stay valid
// as long as records are built. A slot out of range is ignored.
void RegisterValidateMethodCallback(int slot, ValidateMethodCallback callback, const char* name)
{
    if (slot < 0 || slot >= kMethodCount)
        return;
    s_ValidateMethodCallbacks[slot] = callback;
    s_MethodNames[slot] = name;
}

// There is one callback at a time, and a new one replaces it. With null, later classes are not
// searched for RPC methods.
void RegisterMonoRPC(RPCCallback callback)
{
    s_RPCCallback = callback;
}

MonoScriptCache::PerFrameEntry MonoScriptCache::LookUpPerFrameEntry(int slot) const
{
    const ScriptingMethodMono method = GetMethod(slot);
    // Only a method without a result fits the entry's form (a returned structure would change the
    // calling convention).
    constexpr int kVoidType = 0x01;
    MonoType* returned = method.method != nullptr ? scripting_method_get_returntype(method) : nullptr;
    // A void Update() gets an entry, while an int Update() keeps the null one, as does a slot
    // without a method.
    if (method.isInstance && returned != nullptr && scripting_type_get_type(returned) == kVoidType)
        m_PerFrameEntries[slot] = reinterpret_cast<PerFrameEntry>(scripting_method_get_unmanaged_thunk(method));
    // Set whatever the outcome, so a null entry with this flag means that the look-up was done and
    // found nothing usable.
    m_PerFrameEntryLooked[slot] = true;
    return m_PerFrameEntries[slot];
}

// The declared return type has to be IEnumerator itself. A method declared to return a class that
// implements it, or the generic form, does not count as a coroutine.
bool IsCoroutine(const ScriptingMethodMono& method)
{
    MonoClass* enumerator = IEnumeratorClass();
    MonoType* returned = method.method != nullptr ? scripting_method_get_returntype(method) : nullptr;
    return enumerator != nullptr && returned != nullptr && scripting_class_from_type(returned) == enumerator;
}

// The count is checked first, then each parameter in order; the first mismatch logs the whole
// expected list and ends the check. The expected array has to hold expectedCount entries, and
// single entries may be null.
bool CheckMethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* const* expected,
                           int expectedCount, Object* askingObject)
{
    const char* className = klass != nullptr ? scripting_class_get_name(klass) : "";
    const char* methodName = scripting_method_get_name(method);
    if (scripting_method_get_argument_count(method) != expectedCount)
    {
        const std::string prefix = Format("Script error (%s): %s.\n", className, methodName);
        LogScriptError(Format("%sThe function must have exactly %i parameters.\n%s", prefix.c_str(), expectedCount,
                              "The function will be ignored."),
                       askingObject);
        return false;
    }
    MonoClass* systemObject = SystemObjectClass();
    for (int i = 0; i < expectedCount; ++i)
    {
        MonoClass* parameter = ParameterClass(method, i);
        // A parameter may be declared as object, as the expected class or as a base of it. Where
        // RenderTexture is expected, Texture passes because every RenderTexture is one. If the
        // expected class is unknown (null), only object passes.
        const bool accepted = parameter != nullptr &&
                              (parameter == systemObject || expected[i] == parameter ||
                               (expected[i] != nullptr && scripting_class_is_subclass_of(expected[i], parameter)));
        if (accepted)
            continue;
        std::string message = Format("Script error(%s): %s.\n", className, methodName);
        message += "The function parameters have to be of type: ";
        for (int j = 0; j < expectedCount; ++j)
        {
            if (j != 0)
                message += " and ";
            message += expected[j] != nullptr ? scripting_class_get_name(expected[j]) : "";
        }
        message += ".\nThe function will be ignored.";
        LogScriptError(message, askingObject);
        return false;
    }
    return true;
}

// This and the next three wrap their classes in a local array, which CheckMethodParameters reads
// only during the call.
bool Check1MethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* a, Object* askingObject)
{
    MonoClass* const expected[] = {a};
    return CheckMethodParameters(method, klass, expected, 1, askingObject);
}

bool Check2MethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* a, MonoClass* b,
                            Object* askingObject)
{
    MonoClass* const expected[] = {a, b};
    return CheckMethodParameters(method, klass, expected, 2, askingObject);
}

bool Check3MethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* a, MonoClass* b,
                            MonoClass* c, Object* askingObject)
{
    MonoClass* const expected[] = {a, b, c};
    return CheckMethodParameters(method, klass, expected, 3, askingObject);
}

bool Check4MethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* a, MonoClass* b,
                            MonoClass* c, MonoClass* d, Object* askingObject)
{
    MonoClass* const expected[] = {a, b, c, d};
    return CheckMethodParameters(method, klass, expected, 4, askingObject);
}

namespace
{
// Like the validators below, it returns the method when it passes and an empty one when refused;
// FillFixedSlots stores either as the slot's content. The logging is done by the check itself.
ScriptingMethodMono RenderImageFilterValidateCallback(const ScriptingMethodMono& method, MonoClass* klass,
                                                      Object* askingObject)
{
    MonoClass* renderTexture = GetCoreScriptingClasses().renderTexture;
    return Check2MethodParameters(method, klass, renderTexture, renderTexture, askingObject) ? method
                                                                                             : ScriptingMethodMono();
}

ScriptingMethodMono SerializeNetViewValidateCallback(const ScriptingMethodMono& method, MonoClass* klass,
                                                     Object* askingObject)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The second parameter is optional. Any count other than 1 goes to the two-parameter check, so
    // a method with none or three is refused with a message that asks for exactly 2.
    const bool passes =
        scripting_method_get_argument_count(method) == 1
            ? Check1MethodParameters(method, klass, core.bitStream, askingObject)
            : Check2MethodParameters(method, klass, core.bitStream, core.networkMessageInfo, askingObject);
    return passes ? method : ScriptingMethodMono();
}

ScriptingMethodMono NetworkInstantiateValidateCallback(const ScriptingMethodMono& method, MonoClass* klass,
                                                       Object* askingObject)
{
    return Check1MethodParameters(method, klass, GetCoreScriptingClasses().networkMessageInfo, askingObject)
               ? method
               : ScriptingMethodMono();
}

// Expects a float array and an int. These classes come from the manager, so without one both are
// null and only parameters declared as object pass.
ScriptingMethodMono AudioFilterReadValidateCallback(const ScriptingMethodMono& method, MonoClass* klass,
                                                    Object* askingObject)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    MonoClass* floats = manager != nullptr ? manager->GetCommonClasses().floatSingleArray : nullptr;
    MonoClass* int32 = manager != nullptr ? manager->GetCommonClasses().int32 : nullptr;
    return Check2MethodParameters(method, klass, floats, int32, askingObject) ? method : ScriptingMethodMono();
}

// Its constructor fills the table during static initialisation, ahead of any record built in
// normal running. It writes the callbacks directly, which leaves the slots' names as they are; a
// later RegisterValidateMethodCallback for the same slot replaces them.
struct RegisterBuiltinValidateCallbacks
{
    RegisterBuiltinValidateCallbacks()
    {
        s_ValidateMethodCallbacks[kRenderImageFilter] = RenderImageFilterValidateCallback;
        s_ValidateMethodCallbacks[kSerializeNetView] = SerializeNetViewValidateCallback;
        s_ValidateMethodCallbacks[kNetworkInstantiate] = NetworkInstantiateValidateCallback;
        s_ValidateMethodCallbacks[kAudioFilterRead] = AudioFilterReadValidateCallback;
    }
} s_RegisterBuiltinValidateCallbacks;
} // namespace
