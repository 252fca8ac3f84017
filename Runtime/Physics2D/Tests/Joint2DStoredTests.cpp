// The stored forms of the 2D joints: what older layouts load as, values no setter lets through
// when they come from a file, the current form read back byte for byte, and the fields a joint
// without a connected body hides.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Infinity is a legal stored value for the break limits, where it stands for a joint that does not
// break. In the other fields of the table it is cut or reset.
constexpr float kStoredInfinity = std::numeric_limits<float>::infinity();

// The joints here are bare objects without a game object, so no solver joint is involved and what
// is tested is the stored data alone. They belong to the fixture, and tests pass them round by
// reference and do not destroy them.
class Joint2DStoredTest : public Physics2DFixture
{
protected:
    void TearDown() override
    {
        // The joints are in no game object that would take them along, so each is destroyed here,
        // before the base fixture puts away its own state.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        m_Objects.clear();
        Physics2DFixture::TearDown();
    }
    // A joint with its reset values and no object, destroyed by the fixture.
    Joint2D& Make(const Tavlo::Type* type)
    {
        // Reset must come before any use: it gives the joint the defaults that the tests compare
        // with. The joint is then recorded, so it is freed even when an assertion ends the test
        // early.
        auto* joint = static_cast<Joint2D*>(Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault));
        joint->Reset();
        m_Objects.push_back(joint);
        return *joint;
    }
    template<class T>
    T& Make()
    {
        // The cast holds because the object was produced from T's own type.
        return static_cast<T&>(Make(TypeOf<T>()));
    }
    // The joint's current form read through a tree that says it was stored with an older version.
    template<class T>
    T& ReadAsVersion(T& joint, int version)
    {
        // The tree is that of the current layout with one change, the version at its root. The
        // reader therefore takes the bytes for older data and runs its conversions for that
        // version, while every field is still found under its name.
        TypeTree tree;
        GenerateTypeTree(static_cast<Object&>(joint), tree, kNoTransferInstructionFlags);
        tree.NodeOf(tree.Root()).m_Version = int16_t(version);
        T& copy = static_cast<T&>(Make(joint.GetType()));
        // An EXPECT and not an ASSERT, since a GoogleTest ASSERT returns without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(TransferTest::SafeReadObject(copy, tree, TransferTest::Write(joint)));
        return copy;
    }

    std::vector<Object*> m_Objects;
};

// One stored float of one joint class: set through its setter to a mark, the mark then replaced in
// the stored bytes.
struct StoredField
{
    const char* name;
    // A plain function and not the type itself, so the type is looked up when the test asks for
    // it.
    const Tavlo::Type* (*type)();
    std::function<void(Joint2D&, float)> set;
    // Every field is read as a vector so that one comparison serves scalars and points alike.
    std::function<Vector2f(Joint2D&)> get; // a scalar field reads as (value, 0)
    // The two differ for most scalars: a spring's frequency loads as its default 1 from NaN, and
    // as the top of its range, 1000000, from infinity. A vector with one bad component loads as
    // (0, 0) in both cases, its good component included.
    Vector2f reset;                        // what a stored NaN loads as
    Vector2f infinite;                     // what a stored +infinity loads as
};

// Gives the type lookup the plain function signature that the table's type member holds.
template<class T>
const Tavlo::Type* Of()
{
    return TypeOf<T>();
}

// Wraps a setter written for one joint class so that the table can hold it for any joint. The cast
// is unchecked, so an entry's type must be T or derive from it, as the break limits do by naming
// Joint2D for a hinge.
template<class T, class F>
std::function<void(Joint2D&, float)> Set(F f)
{
    return [f](Joint2D& joint, float value) { f(static_cast<T&>(joint), value); };
}

// The reading side of the same wrapping, under the same rule about T.
template<class T, class F>
std::function<Vector2f(Joint2D&)> Get(F f)
{
    return [f](Joint2D& joint) { return f(static_cast<T&>(joint)); };
}

Vector2f V(float x)
{
    return Vector2f(x, 0.0f);
}

std::vector<StoredField> StoredFields()
{
    // Generic, since the hinge, the slider and the wheel share the motor structure. The motor is
    // read, changed and set again so that its other member keeps its value and just one float
    // carries the mark.
    const auto motorSpeed = [](auto& j, float v)
    {
        JointMotor2D m = j.GetMotor();
        m.m_MotorSpeed = v;
        j.SetMotor(m);
    };
    const auto motorForce = [](auto& j, float v)
    {
        JointMotor2D m = j.GetMotor();
        m.m_MaximumMotorForce = v;
        j.SetMotor(m);
    };
    const auto speedOf = [](auto& j) { return V(j.GetMotor().m_MotorSpeed); };
    const auto forceOf = [](auto& j) { return V(j.GetMotor().m_MaximumMotorForce); };
    // Takes a pointer to a member, so one function makes the setters for damping ratio, frequency
    // and angle. The rest of the suspension is kept, as with the motor.
    const auto suspension = [](float JointSuspension2D::*field)
    {
        return Set<WheelJoint2D>(
            [field](WheelJoint2D& j, float v)
            {
                JointSuspension2D s = j.GetSuspension();
                s.*field = v;
                j.SetSuspension(s);
            });
    };
    const auto suspensionOf = [](float JointSuspension2D::*field)
    { return Get<WheelJoint2D>([field](WheelJoint2D& j) { return V(j.GetSuspension().*field); }); };
    // The top of the wide ranges, and so what a stored infinity is cut to. Damping ratios and the
    // correction scale stop at 1 instead.
    const float big = 1000000.0f;
    // One row is a name, a type, a setter, a getter, the value after NaN and the value after
    // infinity. The name is used in messages and the m_Break prefix test, so equal names under
    // different types do no harm. A new stored float needs a row here to be covered by the tests
    // below.
    return {
        {"m_BreakForce", Of<HingeJoint2D>, Set<Joint2D>([](Joint2D& j, float v) { j.SetBreakForce(v); }),
         Get<Joint2D>([](Joint2D& j) { return V(j.GetBreakForce()); }), V(kStoredInfinity), V(kStoredInfinity)},
        {"m_BreakTorque", Of<HingeJoint2D>, Set<Joint2D>([](Joint2D& j, float v) { j.SetBreakTorque(v); }),
         Get<Joint2D>([](Joint2D& j) { return V(j.GetBreakTorque()); }), V(kStoredInfinity), V(kStoredInfinity)},
        {"m_Anchor", Of<HingeJoint2D>,
         Set<AnchoredJoint2D>([](AnchoredJoint2D& j, float v) { j.SetAnchor(Vector2f(v, 2.5f)); }),
         Get<AnchoredJoint2D>([](AnchoredJoint2D& j) { return j.GetAnchor(); }), V(0.0f), V(0.0f)},
        {"m_ConnectedAnchor", Of<SliderJoint2D>,
         Set<AnchoredJoint2D>([](AnchoredJoint2D& j, float v) { j.SetConnectedAnchor(Vector2f(-1.5f, v)); }),
         Get<AnchoredJoint2D>([](AnchoredJoint2D& j) { return j.GetConnectedAnchor(); }), V(0.0f), V(0.0f)},
        {"m_Distance", Of<DistanceJoint2D>, Set<DistanceJoint2D>([](DistanceJoint2D& j, float v) { j.SetDistance(v); }),
         Get<DistanceJoint2D>([](DistanceJoint2D& j) { return V(j.GetDistance()); }), V(1.0f), V(big)},
        {"m_Distance", Of<SpringJoint2D>, Set<SpringJoint2D>([](SpringJoint2D& j, float v) { j.SetDistance(v); }),
         Get<SpringJoint2D>([](SpringJoint2D& j) { return V(j.GetDistance()); }), V(1.0f), V(big)},
        {"m_DampingRatio", Of<SpringJoint2D>,
         Set<SpringJoint2D>([](SpringJoint2D& j, float v) { j.SetDampingRatio(v); }),
         Get<SpringJoint2D>([](SpringJoint2D& j) { return V(j.GetDampingRatio()); }), V(0.0f), V(1.0f)},
        {"m_Frequency", Of<SpringJoint2D>, Set<SpringJoint2D>([](SpringJoint2D& j, float v) { j.SetFrequency(v); }),
         Get<SpringJoint2D>([](SpringJoint2D& j) { return V(j.GetFrequency()); }), V(1.0f), V(big)},
        {"m_MotorSpeed", Of<HingeJoint2D>, Set<HingeJoint2D>(motorSpeed), Get<HingeJoint2D>(speedOf), V(0.0f), V(big)},
        {"m_MaximumMotorForce", Of<HingeJoint2D>, Set<HingeJoint2D>(motorForce), Get<HingeJoint2D>(forceOf),
         V(10000.0f), V(big)},
        {"m_LowerAngle", Of<HingeJoint2D>,
         Set<HingeJoint2D>(
             [](HingeJoint2D& j, float v)
             {
                 // The present limits are read first so that the other angle keeps its default
                 // beside the mark.
                 JointAngleLimits2D l = j.GetLimits();
                 l.m_LowerAngle = v;
                 j.SetLimits(l);
             }),
         Get<HingeJoint2D>([](HingeJoint2D& j) { return V(j.GetLimits().m_LowerAngle); }), V(0.0f), V(big)},
        {"m_UpperAngle", Of<HingeJoint2D>,
         Set<HingeJoint2D>(
             [](HingeJoint2D& j, float v)
             {
                 JointAngleLimits2D l = j.GetLimits();
                 l.m_UpperAngle = v;
                 j.SetLimits(l);
             }),
         Get<HingeJoint2D>([](HingeJoint2D& j) { return V(j.GetLimits().m_UpperAngle); }), V(359.0f), V(big)},
        {"m_DampingRatio", Of<FixedJoint2D>, Set<FixedJoint2D>([](FixedJoint2D& j, float v) { j.SetDampingRatio(v); }),
         Get<FixedJoint2D>([](FixedJoint2D& j) { return V(j.GetDampingRatio()); }), V(0.0f), V(1.0f)},
        {"m_Frequency", Of<FixedJoint2D>, Set<FixedJoint2D>([](FixedJoint2D& j, float v) { j.SetFrequency(v); }),
         Get<FixedJoint2D>([](FixedJoint2D& j) { return V(j.GetFrequency()); }), V(0.0f), V(big)},
        {"m_Angle", Of<SliderJoint2D>, Set<SliderJoint2D>([](SliderJoint2D& j, float v) { j.SetAngle(v); }),
         Get<SliderJoint2D>([](SliderJoint2D& j) { return V(j.GetAngle()); }), V(0.0f), V(big)},
        {"m_MotorSpeed", Of<SliderJoint2D>, Set<SliderJoint2D>(motorSpeed), Get<SliderJoint2D>(speedOf), V(0.0f),
         V(big)},
        {"m_MaximumMotorForce", Of<SliderJoint2D>, Set<SliderJoint2D>(motorForce), Get<SliderJoint2D>(forceOf),
         V(10000.0f), V(big)},
        {"m_LowerTranslation", Of<SliderJoint2D>,
         Set<SliderJoint2D>(
             [](SliderJoint2D& j, float v)
             {
                 // The other limit is set well above the mark, so the pair is in order when
                 // written and the setter has no cause to alter it. After infinity the lower one
                 // is expected at 1000000, above 7.75: loading cuts each value to its range by
                 // itself.
                 JointTranslationLimits2D l;
                 l.m_LowerTranslation = v;
                 l.m_UpperTranslation = 7.75f;
                 j.SetLimits(l);
             }),
         Get<SliderJoint2D>([](SliderJoint2D& j) { return V(j.GetLimits().m_LowerTranslation); }), V(0.0f), V(big)},
        {"m_UpperTranslation", Of<SliderJoint2D>,
         Set<SliderJoint2D>(
             [](SliderJoint2D& j, float v)
             {
                 // The mirror of the entry above, with the lower limit well below the mark. A NaN
                 // in the upper one loads as 0, its default, and not as the -7.75 beside it.
                 JointTranslationLimits2D l;
                 l.m_LowerTranslation = -7.75f;
                 l.m_UpperTranslation = v;
                 j.SetLimits(l);
             }),
         Get<SliderJoint2D>([](SliderJoint2D& j) { return V(j.GetLimits().m_UpperTranslation); }), V(0.0f), V(big)},
        {"m_DampingRatio", Of<WheelJoint2D>, suspension(&JointSuspension2D::m_DampingRatio),
         suspensionOf(&JointSuspension2D::m_DampingRatio), V(0.7f), V(1.0f)},
        {"m_Frequency", Of<WheelJoint2D>, suspension(&JointSuspension2D::m_Frequency),
         suspensionOf(&JointSuspension2D::m_Frequency), V(2.0f), V(big)},
        {"m_Angle", Of<WheelJoint2D>, suspension(&JointSuspension2D::m_Angle),
         suspensionOf(&JointSuspension2D::m_Angle), V(90.0f), V(big)},
        {"m_MotorSpeed", Of<WheelJoint2D>, Set<WheelJoint2D>(motorSpeed), Get<WheelJoint2D>(speedOf), V(0.0f), V(big)},
        {"m_MaximumMotorForce", Of<WheelJoint2D>, Set<WheelJoint2D>(motorForce), Get<WheelJoint2D>(forceOf),
         V(10000.0f), V(big)},
        {"m_MaxForce", Of<FrictionJoint2D>, Set<FrictionJoint2D>([](FrictionJoint2D& j, float v) { j.SetMaxForce(v); }),
         Get<FrictionJoint2D>([](FrictionJoint2D& j) { return V(j.GetMaxForce()); }), V(1.0f), V(big)},
        {"m_MaxTorque", Of<FrictionJoint2D>,
         Set<FrictionJoint2D>([](FrictionJoint2D& j, float v) { j.SetMaxTorque(v); }),
         Get<FrictionJoint2D>([](FrictionJoint2D& j) { return V(j.GetMaxTorque()); }), V(1.0f), V(big)},
        {"m_MaxForce", Of<RelativeJoint2D>, Set<RelativeJoint2D>([](RelativeJoint2D& j, float v) { j.SetMaxForce(v); }),
         Get<RelativeJoint2D>([](RelativeJoint2D& j) { return V(j.GetMaxForce()); }), V(10000.0f), V(big)},
        {"m_MaxTorque", Of<RelativeJoint2D>,
         Set<RelativeJoint2D>([](RelativeJoint2D& j, float v) { j.SetMaxTorque(v); }),
         Get<RelativeJoint2D>([](RelativeJoint2D& j) { return V(j.GetMaxTorque()); }), V(10000.0f), V(big)},
        {"m_CorrectionScale", Of<RelativeJoint2D>,
         Set<RelativeJoint2D>([](RelativeJoint2D& j, float v) { j.SetCorrectionScale(v); }),
         Get<RelativeJoint2D>([](RelativeJoint2D& j) { return V(j.GetCorrectionScale()); }), V(0.3f), V(1.0f)},
        {"m_LinearOffset", Of<RelativeJoint2D>,
         Set<RelativeJoint2D>([](RelativeJoint2D& j, float v) { j.SetLinearOffset(Vector2f(v, 3.5f)); }),
         Get<RelativeJoint2D>([](RelativeJoint2D& j) { return j.GetLinearOffset(); }), V(0.0f), V(0.0f)},
        {"m_AngularOffset", Of<RelativeJoint2D>,
         Set<RelativeJoint2D>([](RelativeJoint2D& j, float v) { j.SetAngularOffset(v); }),
         Get<RelativeJoint2D>([](RelativeJoint2D& j) { return V(j.GetAngularOffset()); }), V(0.0f), V(0.0f)},
        {"m_Anchor", Of<TargetJoint2D>,
         Set<TargetJoint2D>([](TargetJoint2D& j, float v) { j.SetAnchor(Vector2f(v, 4.5f)); }),
         Get<TargetJoint2D>([](TargetJoint2D& j) { return j.GetAnchor(); }), V(0.0f), V(0.0f)},
        {"m_Target", Of<TargetJoint2D>,
         Set<TargetJoint2D>([](TargetJoint2D& j, float v) { j.SetTarget(Vector2f(-4.5f, v)); }),
         Get<TargetJoint2D>([](TargetJoint2D& j) { return j.GetTarget(); }), V(0.0f), V(0.0f)},
        {"m_MaxForce", Of<TargetJoint2D>, Set<TargetJoint2D>([](TargetJoint2D& j, float v) { j.SetMaxForce(v); }),
         Get<TargetJoint2D>([](TargetJoint2D& j) { return V(j.GetMaxForce()); }), V(10000.0f), V(big)},
        {"m_DampingRatio", Of<TargetJoint2D>,
         Set<TargetJoint2D>([](TargetJoint2D& j, float v) { j.SetDampingRatio(v); }),
         Get<TargetJoint2D>([](TargetJoint2D& j) { return V(j.GetDampingRatio()); }), V(1.0f), V(1.0f)},
        {"m_Frequency", Of<TargetJoint2D>, Set<TargetJoint2D>([](TargetJoint2D& j, float v) { j.SetFrequency(v); }),
         Get<TargetJoint2D>([](TargetJoint2D& j) { return V(j.GetFrequency()); }), V(5.0f), V(big)},
    };
}

// The stored bytes with every copy of mark put as value instead.
std::vector<uint8_t> Replaced(std::vector<uint8_t> bytes, float mark, float value)
{
    // The size of the float is added to the offset and not taken from the length, so a buffer
    // shorter than four bytes does not wrap round to a huge bound. Bytes are compared and not
    // floats, which works at any alignment. The vector came by value, so the caller's copy keeps
    // the mark.
    for (size_t at = 0; at + sizeof(float) <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, &mark, sizeof(float)) == 0)
            std::memcpy(bytes.data() + at, &value, sizeof(float));
    return bytes;
}

// Values are compared as text: infinity prints the same each time, whatever the vector's own
// equality makes of it, and a failure shows both sides. Six decimals are kept, far finer than the
// expected values differ.
std::string StoredText(const Vector2f& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")";
}

// A stored value that was not a number went past the setters' clamps into the solver when the
// data was read without a consistency check.
TEST_F(Joint2DStoredTest, AStoredValueThatIsNotFiniteLoadsAsItsResetValueAndAnInfiniteBreakLimitStays)
{
    const float mark = 0.8125f; // within every field's range, and in no default
    for (const StoredField& field : StoredFields())
    {
        // The type is part of the message because names such as m_Frequency occur under several
        // joints.
        const std::string what = std::string(field.type()->GetName()) + "." + field.name;
        Joint2D& joint = Make(field.type());
        field.set(joint, mark);
        const std::vector<uint8_t> bytes = TransferTest::Write(joint);
        // If swapping the mark changes nothing, it is not in the bytes, because the setter altered
        // it or the field is not written. Every check below would then be reading good data.
        ASSERT_NE(bytes, Replaced(bytes, mark, kNaN)) << what << ": the mark is not stored";
        // Good data reads unchanged.
        Joint2D& good = Make(field.type());
        // The control: the same bytes with the mark left in must give the value back. Without it a
        // reader that reset every field would pass the NaN half of the test.
        ASSERT_TRUE(TransferTest::Read(good, bytes)) << what;
        EXPECT_EQ(StoredText(field.get(joint)), StoredText(field.get(good))) << what;
        // NaN fails every comparison and so slips past an ordinary clamp, which is why it needs a
        // rule of its own. Infinity compares normally and can be cut to the range.
        const struct
        {
            float stored;
            Vector2f expected;
        } lies[] = {{kNaN, field.reset}, {kStoredInfinity, field.infinite}};
        for (const auto& lie : lies)
        {
            // A fresh joint for each read, so that nothing left from an earlier one can pass for a
            // loaded value.
            Joint2D& read = Make(field.type());
            ASSERT_TRUE(TransferTest::Read(read, Replaced(bytes, mark, lie.stored))) << what;
            EXPECT_EQ(StoredText(lie.expected), StoredText(field.get(read))) << what << " stored as " << lie.stored;
            // The safe reader, for a layout that differs, loads the same.
            TypeTree tree;
            // The tree describes the very layout that was written, so the two reads differ in the
            // path they take and not in the data. A rule applied on one path alone would show as a
            // difference here.
            GenerateTypeTree(static_cast<Object&>(joint), tree, kNoTransferInstructionFlags);
            Joint2D& safe = Make(field.type());
            ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, Replaced(bytes, mark, lie.stored))) << what;
            EXPECT_EQ(StoredText(lie.expected), StoredText(field.get(safe))) << what << " safely read as " << lie.stored;
        }
    }
}

// The meta flag of the top-level field of that name in the joint's type tree.
int MetaFlagOf(Joint2D& joint, const char* name)
{
    TypeTree tree;
    GenerateTypeTree(static_cast<Object&>(joint), tree, kNoTransferInstructionFlags);
    // The walk covers the direct children of the root, so a field inside a nested structure, such
    // as the motor's speed, would not be found by its name.
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
        if (field.Name() != nullptr && std::string(field.Name()) == name)
            return int(field.GetNode()->m_MetaFlag);
    // The failure is recorded here because the caller cannot rely on the value returned: -1 has
    // its lowest bit set and would pass for a hidden field.
    ADD_FAILURE() << name << " is not stored";
    return -1;
}

// The nine joint kinds the two tests below run over. A kind missing here goes untested there
// without any failure.
const Tavlo::Type* const kJointTypes[] = {
    TypeOf<DistanceJoint2D>(), TypeOf<SpringJoint2D>(),   TypeOf<HingeJoint2D>(),
    TypeOf<FixedJoint2D>(),    TypeOf<SliderJoint2D>(),   TypeOf<WheelJoint2D>(),
    TypeOf<FrictionJoint2D>(), TypeOf<RelativeJoint2D>(), TypeOf<TargetJoint2D>(),
};

TEST_F(Joint2DStoredTest, EveryJointReadsBackItsStoredFormByteForByteAndHidesTheConnectionItCannotUse)
{
    // The value goes on rising across fields and joints, so no two fields are offered the same one
    // and a pair exchanged in reading would show. Steps of a quarter from 0.375 are exact in
    // binary. The break limits are listed under the hinge but belong to every joint, so they are
    // picked by their prefix.
    float value = 0.375f;
    for (const Tavlo::Type* type : kJointTypes)
    {
        Joint2D& joint = Make(type);
        // Every stored float away from its default.
        for (const StoredField& field : StoredFields())
            if (field.type() == type || std::string(field.name).rfind("m_Break", 0) == 0)
                field.set(joint, value += 0.25f);
        const std::vector<uint8_t> bytes = TransferTest::Write(joint);
        Joint2D& streamed = Make(type);
        ASSERT_TRUE(TransferTest::Read(streamed, bytes)) << type->GetName();
        // Comparing a second write with the first covers all that is stored, flags and references
        // included, and not just the floats in the table.
        EXPECT_EQ(bytes, TransferTest::Write(streamed)) << type->GetName();
        TypeTree tree;
        GenerateTypeTree(static_cast<Object&>(joint), tree, kNoTransferInstructionFlags);
        Joint2D& safe = Make(type);
        ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, bytes)) << type->GetName();
        EXPECT_EQ(bytes, TransferTest::Write(safe)) << type->GetName();
        // The swapped form is written and read with the same setting. The joint it gives is then
        // written the ordinary way, so its bytes can be compared with the first ones directly.
        const std::vector<uint8_t> swapped = TransferTest::Write<true>(joint);
        Joint2D& fromSwapped = Make(type);
        ASSERT_TRUE(TransferTest::Read<true>(fromSwapped, swapped)) << type->GetName();
        EXPECT_EQ(bytes, TransferTest::Write(fromSwapped)) << type->GetName();

        // Only the target joint, which always joins the ground, hides its connection fields.
        const int hidden = type == TypeOf<TargetJoint2D>() ? 1 : 0;
        // The lowest bit of the meta flag is the one that hides a field. The break force is
        // checked last as a field of the same base that stays visible for every kind, the target
        // joint too.
        EXPECT_EQ(hidden, MetaFlagOf(joint, "m_EnableCollision") & 1) << type->GetName();
        EXPECT_EQ(hidden, MetaFlagOf(joint, "m_ConnectedRigidBody") & 1) << type->GetName();
        EXPECT_EQ(0, MetaFlagOf(joint, "m_BreakForce") & 1) << type->GetName();
    }
}

TEST_F(Joint2DStoredTest, OlderAnchoredJointsLoadWithoutTheirAutomaticAnchorAndDistance)
{
    for (const Tavlo::Type* type : kJointTypes)
    {
        // The joints without an anchored base have no automatic anchor to lose.
        if (!type->IsDerivedFrom(TypeOf<AnchoredJoint2D>()))
            continue;
        for (const int version : {1, 2, 3, 4})
        {
            auto& joint = static_cast<AnchoredJoint2D&>(Make(type));
            // Every flag is on when written, so one that reads as off was switched off by the
            // conversion for that version and not by a default.
            joint.SetAutoConfigureConnectedAnchor(true);
            if (auto* distance = dynamic_cast<DistanceJoint2D*>(&joint))
                distance->SetAutoConfigureDistance(true);
            if (auto* spring = dynamic_cast<SpringJoint2D*>(&joint))
                spring->SetAutoConfigureDistance(true);
            auto& read = ReadAsVersion(joint, version);
            // Version 4 is the control: the same bytes and the same reader, with the flags left
            // on.
            const bool current = version == 4;
            EXPECT_EQ(current, read.GetAutoConfigureConnectedAnchor()) << type->GetName() << " " << version;
            if (auto* distance = dynamic_cast<DistanceJoint2D*>(&read))
            {
                EXPECT_EQ(current, distance->GetAutoConfigureDistance()) << version;
            }
            if (auto* spring = dynamic_cast<SpringJoint2D*>(&read))
            {
                EXPECT_EQ(current, spring->GetAutoConfigureDistance()) << version;
            }
        }
    }
}

TEST_F(Joint2DStoredTest, OlderSlidersLoadTheirAngleFromTheVerticalAndTheirMotorSpeedFromDegrees)
{
    // All four rows are written from the same slider, with angle 90 and speed 180. Version 1
    // counts its angle from the vertical, so 90 loads as 90 - 90 = 0. Versions 2 and 3 keep the
    // angle but turn the speed into radians, 180 * 0.017453292 or about 3.14, and lose the
    // automatic angle. Version 4 loads as written.
    const struct
    {
        int version;
        float angle;
        float speed;
        bool autoAngle;
    } cases[] = {
        {1, 0.0f, 180.0f, true},
        {2, 90.0f, 180.0f * 0.017453292f, false},
        {3, 90.0f, 180.0f * 0.017453292f, false},
        {4, 90.0f, 180.0f, true},
    };
    for (const auto& c : cases)
    {
        SliderJoint2D& slider = Make<SliderJoint2D>();
        // The automatic angle is left at its default, which is on, as the row for version 4 shows.
        // The false expected for 2 and 3 is therefore the conversion's doing.
        slider.SetAngle(90.0f);
        JointMotor2D motor;
        motor.m_MotorSpeed = 180.0f;
        slider.SetMotor(motor);
        SliderJoint2D& read = ReadAsVersion(slider, c.version);
        EXPECT_EQ(c.angle, read.GetAngle()) << c.version;
        // Compared within a few units in the last place, since the converted speed is a product
        // and may round differently from the one in the table.
        EXPECT_FLOAT_EQ(c.speed, read.GetMotor().m_MotorSpeed) << c.version;
        EXPECT_EQ(c.autoAngle, read.GetAutoConfigureAngle()) << c.version;
        // SetMotor switched the motor on before the write, and no version's conversion may switch
        // it off.
        EXPECT_TRUE(read.GetUseMotor()) << c.version;
    }
}
} // namespace
