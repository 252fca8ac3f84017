// The object model's animation bindings: a rect transform's local z, and the generic table of float
// properties (its capacity guarded).
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Animation/RectTransformAnimationBinding.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/TransformTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Hashes the characters without the terminating zero. The tests compare this value with the
// attribute a binding generates, so both sides must hash the same bytes.
uint32_t AttributeHash(const char* name)
{
    return CRC32(name, strlen(name));
}

// Takes the animation module's place and keeps the arguments of the last registration, so a test
// can compare them with the binding the object model publishes.
struct RecordingAnimation : IAnimation
{
    int classID = 0;
    int type = 0;
    IAnimationBinding* binding = nullptr;
    void RegisterIAnimationBinding(int c, int t, IAnimationBinding* b) override
    {
        classID = c;
        type = t;
        binding = b;
    }
};

// One value backs every property registered here, and both accessors ignore their object. A round
// trip therefore shows that the registered functions were called, not which object they were
// given.
float s_Value = 0.0F;
float GetValue(Object&)
{
    return s_Value;
}
void SetValue(Object&, float value)
{
    s_Value = value;
}
} // namespace

TEST(RectTransformAnimationBinding, BindsOnlyTheLocalZ)
{
    EnsureMessagesReady();
    RecordingAnimation animation;
    // The interface in place before the test is kept, because the recording one lives on this
    // stack frame.
    IAnimation* const published = GetIAnimation();
    SetIAnimation(&animation);
    // The class brings its binding up with the animation module.
    UI::RectTransform::InitializeClass();
    // Put back before the first ASSERT, which may leave the test early and would otherwise leave a
    // pointer to a dead local published.
    SetIAnimation(published);
    RectTransformPropertyBinding* binding = GetRectTransformAnimationBinding();
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(animation.binding, binding);
    EXPECT_EQ(animation.classID, 224);
    EXPECT_EQ(animation.type, 28);

    // The name must match exactly and must not ask for an object reference: the same path with
    // pptr set, another axis and a trailing space are all refused.
    const struct
    {
        const char* attribute;
        bool pptr;
        bool generated;
    } cases[] = {{"m_LocalPosition.z", false, true},
                 {"m_LocalPosition.z", true, false},
                 {"m_LocalPosition.x", false, false},
                 {"m_LocalPosition.z ", false, false}};
    for (const auto& c : cases)
    {
        GenericBinding out;
        EXPECT_EQ(binding->GenerateBinding(c.attribute, c.pptr, out), c.generated) << c.attribute;
        // A fresh GenericBinding is used for each case, so a refusal shows as an attribute still
        // at 0.
        EXPECT_EQ(out.attribute, c.generated ? AttributeHash("m_LocalPosition.z") : 0u) << c.attribute;
    }

    UI::RectTransform* rect = static_cast<UI::RectTransform*>(
        Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    rect->AwakeFromLoad(kDidLoadFromDisk);
    Transform* plain = MakeBareTransform();
    GenericBinding z;
    z.attribute = AttributeHash("m_LocalPosition.z");
    GenericBinding x;
    x.attribute = AttributeHash("m_LocalPosition.x");
    BoundCurve curve;
    // The z hash binds to the custom type 100002, while the x hash gives -1, the answer for an
    // attribute this binding does not drive.
    EXPECT_EQ(binding->BindValue(*rect, z, curve), 100002);
    EXPECT_EQ(binding->BindValue(*rect, x, curve), -1);
    EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(*rect, "m_LocalPosition.z"), "m_LocalPosition.z");
    EXPECT_EQ(binding->SerializedPropertyPathToCurveAttribute(*rect, "m_LocalPosition.y"), "");
    EXPECT_EQ(binding->CurveAttributeToSerializedPath(curve), "m_LocalPosition.z");

    // The awake after a write relayouts: a pending anchored position shows in the local x and y.
    curve.targetObject = rect;
    rect->SetAnchoredPositionWithoutNotification(Vector2f(2, 3));
    binding->SetFloatValue(curve, 5.0F);
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(2, 3, 5));
    EXPECT_EQ(binding->GetFloatValue(curve), 5.0F);
    // The z is already 5, so this write changes nothing. The pending (7, 7) then stays out of the
    // local position, which still reads (2, 3, 5); an awake would have turned it into (7, 7, 5).
    rect->SetAnchoredPositionWithoutNotification(Vector2f(7, 7));
    binding->SetFloatValue(curve, 5.0F);
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(2, 3, 5)) << "the same z awakes nothing";

    plain->SetLocalPosition(Vector3f(1, 2, 3));
    // A target that is no RectTransform reads as 0 although its z is 3, and the write of 7 leaves
    // it alone.
    curve.targetObject = plain;
    EXPECT_EQ(binding->GetFloatValue(curve), 0.0F);
    binding->SetFloatValue(curve, 7.0F);
    EXPECT_EQ(plain->GetLocalPosition(), Vector3f(1, 2, 3));

    DestroyTransforms({rect, plain});
    CleanupRectTransformAnimationBindingInterface();
    EXPECT_EQ(nullptr, GetRectTransformAnimationBinding());
    InitializeRectTransformAnimationBindingInterface();
    EXPECT_EQ(nullptr, GetRectTransformAnimationBinding()) << "no animation module, no binding";
}

TEST(GenericPropertyBinding, RegisteredFloatProperties)
{
    GenericPropertyBinding binding;
    Object* target = MakeBareTransform();
    GenericBinding shadows;
    shadows.attribute = AttributeHash("m_ReceiveShadows");
    BoundCurve curve;
    EXPECT_EQ(binding.BindValue(*target, shadows, curve), -1) << "empty";
    EXPECT_FALSE(binding.GenerateBinding("m_ReceiveShadows", false, shadows));

    // Registered first so that m_ReceiveShadows lands at index 1. An index of 1 in the curve
    // cannot be mistaken for a lookup that stopped at the first entry.
    ASSERT_TRUE(binding.Register("m_Other", 100002, GetValue, SetValue));
    ASSERT_TRUE(binding.Register("m_ReceiveShadows", 100001, GetValue, SetValue));
    GenericBinding generated;
    EXPECT_TRUE(binding.GenerateBinding("m_ReceiveShadows", false, generated));
    EXPECT_EQ(generated.attribute, AttributeHash("m_ReceiveShadows"));
    EXPECT_FALSE(binding.GenerateBinding("m_ReceiveShadows", true, generated));
    EXPECT_FALSE(binding.GenerateBinding("m_Missing", false, generated));
    EXPECT_EQ(binding.BindValue(*target, shadows, curve), 100001);
    EXPECT_EQ(curve.customValueIndex, 1u);
    // The hash still matches a registered property; the reference flag alone makes the bind fail.
    GenericBinding reference = shadows;
    reference.isPPtrCurve = 1;
    EXPECT_EQ(binding.BindValue(*target, reference, curve), -1);
    curve.targetObject = target;
    binding.SetFloatValue(curve, 3.5F);
    EXPECT_EQ(binding.GetFloatValue(curve), 3.5F);
    EXPECT_EQ(binding.FindHashIndex(AttributeHash("m_Other")), 0);
    DestroyTransforms({static_cast<Transform*>(target)});
}

// Fault: a 17th registration wrote past the binding's fixed arrays.
TEST(GenericPropertyBinding, ASeventeenthPropertyIsRefused)
{
    // Names p0 to p15 fill the table, so p16 is the first one over the limit.
    GenericPropertyBinding binding;
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(binding.Register(("p" + std::to_string(i)).c_str(), 100002, GetValue, SetValue));
    // Capturing starts after the sixteen accepted registrations, so the single expected entry
    // belongs to the refusal.
    const LogCapture log;
    EXPECT_FALSE(binding.Register("p16", 100002, GetValue, SetValue));
    EXPECT_EQ(binding.GetCount(), 16u);
    EXPECT_EQ(binding.FindHashIndex(AttributeHash("p16")), -1);
    ASSERT_EQ(log.Count(), 1u);
    // Compares the text up to the first newline. Without a newline, find gives npos and substr
    // returns the whole text.
    EXPECT_EQ(log.Lines()[0].text.substr(0, log.Lines()[0].text.find('\n')),
              "Can't register the animated property 'p16': a generic property binding holds at most 16.");
}
