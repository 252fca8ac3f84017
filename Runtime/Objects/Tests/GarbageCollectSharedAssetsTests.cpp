/*
 * Builds small graphs of objects, runs GarbageCollectSharedAssets on them and checks which survive
 * and how many the console says were unloaded. Roots come from scene components, hide flag 32, a
 * marking callback or managed objects reported by FakeLiveness; from there PPtr references lead on
 * to the rest. The fixture runs a collection before its tests, so the counts cover just the test's
 * own objects, and it keeps their identifiers, because a collected object's pointer must not be
 * used again. UnloadedCount compares the logged total with the live one, so it must run before
 * more objects come or go.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/LoadedObjects.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Tests/ComponentStandIns.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Player/ResourceManager.h"
#include "Tests/Support/LogCapture.h"

// An asset with one reference (a material's texture, say), followed by the generic marking path.
class CollectedAsset : public NamedObject
{
    TAVLO_DECLARE_OBJECT(CollectedAsset, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    CollectedAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~CollectedAsset() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The marking path learns of the reference through this transfer; a field left out here
        // would not keep its target alive.
        transfer.Transfer(m_Reference, "m_Reference");
    }
    PPtr<Object> m_Reference;
};

// A scene component using an asset (a renderer and its material).
class CollectedUser : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(CollectedUser, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    CollectedUser(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~CollectedUser() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Asset, "m_Asset");
    }
    PPtr<Object> m_Asset;
    std::string m_Label;
};

// The two classes need different type numbers, since a number is also how a type can be looked up.
TAVLO_IMPLEMENT_CLASS(CollectedAsset, "CollectedAsset", "", 1530, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CollectedAsset)
TAVLO_IMPLEMENT_CLASS(CollectedUser, "CollectedUser", "", 1531, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CollectedUser)

namespace
{
// A liveness calculation that reports a set list of managed objects from the statics; managed
// objects are stand-in addresses mapped to engine identifiers.
class FakeLiveness : public GarbageCollectorScripting
{
public:
    // Keeps the report function and its user data for the two later steps that use them, so this
    // has to be called before LivenessFromStatics or EndLiveness. The object itself serves as the
    // calculation's state handle.
    void* BeginLiveness(int, void (*report)(MonoObject**, int, void*), void* userData, void (*)(), void (*)()) override
    {
        m_Report = report;
        m_UserData = userData;
        calls.push_back("begin");
        return this;
    }
    void LivenessFromStatics(void*) override
    {
        calls.push_back("statics");
        // With no statics set the report is skipped altogether rather than made with a count of
        // zero.
        if (!statics.empty())
            m_Report(statics.data(), int(statics.size()), m_UserData);
    }
    void LivenessFromRoot(void*, MonoObject*) override { calls.push_back("root"); }
    void EndLiveness(void*) override
    {
        // Recorded before the buffered objects are reported, so "end" stands in the trace ahead of
        // anything the report sets off.
        calls.push_back("end");
        // A calculation may hand over what it still buffers as it ends.
        if (!atEnd.empty())
            m_Report(atEnd.data(), int(atEnd.size()), m_UserData);
    }
    // An address the test did not map gives 0, because operator[] inserts a zero entry for an
    // unknown key.
    int GetInstanceIDFor(MonoObject* object) override { return ids[object]; }
    int GetScriptInstanceID(Tavlo::Component&) override { return 0; }
    void GetCoroutineObjects(Tavlo::Component&, dynamic_array<MonoObject*>&) override {}
    // The identifier goes into the trace so a test can tell which script object was announced, and
    // that it came after the liveness steps.
    void WillUnloadScriptableObject(Tavlo::Component& behaviour) override
    {
        calls.push_back("will-unload " + std::to_string(behaviour.GetInstanceID()));
    }

    // Reported together by LivenessFromStatics, while atEnd is held back until EndLiveness; a test
    // fills one or the other to choose the moment of the report.
    std::vector<MonoObject*> statics;
    std::vector<MonoObject*> atEnd;
    std::map<MonoObject*, int> ids;
    std::vector<std::string> calls;

private:
    void (*m_Report)(MonoObject**, int, void*) = nullptr;
    void* m_UserData = nullptr;
};

// The callback is handed just the thread state, so the identifier to mark reaches it through this
// variable. A test sets it before it registers MarkFromCallback.
int s_MarkedByCallback = 0;
void MarkFromCallback(GarbageCollectorThreadState& state)
{
    MarkInstanceIDAsRoot(s_MarkedByCallback, state);
}

class GarbageCollectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureMessagesReady();
        // Set up before the collection below, and taken down in TearDown after the last object has
        // been destroyed.
        InitializeBatchDelete();
        // Whatever the environment left unused goes first, so each test counts only its own.
        LogCapture quiet;
        // No script references are asked for, so this works with no scripting interface
        // registered.
        GarbageCollectSharedAssets(false);
    }
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            DestroyGameObject(go);
        // Identifiers are looked up afresh because many of these objects were unloaded by the test
        // itself, and a stored pointer to them would dangle.
        for (int id : m_Objects)
            DestroySingleObject(Object::IDToPointer(id));
        // A test's FakeLiveness is a local of its body, so the registration is dropped here and
        // the next SetUp collects without it.
        SetGarbageCollectorScripting(nullptr);
        CleanupBatchDelete();
    }
    template<class T>
    T* Make(const char* name, int hideFlags = 0)
    {
        // The identifier 0 asks for a run-time one, unlike makeWithID further down, which passes
        // its own.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->SetName(name);
        object->SetHideFlags(hideFlags);
        // Creation order is kept, and tests rely on it: m_Objects[2] is the third object made, and
        // can be asked about after the object is gone.
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // The component is not entered in m_Objects: it belongs to the game object recorded in
    // m_GameObjects, and TearDown destroys it through that. The asset may be unset later to cut
    // the only path to it.
    CollectedUser* SceneUser(Object* asset)
    {
        CollectedUser* user = static_cast<CollectedUser*>(
            Object::Produce(TypeOf<CollectedUser>(), 0, kMemBaseObject, kCreateObjectDefault));
        user->m_Asset = PPtr<Object>(asset);
        m_GameObjects.push_back(MakeGameObject("Scene", {user}, true));
        return user;
    }
    // Works from the identifier alone, so it can be asked about an unloaded object.
    static bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }
    // The unloaded count of the first console line; -1 when the lines are not as expected.
    static int UnloadedCount(const LogCapture& log)
    {
        // A collection logs exactly two lines. A capture that spans two collections, or catches
        // another message, therefore gives -1 and fails the caller's comparison.
        const std::vector<LogCapture::Line> lines = log.Lines();
        if (lines.size() != 2)
            return -1;
        int unloaded = -1;
        int now = -1;
        // Unlike the number conversions, %c does not skip white space, so it picks up the very
        // character after the full stop and shows that the line ends in a newline.
        char tail = 0;
        if (sscanf(lines[0].text.c_str(),
                   "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.%c", &unloaded, &now,
                   &tail) != 3 ||
            tail != '\n' || size_t(now) != Object::GetLoadedObjectCount())
            return -1;
        double total, find, map, mark, del;
        // %2c stores two characters and no terminator; the zeroed third element ends the string
        // for the comparison with two newlines.
        char end[3] = {};
        // The times have to parse as numbers but their values are not judged. White space in a
        // sscanf format matches a run of any length, even none, so the two spaces before
        // DeleteObjects are checked by a separate search.
        if (sscanf(lines[1].text.c_str(),
                   "Total: %lf ms (FindLiveObjects: %lf ms CreateObjectMapping: %lf ms MarkObjects: %lf ms  "
                   "DeleteObjects: %lf ms)%2c",
                   &total, &find, &map, &mark, &del, end) != 6 ||
            std::string(end) != "\n\n" || lines[1].text.find("ms  DeleteObjects") == std::string::npos)
            return -1;
        return unloaded;
    }

    std::vector<int> m_Objects;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(GarbageCollectTest, WhatASceneComponentReachesSurvivesAndTheRestUnloads)
{
    // The order of these four fixes their places in m_Objects: texture 0, material 1, orphan 2,
    // orphanTexture 3.
    CollectedAsset* texture = Make<CollectedAsset>("texture");
    CollectedAsset* material = Make<CollectedAsset>("material");
    CollectedAsset* orphan = Make<CollectedAsset>("orphan");
    CollectedAsset* orphanTexture = Make<CollectedAsset>("orphanTexture");
    material->m_Reference = PPtr<Object>(texture);
    // One unreferenced asset pointing at another must save neither: a reference counts only when
    // its holder is itself reached from a root.
    orphan->m_Reference = PPtr<Object>(orphanTexture);
    CollectedUser* renderer = SceneUser(material);
    {
        // The capture lives in its own block so that it holds the lines of this one collection.
        LogCapture log;
        GarbageCollectSharedAssets(false);
        // The two are orphan and orphanTexture; material is reached from the renderer, and texture
        // from material.
        EXPECT_EQ(2, UnloadedCount(log)) << log.Text();
    }
    EXPECT_TRUE(Alive(texture->GetInstanceID()));
    EXPECT_TRUE(Alive(material->GetInstanceID()));
    EXPECT_FALSE(Alive(m_Objects[2]));
    EXPECT_FALSE(Alive(m_Objects[3]));

    // Without the renderer both go at the next collection.
    renderer->m_Asset = PPtr<Object>();
    {
        LogCapture log;
        GarbageCollectSharedAssets(false);
        // Now material and texture make up the two: with m_Asset empty nothing leads to the
        // material, and so nothing leads to its texture.
        EXPECT_EQ(2, UnloadedCount(log)) << log.Text();
    }
    EXPECT_FALSE(Alive(m_Objects[0]));
    EXPECT_FALSE(Alive(m_Objects[1]));
    LogCapture log;
    GarbageCollectSharedAssets(false);
    // A further collection finds nothing left to unload. The renderer is still there, since a
    // scene component needs no reference to stay.
    EXPECT_EQ(0, UnloadedCount(log)) << log.Text();
}

TEST_F(GarbageCollectTest, HideFlag32KeepsAnAssetAndWhatItReaches)
{
    CollectedAsset* kept = Make<CollectedAsset>("kept", 32);
    CollectedAsset* reached = Make<CollectedAsset>("reached");
    kept->m_Reference = PPtr<Object>(reached);
    // The same flag on a persistent object, so that both kinds are covered by the zero below.
    CollectedAsset* persistentKept = Make<CollectedAsset>("persistentKept", 32);
    persistentKept->SetIsPersistent(true);
    LogCapture log;
    GarbageCollectSharedAssets(false);
    EXPECT_EQ(0, UnloadedCount(log)) << log.Text();
    EXPECT_TRUE(Alive(kept->GetInstanceID()));
    EXPECT_TRUE(Alive(reached->GetInstanceID()));
    // Undone before TearDown, which then destroys it as it does the other run-time objects.
    persistentKept->SetIsPersistent(false);
}

// Identifiers far apart (as stored files give them) are looked up another way than the dense
// ones the objects made at run time get; both must reach the same objects.
TEST_F(GarbageCollectTest, ReferencesReachObjectsWhoseIdentifiersLieFarApart)
{
    auto makeWithID = [this](int id) {
        Object* object = Object::Produce(TypeOf<CollectedAsset>(), id, kMemBaseObject, kCreateObjectDefault);
        // Recorded only when the object was made, so TearDown does not look up an identifier that
        // was refused; the ASSERT_TRUE below stops the test in that case.
        if (object != nullptr)
            m_Objects.push_back(id);
        return static_cast<CollectedAsset*>(object);
    };
    CollectedAsset* kept = Make<CollectedAsset>("kept", 32);
    // The distance from -1900000002 to 1900000002 is 3800000004, more than the 2147483647 an int
    // can hold, so a lookup may not compute or index that span as an int.
    CollectedAsset* far = makeWithID(1900000002);
    CollectedAsset* farther = makeWithID(-1900000002);
    CollectedAsset* orphan = makeWithID(1800000000);
    ASSERT_TRUE(far != nullptr && farther != nullptr && orphan != nullptr);
    kept->m_Reference = PPtr<Object>(far);
    // The path crosses from a dense identifier to a large positive one and then to a large
    // negative one, so each lookup must succeed for the last object to live.
    far->m_Reference = PPtr<Object>(farther);
    // The table's own keys name nothing.
    farther->m_Reference = PPtr<Object>(-1);
    orphan->m_Reference = PPtr<Object>(-2);
    LogCapture log;
    GarbageCollectSharedAssets(false);
    // Only orphan goes. Had either far lookup missed, the count would be 2 or 3.
    EXPECT_EQ(1, UnloadedCount(log)) << log.Text();
    EXPECT_TRUE(Alive(1900000002));
    EXPECT_TRUE(Alive(-1900000002));
    EXPECT_FALSE(Alive(1800000000));
}

// Run-time identifiers lie two apart, and the lookup steps over them so; an identifier between two
// of them names nothing, however close it lies to an object.
TEST_F(GarbageCollectTest, AnIdentifierBetweenTwoRunTimeOnesNamesNoObject)
{
    CollectedAsset* kept = Make<CollectedAsset>("kept", 32);
    CollectedAsset* reached = Make<CollectedAsset>("reached");
    CollectedAsset* neighbour = Make<CollectedAsset>("neighbour");
    kept->m_Reference = PPtr<Object>(reached);
    // If neighbour had the identifier 1004, this would store 1005. Halving either gives 502, so a
    // lookup that steps by two must also check the remainder, or it would take 1005 for neighbour
    // and keep it.
    reached->m_Reference = PPtr<Object>(neighbour->GetInstanceID() + 1);
    dynamic_array<Object*> loaded;
    GetLoadedObjects(loaded);
    // One odd identifier among the loaded objects would spoil the premise of the test, so it is
    // checked first. Comparing the remainder with 0 works for negative identifiers too.
    for (const Object* object : loaded)
        ASSERT_EQ(0, object->GetInstanceID() % 2) << "every identifier here is a run-time one";
    LogCapture log;
    GarbageCollectSharedAssets(false);
    // The one is neighbour: the chain from kept ends at reached, whose reference names nothing.
    EXPECT_EQ(1, UnloadedCount(log)) << log.Text();
    EXPECT_TRUE(Alive(reached->GetInstanceID()));
    EXPECT_FALSE(Alive(m_Objects[2]));
}

TEST_F(GarbageCollectTest, AResourceManagerIsKeptButKeepsNothingAndABundleIsLeftAlone)
{
    ResourceManager* resources = Make<ResourceManager>("resources");
    CollectedAsset* listed = Make<CollectedAsset>("listed");
    // The manager lists the asset, yet it never keeps it alive.
    resources->m_Container.emplace("listed", PPtr<Object>(listed));
    // The former manager is remembered and put back right after the collection, before TearDown
    // destroys the test's own, so the context is not left pointing at a deleted object.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kResourceManager);
    SetManagerPtrInContext(ManagerContext::kResourceManager, resources);
    // The type is fetched by its number, and nothing refers to the object made from it or flags
    // it; it has to survive without a root.
    Object* bundle =
        Object::Produce(Tavlo::Type::FindTypeByPersistentTypeID(142), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, bundle);
    m_Objects.push_back(bundle->GetInstanceID());
    LogCapture log;
    GarbageCollectSharedAssets(false);
    SetManagerPtrInContext(ManagerContext::kResourceManager, previous);
    // The one is listed, at m_Objects[1]. Being the registered manager saves resources itself, but
    // its container is not followed.
    EXPECT_EQ(1, UnloadedCount(log)) << log.Text();
    EXPECT_TRUE(Alive(resources->GetInstanceID()));
    EXPECT_FALSE(Alive(m_Objects[1]));
    EXPECT_TRUE(Alive(bundle->GetInstanceID()));
}

TEST_F(GarbageCollectTest, RegisteredMarkingCallbacksKeepWhatTheyMarkEvenWithoutOtherRoots)
{
    // Regression: with no root to claim, what a callback marked was never traversed.
    CollectedAsset* marked = Make<CollectedAsset>("marked");
    CollectedAsset* reached = Make<CollectedAsset>("reached");
    marked->m_Reference = PPtr<Object>(reached);
    // Set before the registration, as the callback reads it during the collection.
    s_MarkedByCallback = marked->GetInstanceID();
    GlobalCallbacks::Get().collectSharedAssetDependencies.Register(&MarkFromCallback);
    LogCapture log;
    GarbageCollectSharedAssets(false);
    // The callback list is shared by the whole process. Left registered, the callback would run in
    // later tests' collections and mark an identifier that may be gone.
    GlobalCallbacks::Get().collectSharedAssetDependencies.Unregister(&MarkFromCallback);
    // Neither asset has a hide flag or a scene user, so zero shows both that the mark counted and
    // that the reference of the marked object was followed.
    EXPECT_EQ(0, UnloadedCount(log)) << log.Text();
    EXPECT_TRUE(Alive(reached->GetInstanceID()));
}

// What the liveness calculation reports as it ends is kept, and so is what that reaches.
TEST_F(GarbageCollectTest, ObjectsReportedAsTheLivenessEndsAreKeptWithWhatTheyReach)
{
    FakeLiveness liveness;
    SetGarbageCollectorScripting(&liveness);
    CollectedAsset* reported = Make<CollectedAsset>("reported");
    CollectedAsset* reached = Make<CollectedAsset>("reached");
    Make<CollectedAsset>("unreported");
    reported->m_Reference = PPtr<Object>(reached);
    // Any distinct address will do: the fake uses it as a key into ids and does not read through
    // it.
    MonoObject* managed = reinterpret_cast<MonoObject*>(&liveness);
    // Held back until EndLiveness, so the collector has to go on following references after the
    // calculation has ended; otherwise reached would be unloaded along with the unreported asset.
    liveness.atEnd.push_back(managed);
    liveness.ids[managed] = reported->GetInstanceID();
    LogCapture log;
    // True asks for script references, which is what brings the liveness calculation into play.
    GarbageCollectSharedAssets(true);
    EXPECT_EQ(1, UnloadedCount(log)) << log.Text();
    EXPECT_TRUE(Alive(reported->GetInstanceID()));
    EXPECT_TRUE(Alive(reached->GetInstanceID()));
    EXPECT_FALSE(Alive(m_Objects[2]));
}

TEST_F(GarbageCollectTest, AManagedStaticKeepsAScriptObjectOnlyWithScriptReferences)
{
    const Tavlo::Type* script = Tavlo::Type::FindTypeByPersistentTypeID(114);
    ASSERT_NE(nullptr, script);
    FakeLiveness liveness;
    SetGarbageCollectorScripting(&liveness);
    Object* held = Object::Produce(script, 0, kMemBaseObject, kCreateObjectDefault);
    Object* unheld = Object::Produce(script, 0, kMemBaseObject, kCreateObjectDefault);
    // Both identifiers are taken while the objects exist, since the checks below come after each
    // has been unloaded in turn.
    const int heldID = held->GetInstanceID();
    const int unheldID = unheld->GetInstanceID();
    // Just the held object is entered for clean-up; the first collection is expected to take the
    // other.
    m_Objects.push_back(heldID);
    MonoObject* managed = reinterpret_cast<MonoObject*>(&liveness);
    liveness.statics.push_back(managed);
    liveness.ids[managed] = heldID;
    {
        LogCapture log;
        GarbageCollectSharedAssets(true);
        EXPECT_EQ(1, UnloadedCount(log)) << log.Text();
    }
    EXPECT_TRUE(Alive(heldID));
    EXPECT_FALSE(Alive(unheldID));
    // The whole trace is compared, so it also shows that "root" was not called, that the
    // calculation ran once, and that the notice for the unheld object came after it had ended.
    EXPECT_EQ((std::vector<std::string>{"begin", "statics", "end", "will-unload " + std::to_string(unheldID)}),
              liveness.calls);

    liveness.calls.clear();
    LogCapture log;
    // The static is still set, yet without script references the calculation is not run. The trace
    // then holds nothing but the unload notice, and the held object goes.
    GarbageCollectSharedAssets(false);
    EXPECT_EQ(1, UnloadedCount(log)) << log.Text();
    EXPECT_FALSE(Alive(heldID));
    EXPECT_EQ((std::vector<std::string>{"will-unload " + std::to_string(heldID)}), liveness.calls);
}

TEST_F(GarbageCollectTest, AStoredHierarchyLivesWhileReferencedAndGoesWhole)
{
    // A stored (persistent) hierarchy: its game objects, transforms and components are assets.
    CollectedAsset* mesh = Make<CollectedAsset>("mesh");
    CollectedUser* user =
        static_cast<CollectedUser*>(Object::Produce(TypeOf<CollectedUser>(), 0, kMemBaseObject, kCreateObjectDefault));
    user->m_Asset = PPtr<Object>(mesh);
    GameObject* prefab = MakeGameObject("Prefab", {user});
    GameObject* child = MakeGameObject("Child");
    // Links the two through their transforms. This is the only connection between child and
    // prefab, and marking must follow it upwards.
    child->QueryComponentTransform()->SetParent(prefab->QueryComponentTransform());
    // Collects the identifiers of everything that should live or go together; the size is used as
    // the expected count later, so the test need not assume how many components MakeGameObject
    // adds.
    std::vector<int> stored;
    for (GameObject* go : {prefab, child})
    {
        stored.push_back(go->GetInstanceID());
        for (int i = 0; i < go->GetComponentCount(); ++i)
            stored.push_back(go->GetComponentPtrAtIndex(i)->GetInstanceID());
    }
    stored.push_back(mesh->GetInstanceID());
    // The persistent flag is what makes these objects count as a stored hierarchy here.
    for (int id : stored)
        Object::IDToPointer(id)->SetIsPersistent(true);
    CollectedAsset* holder = Make<CollectedAsset>("holder", 32);
    holder->m_Reference = PPtr<Object>(child); // reached through the child's parent link
    {
        LogCapture log;
        GarbageCollectSharedAssets(false);
        // From child the path runs over its transform to the parent's transform, on to prefab and
        // its CollectedUser, and through m_Asset to mesh.
        EXPECT_EQ(0, UnloadedCount(log)) << log.Text();
    }
    for (int id : stored)
        EXPECT_TRUE(Alive(id)) << id;

    holder->m_Reference = PPtr<Object>();
    LogCapture log;
    GarbageCollectSharedAssets(false);
    // The holder is not counted: hide flag 32 keeps it even with its reference empty.
    EXPECT_EQ(int(stored.size()), UnloadedCount(log)) << log.Text();
    for (int id : stored)
        EXPECT_FALSE(Alive(id)) << id;
}

TEST_F(GarbageCollectTest, AMeshRendererKeepsItsMaterialsProbeAnchorAndStreamsButNotItsBatchRootOrVolume)
{
    // A mesh renderer was followed through every reference it stores, so its static batch root and
    // its light-probe volume override were kept alive by it.
    const char* names[] = {"material0", "material1", "anchor", "streams", "batchRoot", "volume"};
    // The identifiers are kept apart from the pointers because they are still needed once two of
    // the assets are gone.
    std::map<std::string, int> ids;
    std::map<std::string, CollectedAsset*> assets;
    for (const char* name : names)
    {
        assets[name] = Make<CollectedAsset>(name);
        ids[name] = assets[name]->GetInstanceID();
    }
    CollectedAsset* texture = Make<CollectedAsset>("texture");
    assets["material1"]->m_Reference = PPtr<Object>(texture); // followed on from a kept material
    MeshRenderer* renderer =
        static_cast<MeshRenderer*>(Object::Produce(TypeOf<MeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The references are only followed by identifier, so stand-in assets serve for every kind.
    dynamic_array<PPtr<Material>> materials;
    materials.push_back(PPtr<Material>(ids["material0"]));
    materials.push_back(PPtr<Material>(ids["material1"]));
    renderer->SetMaterialArray(materials);
    renderer->SetProbeAnchor(PPtr<Transform>(ids["anchor"]));
    renderer->SetAdditionalVertexStreams(PPtr<Mesh>(ids["streams"]));
    renderer->SetStaticBatchRoot(PPtr<Transform>(ids["batchRoot"]));
    renderer->SetLightProbeVolumeOverride(PPtr<GameObject>(ids["volume"]));
    // Placing the renderer in the scene makes it a root. TearDown removes it with this game
    // object.
    m_GameObjects.push_back(MakeGameObject("Scene", {renderer}, true));

    LogCapture log;
    GarbageCollectSharedAssets(false);
    // The two are batchRoot and volume. The texture hangs on material1 and stays, so a kept
    // material is followed further even though the renderer's own references are picked by rule.
    EXPECT_EQ(2, UnloadedCount(log)) << log.Text();
    for (const char* kept : {"material0", "material1", "anchor", "streams"})
        EXPECT_TRUE(Alive(ids[kept])) << kept;
    EXPECT_TRUE(Alive(texture->GetInstanceID()));
    for (const char* unloaded : {"batchRoot", "volume"})
        EXPECT_FALSE(Alive(ids[unloaded])) << unloaded;
}

TEST_F(GarbageCollectTest, AStoredFilterOrColliderKeepsItsGameObjectAndItsMeshOrMaterial)
{
    // Stored components whose references follow class rules: a stored filter or collider that is
    // referenced keeps its game object (and with it the game object's other components) alive.
    struct Case
    {
        const char* what;
        const Tavlo::Type* type;
        // Each component type stores its references in its own members, so every case brings the
        // function that sets them and ignores the parameters its type has no use for.
        std::function<void(Tavlo::Component&, Object& mesh, Object& material)> link;
        // Expected outcome of the first collection: an asset the component does not use has no
        // other holder and must go.
        bool usesMesh, usesMaterial;
    };
    const Case cases[] = {
        {"MeshFilter", TypeOf<MeshFilter>(),
         [](Tavlo::Component& c, Object& mesh, Object&)
         { static_cast<MeshFilter&>(c).SetSharedMesh(PPtr<Mesh>(mesh.GetInstanceID())); },
         true, false},
        {"BoxCollider", TypeOf<BoxCollider>(),
         [](Tavlo::Component& c, Object&, Object& material)
         { static_cast<BoxCollider&>(c).m_Material = PPtr<Object>(&material); },
         false, true},
        {"MeshCollider", TypeOf<MeshCollider>(),
         [](Tavlo::Component& c, Object& mesh, Object& material)
         {
             static_cast<MeshCollider&>(c).m_Mesh = PPtr<Object>(&mesh);
             static_cast<MeshCollider&>(c).m_Material = PPtr<Object>(&material);
         },
         true, true},
    };
    // Every pass builds its own objects. The holder of an earlier pass stays alive through its
    // flag, but its reference was emptied, so it adds nothing to the counts of a later pass.
    for (const Case& c : cases)
    {
        // Names the component type in a failure message, as the same checks run for all the cases.
        SCOPED_TRACE(c.what);
        CollectedAsset* mesh = Make<CollectedAsset>("mesh");
        CollectedAsset* material = Make<CollectedAsset>("material");
        const int meshID = mesh->GetInstanceID();
        const int materialID = material->GetInstanceID();
        auto* component =
            static_cast<Tavlo::Component*>(Object::Produce(c.type, 0, kMemBaseObject, kCreateObjectDefault));
        c.link(*component, *mesh, *material);
        GameObject* prefab = MakeGameObject("Prefab", {component});
        std::vector<int> stored = {prefab->GetInstanceID()};
        for (int i = 0; i < prefab->GetComponentCount(); ++i)
            stored.push_back(prefab->GetComponentPtrAtIndex(i)->GetInstanceID());
        for (int id : stored)
            Object::IDToPointer(id)->SetIsPersistent(true);
        CollectedAsset* holder = Make<CollectedAsset>("holder", 32);
        // Refers to the component, not to its game object, so the game object lives only if
        // marking goes from a component to its owner.
        holder->m_Reference = PPtr<Object>(component);
        {
            LogCapture log;
            GarbageCollectSharedAssets(false);
            // MeshFilter uses the mesh but not the material, which gives 0 + 1 = 1 unloaded.
            // MeshCollider uses both and gives 0.
            EXPECT_EQ(int(c.usesMesh ? 0 : 1) + int(c.usesMaterial ? 0 : 1), UnloadedCount(log)) << log.Text();
        }
        for (int id : stored)
            EXPECT_TRUE(Alive(id)) << id;
        EXPECT_EQ(c.usesMesh, Alive(meshID));
        EXPECT_EQ(c.usesMaterial, Alive(materialID));

        // Unreferenced, the stored game object goes whole.
        holder->m_Reference = PPtr<Object>();
        LogCapture log;
        GarbageCollectSharedAssets(false);
        // The stored objects plus the assets they used, as an unused one went in the first
        // collection: for MeshFilter that is stored.size() + 1, for MeshCollider stored.size() +
        // 2.
        EXPECT_EQ(int(stored.size()) + int(c.usesMesh) + int(c.usesMaterial), UnloadedCount(log)) << log.Text();
        for (int id : stored)
            EXPECT_FALSE(Alive(id)) << id;
        EXPECT_FALSE(Alive(meshID));
        EXPECT_FALSE(Alive(materialID));
    }
}

// Needs no fixture, because the call reports and returns without touching loaded objects or the
// output arrays it is checked on.
TEST(CalculateAllObjectReferences, SaysTheMemoryProfilerIsNeeded)
{
    dynamic_array<Object*> objects;
    dynamic_array<int> counts;
    dynamic_array<int> references;
    LogCapture log;
    CalculateAllObjectReferences(objects, counts, references, true);
    ASSERT_EQ(1u, log.Count());
    // A position of 0 means the text begins with this message; whatever the log adds behind it is
    // left open.
    EXPECT_EQ(0u, log.Text().find("Internal: CalculateAllObjectReferences is not implemented when memory profiler is "
                                  "disabled. Enable memory profiler for the build\n"));
    EXPECT_TRUE(objects.empty());
}
} // namespace
