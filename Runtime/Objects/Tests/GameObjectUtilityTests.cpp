/*
 * Exercises the game object helpers against small scenes built in memory: creation, hierarchy
 * paths, tag and camera lookup, component searches, hide-flag collection, broadcasts, primitives
 * and the conversion of script strings. Most tests share a fixture whose Node builds a scene,
 * whose root list decides what tear-down destroys, and whose set-up empties the global call log.
 * The primitive test routes engine services into a file-level record and puts empty services back
 * at its end. The debugger scenario runs in a child process, and the string tests at the end work
 * without the fixture on hand-built managed strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/TransformUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Support/LogCapture.h"

// A camera that stays out of the render manager; only its enabled flag is asked of here.
class TestCamera : public Camera
{
    TAVLO_DECLARE_OBJECT(TestCamera, Camera)
public:
    TestCamera(MemLabelIdentifier label, ObjectCreationMode mode) : Camera(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    std::string m_Label;
};
TAVLO_IMPLEMENT_CLASS(TestCamera, "TestCamera", "", 1420, kClassSealed);

// Stands in for the physics module's capsule collider.
class CapsuleCollider : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(CapsuleCollider, Tavlo::Component)
public:
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    // Starts at 1, so the 2 that the primitive test reads back can come only from the height
    // service having run.
    float m_Height = 1.0F;
};
TAVLO_IMPLEMENT_CLASS(CapsuleCollider, "CapsuleCollider", "", 136, kClassSealed);

namespace
{
class GameObjectUtilityTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureMessagesReady();
        // The call log is global and outlives a test, so entries left by an earlier one must go
        // before anything is counted.
        g_Calls.clear();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Roots)
            DestroyGameObject(go);
    }
    // Hands back the pointer it was given, so a creation call can be wrapped in place. Use it for
    // roots: a child relies on its root's destruction and would be listed a second time here.
    GameObject* Keep(GameObject* go)
    {
        m_Roots.push_back(go);
        return go;
    }
    // An active game object with a transform under parent (kept for tear-down only as a root).
    GameObject* Node(const char* name, GameObject* parent = nullptr,
                     std::initializer_list<Tavlo::Component*> extra = {})
    {
        // The transform comes first and the extra components follow it, which is why tests find
        // the first extra at component index 1.
        GameObject* go = MakeGameObject(name, extra, true);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        else
            Keep(go);
        return go;
    }
    std::vector<GameObject*> m_Roots;
};

TEST_F(GameObjectUtilityTest, CreatedGameObjectsAreActiveWithTheirComponentsAndDescribeThemselves)
{
    LogCapture log;
    // The closing nullptr ends the list of class names. Three names go in, one is unknown, so two
    // components come out.
    GameObject& lamp = *Keep(&CreateGameObject("Lamp", "Transform", "NoSuchComponentClass", "Light", nullptr));
    EXPECT_TRUE(lamp.IsActive());
    // This must stop the test on failure, because index 1 is read further down.
    ASSERT_EQ(2, lamp.GetComponentCount());
    EXPECT_EQ(1u, log.Count()) << "the unknown name is logged and skipped";
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    Tavlo::Component* light = lamp.GetComponentPtrAtIndex(1);
    // A component is described by the name of its game object, here Lamp, followed by its own
    // class in brackets.
    EXPECT_EQ("Lamp (TavloEngine.Light)", TavloObjectToString(light));
    EXPECT_EQ("Lamp (TavloEngine.GameObject)", TavloObjectToString(&lamp));
    EXPECT_EQ("null", TavloObjectToString(nullptr));

    GameObject& hidden = *Keep(&CreateGameObjectWithHideFlags("Hidden", false, 2, "Transform", nullptr));
    EXPECT_FALSE(hidden.IsActive());
    EXPECT_EQ(2, hidden.GetHideFlags());
}

TEST_F(GameObjectUtilityTest, TheSceneHierarchyPathRunsFromTheRoot)
{
    GameObject* a = Node("A");
    // The inner Node call runs first and puts B under A, then C goes under B. Only A enters the
    // root list.
    GameObject* c = Node("C", Node("B", a), {ProduceTestObject<RecordingComponent>("c")});
    const Tavlo::Component* component = c->GetComponentPtrAtIndex(1);
    EXPECT_EQ("A/B/C", GetSceneHierarchyPath(component));
    EXPECT_EQ("A/B/C", GetSceneHierarchyPath(c));
    EXPECT_EQ("A", GetSceneHierarchyPath(a));
    EXPECT_EQ("Scene hierarchy path \"A/B/C\"", GetSceneHierarchyPathDescriptive(component));
    Object* asset = Object::Produce(TypeOf<TestNamedObject>(), 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ("", GetSceneHierarchyPath(asset));
    EXPECT_EQ("", GetSceneHierarchyPathDescriptive(asset));
    EXPECT_EQ("", GetSceneHierarchyPath(nullptr));
    // The asset belongs to no game object in the root list, so tear-down would not reach it.
    DestroySingleObject(asset);
    EXPECT_EQ(c->QueryComponentTransform(), GetTransformFromComponentOrGameObject(c->GetComponentPtrAtIndex(1)));
    EXPECT_EQ(nullptr, GetTransformFromComponentOrGameObject(nullptr));
}

TEST_F(GameObjectUtilityTest, OnlyActiveTaggedGameObjectsAreFoundInListOrder)
{
    GameObject* untagged = Node("Untagged");
    GameObject* first = Node("First");
    GameObject* inactive = Node("Inactive");
    GameObject* second = Node("Second");
    first->SetTag(7);
    inactive->SetTag(7);
    // Deactivated after tagging, so it still carries tag 7 and sits between the two expected
    // results; the search has to pass over it because it is inactive.
    inactive->Deactivate(kNormalDeactivate);
    second->SetTag(7);
    EXPECT_EQ(first, FindGameObjectWithTag(7));
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(7, found);
    EXPECT_EQ((std::vector<GameObject*>{first, second}), found);
    EXPECT_EQ(nullptr, FindGameObjectWithTag(0)) << "untagged objects exist but are never found";
    // 65536 + 7 has 7 in its low 16 bits. A lookup that cut the tag to 16 bits would find the
    // first object here instead of nothing.
    EXPECT_EQ(nullptr, FindGameObjectWithTag(65536 + 7));
    EXPECT_NE(nullptr, untagged);
}

TEST_F(GameObjectUtilityTest, TheMainCameraIsTheFirstEnabledCameraTaggedMainCamera)
{
    EXPECT_EQ(nullptr, FindMainCamera());
    TestCamera* disabled = ProduceTestObject<TestCamera>();
    TestCamera* enabled = ProduceTestObject<TestCamera>();
    TestCamera* untaggedCamera = ProduceTestObject<TestCamera>();
    // This camera is enabled and its game object is created before the others, so a search that
    // ignored tags would return it.
    Node("Untagged", nullptr, {untaggedCamera});
    GameObject* a = Node("A", nullptr, {disabled});
    GameObject* b = Node("B", nullptr, {enabled});
    // 5 is the number that the tag name MainCamera converts to, as the ExtractTagThrowing test
    // below checks.
    a->SetTag(5);
    b->SetTag(5);
    // The object holding this camera comes before the one with the enabled camera, so the search
    // must go on past a tagged object whose camera is off.
    disabled->SetEnabled(false);
    EXPECT_EQ(enabled, FindMainCamera());
    enabled->SetEnabled(false);
    // Two tagged but disabled cameras and one enabled but untagged camera remain, and neither
    // condition alone is enough.
    EXPECT_EQ(nullptr, FindMainCamera());
}

TEST_F(GameObjectUtilityTest, ComponentsInChildrenArePreOrderAndInactiveOnesOnlyWhenAsked)
{
    RecordingComponent* rootPart = ProduceTestObject<RecordingComponent>("root");
    DerivedRecordingComponent* derived = ProduceTestObject<DerivedRecordingComponent>("derived");
    RecordingComponent* underInactive = ProduceTestObject<RecordingComponent>("under");
    RecordingComponent* last = ProduceTestObject<RecordingComponent>("last");
    GameObject* root = Node("Root", nullptr, {rootPart});
    GameObject* off = Node("Off", root, {derived});
    Node("Under", off, {underInactive});
    Node("Last", root, {last});
    // Turning Off inactive also takes Under out of the active search, though Under itself was
    // never deactivated.
    off->Deactivate(kNormalDeactivate);

    std::vector<Tavlo::Component*> found;
    GetComponentsInChildren(*root, false, TypeOf<RecordingComponent>(), found);
    EXPECT_EQ((std::vector<Tavlo::Component*>{rootPart, last}), found);
    found.clear();
    // Asking for the base class also yields the derived component. Off's whole branch is listed
    // before Last, which shows the depth-first order.
    GetComponentsInChildren(*root, true, TypeOf<RecordingComponent>(), found);
    EXPECT_EQ((std::vector<Tavlo::Component*>{rootPart, derived, underInactive, last}), found);
    found.clear();
    // With true the type must match exactly, so the derived component drops out. Inactive objects
    // are still visited, since underInactive is in the result.
    GetComponentsInChildrenImpl<true>(*root, TypeOf<RecordingComponent>()->GetPersistentTypeID(), found);
    EXPECT_EQ((std::vector<Tavlo::Component*>{rootPart, underInactive, last}), found);
    found.clear();
    // With false derived classes count as well, giving rootPart, derived, underInactive and last.
    GetComponentsInChildrenImpl<false>(*root, TypeOf<RecordingComponent>()->GetPersistentTypeID(), found);
    EXPECT_EQ(4u, found.size());

    GameObject* under = off->QueryComponentTransform()->GetChild(0).GetGameObjectPtr();
    // The search begins at the given object itself, and an inactive object is no obstacle.
    EXPECT_EQ(underInactive, FindAncestorComponentImpl(*under, TypeOf<RecordingComponent>()->GetPersistentTypeID()));
    // Under has no component of the derived class, so the search climbs one level to Off.
    EXPECT_EQ(derived, FindAncestorComponentImpl(*under, TypeOf<DerivedRecordingComponent>()->GetPersistentTypeID()));
    // Off holds a derived component, which an exact match refuses, so the result comes from Root.
    EXPECT_EQ(rootPart, FindAncestorComponentExactTypeImpl(*off->QueryComponentTransform()->GetGameObjectPtr(),
                                                           TypeOf<RecordingComponent>()->GetPersistentTypeID()));
    EXPECT_EQ(nullptr, FindAncestorComponentImpl(*root, 99999)) << "an unregistered class";
    EXPECT_EQ(derived, GetComponentWithScript(*off, TypeOf<RecordingComponent>()->GetPersistentTypeID(), nullptr));
    EXPECT_EQ(nullptr, GetComponentWithScript(*off, 99999, nullptr));
    EXPECT_EQ(nullptr, GetComponentWithScript(*off, 114, nullptr)) << "a script component needs a script";
}

TEST_F(GameObjectUtilityTest, TheHideFlagFilterLeavesOutFlaggedObjectsAndTheirSubtrees)
{
    RecordingComponent* kept = ProduceTestObject<RecordingComponent>("kept");
    RecordingComponent* flagged = ProduceTestObject<RecordingComponent>("flagged");
    GameObject* root = Node("Root", nullptr, {kept, flagged});
    flagged->SetHideFlags(4);
    GameObject* hiddenChild = Node("HiddenChild", root);
    Node("UnderHidden", hiddenChild);
    GameObject* visible = Node("Visible", root);
    // The flag sits on the child's transform, not on its game object, yet the child and everything
    // below it must be left out.
    hiddenChild->QueryComponentTransform()->SetHideFlags(4);

    std::vector<Object*> collected;
    // Only the 4 in this mask has an effect. The flagged component is dropped by itself while its
    // game object stays, and HiddenChild is dropped together with UnderHidden.
    CollectObjectHierarchyWithHideFlagFilter(*root, 4 | 0x80, collected);
    EXPECT_EQ((std::vector<Object*>{root, root->QueryComponentTransform(), kept, visible,
                                    visible->QueryComponentTransform()}),
              collected);
    collected.clear();
    CollectObjectHierarchyWithHideFlagFilter(*root, 0x80, collected); // only the low seven bits count
    // Nothing is filtered: Root gives four objects (itself, transform, two components), and
    // HiddenChild, UnderHidden and Visible give two each, 4 + 6 = 10.
    EXPECT_EQ(10u, collected.size());
}

TEST_F(GameObjectUtilityTest, EveryActiveGameObjectGetsTheMessage)
{
    RecordingComponent* on = ProduceTestObject<RecordingComponent>("on");
    RecordingComponent* off = ProduceTestObject<RecordingComponent>("off");
    Node("On", nullptr, {on});
    Node("Off", nullptr, {off})->Deactivate(kNormalDeactivate);
    // Drops whatever building and deactivating the scene recorded, so the counts below belong to
    // the broadcast.
    g_Calls.clear();
    MessageData data;
    SendMessageToEveryone(MessageIdentifier::kLayerChanged, data);
    EXPECT_EQ(1, std::count(g_Calls.begin(), g_Calls.end(), "on OnLayersChanged"));
    EXPECT_EQ(0, std::count(g_Calls.begin(), g_Calls.end(), "off OnLayersChanged"));
}

// The service lambdas capture nothing, so they report what they were given through this file-level
// record.
struct PrimitiveRecord
{
    std::vector<std::string> meshes;
    std::vector<std::string> calls;
} s_Primitive;
// These two addresses point at no object. They may be compared but must never be dereferenced.
Object* const kFakeMesh = reinterpret_cast<Object*>(0x1000);
Object* const kFakeMaterial = reinterpret_cast<Object*>(0x2000);

TEST_F(GameObjectUtilityTest, PrimitivesFollowTheTableAndOtherKindsGiveNull)
{
    PrimitiveServices services;
    services.getBuiltinMesh = [](const char* name)
    {
        s_Primitive.meshes.push_back(name);
        return kFakeMesh;
    };
    // A mesh other than the fake one adds a question mark to the entry, so passing the wrong
    // pointer fails the later comparison of calls.
    services.setSharedMesh = [](Tavlo::Component& filter, Object* mesh) {
        s_Primitive.calls.push_back(std::string("mesh ") + filter.GetType()->GetName() +
                                    (mesh == kFakeMesh ? "" : "?"));
    };
    services.setCapsuleColliderHeight = [](Tavlo::Component& capsule, float height)
    { static_cast<CapsuleCollider&>(capsule).m_Height = height; };
    services.getDefaultDiffuseMaterial = [] { return kFakeMaterial; };
    services.setMaterial = [](Tavlo::Component& renderer, Object* material, int slot)
    {
        s_Primitive.calls.push_back(std::string("material ") + renderer.GetType()->GetName() + " " +
                                    std::to_string(slot) + (material == kFakeMaterial ? "" : "?"));
    };
    SetPrimitiveServices(services);
    s_Primitive = PrimitiveRecord();

    for (int kind : {6, -1, 100})
        EXPECT_EQ(nullptr, CreatePrimitive(kind)) << kind;
    // An explicit name does not make an out-of-table kind valid.
    EXPECT_EQ(nullptr, CreatePrimitive("Named", 6));

    GameObject* cylinder = Keep(CreatePrimitive(2));
    ASSERT_NE(nullptr, cylinder);
    EXPECT_STREQ("Cylinder", cylinder->GetName());
    EXPECT_TRUE(cylinder->IsActive());
    CapsuleCollider* capsule = cylinder->QueryComponent<CapsuleCollider>();
    ASSERT_NE(nullptr, capsule);
    EXPECT_EQ(2.0F, capsule->m_Height);
    EXPECT_EQ((std::vector<std::string>{"New-Cylinder.fbx"}), s_Primitive.meshes);
    // The order counts too: the mesh is set before the material, which goes to slot 0.
    EXPECT_EQ((std::vector<std::string>{"mesh MeshFilter", "material MeshRenderer 0"}), s_Primitive.calls);

    // Starts the record afresh, so the cube's mesh list does not also hold the cylinder's.
    s_Primitive = PrimitiveRecord();
    // The given name replaces the default object name, while kind 3 still selects the mesh and the
    // collider.
    GameObject* cube = Keep(CreatePrimitive("Box", 3));
    ASSERT_NE(nullptr, cube);
    EXPECT_STREQ("Box", cube->GetName());
    EXPECT_NE(nullptr, cube->QueryComponentByType(Tavlo::Type::FindTypeByName("BoxCollider")));
    EXPECT_EQ((std::vector<std::string>{"Cube.fbx"}), s_Primitive.meshes);
    // Takes the fakes out again, so later code in this process does not receive the made-up
    // pointers.
    SetPrimitiveServices(PrimitiveServices());
}

// Each failing step leaves with its own code: 2 if the chance was given without the variable, 3 if
// it was not given with it, 4 if it was forgotten once the variable was gone.
void GiveDebuggerChanceScenario()
{
    unsetenv("TAVLO_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    GiveDebuggerChanceToAttachIfRequired();
    if (HasGivenDebuggerChanceToAttach())
        _exit(2);
    setenv("TAVLO_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "1", 1);
    GiveDebuggerChanceToAttachIfRequired();
    if (!HasGivenDebuggerChanceToAttach())
        _exit(3);
    unsetenv("TAVLO_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    GiveDebuggerChanceToAttachIfRequired();
    _exit(HasGivenDebuggerChanceToAttach() ? 0 : 4);
}

// The chance is given once per process, so the scenario owns a process of its own. It ends without
// the exit-time leak check, which would count what the parent's threads held when it forked.
TEST(GiveDebuggerChanceToAttachDeathTest, ActsOnceAndOnlyWithTheVariable)
{
    EXPECT_EXIT(GiveDebuggerChanceScenario(), testing::ExitedWithCode(0), "");
}
} // namespace

namespace
{
// A managed string laid out as the runtime lays it out (header, unit count, units): short ASCII
// strings convert without calling into the runtime.
struct FakeManagedString
{
    // Takes ASCII only, since a character becomes one two-byte unit with its value in the low byte
    // first and a zero after it. The buffer has room for the units and a zero unit at the end:
    // MainCamera needs 10 * 2 + 2 = 22 bytes after the header.
    explicit FakeManagedString(const char* text)
    {
        const int32_t length = int32_t(strlen(text));
        bytes.assign(kMonoStringCharsOffset + size_t(length) * 2 + 2, 0);
        memcpy(bytes.data() + kMonoStringLengthOffset, &length, sizeof(length));
        for (int32_t i = 0; i < length; ++i)
            bytes[kMonoStringCharsOffset + size_t(i) * 2] = uint8_t(text[i]);
    }
    // Points into bytes, so the result is valid only while this object lives and its buffer is not
    // resized. The tests therefore keep the string in a named variable declared before the
    // ICallString.
    MonoString* Get() { return reinterpret_cast<MonoString*>(bytes.data()); }
    std::vector<uint8_t> bytes;
};

TEST(ExtractTagThrowing, ADefinedTagNameGivesItsNumber)
{
    TagManager* tags =
        static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The manager slot is shared by the process, so its current value is kept for putting back
    // later.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kTagManager);
    SetManagerPtrInContext(ManagerContext::kTagManager, tags);
    FakeManagedString mainCamera("MainCamera");
    ICallString name(mainCamera.Get());
    EXPECT_EQ(5, ExtractTagThrowing(name));
    FakeManagedString untagged("Untagged");
    ICallString untaggedName(untagged.Get());
    // Untagged is a defined name with number 0, the number that the tag search above never finds.
    EXPECT_EQ(0, ExtractTagThrowing(untaggedName));
    // Must come before the destruction, or the context would briefly hold a pointer to a destroyed
    // manager.
    SetManagerPtrInContext(ManagerContext::kTagManager, previous);
    DestroySingleObject(tags);
}

TEST(ScriptingStringToProperty, GivesTheShaderSidesIndexAndMinusOneForNull)
{
    ICallString none(nullptr);
    EXPECT_EQ(-1, ScriptingStringToProperty(none));
    FakeManagedString color("_TestColorForScripts");
    ICallString colorName(color.Get());
    Lumivex::FastPropertyName expected;
    // Registers the name from the shader side first. The script side must then arrive at the same
    // index, which shows that both use one set of names.
    expected.Init("_TestColorForScripts");
    EXPECT_EQ(expected.index, ScriptingStringToProperty(colorName));
    EXPECT_STREQ("_TestColorForScripts", expected.GetName());
    FakeManagedString other("_TestOtherForScripts");
    ICallString otherName(other.Get());
    const int otherIndex = ScriptingStringToProperty(otherName);
    EXPECT_NE(expected.index, otherIndex);
    // A real name gives zero or more, so it cannot be confused with the -1 returned for null.
    EXPECT_LE(0, otherIndex);
    EXPECT_EQ(otherIndex, ScriptingStringToProperty(otherName)) << "one name, one index";
}
} // namespace
