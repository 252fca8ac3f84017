/*
 * Answers questions about a humanoid's bones and muscles by index arithmetic over a few fixed
 * tables. Body entries come from tables here or in the evaluation core; finger entries are
 * computed, three bones and four muscles to a finger, so names, ranges and mappings must all keep
 * to that numbering. The left hand's numbers come before the right's, for bones and muscles alike.
 * Start-up and cleanup callbacks build and free the two name lists, while the lookups by index
 * work without them.
 */
#include "Runtime/Animation/HumanTrait.h"

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/MuscleCurveTable.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"

std::vector<std::string>* HumanTrait::m_MuscleName = nullptr;
std::vector<std::string>* HumanTrait::m_BoneName = nullptr;

namespace
{
// One bit per body bone, bit 0 for bone 0: bits 0-7, 10 and 13-18 are set, which makes the 15
// bones that RequiredBoneCount finds.
constexpr uint32_t kRequiredMask = 0x7E4FFu;

// Indexed by bone, giving its parent, with -1 for the root. A parent's index is lower than its
// child's throughout; bone 17, for example, climbs through 15, 13, 11, 8 and 7 to 0.
const int kBodyParents[HumanTrait::kBodyBoneCount] = {-1, 0,  0,  1,  2,  3,  4,  0, 7, 8,  9,  8,
                                                      8,  11, 12, 13, 14, 15, 16, 5, 6, 10, 10, 10};

// The body muscles' names are the evaluation core's.
static_assert(HumanTrait::kBodyMuscleCount == velkran::human::kMuscleCount);
const char* BodyMuscleName(int muscle)
{
    const char* name = velkran::human::MuscleName(uint32_t(muscle));
    return name != nullptr ? name : "";
}

struct Range
{
    float min, max;
};

// Default ranges of the body muscles, in degrees.
const Range kBodyRanges[HumanTrait::kBodyMuscleCount] = {
    {-40, 40},  {-40, 40},   {-40, 40}, {-40, 40}, {-40, 40}, {-40, 40}, {-40, 40}, {-40, 40}, {-40, 40},
    {-40, 40},  {-40, 40},   {-40, 40}, {-10, 15}, {-20, 20}, {-10, 15}, {-20, 20}, {-10, 10}, {-10, 10},
    {-90, 50},  {-60, 60},   {-60, 60}, {-80, 80}, {-90, 90}, {-50, 50}, {-30, 30}, {-50, 50}, {-90, 50},
    {-60, 60},  {-60, 60},   {-80, 80}, {-90, 90}, {-50, 50}, {-30, 30}, {-50, 50}, {-15, 30}, {-15, 15},
    {-60, 100}, {-100, 100}, {-90, 90}, {-80, 80}, {-90, 90}, {-80, 80}, {-40, 40}, {-15, 30}, {-15, 15},
    {-60, 100}, {-100, 100}, {-90, 90}, {-80, 80}, {-90, 90}, {-80, 80}, {-40, 40}};

// Per finger, per degree of freedom ("1 Stretched", "Spread", "2 Stretched", "3 Stretched").
const Range kFingerRanges[5][4] = {{{-20, 20}, {-25, 25}, {-40, 35}, {-40, 35}},
                                   {{-50, 50}, {-20, 20}, {-45, 45}, {-45, 45}},
                                   {{-50, 50}, {-7.5f, 7.5f}, {-45, 45}, {-45, 45}},
                                   {{-50, 50}, {-7.5f, 7.5f}, {-45, 45}, {-45, 45}},
                                   {{-50, 50}, {-20, 20}, {-45, 45}, {-45, 45}}};

const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalangeNames[3] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerDoFNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

const char* HandPrefix(bool left)
{
    return left ? "Left " : "Right ";
}

// The hand muscle (0-19) turning hand bone h about dof, -1 for none.
int HandMuscleFromBone(int handBone, int dof)
{
    // Only a finger's first bone has a muscle for dof 1, and no finger bone has one for dof 0.
    // Hand bone 4 is finger 1, phalange 1: dof 2 gives d = 2 and so muscle 4 * 1 + 2 = 6.
    const int finger = handBone / 3, phalange = handBone % 3;
    int d = -1;
    if (phalange == 0)
        d = dof == 1 ? 1 : dof == 2 ? 0 : -1;
    else if (dof == 2)
        d = phalange == 1 ? 2 : 3;
    return d < 0 ? -1 : 4 * finger + d;
}

int HandBoneFromMuscle(int handMuscle)
{
    const int finger = handMuscle / 4, dof = handMuscle % 4;
    // The first two muscles of a finger both turn its first bone, the other two one bone each:
    // muscle 6 has dof 2, so phalange 1 and hand bone 4.
    const int phalange = dof <= 1 ? 0 : dof - 1;
    return 3 * finger + phalange;
}

const Range* RangeOf(int muscle)
{
    if (muscle >= 0 && muscle < HumanTrait::kBodyMuscleCount)
        return &kBodyRanges[muscle];
    if (muscle >= HumanTrait::kBodyMuscleCount && muscle < HumanTrait::kMuscleCount)
    {
        // Both hands share the finger table, hence the remainder: muscle 79 is 27 past the body
        // muscles, 7 within its hand, and so finger 1, entry 3.
        const int hand = (muscle - HumanTrait::kBodyMuscleCount) % HumanTrait::kHandMuscleCount;
        return &kFingerRanges[hand / 4][hand % 4];
    }
    return nullptr;
}

std::string MuscleNameOf(int muscle)
{
    if (muscle < HumanTrait::kBodyMuscleCount)
        return BodyMuscleName(muscle);
    if (muscle < HumanTrait::kRightHandMuscleStart)
        return HumanTrait::GetFingerMuscleName(muscle - HumanTrait::kLeftHandMuscleStart, true);
    return HumanTrait::GetFingerMuscleName(muscle - HumanTrait::kRightHandMuscleStart, false);
}

// Muscle name hashes, made once on first use (constant afterwards).
const std::vector<uint32_t>& MuscleNameHashes()
{
    // A function-local static is initialised once even when threads race to the first call. It is
    // built from MuscleNameOf, not from the name lists, so it doesn't depend on InitializeClass.
    static const std::vector<uint32_t> hashes = []
    {
        std::vector<uint32_t> result;
        for (int m = 0; m < HumanTrait::kMuscleCount; ++m)
        {
            const std::string name = MuscleNameOf(m);
            result.push_back(CRC32(name.data(), name.size()));
        }
        return result;
    }();
    return hashes;
}
void InitializeHumanTrait(void*)
{
    HumanTrait::InitializeClass();
    velkran::animation::InitializeMuscleClipTables();
}

void CleanupHumanTrait(void*)
{
    HumanTrait::CleanupClass();
}

RegisterRuntimeInitializeAndCleanup s_HumanTraitCallbacks(InitializeHumanTrait, CleanupHumanTrait, 0);
} // namespace

void HumanTrait::InitializeClass()
{
    if (m_MuscleName != nullptr)
        return;
    m_MuscleName = new std::vector<std::string>();
    m_MuscleName->reserve(kMuscleCount);
    for (int m = 0; m < kMuscleCount; ++m)
        m_MuscleName->push_back(MuscleNameOf(m));
    m_BoneName = new std::vector<std::string>();
    m_BoneName->reserve(kBoneCount);
    // The push order fixes the index: body bones fill 0-23, left hand bones 24-38 and right hand
    // bones 39-53, matching the start constants.
    for (int b = 0; b < kBodyBoneCount; ++b)
        m_BoneName->push_back(Body::GetBoneName(b));
    for (int b = 0; b < kHandBoneCount; ++b)
        m_BoneName->push_back(GetFingerName(b, true));
    for (int b = 0; b < kHandBoneCount; ++b)
        m_BoneName->push_back(GetFingerName(b, false));
}

void HumanTrait::CleanupClass()
{
    delete m_MuscleName;
    delete m_BoneName;
    // Reset so that the getters return empty lists and InitializeClass can build them again.
    m_MuscleName = nullptr;
    m_BoneName = nullptr;
}

std::vector<std::string> HumanTrait::GetMuscleName()
{
    return m_MuscleName != nullptr ? *m_MuscleName : std::vector<std::string>();
}

std::vector<std::string> HumanTrait::GetBoneName()
{
    return m_BoneName != nullptr ? *m_BoneName : std::vector<std::string>();
}

std::string HumanTrait::Body::GetBoneName(int bone)
{
    return velkran::human::BoneName(bone);
}

std::string HumanTrait::Body::GetMuscleName(int muscle)
{
    return muscle >= 0 && muscle < kBodyMuscleCount ? BodyMuscleName(muscle) : "";
}

std::string HumanTrait::GetFingerName(int handBone, bool left)
{
    std::string name = HandPrefix(left);
    if (handBone >= 0 && handBone < kHandBoneCount)
        name = name + kFingerNames[handBone / 3] + " " + kPhalangeNames[handBone % 3];
    return name;
}

std::string HumanTrait::GetFingerMuscleName(int handMuscle, bool left)
{
    std::string name = HandPrefix(left);
    if (handMuscle >= 0 && handMuscle < kHandMuscleCount)
        name = name + kFingerNames[handMuscle / 4] + " " + kFingerDoFNames[handMuscle % 4];
    return name;
}

bool HumanTrait::RequiredBone(int bone)
{
    // The range test comes first because shifting a 32-bit mask by a negative or too large count
    // is undefined.
    return bone >= 0 && bone < kBodyBoneCount && (kRequiredMask >> bone & 1u) != 0;
}

int HumanTrait::RequiredBoneCount()
{
    int count = 0;
    for (int bone = 0; bone < kBodyBoneCount; ++bone)
        count += RequiredBone(bone) ? 1 : 0;
    return count;
}

int HumanTrait::GetParent(int bone)
{
    if (bone >= 0 && bone < kBodyBoneCount)
        return kBodyParents[bone];
    if (bone < kLeftHandBoneStart || bone >= kBoneCount)
        return -1;
    const bool left = bone < kRightHandBoneStart;
    const int start = left ? kLeftHandBoneStart : kRightHandBoneStart;
    const int hand = bone - start;
    // The first bone of each finger hangs from the hand, the others from the bone before: bone 30
    // is hand bone 6 and goes to the left hand, bone 31 goes to 30.
    if (hand % 3 == 0)
        return left ? velkran::human::kLeftHand : velkran::human::kRightHand;
    return bone - 1;
}

int HumanTrait::BoneFromMuscle(int muscle)
{
    if (muscle >= 0 && muscle < kBodyMuscleCount)
    {
        // Body muscles have no formula back to their bone, so the bones are searched for the one
        // that lists the muscle on an axis.
        for (int bone = 0; bone < kBodyBoneCount; ++bone)
        {
            const velkran::human::BoneMuscles m = velkran::human::BoneMuscleIndices(bone);
            if (m.x == muscle || m.y == muscle || m.z == muscle)
                return bone;
        }
        return -1;
    }
    // Muscle 58 is hand muscle 6, which belongs to hand bone 4, so the bone is 24 + 4 = 28;
    // MuscleFromBone(28, 2) leads back to 58.
    if (muscle >= kLeftHandMuscleStart && muscle < kRightHandMuscleStart)
        return kLeftHandBoneStart + HandBoneFromMuscle(muscle - kLeftHandMuscleStart);
    if (muscle >= kRightHandMuscleStart && muscle < kMuscleCount)
        return kRightHandBoneStart + HandBoneFromMuscle(muscle - kRightHandMuscleStart);
    return -1;
}

int HumanTrait::MuscleFromBone(int bone, int dof)
{
    if (dof < 0 || dof > 2)
        return -1;
    if (bone >= 0 && bone < kBodyBoneCount)
    {
        const velkran::human::BoneMuscles m = velkran::human::BoneMuscleIndices(bone);
        return dof == 0 ? m.x : dof == 1 ? m.y : m.z;
    }
    if (bone >= kLeftHandBoneStart && bone < kBoneCount)
    {
        const bool left = bone < kRightHandBoneStart;
        const int hand = HandMuscleFromBone(bone - (left ? kLeftHandBoneStart : kRightHandBoneStart), dof);
        // The -1 of a missing axis must be passed on before the offset is added, or the left hand
        // would turn it into body muscle 51.
        return hand < 0 ? -1 : hand + (left ? kLeftHandMuscleStart : kRightHandMuscleStart);
    }
    return -1;
}

float HumanTrait::GetMuscleDefaultMin(int muscle)
{
    const Range* range = RangeOf(muscle);
    return range != nullptr ? range->min : 0.0f;
}

float HumanTrait::GetMuscleDefaultMax(int muscle)
{
    const Range* range = RangeOf(muscle);
    return range != nullptr ? range->max : 0.0f;
}

int HumanTrait::FindMuscleIndex(uint32_t nameHash)
{
    const std::vector<uint32_t>& hashes = MuscleNameHashes();
    // Compares against hashes of this class's names, such as "Left Index Spread";
    // velkran::animation::FindMuscleIndex hashes the clip curves' names, such as
    // "LeftHand.Index.Spread", so the ids of one are no use to the other.
    for (size_t m = 0; m < hashes.size(); ++m)
        if (hashes[m] == nameHash)
            return int(m);
    return -1;
}

int HumanTrait::GetBoneId(const Avatar& avatar, int bone)
{
    return avatar.GetBoneNode(bone);
}

bool HumanTrait::HasCollider(const Avatar& avatar, int bone)
{
    return GetColliderId(avatar, bone) != -1;
}

int HumanTrait::GetColliderId(const Avatar& avatar, int bone)
{
    // Only body bones are looked up, so finger bones give -1, and IsHuman is asked before the
    // asset's human data is read.
    if (!avatar.IsHuman() || bone < 0 || bone >= kBodyBoneCount)
        return -1;
    return avatar.GetAsset()->m_Human.m_ColliderIndex[bone];
}
