/*
 * Lays the animated curves of a humanoid clip out in one index range and gives for an index its
 * name, its value in a pose and its part in a mask. The range runs: 0-6 motion, 7-13 root, 14-41
 * goals, 42-93 body muscles, 94-113 left fingers, 114-133 right fingers, 134-154 bone
 * translations. The functions that fill and read it spell these boundaries out separately, so a
 * change must reach them all. InitializeMuscleClipTables must run before names or ids are looked
 * up.
 */
#include "Runtime/Animation/MuscleCurveTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Core/Hashing/CRC32.h"

namespace velkran
{
namespace animation
{
namespace
{
struct MuscleCurvePair
{
    int32_t index;
    uint32_t id;
};

char s_Names[kMuscleCurveCount][128];
MuscleCurvePair s_Pairs[kMuscleCurveCount];

void SetName(int index, const char* name)
{
    // Cut to the slot, always terminated.
    const size_t length = std::min(std::strlen(name), sizeof s_Names[index] - 1);
    std::memcpy(s_Names[index], name, length);
    s_Names[index][length] = '\0';
}
} // namespace

void InitializeMuscleClipTables()
{
    static const char* const kTransforms[14] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
                                                "MotionQ.z", "MotionQ.w", "RootT.x",   "RootT.y",   "RootT.z",
                                                "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};
    static const char* const kComponents[7] = {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"};
    static const char* const kFingers[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
    static const char* const kFingerDoFs[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
    // The bone of each translation triple, in curve order: triple 2 starts at curve 134 + 3 * 2 =
    // 140 and belongs to bone 9.
    static const int kTDoFBones[human::HumanPose::kTDoFCount] = {7, 8, 9, 1, 2, 11, 12};
    char name[256];
    for (int i = 0; i < 14; ++i)
        SetName(i, kTransforms[i]);
    for (int goal = 0; goal < 4; ++goal)
        for (int c = 0; c < 7; ++c)
        {
            std::snprintf(name, sizeof name, "%s%s", human::BoneName(human::GoalBone(goal)), kComponents[c]);
            // Four goals of seven components each: goal 1, component 3 becomes curve 14 + 7 + 3 =
            // 24.
            SetName(14 + 7 * goal + c, name);
        }
    for (int m = 0; m < HumanTrait::kBodyMuscleCount; ++m)
        SetName(42 + m, HumanTrait::Body::GetMuscleName(m).c_str());
    for (int f = 0; f < 5; ++f)
        for (int d = 0; d < 4; ++d)
        {
            std::snprintf(name, sizeof name, "LeftHand.%s.%s", kFingers[f], kFingerDoFs[d]);
            SetName(94 + 4 * f + d, name);
            std::snprintf(name, sizeof name, "RightHand.%s.%s", kFingers[f], kFingerDoFs[d]);
            SetName(114 + 4 * f + d, name);
        }
    for (int k = 0; k < human::HumanPose::kTDoFCount; ++k)
        for (int c = 0; c < 3; ++c)
        {
            std::snprintf(name, sizeof name, "%sTDOF.%c", human::BoneName(kTDoFBones[k]), "xyz"[c]);
            SetName(134 + 3 * k + c, name);
        }
    // Ids are hashed from the stored names, so this loop must follow all the SetName calls.
    for (int i = 0; i < kMuscleCurveCount; ++i)
        s_Pairs[i] = MuscleCurvePair{i, CRC32(s_Names[i], std::strlen(s_Names[i]))};
    std::sort(std::begin(s_Pairs), std::end(s_Pairs),
              [](const MuscleCurvePair& a, const MuscleCurvePair& b) { return a.id < b.id; });
}

const char* GetMuscleCurveName(int index)
{
    return s_Names[index];
}

int FindMuscleIndex(uint32_t id)
{
    // Scans the pairs one by one, so a lookup costs up to 155 comparisons and doesn't rely on the
    // sorting.
    for (const MuscleCurvePair& pair : s_Pairs)
        if (pair.id == id)
            return pair.index;
    return -1;
}

int GetMuscleCurveTQIndex(int index)
{
    // A plain remainder works because the groups before 42 all start at multiples of seven: curve
    // 24 gives 3, the first rotation component.
    return index > 41 ? -1 : index % 7;
}

float GetVectorCurveValue(const math::float3& v, int k)
{
    return k == 0 ? v.x : k == 1 ? v.y : k == 2 ? v.z : 0.0f;
}

float GetXformCurveValue(const math::trsX& x, int k)
{
    switch (k)
    {
        case 0: return x.t.x;
        case 1: return x.t.y;
        case 2: return x.t.z;
        case 3: return x.q.x;
        case 4: return x.q.y;
        case 5: return x.q.z;
        case 6: return x.q.w;
        default: return 0.0f;
    }
}

float GetMuscleCurveValue(const human::HumanPose& pose, const math::trsX& motion, int index)
{
    if (index < 0 || index >= kMuscleCurveCount)
        return 0.0f;
    if (index < 7)
        return GetXformCurveValue(motion, index);
    if (index < 14)
        return GetXformCurveValue(pose.m_RootX, index - 7);
    if (index < 42)
        return GetXformCurveValue(pose.m_GoalArray[(index - 14) / 7].m_X, (index - 14) % 7);
    if (index < 94)
        return pose.m_DoFArray[index - 42];
    if (index < 114)
        return pose.m_LeftHandPose.m_DoFArray[index - 94];
    if (index < 134)
        return pose.m_RightHandPose.m_DoFArray[index - 114];
    // Curve 141 lies 7 past the start of the translations, so it reads triple 2, component 1 (y).
    return GetVectorCurveValue(pose.m_TDoFArray[(index - 134) / 3], (index - 134) % 3);
}

bool GetMuscleCurveInMask(const HumanPartMask& mask, int index)
{
    // Negative indices count as covered, those past the table don't.
    if (index < 0 || index >= kMuscleCurveCount)
        return index < 0;
    if (index < 7)
        return true;
    if (index < 14)
        return mask.Has(HumanPartMask::kRoot);
    if (index < 42)
        return mask.Has(53 + (index - 14) / 7);
    // Body muscles map to mask parts 1-52, since curve 42 gives 1 and curve 93 gives 52; goals
    // follow at 53-56, whole hands at 57 and 58, and translations at 59-65.
    if (index < 94)
        return mask.Has(index - 41);
    if (index < 114)
        return mask.Has(57);
    if (index < 134)
        return mask.Has(58);
    return mask.Has(59 + (index - 134) / 3);
}
} // namespace animation
} // namespace velkran
