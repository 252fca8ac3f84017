/*
 * Clears, copies, layers and blends humanoid poses, with a mask choosing the parts where one is
 * given. Apart from the unmasked copy, the work runs through ForParts, which pairs up the parts of
 * two poses and hands them to one function for transforms and one for single values. That walk
 * leaves the look-at, the goals' weights and hints and the hands' fields other than their muscles
 * untouched. A weighted blend needs HumanPoseBlendBegin, then HumanPoseBlendNode per pose, then
 * HumanPoseBlendEnd with the sum of the weights; in between, the rotations are unnormalised sums.
 */
#include "Runtime/Animation/Velkran/HumanPoseLayers.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace velkran
{
namespace human
{
namespace
{
using animation::HumanPartMask;
// The muscles take bits 1 to 52, the goals 53 to 56, the hands one bit each and the translations
// 59 to 65. A change to one of the counts in HumanPose shifts the bits after it, so these
// constants have to move along.
constexpr int kFirstGoalBit = 53;
constexpr int kLeftHandBit = 57;
constexpr int kRightHandBit = 58;
constexpr int kFirstTDoFBit = 59;

Quaternionf ToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

math::float4 ToFloat4(const Quaternionf& q)
{
    return math::float4(q.x, q.y, q.z, q.w);
}

// Every part of the pose the mask selects (or, with selected false, leaves out), as transform(x,
// layer x) and value(v, layer v).
template<class Transform, class Value>
void ForParts(HumanPose& pose, const HumanPose& layer, const HumanPartMask& mask, bool selected, Transform transform,
              Value value)
{
    // Comparing with selected lets one walk serve both uses: true visits the parts whose bit is
    // set, false those whose bit is not.
    if (mask.Has(HumanPartMask::kRoot) == selected)
        transform(pose.m_RootX, layer.m_RootX);
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
    {
        if (mask.Has(i + 1) == selected)
            value(pose.m_DoFArray[i], layer.m_DoFArray[i]);
    }
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        if (mask.Has(kFirstGoalBit + g) == selected)
            transform(pose.m_GoalArray[g].m_X, layer.m_GoalArray[g].m_X);
    }
    for (int i = 0; i < hand::HandPose::kDoFCount; ++i)
    {
        if (mask.Has(kLeftHandBit) == selected)
            value(pose.m_LeftHandPose.m_DoFArray[i], layer.m_LeftHandPose.m_DoFArray[i]);
        if (mask.Has(kRightHandBit) == selected)
            value(pose.m_RightHandPose.m_DoFArray[i], layer.m_RightHandPose.m_DoFArray[i]);
    }
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        if (mask.Has(kFirstTDoFBit + i) != selected)
            continue;
        value(pose.m_TDoFArray[i].x, layer.m_TDoFArray[i].x);
        value(pose.m_TDoFArray[i].y, layer.m_TDoFArray[i].y);
        value(pose.m_TDoFArray[i].z, layer.m_TDoFArray[i].z);
    }
}
} // namespace

// Resets the parts the mask leaves out and keeps the selected ones. The pose stands in as its own
// layer, which the two functions ignore.
void HumanPoseClear(HumanPose& pose, const HumanPartMask& mask)
{
    ForParts(
        pose, pose, mask, false, [](math::trsX& x, const math::trsX&) { x = math::trsX(); },
        [](float& v, float) { v = 0.0f; });
}

void HumanPoseClear(HumanPose& pose)
{
    // Resets every part only as long as a default mask selects none.
    HumanPoseClear(pose, HumanPartMask());
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool valuesOnly)
{
    // With valuesOnly the root and the goals' transforms keep what the destination had; muscles,
    // hands and translations are copied either way.
    if (!valuesOnly)
    {
        destination.m_RootX = source.m_RootX;
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    }
    std::copy(source.m_DoFArray, source.m_DoFArray + HumanPose::kDoFCount, destination.m_DoFArray);
    hand::HandPoseCopy(source.m_LeftHandPose, destination.m_LeftHandPose);
    hand::HandPoseCopy(source.m_RightHandPose, destination.m_RightHandPose);
    std::copy(source.m_TDoFArray, source.m_TDoFArray + HumanPose::kTDoFCount, destination.m_TDoFArray);
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, const HumanPartMask& mask)
{
    if (mask.IsFullBody())
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    ForParts(
        destination, source, mask, true, [](math::trsX& x, const math::trsX& s) { x = s; },
        [](float& v, float s) { v = s; });
    // Parts outside the mask are reset rather than left alone, so nothing of the destination's
    // earlier pose remains in them.
    HumanPoseClear(destination, mask);
}

void HumanPoseAddOverrideLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPartMask& mask)
{
    // Written as a negation so that a weight that is not a number leaves the pose alone, as 0 and
    // below do.
    if (!(weight > 0.0f))
        return;
    // From 1 upwards the layer's parts are taken over exactly, with no rounding and no overshoot.
    if (weight >= 1.0f)
    {
        ForParts(
            pose, layer, mask, true, [](math::trsX& x, const math::trsX& l) { x = l; },
            [](float& v, float l) { v = l; });
        return;
    }
    const float w = weight;
    ForParts(
        pose, layer, mask, true,
        [w](math::trsX& x, const math::trsX& l)
        {
            x.t = math::float3(x.t.x + (l.t.x - x.t.x) * w, x.t.y + (l.t.y - x.t.y) * w, x.t.z + (l.t.z - x.t.z) * w);
            Quaternionf to = ToQuaternion(l.q);
            const Quaternionf from = ToQuaternion(x.q);
            // Opposite signs would send the blend the long way round; the negated quaternion is
            // the same rotation.
            if (to.x * from.x + to.y * from.y + to.z * from.z + to.w * from.w < 0.0f)
                to = Quaternionf(-to.x, -to.y, -to.z, -to.w);
            x.q = ToFloat4(
                animation::NormalizeFast(Quaternionf(from.x + (to.x - from.x) * w, from.y + (to.y - from.y) * w,
                                                     from.z + (to.z - from.z) * w, from.w + (to.w - from.w) * w)));
            x.s = math::float3(x.s.x + (l.s.x - x.s.x) * w, x.s.y + (l.s.y - x.s.y) * w, x.s.z + (l.s.z - x.s.z) * w);
        },
        [w](float& v, float l) { v = l * w + v * (1.0f - w); });
}

void HumanPoseAddAdditiveLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPartMask& mask)
{
    if (!(weight > 0.0f))
        return;
    // Not capped: a weight of 2 adds the layer twice.
    const float w = weight;
    ForParts(
        pose, layer, mask, true,
        [w](math::trsX& x, const math::trsX& l)
        {
            const Quaternionf q = ToQuaternion(x.q);
            // The layer's offset counts in the pose's own frame, so it is scaled and rotated by
            // the pose's transform as it was before the layer's turn is added. The pose's scale
            // itself stays unchanged.
            const Vector3f moved =
                RotateVectorByQuat(q, Vector3f(w * l.t.x * x.s.x, w * l.t.y * x.s.y, w * l.t.z * x.s.z));
            x.t = math::float3(x.t.x + moved.x, x.t.y + moved.y, x.t.z + moved.z);
            const Quaternionf turn = animation::NormalizeFast(Quaternionf(w * l.q.x, w * l.q.y, w * l.q.z, l.q.w));
            x.q = ToFloat4(q * turn);
        },
        [w](float& v, float l) { v += l * w; });
}
void HumanPoseBlendBegin(HumanPose& pose)
{
    const HumanPartMask all = HumanPartMask::FullBody();
    ForParts(
        pose, pose, all, true,
        [](math::trsX& x, const math::trsX&)
        {
            x.t = math::float3(0.0f, 0.0f, 0.0f);
            // All zero is the start of a sum, not a rotation; it becomes one in HumanPoseBlendEnd.
            // The scale is set to 1 here and the nodes add nothing to it.
            x.q = math::float4(0.0f, 0.0f, 0.0f, 0.0f);
            x.s = math::float3(1.0f, 1.0f, 1.0f);
        },
        [](float& v, float) { v = 0.0f; });
}

void HumanPoseBlendNode(HumanPose& pose, const HumanPose& node, float weight)
{
    const float w = weight;
    ForParts(
        pose, node, HumanPartMask::FullBody(), true,
        [w](math::trsX& x, const math::trsX& n)
        {
            x.t = math::float3(x.t.x + w * n.t.x, x.t.y + w * n.t.y, x.t.z + w * n.t.z);
            const float dot = n.q.x * x.q.x + n.q.y * x.q.y + n.q.z * x.q.z + n.q.w * x.q.w;
            // Each quaternion is added with the sign that agrees with the sum so far, or nodes
            // with nearly equal rotations could cancel out. For the first node the sum is zero and
            // either sign means the same rotation.
            const float share = std::signbit(dot) ? -w : w;
            x.q = math::float4(x.q.x + share * n.q.x, x.q.y + share * n.q.y, x.q.z + share * n.q.z,
                               x.q.w + share * n.q.w);
        },
        [w](float& v, float n) { v += w * n; });
}

void HumanPoseBlendEnd(HumanPose& pose, float weightSum)
{
    // Weight missing up to 1 is filled with the identity rotation. A single node turned 90 degrees
    // about y with weight 0.25 sums to (0, 0.177, 0, 0.177); adding 0.75 to w leaves about 22
    // degrees. Plain values need no filling, as the missing share counts as 0, and a sum above 1
    // is not divided out of them.
    const float lack = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    ForParts(
        pose, pose, HumanPartMask::FullBody(), true,
        [lack](math::trsX& x, const math::trsX&)
        { x.q = ToFloat4(animation::NormalizeFast(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w + lack))); },
        [](float&, float) {});
}
} // namespace human
} // namespace velkran
