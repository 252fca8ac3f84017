/*
 * Keeps the settings of a sliding joint and passes them to the solver's prismatic joint. Create
 * turns the stored fields into a definition, and while m_Joint is set the motor and limit setters
 * also update it in place. The axis goes in only through the definition, so a new angle needs the
 * joint to be made again. Cleanup hands the reference angle to m_SavedReferenceAngle, which the
 * next Create consults. Loaded fields pass through ClampFields, and the setters do their own
 * clamping.
 */
#include "Runtime/Physics2D/SliderJoint2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"

TAVLO_IMPLEMENT_CLASS(SliderJoint2D, "SliderJoint2D", "", 234, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D)

void SliderJoint2D::Reset()
{
    Super::Reset();
    // Set after the base's Reset so that this joint's own default is the one that remains.
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void SliderJoint2D::ClampFields()
{
    m_Angle = StoredClamp(m_Angle, 0.0f, -kJointLimit, kJointLimit);
    m_Motor = StoredMotor(m_Motor);
    JointTranslationLimits2D& limits = m_TranslationLimits;
    limits.m_LowerTranslation = StoredClamp(limits.m_LowerTranslation, 0.0f, -kJointLimit, kJointLimit);
    // The upper limit is clamped and then raised to the lower one, which must therefore be final
    // by now: lower 3 and upper 1 end as 3 and 3.
    limits.m_UpperTranslation =
        std::max(StoredClamp(limits.m_UpperTranslation, 0.0f, -kJointLimit, kJointLimit), limits.m_LowerTranslation);
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
    transfer.Align();
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    if (!transfer.IsReading())
        return;
    // Older data: the angle was measured from the vertical, then the motor speed was in degrees.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_Angle -= 90.0f;
    else if (transfer.IsVersionSmallerOrEqual(3))
    {
        m_AutoConfigureAngle = false;
        m_Motor.m_MotorSpeed *= kDegreesToRadians2D;
    }
    // Comes after the conversions, so the ranges are applied to values already in today's units.
    ClampFields();
}

float SliderJoint2D::ConfigureAngle(const b2Vec2& anchorA, const b2Vec2& anchorB)
{
    const b2Vec2 a = b2Mul(FetchBodyA()->GetTransform(), anchorA);
    const b2Vec2 b = b2Mul(FetchBodyB()->GetTransform(), anchorB);
    // Coincident anchors define no direction and give 0. Anchors at world (0, 0) and (1, 1) give
    // 45 degrees.
    const float angle = a == b ? 0.0f : std::atan2(b.y - a.y, b.x - a.x) * kRadiansToDegrees2D;
    m_Angle = ClampJoint(angle, -kJointLimit, kJointLimit);
    return m_Angle;
}

void SliderJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2PrismaticJointDef def;
    def.enableLimit = m_UseLimits;
    // The solver needs lower not above upper; taking min and max guarantees that here, whatever
    // the fields hold.
    def.lowerTranslation = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.upperTranslation = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    def.motorSpeed = m_Motor.m_MotorSpeed;
    def.referenceAngle = m_SavedReferenceAngle.Or(FetchBodyA(), FetchBodyB());
    // Has to come before ConfigureAngle, which works from the two anchors filled in here.
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    // This overwrites m_Angle, so an angle set by hand lasts through a rebuild only while the
    // automatic mode is off.
    if (m_AutoConfigureAngle)
        ConfigureAngle(def.localAnchorA, def.localAnchorB);
    const float radians = m_Angle * kDegreesToRadians2D;
    // A unit vector: 0 degrees gives (1, 0), 90 degrees gives (0, 1).
    def.localAxisA.Set(std::cos(radians), std::sin(radians));
    FinalizeCreateJoint(&def);
}

void SliderJoint2D::Cleanup(bool reset)
{
    // Done before the base's Cleanup, while m_Joint can still be asked for its angle; without a
    // joint, 0 is passed together with a false flag.
    m_SavedReferenceAngle.Update(reset, m_Joint != nullptr,
                                 m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetReferenceAngle()
                                                    : 0.0f);
    Super::Cleanup(reset);
}

void SliderJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedAwakeFromLoad) == 0)
        return;
    // SetMotor and SetLimits switch their feature on as a side effect. The flags are saved first
    // and put back afterwards, in the fields and in the live joint, or an animated change would
    // enable a motor that was off.
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    m_UseMotor = useMotor;
    m_UseLimits = useLimits;
    if (b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint))
    {
        joint->EnableMotor(useMotor);
        joint->EnableLimit(useLimits);
    }
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    // The argument may be m_Motor itself, as in AwakeFromLoad. That works because each field is
    // computed only from its own counterpart.
    m_Motor.m_MotorSpeed = ClampJoint(motor.m_MotorSpeed, -kJointLimit, kJointLimit);
    m_Motor.m_MaximumMotorForce = ClampJoint(motor.m_MaximumMotorForce, 0.0f, kJointLimit);
    m_UseMotor = true;
    if (b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed);
        joint->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
    }
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits.m_LowerTranslation = ClampJoint(limits.m_LowerTranslation, -kJointLimit, kJointLimit);
    // Relies on the lower limit stored just above, and keeps the pair ordered for the solver.
    m_TranslationLimits.m_UpperTranslation = std::max(ClampJoint(limits.m_UpperTranslation, -kJointLimit, kJointLimit),
                                                      m_TranslationLimits.m_LowerTranslation);
    m_UseLimits = true;
    if (b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint))
    {
        joint->EnableLimit(true);
        joint->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    }
}

void SliderJoint2D::SetUseMotor(bool flag)
{
    // Only the switch changes; speed and force stay stored, so switching on again resumes with the
    // same values.
    m_UseMotor = flag;
    if (m_Joint != nullptr)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableMotor(flag);
}

void SliderJoint2D::SetUseLimits(bool flag)
{
    m_UseLimits = flag;
    if (m_Joint != nullptr)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableLimit(flag);
}

void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampJoint(degrees, -kJointLimit, kJointLimit);
    // Without a joint, storing is enough, since the next Create reads m_Angle.
    if (m_Joint != nullptr)
        ReCreate(true);
}

int SliderJoint2D::GetLimitState() const
{
    return m_Joint != nullptr ? int(static_cast<b2PrismaticJoint*>(m_Joint)->GetLimitState()) : 0;
}

float SliderJoint2D::GetReferenceAngle() const
{
    // The solver works in radians, callers in degrees: a stored half pi comes back as 90.
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetReferenceAngle() * kRadiansToDegrees2D
                              : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetJointSpeed() : 0.0f;
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    // The threshold also keeps zero and negative steps away from the division below.
    if (timeStep < 0.0001f || m_Joint == nullptr)
        return 0.0f;
    // The solver expects the inverse step: 0.02 s is passed as 50.
    return static_cast<b2PrismaticJoint*>(m_Joint)->GetMotorForce(1.0f / timeStep);
}
