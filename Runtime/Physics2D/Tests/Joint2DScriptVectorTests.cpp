// Vectors and angles a script gives the 2D joints' point and offset setters, when they are not
// finite: what the joint keeps and what its bodies do with it.
#include <cmath>
#include <functional>
#include <limits>

#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
class JointScriptVectors2DTest : public Physics2DFixture
{
};

struct VectorSetterCase
{
    const char* name;
    // Adds the joint to own (joined to other where it takes one), gives it the value and returns
    // what the joint then reads back.
    std::function<Vector2f(Rigidbody2D& own, Rigidbody2D& other, const Vector2f& value)> setAndRead;
};

// A script's anchor, connected anchor, offset or target with a component that was not a number or
// infinite was stored as given and reached the solver, and the joined bodies went to positions that
// were not numbers; the stored forms of the same fields were already reset to (0, 0) at read.
TEST_F(JointScriptVectors2DTest, ANonFiniteVectorFromAScriptIsStoredAsZeroAndTheBodiesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const VectorSetterCase cases[] = {
        {"hinge anchor",
         [this](Rigidbody2D& own, Rigidbody2D& other, const Vector2f& value)
         {
             HingeJoint2D& joint = AddJoint2D<HingeJoint2D>(own);
             joint.SetConnectedBody(&other);
             joint.SetAnchor(value);
             return joint.GetAnchor();
         }},
        {"hinge connected anchor",
         [this](Rigidbody2D& own, Rigidbody2D& other, const Vector2f& value)
         {
             HingeJoint2D& joint = AddJoint2D<HingeJoint2D>(own);
             joint.SetConnectedBody(&other);
             joint.SetAutoConfigureConnectedAnchor(false);
             joint.SetConnectedAnchor(value);
             return joint.GetConnectedAnchor();
         }},
        {"distance anchor",
         [this](Rigidbody2D& own, Rigidbody2D& other, const Vector2f& value)
         {
             DistanceJoint2D& joint = AddJoint2D<DistanceJoint2D>(own);
             joint.SetConnectedBody(&other);
             joint.SetAnchor(value);
             return joint.GetAnchor();
         }},
        {"relative linear offset",
         [this](Rigidbody2D& own, Rigidbody2D& other, const Vector2f& value)
         {
             RelativeJoint2D& joint = AddJoint2D<RelativeJoint2D>(own);
             joint.SetConnectedBody(&other);
             joint.SetAutoConfigureOffset(false);
             joint.SetLinearOffset(value);
             return joint.GetLinearOffset();
         }},
        {"target anchor",
         [this](Rigidbody2D& own, Rigidbody2D&, const Vector2f& value)
         {
             TargetJoint2D& joint = AddJoint2D<TargetJoint2D>(own);
             joint.SetAnchor(value);
             return joint.GetAnchor();
         }},
        {"target target",
         [this](Rigidbody2D& own, Rigidbody2D&, const Vector2f& value)
         {
             TargetJoint2D& joint = AddJoint2D<TargetJoint2D>(own);
             joint.SetTarget(value);
             return joint.GetTarget();
         }},
    };
    const Vector2f values[] = {Vector2f(nan, 1.0f), Vector2f(1.0f, inf), Vector2f(-inf, nan)};
    for (const VectorSetterCase& c : cases)
        for (const Vector2f& value : values)
        {
            Rigidbody2D& other = MakeBody(Vector3f(0.0f, 2.0f, 0.0f));
            Rigidbody2D& own = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
            const Vector2f stored = c.setAndRead(own, other, value);
            EXPECT_EQ(Vector2f(0.0f, 0.0f), stored) << c.name << " given (" << value.x << ", " << value.y << ")";
            Step(5);
            for (Rigidbody2D* body : {&own, &other})
                EXPECT_TRUE(std::isfinite(Position2D(*body).x) && std::isfinite(Position2D(*body).y))
                    << c.name << " given (" << value.x << ", " << value.y << ")";
            DestroyObjectHighLevel(&own.GetGameObject());
            DestroyObjectHighLevel(&other.GetGameObject());
        }
}

// A script's angular offset that was not a number or infinite was stored as given and turned the
// relative joint's bodies to angles that were not numbers.
TEST_F(JointScriptVectors2DTest, ANonFiniteAngularOffsetFromAScriptIsStoredAsZero)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (const float value : values)
    {
        Rigidbody2D& other = MakeBody(Vector3f(0.0f, 2.0f, 0.0f));
        Rigidbody2D& own = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
        RelativeJoint2D& joint = AddJoint2D<RelativeJoint2D>(own);
        joint.SetConnectedBody(&other);
        joint.SetAutoConfigureOffset(false);
        joint.SetAngularOffset(30.0f);
        joint.SetAngularOffset(value);
        EXPECT_EQ(0.0f, joint.GetAngularOffset()) << value;
        Step(5);
        for (Rigidbody2D* body : {&own, &other})
            EXPECT_TRUE(std::isfinite(body->GetRotation())) << value;
        DestroyObjectHighLevel(&own.GetGameObject());
        DestroyObjectHighLevel(&other.GetGameObject());
    }
}
} // namespace
