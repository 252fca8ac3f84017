#include "Runtime/Animation/Avatar.h"

#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/Velkran/Human.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(Avatar, "Avatar", "", 90, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Avatar)

void Avatar::SetAsset(const velkran::animation::AvatarConstant& constant)
{
    m_Avatar = std::make_unique<velkran::animation::AvatarConstant>(constant);
    m_Avatar->CheckRead();
}

void Avatar::CheckReadConstant(bool readFailed)
{
    const char* fault = readFailed ? "its stored data is cut short or corrupt"
                                   : velkran::animation::ValidateAvatarConstant(*m_Avatar);
    if (fault == nullptr)
        return;
    ErrorStringObject(
        Format("The avatar '%s' has a constant that cannot be read (%s): it is dropped", GetName(), fault).c_str(),
        GetInstanceID());
    m_Avatar.reset();
}

int Avatar::GetBoneNode(int bone) const
{
    if (!IsHuman())
        return -1;
    const velkran::human::Human& human = m_Avatar->m_Human;
    int node = -1;
    if (bone >= 0 && bone < HumanTrait::kBodyBoneCount)
        node = human.m_HumanBoneIndex[bone];
    else if (bone >= HumanTrait::kLeftHandBoneStart && bone < HumanTrait::kRightHandBoneStart && human.m_HasLeftHand)
        node = human.m_LeftHand.m_HandBoneIndex[bone - HumanTrait::kLeftHandBoneStart];
    else if (bone >= HumanTrait::kRightHandBoneStart && bone < HumanTrait::kBoneCount && human.m_HasRightHand)
        node = human.m_RightHand.m_HandBoneIndex[bone - HumanTrait::kRightHandBoneStart];
    return node >= 0 && uint32_t(node) < human.m_Skeleton.Count() ? node : -1;
}

const math::Axes* Avatar::GetBoneAxes(int bone) const
{
    const int node = GetBoneNode(bone);
    if (node < 0)
        return nullptr;
    const velkran::skeleton::Skeleton& skeleton = m_Avatar->m_Human.m_Skeleton;
    const int32_t axes = skeleton.m_Node[size_t(node)].m_AxesId;
    return axes >= 0 && size_t(axes) < skeleton.m_AxesArray.size() ? &skeleton.m_AxesArray[size_t(axes)] : nullptr;
}

float Avatar::GetLeftFeetBottomHeight() const
{
    const math::Axes* axes = GetBoneAxes(velkran::human::kLeftFoot);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float Avatar::GetRightFeetBottomHeight() const
{
    const math::Axes* axes = GetBoneAxes(velkran::human::kRightFoot);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

void Avatar::SetParameter(int id, float value)
{
    if (m_Avatar == nullptr || !m_Avatar->IsHuman())
        return;
    velkran::human::Human& human = m_Avatar->m_Human;
    float* const settings[] = {&human.m_ArmTwist,   &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                               &human.m_ArmStretch, &human.m_LegStretch,   &human.m_FeetSpacing};
    if (id >= 0 && id < int(sizeof(settings) / sizeof(settings[0])))
        *settings[id] = value;
}

void Avatar::SetMuscleMinMax(int muscle, float minDegrees, float maxDegrees)
{
    const int bone = HumanTrait::BoneFromMuscle(muscle);
    auto* axes = const_cast<math::Axes*>(GetBoneAxes(bone));
    if (bone < 0 || axes == nullptr)
        return;
    constexpr float kDegreesToRadians = 0.017453292f;
    float* const mins[3] = {&axes->m_Limit.m_Min.x, &axes->m_Limit.m_Min.y, &axes->m_Limit.m_Min.z};
    float* const maxs[3] = {&axes->m_Limit.m_Max.x, &axes->m_Limit.m_Max.y, &axes->m_Limit.m_Max.z};
    for (int dof = 0; dof < 3; ++dof)
        if (HumanTrait::MuscleFromBone(bone, dof) == muscle)
        {
            *mins[dof] = minDegrees * kDegreesToRadians;
            *maxs[dof] = maxDegrees * kDegreesToRadians;
        }
}

float Avatar::GetAxisLength(int bone) const
{
    const math::Axes* axes = GetBoneAxes(bone);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

Quaternionf Avatar::GetPreRotation(int bone) const
{
    const math::Axes* axes = GetBoneAxes(bone);
    return axes != nullptr ? TransformMath::NormalizeSafe(
                                 Quaternionf(axes->m_PreQ.x, axes->m_PreQ.y, axes->m_PreQ.z, axes->m_PreQ.w))
                           : Quaternionf::identity();
}

Quaternionf Avatar::GetPostRotation(int bone) const
{
    const math::Axes* axes = GetBoneAxes(bone);
    return axes != nullptr ? TransformMath::NormalizeSafe(
                                 Quaternionf(axes->m_PostQ.x, axes->m_PostQ.y, axes->m_PostQ.z, axes->m_PostQ.w))
                           : Quaternionf::identity();
}

Vector3f Avatar::GetLimitSign(int bone) const
{
    const math::Axes* axes = GetBoneAxes(bone);
    return axes != nullptr ? Vector3f(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z) : Vector3f(1.0f, 1.0f, 1.0f);
}
