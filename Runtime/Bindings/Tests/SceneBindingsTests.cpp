// Scene, scene manager and scene utility calls on the real runtime: handles of scenes the
// manager holds, the exceptions scripts get for misuse, and the caller's list of root objects.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"

namespace
{
const char kSceneNamespace[] = "TavloEngine.SceneManagement";

// A snapshot of the private fields of a managed list, filled by ViewOf. It does not follow later
// changes, so tests take one before and one after a call and compare them.
struct SceneListView
{
    MonoArray* items = nullptr;
    int32_t size = 0;
    int32_t version = 0;
};

// The tests build scenes through the native manager, call the managed methods by name and then
// check both sides. Scenes cross the boundary as integer handles, never as objects.
class SceneBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // Value arguments are passed as pointers to them and object arguments as the reference itself.
    // The count selects the managed method, so it must agree with the array.
    StaticCallResult Scene(const char* method, int parameterCount, void** arguments)
    {
        return CallEngineStatic(m_EngineImage, kSceneNamespace, "Scene", method, parameterCount, arguments);
    }
    StaticCallResult Manager(const char* method, int parameterCount, void** arguments)
    {
        return CallEngineStatic(m_EngineImage, kSceneNamespace, "SceneManager", method, parameterCount, arguments);
    }

    // A root game object moved into the scene.
    GameObject& AddRoot(TavloScene& scene, const char* name)
    {
        GameObject* gameObject = MonoCreateGameObject(name);
        Transform* transform = gameObject->QueryComponent<Transform>();
        // The transform leaves the scene that lists it before it joins the other one, so it is
        // never a root of two scenes at once.
        TavloScene::RemoveRootFromScene(*transform, true);
        TavloScene::AddRootToScene(scene, *transform);
        return *gameObject;
    }

    // The list comes from the field "empty" of a managed fixture object, so it is a real list made
    // by managed code.
    MonoObject* NewEmptyGameObjectList()
    {
        MonoClass* klass = FixtureClass("GameObjectLists");
        MonoObject* exception = nullptr;
        MonoObject* holder = scripting_object_new_and_invoke_default_constructor(klass, &exception);
        EXPECT_NE(nullptr, holder);
        // The handle keeps the holder alive, and the holder's field keeps the list alive. Without
        // it the collector could reclaim the list, because native locals alone are no dependable
        // root.
        m_Handles.push_back(scripting_gchandle_new(holder));
        const int32_t offset = scripting_field_get_offset(scripting_class_get_field_from_name(klass, "empty"));
        // The field offset already counts the object header, so it is added to the object's own
        // address.
        return *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(holder) + offset);
    }
    // The offsets are looked up by field name in the list's own class, so no layout is assumed and
    // the element type does not matter.
    static SceneListView ViewOf(MonoObject* list)
    {
        MonoClass* listClass = scripting_object_get_class(list);
        char* base = reinterpret_cast<char*>(list);
        auto at = [&](const char* field)
        { return base + scripting_field_get_offset(scripting_class_get_field_from_name(listClass, field)); };
        SceneListView view;
        memcpy(&view.items, at("_items"), sizeof(view.items));
        memcpy(&view.size, at("_size"), sizeof(view.size));
        memcpy(&view.version, at("_version"), sizeof(view.version));
        return view;
    }
    void FillRoots(int handle, MonoObject* list)
    {
        // The handle is a by-value parameter, so its address is good for the whole call.
        void* arguments[] = {&handle, list};
        EXPECT_EQ("", Scene("GetRootGameObjectsInternal", 2, arguments).exception);
    }

    void TearDown() override
    {
        // Frees the handles taken by NewEmptyGameObjectList, after which the holders and their
        // lists can be collected.
        for (ScriptingGCHandle handle : m_Handles)
            scripting_gchandle_free(handle);
    }

    std::vector<ScriptingGCHandle> m_Handles;
};

// Follows one list through its whole life: length 0, filled with three roots, emptied twice,
// filled again and emptied because its scene is no longer loaded.
TEST_F(SceneBindingsTest, RootObjectsFillAShortListWithANewArrayAndAnUnknownSceneEmptiesIt)
{
    // The roots were written into the caller's items array whatever its length, and a handle that
    // named no scene was followed to a missing scene.
    TavloScene& scene = *GetSceneManager().CreateScene();
    // Kept in the order in which the roots are added, because the list is compared with them index
    // by index.
    std::vector<MonoObject*> wrappers;
    for (const char* name : {"first", "second", "third"})
        wrappers.push_back(Scripting::ScriptingWrapperFor(&AddRoot(scene, name)));
    MonoObject* list = NewEmptyGameObjectList();
    const SceneListView before = ViewOf(list);
    ASSERT_NE(nullptr, before.items);
    // With room for no element the three roots cannot fit, so the call has to supply a new array.
    ASSERT_EQ(0u, scripting_array_length(before.items));

    FillRoots(scene.GetHandle(), list);
    const SceneListView filled = ViewOf(list);
    ASSERT_NE(before.items, filled.items);
    // Fatal, because the loop below reads elements 0 to 2.
    ASSERT_EQ(3u, scripting_array_length(filled.items));
    EXPECT_EQ(3, filled.size);
    // The version goes up once for the whole fill, not once for each of the three roots. List
    // enumerators compare this number to notice that the list changed under them.
    EXPECT_EQ(before.version + 1, filled.version);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wrappers[size_t(i)], Scripting::GetScriptingArrayObjectElementNoRefImpl(filled.items, i)) << i;

    struct Case
    {
        const char* what;
        int handle;
    };
    // Relies on no scene having a handle 1000 below this one.
    const int unknown = scene.GetHandle() - 1000;
    for (const Case& c : {Case{"unknown handle", unknown}, Case{"no scene", 0}})
    {
        // Taken afresh in each round, since the version also rises in the second one, where the
        // list is already empty.
        const SceneListView previous = ViewOf(list);
        FillRoots(c.handle, list);
        const SceneListView emptied = ViewOf(list);
        EXPECT_EQ(0, emptied.size) << c.what;
        EXPECT_EQ(previous.version + 1, emptied.version) << c.what;
        // Emptying keeps the array of three and only sets the size to 0.
        EXPECT_EQ(filled.items, emptied.items) << c.what;
        // The slots are cleared as well, so the array does not keep the old wrappers reachable.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(nullptr, Scripting::GetScriptingArrayObjectElementNoRefImpl(emptied.items, i)) << c.what;
    }

    // The list is filled again first, so that the size of 0 below must come from the last call and
    // is not left over from the loop.
    FillRoots(scene.GetHandle(), list);
    EXPECT_EQ(3, ViewOf(list).size);
    scene.SetLoadingState(TavloScene::kNotLoaded);
    FillRoots(scene.GetHandle(), list);
    EXPECT_EQ(0, ViewOf(list).size) << "a scene that is not loaded";
}

// A handle that names no scene is no error for these queries. They answer false, null, 0 or, for
// the build index, -1.
TEST_F(SceneBindingsTest, QueriesOfAnUnknownHandleAnswerTheNeutralValues)
{
    TavloScene& scene = *GetSceneManager().CreateScene();
    scene.SetName("Made");
    AddRoot(scene, "only");
    int handle = scene.GetHandle();
    int unknown = handle - 1000;
    void* known[] = {&handle};
    void* missing[] = {&unknown};
    EXPECT_TRUE(UnboxedResult<bool>(Scene("IsValidInternal", 1, known)));
    EXPECT_FALSE(UnboxedResult<bool>(Scene("IsValidInternal", 1, missing)));
    EXPECT_EQ("Made", MonoStringToCpp(reinterpret_cast<MonoString*>(Scene("GetNameInternal", 1, known).value)));
    // A scene that exists but was never given a path answers an empty string, while an unknown
    // handle answers null. Scripts can tell the two apart.
    EXPECT_EQ("", MonoStringToCpp(reinterpret_cast<MonoString*>(Scene("GetPathInternal", 1, known).value)));
    EXPECT_EQ(nullptr, Scene("GetNameInternal", 1, missing).value);
    EXPECT_EQ(nullptr, Scene("GetPathInternal", 1, missing).value);
    EXPECT_TRUE(UnboxedResult<bool>(Scene("GetIsLoadedInternal", 1, known)));
    EXPECT_FALSE(UnboxedResult<bool>(Scene("GetIsLoadedInternal", 1, missing)));
    // The loading state crosses as a plain number: 2 for this loaded scene and 0 for a handle that
    // names none.
    EXPECT_EQ(2, UnboxedResult<int>(Scene("GetLoadingStateInternal", 1, known)));
    EXPECT_EQ(0, UnboxedResult<int>(Scene("GetLoadingStateInternal", 1, missing)));
    // The answer is -1, the same index that GetSceneByBuildIndex rejects as invalid, and not the 0
    // that the root count gives.
    EXPECT_EQ(-1, UnboxedResult<int>(Scene("GetBuildIndexInternal", 1, missing)));
    EXPECT_EQ(1, UnboxedResult<int>(Scene("GetRootCountInternal", 1, known)));
    EXPECT_EQ(0, UnboxedResult<int>(Scene("GetRootCountInternal", 1, missing)));

    // A filler, so that a call which writes nothing is noticed.
    int out = 77;
    MonoString* name = MonoStringNew("Made");
    void* byName[] = {name, &out};
    EXPECT_EQ("", Manager("INTERNAL_CALL_GetSceneByName", 2, byName).exception);
    EXPECT_EQ(handle, out);
    MonoString* other = MonoStringNew("Elsewhere");
    void* byOtherName[] = {other, &out};
    // The out value still holds the handle from the first lookup, so the 0 expected next must have
    // been written by this call. Handle 0 stands for no scene.
    Manager("INTERNAL_CALL_GetSceneByName", 2, byOtherName);
    EXPECT_EQ(0, out);
}

// Each row is one wrong call with the exact exception text. Once all rows have run, the scenes
// must be as they were before.
TEST_F(SceneBindingsTest, MisuseRaisesTheExceptionScriptsExpectAndChangesNothing)
{
    RuntimeSceneManager& manager = GetSceneManager();
    TavloScene& loaded = *manager.CreateScene();
    loaded.SetName("Loaded");
    TavloScene& saved = *manager.CreateScene();
    saved.SetPathAndGUID("Assets/Saved.scene", TavloGUID());
    TavloScene& unloaded = *manager.CreateScene();
    unloaded.SetName("Unloaded");
    unloaded.SetLoadingState(TavloScene::kNotLoaded);
    GameObject& parent = AddRoot(loaded, "parent");
    GameObject* child = MonoCreateGameObject("child");
    // The child hangs below a root and is therefore no root itself, which the move rows depend on.
    child->QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
    const size_t scenesBefore = size_t(manager.GetSceneCount());

    int loadedHandle = loaded.GetHandle();
    int savedHandle = saved.GetHandle();
    int unloadedHandle = unloaded.GetHandle();
    int unknown = loadedHandle - 1000;
    int out = 0;
    // Used both as the invalid build index and, in the unload row, beside an empty name, so that
    // neither of them names a scene.
    int buildIndex = -1;
    int sceneCount = 0;
    {
        std::vector<TavloScene*> listed;
        manager.GetLoadedScenes(listed);
        // Indexes run from 0, so with n scenes the last valid one is n - 1 and n itself is the
        // first out of range.
        sceneCount = int(listed.size());
    }
    MonoString* existing = MonoStringNew("Loaded");
    MonoString* empty = MonoStringNew("");
    MonoString* renamed = MonoStringNew("Renamed");
    MonoObject* childWrapper = Scripting::ScriptingWrapperFor(child);

    struct Case
    {
        const char* className;
        const char* method;
        std::vector<void*> arguments;
        std::string exception;
    };
    // The rows hold pointers to the locals above, which must outlive the loop. The move rows also
    // show the order of checks: the same child, never a root, gets the message about the
    // destination while that is invalid or not loaded, and the one about not being a root only
    // once the destination is good.
    const Case cases[] = {
        {"SceneManager",
         "INTERNAL_CALL_CreateScene",
         {nullptr, &out},
         "ArgumentNullException: Value cannot be null.\nParameter name: The input scene name cannot be null"},
        {"SceneManager",
         "INTERNAL_CALL_CreateScene",
         {empty, &out},
         "ArgumentException: The input scene name cannot be empty"},
        {"SceneManager",
         "INTERNAL_CALL_CreateScene",
         {existing, &out},
         "ArgumentException: Scene with name \"Loaded\" already exists"},
        {"SceneManager",
         "INTERNAL_CALL_SetActiveScene",
         {&unknown},
         "ArgumentException: SceneManager.SetActiveScene "
         "failed; invalid scene"},
        {"SceneManager",
         "INTERNAL_CALL_SetActiveScene",
         {&unloadedHandle},
         "ArgumentException: SceneManager.SetActiveScene failed; scene 'Unloaded' is not loaded and therefore cannot "
         "be set active"},
        {"SceneManager",
         "INTERNAL_CALL_GetSceneByBuildIndex",
         {&buildIndex, &out},
         "ArgumentException: GetSceneByBuildIndex: Invalid build index: -1\nTo add a scene to the build settings use "
         "the menu File->Build Settings..."},
        {"SceneManager",
         "INTERNAL_CALL_GetSceneAt",
         {&sceneCount, &out},
         "IndexOutOfRangeException: Scene index \"" + std::to_string(sceneCount) + "\" is out of range."},
        {"SceneManager",
         "INTERNAL_CALL_MergeScenes",
         {&loadedHandle, &unknown},
         "ArgumentException: DestinationScene is invalid"},
        {"SceneManager",
         "INTERNAL_CALL_MergeScenes",
         {&loadedHandle, &unloadedHandle},
         "ArgumentException: Destination scene is not loaded"},
        {"SceneManager",
         "INTERNAL_CALL_MergeScenes",
         {&unknown, &loadedHandle},
         "ArgumentException: Source scene is invalid"},
        {"SceneManager",
         "INTERNAL_CALL_MergeScenes",
         {&unloadedHandle, &loadedHandle},
         "ArgumentException: Source scene is not loaded"},
        {"SceneManager",
         "INTERNAL_CALL_MoveGameObjectToScene",
         {childWrapper, &unknown},
         "ArgumentException: Destination scene is not valid"},
        {"SceneManager",
         "INTERNAL_CALL_MoveGameObjectToScene",
         {childWrapper, &unloadedHandle},
         "ArgumentException: Destination scene is not loaded"},
        {"SceneManager", "INTERNAL_CALL_MoveGameObjectToScene", {nullptr, &loadedHandle}, "NullReferenceException"},
        {"SceneManager",
         "INTERNAL_CALL_MoveGameObjectToScene",
         {childWrapper, &loadedHandle},
         "ArgumentException: Gameobject is not a root in a scene"},
        {"SceneManager",
         "UnloadSceneNameIndexInternal",
         {empty, &buildIndex, &out, &out},
         "ArgumentException: Scene to unload is invalid"},
        {"Scene",
         "SetNameInternal",
         {&savedHandle, renamed},
         "InvalidOperationException: Setting a name on a saved scene is not allowed (the filename is used as name). "
         "Scene: 'Assets/Saved.scene'"},
    };
    for (const Case& c : cases)
    {
        // Reset for every row, so that a row which writes the out value is caught by name and
        // cannot spoil the next one.
        out = 55;
        // The table is const but the call takes a mutable array of pointers, so each row's
        // arguments are copied.
        std::vector<void*> arguments = c.arguments;
        const StaticCallResult result = CallEngineStatic(m_EngineImage, kSceneNamespace, c.className, c.method,
                                                         int(arguments.size()), arguments.data());
        EXPECT_EQ(c.exception, result.exception) << c.method;
        EXPECT_EQ(55, out) << c.method << " wrote its out value";
    }
    EXPECT_EQ(scenesBefore, size_t(manager.GetSceneCount()));
    EXPECT_EQ("Assets/Saved.scene", saved.GetPath());
    // The name follows from the path without folder and extension: "Assets/Saved.scene" gives
    // "Saved", and the refused "Renamed" has left no trace.
    EXPECT_EQ("Saved", saved.GetName());
    // None of the refused moves detached the child from its parent.
    EXPECT_EQ(parent.QueryComponent<Transform>(), child->QueryComponent<Transform>()->GetParent());
    EXPECT_EQ(1u, loaded.GetRootCount());

    // Merging a scene into itself is no fault and does nothing.
    void* self[] = {&loadedHandle, &loadedHandle};
    EXPECT_EQ("", Manager("INTERNAL_CALL_MergeScenes", 2, self).exception);
    EXPECT_EQ(TavloScene::kLoaded, loaded.GetLoadingState());
    // The root "parent" is still there exactly once, neither lost nor listed twice.
    EXPECT_EQ(1u, loaded.GetRootCount());
}

// The call has two results: the success flag written through the last argument and the returned
// operation. The steps check both, since an unload at once succeeds without returning any
// operation.
TEST_F(SceneBindingsTest, UnloadingReportsSuccessOnlyForAnUnloadThatHappensOrAnOperationThatWasMade)
{
    RuntimeSceneManager& manager = GetSceneManager();
    TavloScene& first = *manager.CreateScene();
    first.SetName("First");
    TavloScene& second = *manager.CreateScene();
    second.SetName("Second");
    // Two loaded scenes are needed: the first step takes one away, which makes "Second" the last.
    ASSERT_EQ(2, manager.GetLoadedSceneCount());

    // The name and the flag are the input; success and operation are the expected results.
    struct Step
    {
        const char* name;
        bool immediately;
        bool success;
        bool operation;
    };
    // The last loaded scene is never unloaded, at once or in the background.
    const Step steps[] = {
        {"First", true, true, false}, {"Second", false, false, false}, {"Second", true, false, false}};
    // The order of the steps matters. Unloading "First" at once takes the loaded scenes from 2 to
    // 1 and succeeds. Both tries on "Second" are then refused, in the background and at once, with
    // success false and no operation.
    for (const Step& step : steps)
    {
        MonoString* name = MonoStringNew(step.name);
        // With -1 here, the name decides which scene is meant.
        int buildIndex = -1;
        bool immediately = step.immediately;
        // Starts as the opposite of what is expected, so a call that never writes the flag fails
        // the check.
        bool success = !step.success;
        LogCapture quiet;
        void* arguments[] = {name, &buildIndex, &immediately, &success};
        const StaticCallResult result = Manager("UnloadSceneNameIndexInternal", 4, arguments);
        EXPECT_EQ("", result.exception) << step.name;
        EXPECT_EQ(step.success, success) << step.name << (step.immediately ? " at once" : " in the background");
        EXPECT_EQ(step.operation, result.value != nullptr) << step.name;
    }
    EXPECT_EQ(nullptr, manager.FindSceneByName("First"));
    // The refused steps left the scene itself in place, not just one with the same name.
    EXPECT_EQ(&second, manager.FindSceneByName("Second"));
}

// A scene made by a script call must be one that the native manager knows, and must be able to
// take a root from another scene.
TEST_F(SceneBindingsTest, CreatedScenesAreNamedAndRootsMoveBetweenScenes)
{
    RuntimeSceneManager& manager = GetSceneManager();
    int handle = 0;
    MonoString* name = MonoStringNew("Fresh");
    void* create[] = {name, &handle};
    // Fatal, because everything below depends on the handle written by this call.
    ASSERT_EQ("", Manager("INTERNAL_CALL_CreateScene", 2, create).exception);
    TavloScene* created = manager.GetScene(handle);
    ASSERT_NE(nullptr, created);
    EXPECT_EQ("Fresh", created->GetName());
    // The new scene is loaded at once, which it has to be to receive objects: a move into a scene
    // that is not loaded raises an exception.
    EXPECT_EQ(TavloScene::kLoaded, created->GetLoadingState());

    TavloScene& other = *manager.CreateScene();
    GameObject& moved = AddRoot(other, "moved");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&moved);
    // The destination is the handle that the create call wrote, so the value is used just as a
    // script would pass it on.
    void* move[] = {wrapper, &handle};
    ASSERT_EQ("", Manager("INTERNAL_CALL_MoveGameObjectToScene", 2, move).exception);
    // The root must leave its old scene, from 1 to 0, as well as arrive in the new one, from 0 to
    // 1.
    EXPECT_EQ(0u, other.GetRootCount());
    EXPECT_EQ(1u, created->GetRootCount());
}
} // namespace
