// Internal-call registration, scripts' game-object creation and component adding, and the one
// wrapper per native object, on the real runtime with the object model up.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Modules/ModuleManager.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/LazyScriptCache.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"

namespace
{
// Fixture for the tests below. It calls static script methods from native code and turns the
// wrappers they return back into native objects, so a test can check both sides of the link.
// AddType is built on Call, while Native reads the pointer stored in the wrapper.
class ScriptObjectTest : public ManagedObjectsRuntimeTest
{
protected:
    // Calls a static method of ScriptCalls.
    MonoObject* Call(const char* method, void** arguments, int count)
    {
        // The argument count is part of the look-up, so an overload with another count is not
        // picked. It must equal the number of entries in the arguments array.
        const ScriptingMethodMono found =
            scripting_class_get_method_from_name(FixtureClass("ScriptCalls"), method, count);
        // EXPECT and not ASSERT, because an ASSERT leaves through a bare return, which does not
        // compile in a method that returns a value.
        EXPECT_NE(nullptr, found.method) << method;
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(found, nullptr, arguments, &exception);
        // An exception that gets out of the script fails the test. Tests that expect a refusal
        // therefore call script methods that hand back text, such as the exception's name, and
        // compare that.
        EXPECT_EQ(nullptr, exception) << method;
        return result;
    }
    std::string AddType(MonoObject* wrapper, MonoClass* klass)
    {
        // References go into the array as the object pointers themselves. A null class is passed
        // on as a null managed Type.
        void* arguments[] = {wrapper, klass != nullptr ? scripting_class_get_object(klass) : nullptr};
        // The script method answers with a string: "null" when no component came back, or the full
        // name of the exception raised.
        return MonoStringToCpp(reinterpret_cast<MonoString*>(Call("AddType", arguments, 2)));
    }
    GameObject* Native(MonoObject* wrapper)
    {
        // The checked cast gives null when the pointer stored in the wrapper belongs to something
        // other than a GameObject, so callers assert the result before they use it.
        return dynamic_pptr_cast<GameObject>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }
};

// Both counters have static storage because the module manager keeps the callbacks that raise
// them, and the test does not take those callbacks off again.
int g_RegistrarRuns = 0;
int g_LoadRuns = 0;

TEST_F(ScriptObjectTest, RegistrationRunsTheGroupTableInOrderAndLoadsModulesOnce)
{
    // The table is compared entry by entry by function address, so a group that is added, removed
    // or moved must be changed here at the same position, along with the count checked below.
    const BindingsExporter expected[] = {&ExportBaseClassBindings,
                                         &ExportLayerMaskBindings,
                                         &ExportSortingLayerBindings,
                                         &ExportCrashReporterBindings,
                                         &ExportAssetBundleBindings,
                                         &ExportAssetBundleManifestBindings,
                                         &ExportCachingBindings,
                                         &ExportGradientBindings,
                                         &ExportCullingGroupBindings,
                                         &ExportGraphicsBindings,
                                         &ExportSplashScreenBindings,
                                         &ExportMeshBindings,
                                         &ExportReflectionProbeBindings,
                                         &ExportRenderingClassesBindings,
                                         &ExportTextureBindings,
                                         &ExportGUIElementBindings,
                                         &ExportGizmoBindings,
                                         &ExportFlareLayerBindings,
                                         &ExportMathBindings,
                                         &ExportColorUtilityBindings,
                                         &ExportAsyncOperationBindings,
                                         &ExportTavloEngineObjectBindings,
                                         &ExportCameraBindings,
                                         &ExportComponentBindings,
                                         &ExportComputeShaderBindings,
                                         &ExportGameObjectBindings,
                                         &ExportMonoBehaviourBindings,
                                         &ExportTransformBindings,
                                         &ExportLODBindings,
                                         &ExportShaderBindings,
                                         &ExportTimeBindings,
                                         &ExportBehaviourBindings,
                                         &ExportDebugBindings,
                                         &ExportDisplayBindings,
                                         &ExportLightBindings,
                                         &ExportDynamicGIBindings,
                                         &ExportGIDebugVisualisationBindings,
                                         &ExportRandomBindings,
                                         &ExportInputBindings,
                                         &ExportApplicationBindings,
                                         &ExportSpritesBindings,
                                         &ExportLightProbeBindings,
                                         &ExportLightProbeProxyVolumeBindings,
                                         &ExportCursorBindings,
                                         &ExportPlayerPrefsBindings,
                                         &ExportBillboardRendererBindings,
                                         &ExportDirectorPlayerBindings,
                                         &ExportPlayableStructsBindings,
                                         &ExportRenderingCommandBufferBindings,
                                         &ExportRectTransformBindings,
                                         &ExportSphericalHarmonicsL2Bindings,
                                         &ExportRuntimeUndoBindings,
                                         &ExportResourcesBindings,
                                         &ExportNetworkingBindings,
                                         &ExportPingBindings,
                                         &ExportTextAssetBindings,
                                         &ExportUtilsBindings,
                                         &ExportPlayerConnectionBindings,
                                         &ExportSubstanceUtilityBindings,
                                         &ExportWindZoneBindings,
                                         &ExportSceneBindings,
                                         &ExportSceneManagerBindings,
                                         &ExportSceneUtilityBindings,
                                         &ExportProfilerBindings};
    int count = 0;
    const BindingsExporter* table = GetMonoBindingsRegistration(count);
    // Must stop the test on failure: the loop runs to the returned count, and a larger one would
    // read past the end of the expected array.
    ASSERT_EQ(64, count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(expected[i], table[i]) << "group " << i;

    // The runtime's start-up registered everything once and loaded the modules.
    ModuleManager& manager = *ModuleManager::Get();
    ASSERT_TRUE(manager.IsLoaded());
    // Read before this test adds its own registrar, so the last check can tell that one addition
    // from entries added by registering again.
    const int registrars = manager.GetRegisterICallsCallbacks().Count();
    EXPECT_EQ(28, registrars); // one per module that has internal calls
    // This registrar gets its counter as user data, while the load callback below is handed only
    // the manager and so has to name its counter directly.
    manager.GetRegisterICallsCallbacks().Register([](void* runs) { ++*static_cast<int*>(runs); }, &g_RegistrarRuns);
    manager.AddInitCallback([](ModuleManager&) { ++g_LoadRuns; });
    // Two calls tell the two rules apart: registrars run on each call, giving 2, while the load
    // callback stays at 0.
    RegisterAllInternalCalls();
    RegisterAllInternalCalls();
    EXPECT_EQ(2, g_RegistrarRuns);
    EXPECT_EQ(0, g_LoadRuns); // loading happened before: the modules are not registered again
    // Starting from 28, the count must be 29: registering the internal calls twice leaves the list
    // of registrars as it was.
    EXPECT_EQ(registrars + 1, manager.GetRegisterICallsCallbacks().Count());
}

TEST_F(ScriptObjectTest, ScriptConstructedGameObjectsHaveOneTransformAndTheirWrapper)
{
    // A null name selects the default name, and the object already has its Transform when it is
    // returned.
    GameObject* plain = MonoCreateGameObject(nullptr);
    ASSERT_NE(nullptr, plain);
    EXPECT_STREQ("New Game Object", plain->GetName());
    // Stops the test when there is no component, since index 0 is read next.
    ASSERT_EQ(1, plain->GetComponentCount());
    EXPECT_NE(nullptr, dynamic_pptr_cast<Transform>(plain->GetComponentPtrAtIndex(0)));

    MonoString* name = MonoStringNew("Hero");
    void* named[] = {name};
    MonoObject* hero = Call("Create", named, 1);
    ASSERT_NE(nullptr, hero);
    GameObject* native = Native(hero);
    ASSERT_NE(nullptr, native);
    EXPECT_STREQ("Hero", native->GetName());
    // The link is checked in both directions: Native went from wrapper to object, and this goes
    // from object to wrapper. The instance ID read through the wrapper must agree as well.
    EXPECT_EQ(hero, native->GetCachedScriptingObject());
    EXPECT_EQ(native->GetInstanceID(), Scripting::GetInstanceIDFor(hero));
    EXPECT_EQ(1, native->GetComponentCount());

    // A null string passed from a script ends in the same default name as the native call with a
    // null pointer above.
    void* unnamed[] = {nullptr};
    GameObject* fromNull = Native(Call("Create", unnamed, 1));
    ASSERT_NE(nullptr, fromNull);
    EXPECT_STREQ("New Game Object", fromNull->GetName());
}

TEST_F(ScriptObjectTest, AddComponentRefusalsLogTheirTextsWithTheGameObject)
{
    // The name matters: the refusal for a second Transform quotes it, as in "to Target because".
    void* named[] = {MonoStringNew("Target")};
    MonoObject* wrapper = Call("Create", named, 1);
    GameObject* native = Native(wrapper);
    ASSERT_NE(nullptr, native);
    // One refusal: the class asked for, the text the log must contain and the severity it must
    // have.
    struct Case
    {
        MonoClass* klass;
        const char* text;
        LogType type;
    };
    const Case cases[] = {
        {EngineClass("MonoBehaviour"),
         "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it "
         "instead.",
         kLogTypeError},
        {FixtureClass("NotMarked"), "AddComponent asking for \"NotMarked\" which is not a Tavlo engine type.",
         kLogTypeWarning},
        {EngineClass("Transform"),
         "Can't add component 'Transform' to Target because such a component is already added to the game object!",
         kLogTypeLog},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the count of one line covers this refusal alone.
        LogCapture log;
        EXPECT_EQ("null", AddType(wrapper, c.klass)) << c.text;
        // Exactly one message for each refusal. It also guards the read of the first line below.
        ASSERT_EQ(1u, log.Count()) << c.text << "\n" << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find(c.text)) << log.Text();
        EXPECT_EQ(c.type, log.Lines()[0].type) << c.text;
    }
    {
        LogCapture log;
        // Calls the native function directly with a null type, so this refusal is tested without a
        // script in between.
        EXPECT_EQ(nullptr, MonoAddComponentWithType(*native, nullptr));
        EXPECT_NE(std::string::npos, log.Text().find("AddComponent asking for invalid type"));
    }
    {
        LogCapture log;
        // Adding by name takes another script method but must end in the same refusal as adding by
        // type.
        void* arguments[] = {wrapper, MonoStringNew("Transform")};
        EXPECT_EQ("null", MonoStringToCpp(reinterpret_cast<MonoString*>(Call("AddName", arguments, 2))));
        EXPECT_NE(
            std::string::npos,
            log.Text().find("Can't add component 'Transform' to Target because such a component is already added"));
    }
    // None of the refusals above may leave a component behind: the object still has only the
    // Transform it was created with.
    EXPECT_EQ(1, native->GetComponentCount());

    // A wrapper without a native object gets the managed null-reference exception.
    MonoObject* unbound = scripting_object_new(EngineClass("GameObject"));
    // The exception has to be caught on the script side and returned as its name. If it came out
    // of the invocation, the check in Call would fail first.
    EXPECT_EQ("System.NullReferenceException", AddType(unbound, EngineClass("Transform")));
}

TEST_F(ScriptObjectTest, ABehaviourClassWithoutAssetGetsOneBeforeItIsAdded)
{
    // Static because the hook is a lambda without captures, which can reach only static storage.
    // It is cleared since its contents outlive one run of the test.
    static std::vector<MonoClass*> made;
    made.clear();
    // The hook is process-wide state and has to be in place before the component is added, because
    // the request for an asset is made during that call.
    SetCreateMonoScriptFromScriptingType(
        [](MonoClass* klass) -> Object*
        {
            made.push_back(klass);
            // Null means no asset was made. The test is about the request, so it does not check
            // what adding the component returns.
            return nullptr;
        });
    GameObject* native = MonoCreateGameObject("Scripted");
    LogCapture log;
    MonoObject* type = scripting_class_get_object(FixtureClass("PlayerScript"));
    MonoAddComponentWithType(*native, type);
    // Taken out before the ASSERT below, which leaves the test when it fails and would otherwise
    // leave the hook set for later tests.
    SetCreateMonoScriptFromScriptingType(nullptr);
    // One request for one added component; the size is asserted first because element 0 is read
    // next.
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ(FixtureClass("PlayerScript"), made[0]);
}

TEST_F(ScriptObjectTest, AConstructedWrapperIsBoundFirstAndALaterOneIsNotMade)
{
    MonoClass* klass = FixtureClass("WrapperTarget");
    GameObject* native = MonoCreateGameObject("wrapped");
    // Starts as a non-null marker that is never dereferenced. Finding null afterwards proves that
    // the call writes the exception result on success too, not only on failure.
    MonoObject* exception = reinterpret_cast<MonoObject*>(1);
    MonoObject* first = scripting_tavlo_engine_object_new_and_invoke_default_constructor(klass, native, &exception);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, exception);
    // Pointer and cached wrapper are compared separately, because binding has to set both the
    // wrapper's pointer to the object and the object's reference to the wrapper.
    EXPECT_EQ(native, Scripting::GetCachedPtrFromScriptingWrapper(first));
    EXPECT_EQ(first, native->GetCachedScriptingObject());
    // The object keeps its wrapper: the second call returns it and constructs nothing.
    MonoObject* second = scripting_tavlo_engine_object_new_and_invoke_default_constructor(klass, native, &exception);
    EXPECT_EQ(first, second);
    // Static fields in Mono belong to a class within a domain, so reading one takes the class's
    // vtable for the current domain. Both functions are fetched from the runtime by their exported
    // names.
    auto vtable = RuntimeEntry<MonoVTable* (*)(MonoDomain*, MonoClass*)>("mono_class_vtable");
    auto get = RuntimeEntry<void (*)(MonoVTable*, MonoClassField*, void*)>("mono_field_static_get_value");
    int constructed = 0;
    get(vtable(scripting_domain_get(), klass), scripting_class_get_field_from_name(klass, "s_Constructed"),
        &constructed);
    // The first call brings the counter to 1. The second must leave it there, which shows that the
    // constructor was not run on a wrapper that was then thrown away.
    EXPECT_EQ(1, constructed);
    EXPECT_EQ(nullptr, Scripting::ScriptingWrapperFor(nullptr));
    // A wrapper made without a native object reports instance ID 0.
    EXPECT_EQ(0, Scripting::GetInstanceIDFor(scripting_object_new(klass)));
}

// Fault: two threads binding wrappers to one object each got their own wrapper, so the object had
// two. Every caller must get the one the object keeps.
TEST_F(ScriptObjectTest, ConcurrentWrapperCreationGivesEveryCallerTheOneWrapper)
{
    MonoClass* gameObjectClass = EngineClass("GameObject");
    // Many objects give the two threads many chances to reach the same unwrapped object at nearly
    // the same moment; a single object would seldom show a race.
    constexpr int kObjects = 32;
    std::vector<GameObject*> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(MonoCreateGameObject("shared"));
    // One list for each worker, so the threads share no container while they append. Index i in
    // both lists stands for the same object because both walk the objects in order.
    std::vector<MonoObject*> results[2];
    std::atomic<int> ready{0};
    MonoDomain* domain = scripting_domain_get(); // the workers are not attached yet
    auto worker = [&](int index)
    {
        // A thread has to be attached to the runtime before it touches managed objects, and it
        // detaches itself once it is done.
        MonoThread* attached = scripting_thread_attach(domain);
        ready.fetch_add(1);
        // Each worker spins until both have attached. Without this the first could wrap the
        // objects before the second has started, and nothing would run at the same time.
        while (ready.load() < 2)
        {
        }
        for (GameObject* object : objects)
            results[index].push_back(scripting_tavlo_engine_object_new(gameObjectClass, object));
        scripting_thread_detach(attached);
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    // Both threads must have ended before the result lists are read, since those lists have no
    // lock.
    first.join();
    second.join();
    for (int i = 0; i < kObjects; ++i)
    {
        ASSERT_NE(nullptr, results[0][i]);
        // Equal results alone could still differ from what the object holds, so the cached
        // wrapper, the pointer back and a later look-up are compared as well.
        EXPECT_EQ(results[0][i], results[1][i]) << i;
        EXPECT_EQ(objects[i]->GetCachedScriptingObject(), results[0][i]) << i;
        EXPECT_EQ(objects[i], Scripting::GetCachedPtrFromScriptingWrapper(results[0][i]));
        EXPECT_EQ(results[0][i], Scripting::ScriptingWrapperFor(objects[i]));
    }
}
// The mapping is not one to one: several managed classes lead to the MonoBehaviour type, and a
// plain class or null leads to no type. The way back is therefore checked only for a type with its
// own class.
TEST_F(ScriptObjectTest, NativeTypesAndManagedClassesMapBothWays)
{
    const struct
    {
        MonoClass* klass;
        const Tavlo::Type* type;
    } cases[] = {
        {EngineClass("GameObject"), TypeOf<GameObject>()},
        {EngineClass("Transform"), TypeOf<Transform>()},
        {EngineClass("Object"), TypeOf<Object>()},
        // Script classes stand for the script component, scriptable objects too.
        {FixtureClass("PlayerScript"), Tavlo::Type::FindTypeByName("MonoBehaviour")},
        {EngineClass("ScriptableObject"), Tavlo::Type::FindTypeByName("MonoBehaviour")},
        {FixtureClass("PlainBase"), nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.type, Scripting::GetTypeFromScriptingClass(c.klass))
            << (c.klass != nullptr ? scripting_class_get_name(c.klass) : "null");

    EXPECT_EQ(EngineClass("Transform"), Scripting::ScriptingWrapperClassForNativeType(TypeOf<Transform>()));
    EXPECT_EQ(EngineClass("Transform"), Scripting::TypeToScriptingType(TypeOf<Transform>()));
    // No class of its own nor of a base below Object: no wrapper.
    EXPECT_EQ(nullptr, Scripting::ScriptingWrapperClassForNativeType(TypeOf<TagManager>()));
    EXPECT_EQ(nullptr, Scripting::InstantiateScriptingWrapperForNativeType(TypeOf<TagManager>()));
    // Made from a type alone, this wrapper is bound to no object, which is why its instance ID is
    // 0.
    MonoObject* unbound = Scripting::InstantiateScriptingWrapperForNativeType(TypeOf<GameObject>());
    ASSERT_NE(nullptr, unbound);
    EXPECT_EQ(0, Scripting::GetInstanceIDFor(unbound));

    GameObject* first = MonoCreateGameObject("first");
    GameObject* second = MonoCreateGameObject("second");
    // Instance ID 0 stands for no object and gives no wrapper.
    EXPECT_EQ(nullptr, Scripting::GetScriptingWrapperForInstanceID(0));
    // The look-up by ID and the look-up by object must yield the same wrapper, not two that point
    // to one object.
    MonoObject* wrapper = Scripting::GetScriptingWrapperForInstanceID(first->GetInstanceID());
    EXPECT_EQ(Scripting::ScriptingWrapperFor(first), wrapper);
    EXPECT_EQ(first, Native(wrapper));
    MonoObject* objects[] = {wrapper, Scripting::ScriptingWrapperFor(second)};
    MonoArray* array = Scripting::CreateScriptingArrayFromScriptingObjects(objects, 2, EngineClass("GameObject"));
    ASSERT_EQ(2u, scripting_array_length_safe(array));
    EXPECT_EQ(objects[0], Scripting::GetScriptingArrayObjectElementNoRefImpl(array, 0));
    EXPECT_EQ(objects[1], Scripting::GetScriptingArrayObjectElementNoRefImpl(array, 1));
    // Taken while the object still exists, since it may not be read after the destruction. The ID
    // must then give null.
    const int id = second->GetInstanceID();
    DestroyObjectHighLevel(second);
    EXPECT_EQ(nullptr, Scripting::GetScriptingWrapperForInstanceID(id));
}

TEST_F(ScriptObjectTest, CachedLookUpsKeepEachNameToItsOwnMethod)
{
    // Two names with the same 32-bit hash shared one cache entry, so the second name got the first's method.
    MonoClass* klass = FixtureClass("CollidingMessages");
    ASSERT_NE(nullptr, klass);
    // Starts from an empty cache, so the first two names are the ones that fill it.
    LazyScriptCache::ClearCache();
    // Each name is asked twice with the other in between. The third and fourth look-ups come after
    // both names have been seen, so a stored answer must still be matched to its own name.
    const char* names[] = {"Message21267", "Message80431", "Message21267", "Message80431"};
    for (const char* name : names)
    {
        const ScriptingMethodMono method = Scripting::FindMethodCached(klass, name);
        ASSERT_NE(nullptr, method.method) << name;
        EXPECT_STREQ(name, scripting_method_get_name(method));
    }
}

TEST_F(ScriptObjectTest, ACachedLookUpAnswersForTheTextNowAtTheAddressAsked)
{
    // One buffer asked again after its text changed, to the same length and to another length:
    // a look-up remembered by the text's address must not answer for the old text.
    MonoClass* klass = FixtureClass("CollidingMessages");
    ASSERT_NE(nullptr, klass);
    LazyScriptCache::ClearCache();
    char buffer[32];
    // The first two texts have 12 characters and the third has 11, so neither the address nor the
    // length is enough to tell them apart.
    const char* texts[] = {"Message21267", "Message80431", "Message2126", "Message80431"};
    // The second pass repeats the texts with the cache already filled, including the stored miss
    // for "Message2126".
    for (int pass = 0; pass < 2; ++pass)
        for (const char* text : texts)
        {
            std::strcpy(buffer, text);
            const ScriptingMethodMono byText = Scripting::FindMethodCached(klass, buffer);
            // Built again for each text, after the copy into the buffer. The overload taking a
            // prepared name must agree with the one taking plain text.
            const LazyScriptCache::MethodName name(buffer);
            const ScriptingMethodMono byName = Scripting::FindMethodCached(klass, name);
            EXPECT_EQ(byText.method, byName.method) << text;
            // This text is the beginning of the existing name "Message21267", but no method has it
            // as its full name. A comparison that stopped early would find one.
            if (std::strcmp(text, "Message2126") == 0)
                EXPECT_EQ(nullptr, byText.method);
            else
            {
                ASSERT_NE(nullptr, byText.method) << text;
                EXPECT_STREQ(text, scripting_method_get_name(byText));
            }
        }
}

TEST_F(ScriptObjectTest, AMissingMethodIsSearchedOnceUntilTheAssembliesReload)
{
    MonoClass* derived = FixtureClass("MethodDerived");
    LazyScriptCache::ClearCache();
    // The counter is a running total that earlier tests may have raised, so only the difference is
    // checked.
    const int before = LazyScriptCache::GetSearchCount();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(nullptr, Scripting::FindMethodCached(derived, "NoSuchMethod").method);
        // Found through the base class, instance methods only.
        EXPECT_NE(nullptr, Scripting::FindMethodCached(derived, "OnlyInBase").method);
    }
    // Six look-ups cost two searches, one for each name. The other four are answered from the
    // cache, which means that a miss is stored as well as a hit.
    EXPECT_EQ(before + 2, LazyScriptCache::GetSearchCount());
    // Clearing is hooked to the domain reload, so the direct call below stands for a reload
    // without needing one.
    ASSERT_TRUE(GlobalCallbacks::Get().didReloadMonoDomain.IsRegistered(&LazyScriptCache::ClearCache));
    LazyScriptCache::ClearCache();
    EXPECT_EQ(nullptr, Scripting::FindMethodCached(derived, "NoSuchMethod").method);
    // One more search, because clearing also forgot the stored miss.
    EXPECT_EQ(before + 3, LazyScriptCache::GetSearchCount());
    EXPECT_EQ(nullptr, Scripting::FindMethodCached(FixtureClass("StaticDerived"), "Own").method);
}

TEST_F(ScriptObjectTest, MethodLookUpsByNameAndFilter)
{
    MonoClass* derived = FixtureClass("MethodDerived");
    MonoClass* base = FixtureClass("MethodBase");
    using namespace ScriptingMethodFiltering;
    // Without options only the class itself is searched: the method is missed on the derived class
    // and found on the base.
    EXPECT_EQ(nullptr, Scripting::GetMethod(derived, "OnlyInBase").method);
    EXPECT_NE(nullptr, Scripting::GetMethod(base, "OnlyInBase").method);
    // The same name on the same class, with only the filter changed: the base class is reached
    // unless the filter forbids it, and an instance method is refused when static ones are asked
    // for.
    EXPECT_NE(nullptr, Scripting::GetMethodWithSearchOptions(derived, "OnlyInBase", kAnyMethod).method);
    EXPECT_EQ(nullptr, Scripting::GetMethodWithSearchOptions(derived, "OnlyInBase", kDontSearchBaseClasses).method);
    EXPECT_EQ(nullptr, Scripting::GetMethodWithSearchOptions(derived, "OnlyInBase", kStaticMethodsOnly).method);
    EXPECT_NE(nullptr, Scripting::GetMethodWithSearchOptions("ScriptingFixture.dll", "", "MethodDerived", "OnlyInBase",
                                                             kInstanceMethodsOnly)
                           .method);
    EXPECT_EQ(nullptr, Scripting::GetMethodWithSearchOptions(nullptr, "OnlyInBase", kAnyMethod).method);
    // The stop class is not searched.
    EXPECT_EQ(nullptr, Scripting::GetOverrideMethodOnly("OnlyInBase", derived, base).method);
    // With no stop class the search goes on into the base class and finds the method.
    EXPECT_NE(nullptr, Scripting::GetOverrideMethodOnly("OnlyInBase", derived, nullptr).method);

    // The suffix after the backtick is the number of type parameters, which metadata names of
    // generic types carry.
    MonoClass* generic = scripting_class_from_name(m_FixtureImage, "Game", "GenericScript`1");
    ASSERT_NE(nullptr, generic);
    // The climb skips the generic class and stops at the first parent that is not generic. A class
    // that is not generic itself, as in the next check, is returned unchanged.
    EXPECT_EQ(EngineClass("MonoBehaviour"), Scripting::GetFirstNonGenericParentClass(generic, EngineClass("Object")));
    EXPECT_EQ(FixtureClass("PlayerScript"),
              Scripting::GetFirstNonGenericParentClass(FixtureClass("PlayerScript"), EngineClass("Object")));
    EXPECT_TRUE(Scripting::IsSystemCollectionsGenericDictionary(
        scripting_class_from_name(scripting_get_corlib(), "System.Collections.Generic", "Dictionary`2")));
    // List is generic and from the same namespace, so the check must look at the type and not only
    // at where it lives.
    EXPECT_FALSE(Scripting::IsSystemCollectionsGenericDictionary(
        scripting_class_from_name(scripting_get_corlib(), "System.Collections.Generic", "List`1")));
}

TEST_F(ScriptObjectTest, ObjectsMadeWithTheirConstructorLogWhatItThrows)
{
    MonoObject* counted = Scripting::RuntimeCreateAndInitObjectLogException(FixtureClass("CountingConstructor"));
    ASSERT_NE(nullptr, counted);
    // The offset counts from the start of the managed object, header included, so it is added to
    // the object pointer as it is.
    const int32_t offset =
        scripting_field_get_offset(scripting_class_get_field_from_name(FixtureClass("CountingConstructor"), "m_Value"));
    // Memory of a new object starts zeroed, so 7 can only be there if the constructor ran.
    EXPECT_EQ(7, *reinterpret_cast<int*>(reinterpret_cast<char*>(counted) + offset));
    LogCapture log;
    // An exception in the constructor does not cost the caller the object: it is still returned,
    // and the exception goes to the log.
    EXPECT_NE(nullptr, Scripting::RuntimeCreateAndInitObjectLogException(FixtureClass("ThrowingConstructor")));
    EXPECT_NE(std::string::npos, log.Text().find("InvalidOperationException: constructor failed")) << log.Text();
}

// Scripts reach the built-in resources by managed type and name: the engine type comes from the
// class name (or its base's), the object's wrapper is returned only when it is of the class asked
// for, and an empty name raises.
TEST_F(ScriptObjectTest, ScriptsFetchBuiltinResourcesByManagedTypeAndName)
{
    // Every line of the test: each miss is said once for its name and type, whenever it came first.
    LogCapture whole;
    BuiltinResourceManager& manager = *GetBuiltinResourceManager();
    // Has to come before the look-up below, which needs the table to give the ID of a resource
    // whose object does not exist yet.
    manager.InitializeResources();
    const Tavlo::Type* fontType = TypeOf<TextRendering::Font>();
    const int id = manager.GetResourceInstanceID(fontType, "Arial.ttf");
    ASSERT_NE(0, id);
    // Created under the ID the table gave out, so a request for that name finds this object.
    Object* font = Object::Produce(fontType, id, kMemBaseObject, kCreateObjectDefault); // as if loaded
    ASSERT_NE(nullptr, font);
    MonoClass* fontClass = FixtureClass("Font");
    // Pairs the fixture's class with the native type for this test. SpecialFont is not registered
    // itself and gets the type through its base.
    Scripting::RegisterScriptingClassForType(fontType, fontClass);
    EXPECT_EQ(fontType, Scripting::GetTypeFromScriptingClass(fontClass));
    EXPECT_EQ(fontType, Scripting::GetTypeFromScriptingClass(FixtureClass("SpecialFont")));

    MonoString* arial = MonoStringNew("Arial.ttf");
    auto builtin = [&](MonoClass* klass, MonoString* path)
    {
        void* arguments[] = {klass != nullptr ? scripting_class_get_object(klass) : nullptr, path};
        return Call("Builtin", arguments, 2);
    };
    MonoObject* wrapper = builtin(fontClass, arial);
    ASSERT_NE(nullptr, wrapper);
    // The script must receive the wrapper the object keeps, not a new one; the generic script
    // method further down has to return the same.
    EXPECT_EQ(font->GetCachedScriptingObject(), wrapper);
    EXPECT_EQ(id, Scripting::GetInstanceIDFor(wrapper));
    void* generic[] = {arial};
    EXPECT_EQ(wrapper, Call("BuiltinFont", generic, 1));
    {
        // Found, but its wrapper is a Font, not the subclass asked for: null without a message.
        LogCapture log;
        EXPECT_EQ(nullptr, builtin(FixtureClass("SpecialFont"), arial));
        EXPECT_TRUE(log.Lines().empty()) << log.Text();
    }
    const char* const kMissing = "The resource Arial.ttf could not be loaded from the resource file!";
    // The fixture's Material has no engine type of its own, so both classes ask for an Object of
    // that name, which the table does not hold: asked four times (a script may ask every frame),
    // the miss is said once.
    for (MonoClass* klass : {FixtureClass("Material"), EngineClass("Object")})
        for (int ask = 0; ask < 2; ++ask)
            EXPECT_EQ(nullptr, builtin(klass, arial)) << scripting_class_get_name(klass);
    int said = 0;
    // Counts the lines that begin with the text, over the whole test. Two classes asked twice make
    // four misses, and one line is expected.
    for (const LogCapture::Line& line : whole.Lines())
        said += line.text.find(kMissing) == 0 ? 1 : 0;
    EXPECT_EQ(1, said) << whole.Text();
    // An empty string and a null one are refused alike; the script hands back the text of the
    // exception.
    for (MonoString* empty : {MonoStringNew(""), static_cast<MonoString*>(nullptr)})
    {
        void* arguments[] = {empty};
        EXPECT_EQ("Invalid path", MonoStringToCpp(reinterpret_cast<MonoString*>(Call("BuiltinRefusal", arguments, 1))));
    }
    // Undoes the registration and destroys the font before the resource table goes, so later tests
    // do not meet this test's pairing or object.
    Scripting::RegisterScriptingClassForType(fontType, nullptr);
    DestroySingleObject(font);
    manager.DestroyAllResources();
}
} // namespace
