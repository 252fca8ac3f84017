// Checked component additions and removals over stand-ins of the component classes, under their
// real names (so the stripped registrations land on their records), with a fake scripting runtime: requirements first,
// conflicts, duplicates, abstract classes, scripts and their attributes, and the exact refusal texts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/ComponentStandIns.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Tests/Support/LogCapture.h"

// The macro closes the class with its own semicolon, so uses carry none. The base must have a
// constructor taking just a label and a mode.
#define TEST_COMPONENT(klass, base)                                                                                    \
    class klass : public base                                                                                          \
    {                                                                                                                  \
        TAVLO_DECLARE_OBJECT(klass, base)                                                                              \
    public:                                                                                                            \
        klass(MemLabelIdentifier label, ObjectCreationMode mode) : base(label, mode) {}                                \
    };

// A behaviour with nothing to manage.
#define TEST_BEHAVIOUR(klass)                                                                                          \
    class klass : public Behaviour                                                                                     \
    {                                                                                                                  \
        TAVLO_DECLARE_OBJECT(klass, Behaviour)                                                                         \
    public:                                                                                                            \
        klass(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}                           \
        void AddToManager() override {}                                                                                \
        void RemoveFromManager() override {}                                                                           \
    };

// Written out by hand because the Renderer constructor takes a renderer type before the label and
// mode, which TEST_COMPONENT has no way to pass.
class SpriteRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(SpriteRenderer, Renderer)
public:
    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererSprite, label, mode) {}
};
namespace TextRenderingPrivate
{
TEST_COMPONENT(TextMesh, Tavlo::Component)
} // namespace TextRenderingPrivate
namespace Tavlo
{
TEST_COMPONENT(Joint, Tavlo::Component)
TEST_COMPONENT(HingeJoint, Joint)
} // namespace Tavlo
// A TEST_COMPONENT placed on a TEST_BEHAVIOUR class inherits its empty manager overrides, so
// HingeJoint2D gets them from Joint2D through AnchoredJoint2D. AudioSource and AudioListener share
// AudioBehaviour, so either one meets the requirement of the low-pass filter. The filter derives
// from AudioFilter instead and so cannot meet it itself.
TEST_COMPONENT(Rigidbody2D, Tavlo::Component)
TEST_BEHAVIOUR(Joint2D)
TEST_COMPONENT(AnchoredJoint2D, Joint2D)
TEST_COMPONENT(HingeJoint2D, AnchoredJoint2D)
TEST_BEHAVIOUR(AudioBehaviour)
TEST_COMPONENT(AudioSource, AudioBehaviour)
TEST_COMPONENT(AudioListener, AudioBehaviour)
TEST_BEHAVIOUR(AudioFilter)
TEST_COMPONENT(AudioLowPassFilter, AudioFilter)
TEST_BEHAVIOUR(Effector2D)
TEST_COMPONENT(AreaEffector2D, Effector2D)
TEST_COMPONENT(PointEffector2D, Effector2D)

// The script component is the engine's own (type 114); the fake runtime keeps the class it binds.
constexpr int kScriptComponentID = 114;

// Stands in for a script asset.
class AddScriptAsset : public NamedObject
{
    TAVLO_DECLARE_OBJECT(AddScriptAsset, NamedObject)
public:
    AddScriptAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

// Each registration gives the name, the namespace, the class identifier and the flags. Tests look
// classes up by the bare name, so HingeJoint is found although it lives in the Tavlo namespace.
TAVLO_IMPLEMENT_CLASS(SpriteRenderer, "SpriteRenderer", "", 212, kClassSealed);
TAVLO_IMPLEMENT_CLASS(TextRenderingPrivate::TextMesh, "TextMesh", "TextRenderingPrivate", 102, kClassNone);
TAVLO_IMPLEMENT_CLASS(Tavlo::Joint, "Joint", "Tavlo", 57, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(Tavlo::HingeJoint, "HingeJoint", "Tavlo", 59, kClassSealed);
TAVLO_IMPLEMENT_CLASS(Rigidbody2D, "Rigidbody2D", "", 50, kClassSealed);
TAVLO_IMPLEMENT_CLASS(Joint2D, "Joint2D", "", 230, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(AnchoredJoint2D, "AnchoredJoint2D", "", 229, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(HingeJoint2D, "HingeJoint2D", "", 233, kClassSealed);
TAVLO_IMPLEMENT_CLASS(AudioBehaviour, "AudioBehaviour", "", 180, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(AudioSource, "AudioSource", "", 82, kClassNone);
TAVLO_IMPLEMENT_CLASS(AudioListener, "AudioListener", "", 81, kClassNone);
TAVLO_IMPLEMENT_CLASS(AudioFilter, "AudioFilter", "", 181, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(AudioLowPassFilter, "AudioLowPassFilter", "", 169, kClassNone);
TAVLO_IMPLEMENT_CLASS(Effector2D, "Effector2D", "", 248, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(AreaEffector2D, "AreaEffector2D", "", 249, kClassSealed);
TAVLO_IMPLEMENT_CLASS(PointEffector2D, "PointEffector2D", "", 250, kClassSealed);
TAVLO_IMPLEMENT_CLASS(AddScriptAsset, "AddScriptAsset", "", 1430, kClassSealed);

// A script class of the fake runtime.
struct ScriptingClass
{
    std::string name;
    std::string ns;
    // IsSubclassOf walks this chain upwards; null ends it.
    ScriptingClass* parent = nullptr;
    // The class that forbids a second component of its kind: the class itself or an ancestor of
    // it. Null lets the script be added repeatedly.
    ScriptingClass* disallowMultiple = nullptr;
    // May hold null entries, which an addition has to skip.
    std::vector<ScriptingClass*> required;
    // Zero lets the script be added. The values in the refusals table of ScriptsAndTheirAttributes
    // each lead to a refusal.
    int scriptType = 0;
    // Tells apart the two refusals that share type -4: an editor script and an abstract class.
    bool editor = false;
    // When false, both script lookups act as if the class had no asset, although Class() gives one
    // to every record.
    bool hasScript = true;
    int nativeClassID = 0; // the class of a native type
    // Serves as the key by which ByScript gets back to this record. The fixture destroys it
    // through m_Loose; the record does not own it.
    Object* script = nullptr;
};

namespace
{
// Answers every query from the plain records in classes, so a test changes the outcome of the next
// addition by editing a record's fields. Lookups scan the records in the order they were made and
// take the first match.
class FakeScripting : public ComponentScripting
{
public:
    // Not owned here: the fixture creates the records and deletes them in TearDown.
    std::vector<ScriptingClass*> classes;

    Object* FindRuntimeScript(ScriptingClassPtr klass) override { return klass->hasScript ? klass->script : nullptr; }
    // Compares the bare name and ignores the namespace. The Rigidbody and MonoBehaviour records
    // have hasScript false, so they are passed over and those names are not taken for scripts.
    Object* FindRuntimeScriptByName(const char* name) override
    {
        for (ScriptingClass* c : classes)
            if (c->name == name && c->hasScript)
                return c->script;
        return nullptr;
    }
    // Matches by address, which is why each record needs an asset of its own. Gives null for an
    // object that belongs to no record; the three queries below that read a field through it need
    // an asset made by Class().
    ScriptingClass* ByScript(Object& script)
    {
        for (ScriptingClass* c : classes)
            if (c->script == &script)
                return c;
        return nullptr;
    }
    ScriptingClassPtr GetScriptClass(Object& script) override { return ByScript(script); }
    int GetScriptType(Object& script) override { return ByScript(script)->scriptType; }
    bool IsEditorScript(Object& script) override { return ByScript(script)->editor; }
    const char* GetScriptName(Object& script) override { return ByScript(script)->name.c_str(); }
    const char* GetClassName(ScriptingClassPtr klass) override { return klass->name.c_str(); }
    const char* GetClassNamespace(ScriptingClassPtr klass) override { return klass->ns.c_str(); }
    // The walk starts at klass itself, so a class counts as its own subclass. For SingleChild
    // against Single the first step fails and the second matches. A null klass or a null parent
    // gives false.
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        for (ScriptingClass* c = klass; c != nullptr; c = c->parent)
            if (c == parent)
                return true;
        return false;
    }
    ScriptingClassPtr GetDisallowMultipleParent(ScriptingClassPtr klass) override { return klass->disallowMultiple; }
    void GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& result) override
    {
        // Replaces whatever the caller had in result and passes null entries on unchanged.
        result = klass->required;
    }
    ScriptingClassPtr GetComponentScriptClass(Tavlo::Component& component) override
    {
        // All scripts share one native type, so their class comes from the binding made for that
        // very component. Other components are looked up by their class identifier.
        if (component.GetType()->GetPersistentTypeID() == kScriptComponentID)
            return BoundClass(component);
        return GetNativeTypeScriptClass(component.GetType()->GetPersistentTypeID());
    }
    // Gives null for a native type without a record, such as Transform; the fixture sets
    // nativeClassID for Rigidbody alone.
    ScriptingClassPtr GetNativeTypeScriptClass(int classID) override
    {
        for (ScriptingClass* c : classes)
            if (c->nativeClassID == classID)
                return c;
        return nullptr;
    }
    void BindScript(Tavlo::Component& behaviour, Object* script, ScriptingClassPtr klass) override
    {
        // A script asset takes precedence and klass is then ignored; klass counts when there is no
        // asset. Binding the same component again replaces the earlier entry.
        bound[behaviour.GetInstanceID()] = script != nullptr ? ByScript(*script) : klass;
    }
    ScriptingClassPtr BoundClass(const Object& behaviour) const
    {
        // Uses find because the method is const and asking about an unbound object must not leave
        // a null entry behind.
        const auto found = bound.find(behaviour.GetInstanceID());
        return found != bound.end() ? found->second : nullptr;
    }
    // Keyed by instance identifier. Entries are not erased when a component goes, but gtest builds
    // a new fixture for each test, so none carries over to the next.
    std::map<int, ScriptingClassPtr> bound;
};

int ID(const char* name)
{
    return Object::StringToClassID(name);
}
} // namespace

// Installs the fake runtime for the length of one test and frees whatever the test made: game
// objects through m_Owned, objects outside any game object through m_Loose, class records through
// the fake's own list.
class ComponentAdditionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureMessagesReady();
        SetComponentScripting(&m_Scripting);
        // The script-side record of a native type. Its nativeClassID ties it to the engine class,
        // so a script can list it in required and get a real Rigidbody.
        m_Rigidbody = Class("Rigidbody", "TavloEngine");
        m_Rigidbody->hasScript = false;
        m_Rigidbody->nativeClassID = ID("Rigidbody");
        // The common ancestor of the classes made by Script().
        m_Behaviour = Class("MonoBehaviour", "TavloEngine");
        m_Behaviour->hasScript = false;
    }
    void TearDown() override
    {
        // The fake is a member of the fixture, so it is detached before anything is torn down; the
        // class records it hands out are deleted last.
        SetComponentScripting(nullptr);
        // Takes the components along, so they must not be put in m_Loose as well.
        for (GameObject* go : m_Owned)
            DestroyGameObject(go);
        for (Object* o : m_Loose)
            DestroySingleObject(o);
        for (ScriptingClass* c : m_Scripting.classes)
            delete c;
    }
    // Makes a record together with its script asset and enters both in the lists that TearDown
    // empties. Callers must not delete either of them.
    ScriptingClass* Class(const char* name, const char* ns = "", ScriptingClass* parent = nullptr)
    {
        ScriptingClass* c = new ScriptingClass;
        c->name = name;
        c->ns = ns;
        c->parent = parent;
        c->script = Object::Produce(TypeOf<AddScriptAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Loose.push_back(c->script);
        m_Scripting.classes.push_back(c);
        return c;
    }
    ScriptingClass* Script(const char* name) { return Class(name, "", m_Behaviour); }
    // Adds the named components through the checked path, so each also brings its requirements:
    // Go({"HingeJoint"}) gives Transform, Rigidbody, HingeJoint.
    GameObject* Go(const std::vector<const char*>& names = {})
    {
        GameObject* go = MakeGameObject("go");
        m_Owned.push_back(go);
        // A gtest ASSERT returns without a value and so cannot be used in a function that returns
        // one; a failed addition is reported and the loop goes on.
        for (const char* name : names)
            EXPECT_NE(nullptr, AddComponent(*go, name)) << name;
        return go;
    }
    // Lists the native class names in list order, so each script shows as MonoBehaviour whatever
    // class it is bound to.
    static std::string Describe(GameObject& go)
    {
        std::string text;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            text += std::string(i ? " " : "") + go.GetComponentPtrAtIndex(i)->GetClassName();
        return text;
    }

    FakeScripting m_Scripting;
    ScriptingClass* m_Rigidbody;
    ScriptingClass* m_Behaviour;
    std::vector<GameObject*> m_Owned;
    std::vector<Object*> m_Loose;
};

TEST_F(ComponentAdditionTest, NativeAdditionsAndTheirRefusals)
{
    // The list is compared after refusals too, to show that nothing was half added. HingeJoint2D
    // on an empty object brings Rigidbody2D first; next to a Rigidbody it is refused, and no
    // Rigidbody2D stays behind. A TavloEngine. prefix is dropped before the lookup, so
    // TavloEngine.Light and Light give the same result and the NoSuchThing text lacks it.
    const struct
    {
        std::vector<const char*> existing;
        const char* added;
        const char* error; // null: added
        const char* list;  // the list afterwards
    } cases[] = {
        {{"SpriteRenderer"},
         "MeshRenderer",
         "Can't add component 'MeshRenderer' to go because it conflicts with the existing 'SpriteRenderer' derived "
         "component!",
         "Transform SpriteRenderer"},
        {{}, "TextMesh", nullptr, "Transform MeshRenderer TextMesh"},
        {{"BoxCollider"}, "BoxCollider", nullptr, "Transform BoxCollider BoxCollider"},
        {{"Rigidbody"},
         "Rigidbody",
         "Can't add component 'Rigidbody' to go because such a component is already added to the game object!",
         "Transform Rigidbody"},
        {{"Rigidbody"},
         "HingeJoint2D",
         "Can't add component 'HingeJoint2D' to go because it conflicts with the existing 'Rigidbody' derived "
         "component!",
         "Transform Rigidbody"},
        {{}, "HingeJoint2D", nullptr, "Transform Rigidbody2D HingeJoint2D"},
        {{}, "HingeJoint", nullptr, "Transform Rigidbody HingeJoint"},
        {{},
         "AudioLowPassFilter",
         "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game "
         "object 'go' first.",
         "Transform"},
        {{"AudioSource"}, "AudioLowPassFilter", nullptr, "Transform AudioSource AudioLowPassFilter"},
        {{"AreaEffector2D"},
         "PointEffector2D",
         "Can't add component 'PointEffector2D' to go because it conflicts with the existing 'AreaEffector2D' "
         "derived component!",
         "Transform AreaEffector2D"},
        {{},
         "Collider",
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived "
         "from 'Collider' instead.",
         "Transform"},
        {{}, "TavloEngine.Light", nullptr, "Transform Light"},
        {{}, "Light", nullptr, "Transform Light"},
        {{}, "GameObject", "Can't add component because 'GameObject' is not derived from Component.", "Transform"},
        {{}, "TavloEngine.NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!", "Transform"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.added);
        GameObject* go = Go(c.existing);
        std::string error;
        Tavlo::Component* added = AddComponent(*go, c.added, &error);
        // On success the text must still be empty.
        EXPECT_EQ(error, c.error != nullptr ? c.error : "");
        if (c.error == nullptr)
        {
            ASSERT_NE(nullptr, added);
            // Requirements are made before the component that needs them, which leaves the
            // requested one at the end.
            EXPECT_EQ(added, go->GetComponentPtrAtIndex(go->GetComponentCount() - 1)) << "the requested one last";
        }
        else
            EXPECT_EQ(nullptr, added);
        EXPECT_EQ(Describe(*go), c.list);
    }
}

TEST_F(ComponentAdditionTest, ListsLogEachFailureAndGoOn)
{
    GameObject* go = Go();
    const LogCapture log;
    // The null ends the variadic list of names. The second Rigidbody is refused and logged, and
    // BoxCollider is still added after it.
    AddComponents(*go, "Rigidbody", "Rigidbody", "BoxCollider", nullptr);
    EXPECT_EQ(Describe(*go), "Transform Rigidbody BoxCollider");
    ASSERT_EQ(log.Count(), 1u);
    // Compares just the first line of the logged text. Without a line break, find gives npos and
    // substr takes the whole text.
    EXPECT_EQ(log.Lines()[0].text.substr(0, log.Lines()[0].text.find('\n')),
              "Can't add component 'Rigidbody' to go because such a component is already added to the game object!");
    // The object now holds a Rigidbody and a BoxCollider: a second Rigidbody is a duplicate, a
    // second BoxCollider is allowed, and HingeJoint2D conflicts with the Rigidbody.
    EXPECT_FALSE(CanAddComponent(*go, ID("Rigidbody")));
    EXPECT_TRUE(CanAddComponent(*go, ID("BoxCollider")));
    EXPECT_FALSE(CanAddComponent(*go, ID("HingeJoint2D")));
    EXPECT_FALSE(WillAddComponentChangeTransform(*go, ID("Light"), nullptr));
}

// Fault: a requirement whose creation failed did not stop the addition, so the requested component
// was made without what it requires.
TEST_F(ComponentAdditionTest, AFailedRequirementStopsTheAddition)
{
    GameObject* go = Go();
    // The type record is shared by the whole process. Clearing its factory makes the creation of a
    // Rigidbody fail, and with it the requirement of HingeJoint.
    Tavlo::Type& type = TypeInfoContainer<Rigidbody>::rtti;
    const RTTI::FactoryFunction factory = type.factory;
    type.factory = nullptr;
    std::string error;
    Tavlo::Component* added = AddComponent(*go, "HingeJoint", &error);
    // Put back straight after the call, before any check, so that later tests can create a
    // Rigidbody again.
    type.factory = factory;
    EXPECT_EQ(nullptr, added);
    // The text names the requirement that failed, not the HingeJoint that was asked for.
    EXPECT_EQ(error, "Failure to create component of type 'Rigidbody' (0x00000036)");
    EXPECT_EQ(Describe(*go), "Transform");
}

TEST_F(ComponentAdditionTest, RemovalsThatWouldBreakARequirement)
{
    const struct
    {
        std::vector<const char*> components;
        // Counts the Transform at 0 and any requirement that came along: for {"HingeJoint"} the
        // Rigidbody is at 1 and the joint at 2, and the joint may go because nothing needs it.
        int removed;       // index in the list
        const char* error; // null: allowed
    } cases[] = {
        {{"Rigidbody", "HingeJoint"}, 1, "Can't remove Rigidbody because HingeJoint depends on it"},
        {{"HingeJoint"}, 2, nullptr},
        {{"Rigidbody", "Light"}, 1, nullptr},
        // The filter requires the abstract AudioBehaviour: the last source cannot go, one of two can.
        {{"AudioSource", "AudioLowPassFilter"}, 1, "Can't remove AudioSource because AudioLowPassFilter depends on it"},
        {{"AudioSource", "AudioListener", "AudioLowPassFilter"}, 1, nullptr},
        {{"BoxCollider", "BoxCollider"}, 1, nullptr},
        {{},
         0,
         "Can't destroy Transform component of 'go'. If you want to destroy the game object, please call 'Destroy' on "
         "the game object instead. Destroying the transform component is not allowed."},
    };
    for (const auto& c : cases)
    {
        GameObject* go = Go(c.components);
        Tavlo::Component& removed = *go->GetComponentPtrAtIndex(c.removed);
        SCOPED_TRACE(Describe(*go) + " without " + removed.GetClassName());
        // Starts filled, so an allowed removal passes only if the call clears the text.
        std::string error = "stale";
        EXPECT_EQ(CanRemoveComponent(removed, &error), c.error == nullptr);
        EXPECT_EQ(error, c.error != nullptr ? c.error : "");
    }
    // A replacement that still meets the abstract requirement may take the source's place.
    GameObject* go = Go({"AudioSource", "AudioLowPassFilter"});
    EXPECT_TRUE(CanReplaceComponent(*go->GetComponentPtrAtIndex(1), ID("AudioListener"), nullptr));
    // A rect transform meets no requirement of Transform itself.
    GameObject* rect = Go({"MeshRenderer"});
    ASSERT_NE(nullptr, AddComponentUnchecked(*rect, 224, static_cast<Object*>(nullptr)));
    // The rect transform has taken the place of the plain Transform at index 0 instead of joining
    // the end of the list.
    EXPECT_EQ(rect->GetComponentPtrAtIndex(0)->GetType()->GetPersistentTypeID(), 224);
    EXPECT_EQ(static_cast<UI::RectTransform*>(rect->GetComponentPtrAtIndex(0))->GetSizeDelta(), Vector2f(1, 1))
        << "added without a sprite, SmartReset sizes it to one unit";
    // The plain Transform in the table above is refused; this one may go even with a MeshRenderer
    // beside it. The error argument may be null.
    EXPECT_TRUE(CanRemoveComponent(*rect->GetComponentPtrAtIndex(0), nullptr));
}

TEST_F(ComponentAdditionTest, ScriptsAndTheirAttributes)
{
    ScriptingClass* mover = Script("Mover");
    // The null entry comes first to show that it is skipped and that the Rigidbody after it is
    // still added.
    mover->required = {nullptr, m_Rigidbody};
    GameObject* go = Go();
    std::string error;
    Tavlo::Component* added = AddComponent(*go, "Mover", &error);
    ASSERT_NE(nullptr, added) << error;
    EXPECT_EQ(kScriptComponentID, added->GetType()->GetPersistentTypeID());
    EXPECT_EQ(m_Scripting.BoundClass(*added), mover);
    EXPECT_EQ(Describe(*go), "Transform Rigidbody MonoBehaviour");
    EXPECT_TRUE(IsComponentSubclassOfMonoClass(*added, m_Behaviour));
    // Transform has no class record, so it does not count as a MonoBehaviour.
    EXPECT_FALSE(IsComponentSubclassOfMonoClass(*go->GetComponentPtrAtIndex(0), m_Behaviour));

    ScriptingClass* single = Script("Single");
    // Single forbids a second of itself. SingleChild gets the same setting further down, before it
    // is first added.
    single->disallowMultiple = single;
    ScriptingClass* singleChild = Class("SingleChild", "", single);
    ASSERT_NE(nullptr, AddComponent(*go, 114, single, &error));
    EXPECT_EQ(nullptr, AddComponent(*go, 114, single, &error));
    EXPECT_EQ(error, "Can't add 'Single' to go because a 'Single' is already added to the game object!");
    singleChild->disallowMultiple = single;
    EXPECT_EQ(nullptr, AddComponent(*go, 114, singleChild, &error));
    EXPECT_EQ(error, "Can't add 'SingleChild' to go because a 'Single' is already added to the game object!");
    ScriptingClassPtr parent = nullptr;
    ScriptingClassPtr existing = nullptr;
    // Reports through its last two arguments which class forbids the addition and which class is
    // already there; here both are Single.
    EXPECT_FALSE(CanAddScript(*go, singleChild, parent, existing));
    EXPECT_EQ(parent, single);
    EXPECT_EQ(existing, single);
    // An existing subclass names the parent that forbids the second one.
    GameObject* other = Go();
    ASSERT_NE(nullptr, AddComponent(*other, 114, singleChild, &error));
    // The text gains a second sentence because the class already there, SingleChild, is not the
    // class that forbids the addition. Above, both were Single and the text ended after the first.
    EXPECT_EQ(nullptr, AddComponent(*other, 114, single, &error));
    EXPECT_EQ(error, "Can't add 'Single' to go because a 'SingleChild' is already added to the game object!\nA "
                     "GameObject can only contain one 'Single' component.");

    const struct
    {
        // The first row has editor set and still gets the file name text, so the editor flag does
        // not override type -3.
        int type;
        bool editor;
        const char* error;
    } refusals[] = {
        {-3, true,
         "Can't add script behaviour Bad. The scripts file name does not match the name of the class defined in the "
         "script!"},
        {-4, true,
         "Can't add script behaviour Bad because it is an editor script. To attach a script it needs to be outside "
         "the 'Editor' folder."},
        {-5, false, "Can't add script behaviour Bad. The script can't be an interface!"},
        {-4, false, "Can't add script behaviour Bad. The script class can't be abstract!"},
        {-1, false,
         "Script Bad has not finished compilation yet. Please wait until compilation of the script has finished and "
         "try again."},
        {-6, false, "Can't add script behaviour Bad. Generic MonoBehaviours are not supported!"},
        {2, false, "Can't add script behaviour Bad. The script needs to derive from MonoBehaviour!"},
    };
    // One record serves all rows: its fields are read afresh on each addition, so changing them is
    // enough.
    ScriptingClass* bad = Script("Bad");
    for (const auto& r : refusals)
    {
        bad->scriptType = r.type;
        bad->editor = r.editor;
        EXPECT_EQ(nullptr, AddComponent(*go, "Bad", &error));
        EXPECT_EQ(error, r.error);
    }
}

TEST_F(ComponentAdditionTest, RemovingAScriptAnotherScriptRequires)
{
    ScriptingClass* needed = Script("Needed");
    ScriptingClass* user = Script("User");
    user->required = {needed};
    GameObject* go = Go();
    // Brings in Needed first, which puts it at index 1 and User at 2. The list shows both as
    // MonoBehaviour, while the refusal text below uses the script names.
    ASSERT_NE(nullptr, AddComponent(*go, 114, user, nullptr));
    EXPECT_EQ(Describe(*go), "Transform MonoBehaviour MonoBehaviour");
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*go->GetComponentPtrAtIndex(1), &error));
    EXPECT_EQ(error, "Can't remove Needed (Script) because User (Script) depends on it");
    // This second Needed lands at index 3 and still meets the requirement of User, so the one at
    // index 1 may now go.
    ASSERT_NE(nullptr, AddComponent(*go, 114, needed, nullptr));
    EXPECT_TRUE(CanRemoveComponent(*go->GetComponentPtrAtIndex(1), &error));
    EXPECT_TRUE(CanRemoveComponent(*go->GetComponentPtrAtIndex(2), &error)) << "nothing requires the user";
}

// Fault: a class not derived from MonoBehaviour was produced and awoken, and then null returned.
TEST_F(ComponentAdditionTest, ScriptObjectsOnlyForScriptClasses)
{
    // Counts the live BoxColliders before and after the refused call; equal counts show that none
    // was made and left behind.
    dynamic_array<Object*> before;
    Object::FindObjectsOfType(TypeOf<BoxCollider>(), before);
    std::string error;
    EXPECT_EQ(nullptr, CreateScriptableObjectUnchecked(ID("BoxCollider"), nullptr, &error));
    EXPECT_EQ(error,
              "Can't create a script object of type 'BoxCollider' because it is not derived from MonoBehaviour.");
    dynamic_array<Object*> after;
    Object::FindObjectsOfType(TypeOf<BoxCollider>(), after);
    EXPECT_EQ(before.size(), after.size());

    ScriptingClass* data = Script("Data");
    Object* created = CreateScriptableObjectUnchecked(114, data->script, &error);
    ASSERT_NE(nullptr, created);
    // The object belongs to no game object, so TearDown has to destroy it through m_Loose.
    m_Loose.push_back(created);
    // The call was given just the asset, so this shows that the binding went through the asset's
    // record.
    EXPECT_EQ(m_Scripting.BoundClass(*created), data);
}
