// The transform, rect-transform and layer calls as scripts use them, on the real runtime: poses kept
// through re-parenting, sibling order, child access, the capacity warning, the rect setters' change
// test and detaching children while the hierarchy refuses to change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Copies the bytes, since reading a float through an integer pointer is undefined. The patterns
// tell -0.0 from 0.0, which compare equal as floats, and let a test count steps between
// neighbouring values.
uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The reverse of BitsOf: adding 1 to the pattern of a positive float and converting back gives the
// next larger float.
float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

class TransformBindingsTest : public ObjectApiScriptTest
{
protected:
    // A scenario runs in the script class and returns its findings as one string, so the expected
    // text depends on the order in which the script writes them.
    std::string Scenario(const char* name) { return RunScenario("TransformApi", name); }

    // Takes what the scripts have recorded so far. The detaching test calls it once to drop the
    // set-up's entries and again to read the new ones.
    std::string Steps()
    {
        ScriptingInvocation take(FixtureClass("LifeCycleLog"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    }

    // Assembled by hand so that the RectTransform becomes the object's transform: the objects from
    // MonoCreateGameObject already come with one. The component is reset before it is added, and
    // the object is activated last.
    UI::RectTransform& MakeRectTransform()
    {
        GameObject* gameObject =
            static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        auto* rect = static_cast<UI::RectTransform*>(
            Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
        rect->Reset();
        gameObject->AddComponentInternal(rect);
        gameObject->Activate();
        return *rect;
    }

    // Goes through the script property, unlike rect.SetAnchorMin, so it is the binding's change
    // test that decides whether the value is stored.
    void SetAnchorMin(UI::RectTransform& rect, float x, float y)
    {
        ScriptingInvocation set(FixtureClass("TransformApi"), "SetAnchorMin");
        set.AddObject(Scripting::ScriptingWrapperFor(&rect));
        set.AddFloat(x);
        set.AddFloat(y);
        MonoObject* exception = nullptr;
        set.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
    }
};

TEST_F(TransformBindingsTest, ReparentingKeepsTheWorldOrTheLocalPoseAsAsked)
{
    // The first two pairs fit a parent at x = 10: keeping world 1 gives local 1 - 10 = -9, and
    // keeping local 1 gives world 10 + 1 = 11.
    EXPECT_EQ("1,0,0;-9,0,0|11,0,0;1,0,0|-8,0,0|True|True|True|3|True|True|False|NullReferenceException[]",
              Scenario("Parenting"));
}

TEST_F(TransformBindingsTest, PoseCallsOnADestroyedTransformRaise)
{
    EXPECT_EQ("4,0,0|NullReferenceException[]|NullReferenceException[]|NullReferenceException[]",
              Scenario("DestroyedPose"));
}

TEST_F(TransformBindingsTest, SiblingIndicesCompareUnsignedAndChildAccessIsBounded)
{
    EXPECT_EQ("BCA,CAB,ACB,ABC|2|TavloException[Transform child out of bounds]|"
              "TavloException[Transform child out of bounds]|True|True|True",
              Scenario("Siblings"));
    EXPECT_EQ("0|True|3,0,0|True", Scenario("DetachAndLook"));
}

TEST_F(TransformBindingsTest, DetachingChildrenWhileDeactivatingReturnsAndLeavesThemInPlace)
{
    // DetachChildren retried its first child forever while the hierarchy refused to move it during
    // deactivation.
    GameObject* parent = MonoCreateGameObject("Parent");
    GameObject* child = MonoCreateGameObject("Child");
    child->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
    // The behaviour is attached first, then given its script class and woken last, so the
    // awakening finds both the object and the class in place.
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    GameObject::AddComponentInternal(*parent, *behaviour);
    behaviour->SetClass(FixtureClass("DetachOnDisable"));
    behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Drops what the set-up recorded, so the check below sees only the steps of the deactivation.
    Steps();

    LogCapture log;
    // The script detaches the children from inside this call, while the hierarchy is locked. That
    // the call returns at all is part of the check.
    parent->Deactivate(kNormalDeactivate);
    EXPECT_EQ("detached, children left 1;", Steps());
    EXPECT_NE(std::string::npos,
              log.Text().find("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_EQ(parent->QueryComponentTransform(), child->QueryComponentTransform()->GetParent());
}

TEST_F(TransformBindingsTest, ACapacityBelowTheCountIsRaisedToItWithAWarning)
{
    GameObject* root = MonoCreateGameObject("Root");
    GameObject* child = MonoCreateGameObject("Child");
    child->QueryComponentTransform()->SetParent(root->QueryComponentTransform());
    LogCapture log;
    ScriptingInvocation set(FixtureClass("TransformApi"), "SetCapacity");
    set.AddObject(Scripting::ScriptingWrapperFor(root->QueryComponentTransform()));
    // Root and child make two transforms, so a capacity of 0 cannot hold them and 2 is expected
    // back.
    set.AddInt(0);
    EXPECT_EQ(2, set.Invoke<int>());
    EXPECT_NE(std::string::npos,
              log.Text().find("Changing desired transform hierarchy capacity (0) to the current transform count (2)"));
    // Exactly one line, so the warning comes once and with no error beside it.
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
}

TEST_F(TransformBindingsTest, RectSettersIgnoreChangesWithinTenUnitsInTheLastPlace)
{
    UI::RectTransform& rect = MakeRectTransform();
    // 0.25 has the pattern 0x3E800000. Up to 0x3E80000A, ten steps on, a new value counts as
    // unchanged, and 0x3E80000B is stored.
    const float start = 0.25f;
    rect.SetAnchorMin(Vector2f(start, 0.0f));
    struct Case
    {
        float x;
        float y;
        bool stored;
    };
    // -0.0 equals 0.0 and is ignored although the patterns differ. 0x80000001 is the negative
    // number closest to zero, yet it is stored: its value is not equal, and across the sign its
    // pattern is far from that of 0.
    const Case cases[] = {
        {FromBits(BitsOf(start) + 10), 0.0f, false}, {FromBits(BitsOf(start) - 10), 0.0f, false}, {start, -0.0f, false},
        {FromBits(BitsOf(start) + 11), 0.0f, true},  {start, FromBits(0x80000001u), true},
    };
    for (const Case& change : cases)
    {
        SCOPED_TRACE(change.x);
        // Put back for each case, so the distance is measured from 0.25 and not from what the
        // previous case stored.
        rect.SetAnchorMin(Vector2f(start, 0.0f));
        SetAnchorMin(rect, change.x, change.y);
        const Vector2f stored = rect.GetAnchorMin();
        if (change.stored)
        {
            EXPECT_EQ(BitsOf(change.x), BitsOf(stored.x));
            EXPECT_EQ(BitsOf(change.y), BitsOf(stored.y));
        }
        else
        {
            // An ignored change must leave both coordinates bit for bit. Comparing floats would
            // let a stored -0.0 pass as 0.
            EXPECT_EQ(BitsOf(start), BitsOf(stored.x));
            EXPECT_EQ(0u, BitsOf(stored.y));
        }
    }
}

TEST_F(TransformBindingsTest, LayerAndSortingLayerNamesComeFromTheTagManager)
{
    LogCapture log;
    EXPECT_EQ("Default|||0|-1|Default|True|0|0|<unknown layer>|1", Scenario("Layers"));
    EXPECT_NE(std::string::npos, log.Text().find("Layer index out of bounds"));
}
} // namespace
