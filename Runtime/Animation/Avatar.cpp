/*
 * Keeps one avatar's constant alive and answers humanoid queries from it. The constant's memory
 * comes from the avatar's chained allocator, so the pointer and the blocks are always replaced or
 * dropped together. A read runs through NewConstant, the transfer and CheckReadConstant, while
 * SetAsset builds a separate chain and swaps it in. Bone queries go from bone number to skeleton
 * node to axes, and each step has a "none" result that the next one accepts. The rotation helpers
 * convert between quaternions and muscle values by way of half-angle tangents, or Euler angles for
 * axes of type 3.
 */
#include "Runtime/Animation/Avatar.h"

#include <cmath>

#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/HumanBody.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/MemoryCacheWriter.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

TAVLO_IMPLEMENT_MODULE_CLASS(Avatar, "Avatar", "", 90, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Avatar)

void Avatar::SetAsset(const velkran::animation::AvatarConstant& constant)
{
    // Made whole in a scratch copy, then copied into one block of a chain of its own.
    velkran::memory::ChainedAllocator scratch;
    velkran::animation::AvatarConstant* whole = velkran::animation::CopyAvatarConstant(scratch, constant);
    if (whole != nullptr && !whole->CheckRead(scratch))
        whole = nullptr;
    // The current chain stays untouched until the swap, so the argument may be the avatar's own
    // constant as handed out by GetAsset.
    auto blocks = std::make_unique<velkran::memory::ChainedAllocator>();
    velkran::animation::AvatarConstant* kept = nullptr;
    // Measured on the copy that passed CheckRead, since that is the one copied into the reserved
    // block.
    const size_t size = whole != nullptr ? velkran::animation::AvatarConstantBlockSize(*whole) : 0;
    if (whole != nullptr)
    {
        blocks->Reserve(size);
        kept = velkran::animation::CopyAvatarConstant(*blocks, *whole);
    }
    // Reached when any of the steps above gave null. The avatar does not fall back to its former
    // constant: it ends up with none, size 0, and its users are still told.
    if (kept == nullptr)
        ErrorStringObject(Format("The avatar '%s' could not be given its constant: out of memory", GetName()).c_str(),
                          GetInstanceID());
    // The old blocks go only once the users have heard of the new constant.
    std::swap(m_Allocator, blocks);
    m_Avatar = kept;
    m_AvatarSize = kept != nullptr ? uint32_t(size) : 0;
    NotifyObjectUsers(MessageIdentifier::kDidModifyAvatar);
}

// Transfer calls this before reading the fields. Users are not notified here; they hear of the new
// constant from AwakeFromLoad.
void Avatar::NewConstant(size_t reserve)
{
    // From here until the assignment below, m_Avatar points into freed blocks, so nothing in
    // between may use it.
    m_Allocator->Release();
    m_Allocator->Reserve(reserve);
    // Null when no record could be made. Transfer then reads into a throwaway constant and
    // CheckReadConstant reports the missing memory.
    m_Avatar = velkran::memory::NewRecord<velkran::animation::AvatarConstant>(*m_Allocator);
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyObjectUsers(MessageIdentifier::kDidModifyAvatar);
}

void Avatar::MainThreadCleanup()
{
    // Sent while the constant and the user list both still exist; once the list is cleared, nobody
    // would be reached.
    NotifyObjectUsers(MessageIdentifier::kDidModifyAvatar);
    m_ObjectUsers.Clear();
    Super::MainThreadCleanup();
}

void Avatar::CheckConsistency()
{
    if (m_Avatar == nullptr || !m_Avatar->IsHuman())
        return;
    velkran::animation::AvatarConstant& constant = *m_Avatar;
    const velkran::skeleton::Skeleton& human = constant.m_Human.m_Skeleton;
    const velkran::skeleton::Skeleton& avatar = constant.m_AvatarSkeleton;
    // Rebuilt only from identifiers that are all there; other faults are the validation's.
    if (constant.m_HumanSkeletonIndexArray.size() == human.Count() || human.m_ID.size() != human.Count() ||
        avatar.m_ID.size() != avatar.Count())
        return;
    // The map is allocated from the avatar's own chain, so it lives exactly as long as the
    // constant that refers to it.
    velkran::skeleton::SkeletonBuildIndexArray(*m_Allocator, constant.m_HumanSkeletonIndexArray, human, avatar);
}

void Avatar::CheckReadConstant(bool readFailed)
{
    // The map is mended before it is judged, so that a constant it alone would fail is kept.
    if (!readFailed)
        CheckConsistency();
    // The order of the tests matters: validation dereferences the constant, so it runs only when
    // there is one and the read was complete. A null result means no fault.
    const char* fault = m_Avatar == nullptr ? "there is no memory for it"
                        : readFailed        ? "its stored data is cut short or corrupt"
                                            : velkran::animation::ValidateAvatarConstant(*m_Avatar);
    if (fault == nullptr)
        return;
    ErrorStringObject(
        Format("The avatar '%s' has a constant that cannot be read (%s): it is dropped", GetName(), fault).c_str(),
        GetInstanceID());
    // The constant lies inside the allocator's blocks, so the pointer is cleared along with them
    // and IsValid turns false.
    m_Avatar = nullptr;
    m_Allocator->Release();
}

int Avatar::GetBoneNode(int bone) const
{
    if (!IsHuman())
        return -1;
    const velkran::human::Human& human = m_Avatar->m_Human;
    // Hand bones index their hand's table from its own start: with the right hand starting at 39,
    // bone 41 reads entry 2. A number outside every range, or a missing hand, leaves -1.
    int node = -1;
    if (bone >= 0 && bone < HumanTrait::kBodyBoneCount)
        node = human.m_HumanBoneIndex[bone];
    else if (bone >= HumanTrait::kLeftHandBoneStart && bone < HumanTrait::kRightHandBoneStart && human.m_HasLeftHand)
        node = human.m_LeftHand.m_HandBoneIndex[bone - HumanTrait::kLeftHandBoneStart];
    else if (bone >= HumanTrait::kRightHandBoneStart && bone < HumanTrait::kBoneCount && human.m_HasRightHand)
        node = human.m_RightHand.m_HandBoneIndex[bone - HumanTrait::kRightHandBoneStart];
    // The stored index is checked against the skeleton too, so callers can use any result that is
    // not negative as a node index.
    return node >= 0 && uint32_t(node) < human.m_Skeleton.Count() ? node : -1;
}

// The result points into the constant and dangles once SetAsset or a new read replaces it.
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
    return IsHuman() ? velkran::human::HumanGetFootBottom(m_Avatar->m_Human, true) : 0.0f;
}

float Avatar::GetRightFeetBottomHeight() const
{
    return IsHuman() ? velkran::human::HumanGetFootBottom(m_Avatar->m_Human, false) : 0.0f;
}

void Avatar::SetParameter(int id, float value)
{
    if (m_Avatar == nullptr || !m_Avatar->IsHuman())
        return;
    velkran::human::Human& human = m_Avatar->m_Human;
    // The position in this table is the setting's id, so the order must not change: id 4 writes
    // the arm stretch. The bound below follows the table's length.
    float* const settings[] = {&human.m_ArmTwist,   &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                               &human.m_ArmStretch, &human.m_LegStretch,   &human.m_FeetSpacing};
    if (id >= 0 && id < int(sizeof(settings) / sizeof(settings[0])))
        *settings[id] = value;
}

void Avatar::SetMuscleMinMax(int muscle, float minDegrees, float maxDegrees)
{
    // A negative bone is harmless in the next call, because GetBoneNode answers -1 and the axes
    // come back null.
    const int bone = HumanTrait::BoneFromMuscle(muscle);
    auto* axes = const_cast<math::Axes*>(GetBoneAxes(bone));
    if (bone < 0 || axes == nullptr)
        return;
    constexpr float kDegreesToRadians = 0.017453292f;
    float* const mins[3] = {&axes->m_Limit.m_Min.x, &axes->m_Limit.m_Min.y, &axes->m_Limit.m_Min.z};
    float* const maxs[3] = {&axes->m_Limit.m_Max.x, &axes->m_Limit.m_Max.y, &axes->m_Limit.m_Max.z};
    // A bone has up to three muscles, one per axis. Only the axis that maps back to this muscle is
    // written, so the bone's other limits stay. Limits of -90 and 90 degrees are stored as about
    // -1.5708 and 1.5708.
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

namespace
{
Quaternionf QuatOf(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
// Intermediate steps divide by the length as it is; only a returned rotation falls back.
Quaternionf Unit(const Quaternionf& q)
{
    // A zero quaternion gives NaN components here, which are carried on to Returned.
    return q / std::sqrt(SqrMagnitude(q));
}
Quaternionf Returned(const Quaternionf& q)
{
    const float length2 = SqrMagnitude(q);
    // The comparison is also false for NaN, so a degenerate intermediate step ends as identity
    // too.
    return length2 > 1e-30f ? q / std::sqrt(length2) : Quaternionf::identity();
}
float SignedBy(float v, float sign)
{
    // A sign of zero counts as positive and leaves the value unchanged.
    return sign < 0.0f ? -v : v;
}
Vector3f SignedBy(const Vector3f& v, const math::float3& sign)
{
    return Vector3f(SignedBy(v.x, sign.x), SignedBy(v.y, sign.y), SignedBy(v.z, sign.z));
}
Vector3f TwoArcTangents(const Vector3f& v)
{
    return Vector3f(2.0f * std::atan(v.x), 2.0f * std::atan(v.y), 2.0f * std::atan(v.z));
}
Vector3f Unprojected(const math::Axes& axes, const Vector3f& v)
{
    const math::Limit& limit = axes.m_Limit;
    return Vector3f(velkran::skeleton::LimitUnproject(v.x, limit.m_Min.x, limit.m_Max.x),
                    velkran::skeleton::LimitUnproject(v.y, limit.m_Min.y, limit.m_Max.y),
                    velkran::skeleton::LimitUnproject(v.z, limit.m_Min.z, limit.m_Max.z));
}
// The signed half tangents of the muscle values' angles.
Vector3f HalfTangents(const math::Axes& axes, const Vector3f& v)
{
    const Vector3f angles = Unprojected(axes, v);
    return SignedBy(Vector3f(velkran::skeleton::HalfTangent(angles.x), velkran::skeleton::HalfTangent(angles.y),
                             velkran::skeleton::HalfTangent(angles.z)),
                    axes.m_Sgn);
}
// Swing after roll, the type-1 construction.
Quaternionf ZYRoll(const Vector3f& t)
{
    // This is the product (0, y, z, 1) * (x, 0, 0, 1), not normalised. Half tangents (0.5, 0.2,
    // 0.4) give (0.5, 0.4, 0.3, 1).
    return Quaternionf(t.x, t.x * t.z + t.y, t.z - t.y * t.x, 1.0f);
}

// Inverse of RotationFromAxesValues: strips the pre- and post-rotations, extracts three angles as
// the axes' type demands, and projects them on the limits. A change to one type's formula needs
// the matching change there.
Vector3f AxesValues(const math::Axes& axes, const Quaternionf& q)
{
    const Quaternionf r = Unit(Conjugate(QuatOf(axes.m_PreQ)) * q * QuatOf(axes.m_PostQ));
    // Keeps the division finite near a half turn: x = 1 with w = 0 gives a tangent of 1e6, whose
    // doubled arc tangent is still about pi.
    const float w = std::fabs(r.w) < 1e-6f ? 1e-6f : r.w;
    const Vector3f t(r.x / w, r.y / w, r.z / w);
    Vector3f angles;
    if (axes.m_Type == 1 || axes.m_Type == 2)
    {
        // Solves the swing and roll product for its factors; type 2 has them in the opposite
        // order, hence the flipped sign. For type 1, (0.5, 0.4, 0.3) has d = 1.25 and yields y =
        // (0.4 - 0.15) / 1.25 = 0.2 and z = (0.3 + 0.2) / 1.25 = 0.4. The divisor is never below
        // 1.
        const float d = 1.0f + t.x * t.x;
        const float s = axes.m_Type == 1 ? 1.0f : -1.0f;
        angles =
            TwoArcTangents(SignedBy(Vector3f(t.x, (t.y - s * t.z * t.x) / d, (t.z + s * t.y * t.x) / d), axes.m_Sgn));
    }
    else if (axes.m_Type == 3)
    {
        const float x = r.x, y = r.y, z = r.z, rw = r.w;
        // Minus the sine of the middle angle. Near plus or minus 90 degrees the outer two angles
        // turn about the same line, so the third is set to 0 and the first takes the whole turn.
        // The clamp keeps rounding from pushing asin out of its domain.
        const float g = 2.0f * (x * z - rw * y);
        if (g * g < 0.9999959f)
            angles = Vector3f(std::atan2(2.0f * (y * z + rw * x), rw * rw - x * x - y * y + z * z), -std::asin(g),
                              std::atan2(2.0f * (x * y + rw * z), rw * rw + x * x - y * y - z * z));
        else
            angles = Vector3f(std::atan2(2.0f * rw * x, rw * rw - x * x),
                              -std::asin(g > 1.0f ? 1.0f : (g < -1.0f ? -1.0f : g)), 0.0f);
    }
    else
        angles = TwoArcTangents(SignedBy(t, axes.m_Sgn));
    const math::Limit& limit = axes.m_Limit;
    return Vector3f(velkran::skeleton::LimitProject(angles.x, limit.m_Min.x, limit.m_Max.x),
                    velkran::skeleton::LimitProject(angles.y, limit.m_Min.y, limit.m_Max.y),
                    velkran::skeleton::LimitProject(angles.z, limit.m_Min.z, limit.m_Max.z));
}

Quaternionf RotationFromAxesValues(const math::Axes& axes, const Vector3f& v)
{
    Quaternionf r;
    // Type 3 applies no limit signs, matching its branch in AxesValues.
    if (axes.m_Type == 3)
        r = velkran::skeleton::RotationXYZ(Unprojected(axes, v));
    else
    {
        const Vector3f t = HalfTangents(axes, v);
        if (axes.m_Type == 1)
            r = Unit(ZYRoll(t));
        else if (axes.m_Type == 2)
            r = Unit(Quaternionf(t.x, t.y - t.x * t.z, t.y * t.x + t.z, 1.0f));
        else
            r = Unit(Quaternionf(t.x, t.y, t.z, 1.0f));
    }
    // The conjugates stand in for inverses, which holds only while the stored pre- and
    // post-rotations have unit length.
    return Unit(QuatOf(axes.m_PreQ) * r * Conjugate(QuatOf(axes.m_PostQ)));
}
} // namespace

Quaternionf Avatar::GetZYPostQ(int bone, const Quaternionf& parentRotation, const Quaternionf& rotation) const
{
    const math::Axes* axes = GetBoneAxes(bone);
    if (axes == nullptr)
        return Quaternionf::identity();
    Vector3f values = AxesValues(*axes, Unit(Conjugate(parentRotation) * rotation));
    // The x value is the roll about the bone; y and z keep the swing.
    values.x = 0.0f;
    // The trailing post-rotation cancels the conjugate that RotationFromAxesValues ends with,
    // leaving parent * pre-rotation * swing.
    return Returned(parentRotation * RotationFromAxesValues(*axes, values) * QuatOf(axes->m_PostQ));
}

Quaternionf Avatar::GetZYRoll(int bone, const Vector3f& muscles) const
{
    const math::Axes* axes = GetBoneAxes(bone);
    // Uses the type-1 construction whatever the type of the axes. Its w is 1 before normalising,
    // so finite tangents never reach the identity fallback in Returned.
    return axes != nullptr ? Returned(ZYRoll(HalfTangents(*axes, muscles))) : Quaternionf::identity();
}
