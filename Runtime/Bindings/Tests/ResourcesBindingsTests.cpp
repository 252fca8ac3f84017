// Resources and operation-handle calls on the real runtime: loading by path from the container of
// the Resources folders (separators, folders, case), components of game-object entries, and the
// priority of an operation as a script sets it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/ScriptingAsyncOperation.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ResourceManager.h"

namespace
{
// Each test gets its own ResourceManager with a small set of known keys. Control goes from
// Resources() into the managed method, and the result comes back as a wrapper that NameOf() turns
// into the native object's name, so expectations can be written as plain strings.
class ResourcesBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here. m_Manager is then still null, which TearDown allows for.
        if (HasFatalFailure())
            return;
        m_Manager = static_cast<ResourceManager*>(
            Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The context is given a raw pointer and the fixture goes on owning the manager, so
        // TearDown has to undo both.
        SetManagerPtrInContext(ManagerContext::kResourceManager, m_Manager);
        // Keys as a build stores them, one in another case.
        for (const char* key : {"sprites/a", "Sprites/b", "spritesheet", "other/c"})
        {
            // The object is named after its key with the case kept, so a name read from a result
            // tells which entry was found.
            GameObject* gameObject = MonoCreateGameObject(key);
            m_Manager->m_Container.emplace(TavloStr(key), PPtr<Object>(gameObject));
        }
        // This key exists but its pointer refers to no object. Load must answer null for it, and
        // LoadAll of "sprites" must leave it out and give two objects, not three.
        m_Manager->m_Container.emplace(TavloStr("sprites/missing"), PPtr<Object>());
    }
    void TearDown() override
    {
        // The context is cleared before the manager is destroyed, so it never points to a dead
        // object.
        SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
        if (m_Manager != nullptr)
            DestroySingleObject(m_Manager);
    }

    StaticCallResult Resources(const char* method, MonoString* path, MonoClass* klass)
    {
        // A null klass becomes a null managed type, which is how the tests reach the exception for
        // a missing type.
        MonoObject* type = klass != nullptr ? reinterpret_cast<MonoObject*>(mono_class_get_object(klass)) : nullptr;
        void* arguments[] = {path, type};
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Resources", method, 2, arguments);
    }
    // The names of the game objects the wrappers stand for (of a component: its game object's).
    static std::string NameOf(MonoObject* wrapper)
    {
        // A native object that is neither a game object nor a transform gives "?", which no
        // expectation contains, so a wrong type shows up as a failed comparison.
        Object* native = Scripting::GetCachedPtrFromScriptingWrapper(wrapper);
        if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(native))
            return gameObject->GetName();
        // A component has no name of its own here, so the prefix keeps a transform apart from the
        // game object it belongs to.
        if (Transform* transform = dynamic_pptr_cast<Transform>(native))
            return "transform of " + std::string(transform->GetGameObjectPtr()->GetName());
        return "?";
    }
    static std::vector<std::string> NamesIn(MonoObject* array)
    {
        std::vector<std::string> names;
        MonoArray* objects = reinterpret_cast<MonoArray*>(array);
        for (uint32_t i = 0; i < scripting_array_length_safe(objects); ++i)
            names.push_back(NameOf(Scripting::GetScriptingArrayObjectElementNoRefImpl(objects, int(i))));
        // Sorting makes the comparison independent of the container's order. The sort goes by
        // character code, so capitals come first: "Sprites/b" stands before "sprites/a", and
        // expected lists must be written that way.
        std::sort(names.begin(), names.end());
        return names;
    }

    ResourceManager* m_Manager = nullptr;
};

// Load needs the whole key, not a part of it: "sprites" finds nothing although two live keys lie
// below it. Separators and case do not matter, so "sprites\a" and "SPRITES/A" both reach
// "sprites/a".
TEST_F(ResourcesBindingsTest, LoadReadsBackslashesAsSlashesAndFindsComponentsOfGameObjectEntries)
{
    MonoClass* gameObjectClass = EngineClass("GameObject");
    MonoClass* transformClass = EngineClass("Transform");
    MonoClass* cameraClass = EngineClass("Camera");
    struct Case
    {
        const char* path;
        MonoClass* klass;
        const char* found; // null: nothing
    };
    // The entry "sprites/a" is a game object. Asking for Transform gives the component on it,
    // while asking for Camera gives null because the object has none. No row may raise an
    // exception.
    const Case cases[] = {
        {"sprites/a", gameObjectClass, "sprites/a"},   {"sprites\\a", gameObjectClass, "sprites/a"},
        {"SPRITES/A", gameObjectClass, "sprites/a"},   {"sprites\\a", transformClass, "transform of sprites/a"},
        {"sprites/a", cameraClass, nullptr},           {"sprites", gameObjectClass, nullptr},
        {"sprites/missing", gameObjectClass, nullptr}, {"", gameObjectClass, nullptr},
    };
    for (const Case& c : cases)
    {
        const StaticCallResult result = Resources("Load", MonoStringNew(c.path), c.klass);
        EXPECT_EQ("", result.exception) << c.path;
        // Expected nulls are compared as pointers. In the other branch a missing wrapper becomes
        // the text "null", so the test reports a mismatch and never hands null to NameOf.
        if (c.found == nullptr)
            EXPECT_EQ(nullptr, result.value) << c.path;
        else
            EXPECT_EQ(c.found, result.value != nullptr ? NameOf(result.value) : "null") << c.path;
    }
    // A missing type raises an exception, unlike a path that finds nothing, which just answers
    // null.
    EXPECT_EQ("NullReferenceException: (null)", Resources("Load", MonoStringNew("sprites/a"), nullptr).exception);
}

// A path given to LoadAll matches a key that equals it or a folder above the key, and the folder
// must end at a separator.
TEST_F(ResourcesBindingsTest, LoadAllTakesTheEntriesOfAFolderWhateverTheirCase)
{
    const std::vector<std::string> sprites = {"Sprites/b", "sprites/a"};
    struct Case
    {
        const char* path;
        std::vector<std::string> found;
    };
    // "sprites" does not take in "spritesheet", and "sprite" finds nothing although three live
    // keys begin with those letters. "spritesheet" finds the key of that very name, and the empty
    // path takes all four live entries.
    const Case cases[] = {
        {"sprites", sprites},
        {"sprites/", sprites},
        {"SPRITES", sprites},
        {"sprites\\", sprites},
        {"sprite", {}},
        {"spritesheet", {"spritesheet"}},
        {"", {"Sprites/b", "other/c", "sprites/a", "spritesheet"}},
        {"nowhere", {}},
    };
    for (const Case& c : cases)
    {
        const StaticCallResult result = Resources("LoadAll", MonoStringNew(c.path), EngineClass("GameObject"));
        EXPECT_EQ("", result.exception) << c.path;
        // Even a path without matches gives an array, of length zero, and not null. The check is
        // fatal because the next one reads the class of the value.
        ASSERT_NE(nullptr, result.value) << c.path;
        // The array's element class is the engine's base object class, although GameObject was
        // asked for.
        EXPECT_EQ(GetCoreScriptingClasses().object,
                  RuntimeEntry<MonoClass* (*)(MonoClass*)>("mono_class_get_element_class")(
                      scripting_object_get_class(result.value)))
            << c.path;
        EXPECT_EQ(c.found, NamesIn(result.value)) << c.path;
    }
    // With a component type each game object entry contributes its component, so the two live
    // entries below "sprites" give two transforms.
    const StaticCallResult transforms = Resources("LoadAll", MonoStringNew("sprites"), EngineClass("Transform"));
    EXPECT_EQ((std::vector<std::string>{"transform of Sprites/b", "transform of sprites/a"}),
              NamesIn(transforms.value));
    // A null path is an error, whereas the empty path above is valid and means everything.
    EXPECT_EQ("ArgumentException: Input path is null.",
              Resources("LoadAll", nullptr, EngineClass("GameObject")).exception);
    EXPECT_EQ("NullReferenceException: (null)", Resources("LoadAll", MonoStringNew("sprites"), nullptr).exception);
}

// An operation that never finishes and keeps the priority it is given, so a test can see just what
// the binding passed on.
class PriorityOperation : public AsyncOperation
{
public:
    bool IsDone() override { return false; }
    // 0.25 has an exact float value, so the test can compare it without a tolerance.
    float GetProgress() override { return 0.25f; }
    int GetPriority() override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }
    // Starts at a value that differs from both 9 and 0, so each expected priority has to come from
    // a call.
    int m_Priority = 5;
};

TEST_F(ResourcesBindingsTest, ANegativePriorityIsLoggedAndSetAsZeroEvenWithoutANativeOperation)
{
    MonoClass* klass = GetCoreScriptingClasses().asyncOperation;
    PriorityOperation* operation = new PriorityOperation();
    // This reference belongs to the test and exists beside the handle's. It keeps the operation
    // alive after InternalDestroy, so its count can still be read.
    operation->Retain();
    MonoObject* handle = CreateScriptingAsyncOperation(klass, operation);
    ASSERT_NE(nullptr, handle);
    const ScriptingMethodMono setPriority = scripting_class_get_method_from_name(klass, "set_priority", 1);
    const ScriptingMethodMono getProgress = scripting_class_get_method_from_name(klass, "get_progress", 0);
    const ScriptingMethodMono destroy = scripting_class_get_method_from_name(klass, "InternalDestroy", 0);
    // Returns what was logged during the call, followed by "|" and the exception's text if one was
    // raised. An empty string therefore means that the call neither logged nor threw.
    auto set = [&](MonoObject* self, int value)
    {
        LogCapture log;
        // The runtime expects a value-type argument as a pointer to the value, not as a boxed
        // object.
        void* arguments[] = {&value};
        MonoObject* exception = nullptr;
        scripting_method_invoke(setPriority, self, arguments, &exception);
        std::string text = log.Text();
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            text += "|" + info.condition;
        }
        return text;
    };
    EXPECT_EQ("", set(handle, 9));
    EXPECT_EQ(9, operation->m_Priority);
    EXPECT_NE(std::string::npos, set(handle, -3).find("Priority can't be set to negative value"));
    // The priority was 9 before this call, so 0 shows that -3 was replaced by zero and not merely
    // refused.
    EXPECT_EQ(0, operation->m_Priority);
    MonoObject* exception = nullptr;
    MonoObject* progress = scripting_method_invoke(getProgress, handle, nullptr, &exception);
    ASSERT_NE(nullptr, progress);
    EXPECT_EQ(0.25f, *static_cast<const float*>(scripting_object_unbox(progress)));

    // A managed handle with no native operation stored in it.
    MonoObject* empty = scripting_object_new(klass);
    // The negative value is logged although the call also raises the exception for the missing
    // operation, so the value check does not depend on having one.
    const std::string refused = set(empty, -3);
    const size_t logged = refused.find("Priority can't be set to negative value");
    const size_t raised = refused.find("|NullReferenceException: GetRef");
    EXPECT_NE(std::string::npos, logged) << refused;
    EXPECT_NE(std::string::npos, raised) << refused;
    EXPECT_LT(logged, raised);

    // The handle's reference is the one the binding drops.
    EXPECT_EQ(2, operation->GetRefCount());
    // InternalDestroy drops one reference, taking the count from 2 to 1, and the one left is the
    // test's.
    scripting_method_invoke(destroy, handle, nullptr, &exception);
    EXPECT_EQ(1, operation->GetRefCount());
    // Cleared as the handle's finalizer clears it, so a later finalization drops nothing more.
    AsyncOperation* none = nullptr;
    // The native pointer is the first field after the object header.
    memcpy(reinterpret_cast<char*>(handle) + kScriptingObjectHeaderSize, &none, sizeof(none));
    // Gives up the test's own reference, the last one.
    operation->Release();
}
} // namespace

namespace
{
// The request is read straight from memory as three pointer-sized fields after the object header:
// operation, path and type. With 8-byte pointers they lie 0, 8 and 16 bytes past the header.
TEST_F(ResourcesBindingsTest, ABackgroundLoadHandsBackARequestHoldingTheCallersPathAndType)
{
    // A path without entries makes an operation that is done at once and never queued.
    MonoString* path = MonoStringNew("nowhere\\at\\all");
    MonoObject* type = reinterpret_cast<MonoObject*>(mono_class_get_object(EngineClass("GameObject")));
    void* arguments[] = {path, type};
    const StaticCallResult result =
        CallEngineStatic(m_EngineImage, "TavloEngine", "Resources", "LoadAsync", 2, arguments);
    ASSERT_EQ("", result.exception);
    ASSERT_NE(nullptr, result.value);
    // The result has the request class itself, not the plain async operation class.
    EXPECT_EQ(GetCoreScriptingClasses().resourceRequest, scripting_object_get_class(result.value));
    char* fields = reinterpret_cast<char*>(result.value) + kScriptingObjectHeaderSize;
    AsyncOperation* operation = nullptr;
    MonoObject* storedPath = nullptr;
    MonoObject* storedType = nullptr;
    memcpy(&operation, fields, sizeof(operation));
    memcpy(&storedPath, fields + sizeof(void*), sizeof(storedPath));
    memcpy(&storedType, fields + 2 * sizeof(void*), sizeof(storedType));
    ASSERT_NE(nullptr, operation);
    EXPECT_TRUE(operation->IsDone());
    // Pointers are compared, so a copy would fail even with equal text. The string also keeps its
    // backslashes.
    EXPECT_EQ(reinterpret_cast<MonoObject*>(path), storedPath) << "the caller's string itself";
    EXPECT_EQ(type, storedType);
    // The managed names of those fields are the ones the request class declares there.
    MonoClass* request = GetCoreScriptingClasses().resourceRequest;
    // Ties the raw offsets used above to field names. If the managed class gains or reorders a
    // field, this fails and points to the layout.
    EXPECT_EQ(kScriptingObjectHeaderSize + int(sizeof(void*)),
              scripting_field_get_offset(scripting_class_get_field_from_name(request, "m_Path")));
    EXPECT_EQ(kScriptingObjectHeaderSize + 2 * int(sizeof(void*)),
              scripting_field_get_offset(scripting_class_get_field_from_name(request, "m_Type")));

    AsyncOperation* none = nullptr;
    // The pointer is cleared before the release, since the handle would otherwise keep pointing to
    // an operation whose reference is gone. The test took no reference of its own, so the one
    // released is the handle's.
    memcpy(fields, &none, sizeof(none));
    operation->Release();
}
} // namespace
