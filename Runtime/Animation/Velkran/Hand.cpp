// The hand: its bones, phalanges and their muscles, the hand pose and its solve onto a skeleton.
#include "Runtime/Animation/Velkran/Human.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "Runtime/Animation/Velkran/HumanBody.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"

namespace velkran
{
namespace hand
{
namespace
{
// The index in this table is the finger number used throughout: finger f owns bones f * 3 to f * 3
// + 2 and muscles f * 4 to f * 4 + 3, so reordering the names alone would mislabel both.
const char* const kFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalangeNames[kPhalangeCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerDoFNames[kFingerDoFCount] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
// Twenty muscles fall on fifteen bones because the first two of each finger share its proximal
// bone: muscles 4 and 5 both give bone 3. It must stay the inverse of the phalange table below.
const int kDoF2Bone[kHandDoFCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};
// Per phalange the finger muscle on its z, y and x.
const int kPhalange2DoF[kPhalangeCount][3] = {{0, 1, -1}, {2, -1, -1}, {3, -1, -1}};

// The x lanes of both limits are 0, matching the phalange table, which has no muscle about x. The
// pre-rotation is stored unnormalized, with w fixed at 1.
math::SetupAxesInfo HandAxesRow(float py, float pz, float mainY, float mainZ, float minY, float minZ, float maxY,
                                float maxZ, float sy, float sz)
{
    math::SetupAxesInfo info;
    info.m_PreQ = math::float4(0.0f, py, pz, 1.0f);
    info.m_MainAxis = math::float4(0.0f, mainY, mainZ, 0.0f);
    info.m_Min = math::float4(0.0f, minY, minZ, 0.0f);
    info.m_Max = math::float4(0.0f, maxY, maxZ, 0.0f);
    info.m_Sgn = math::float4(-1.0f, sy, sz, 0.0f);
    info.m_Type = 1;
    info.m_ForceAxis = 0;
    return info;
}

// Indexed by finger * 3 + phalange. Only the proximal rows (0, 3, 6, 9, 12) have a y range, since
// only they carry a spread muscle; the three thumb rows take y as main axis, the others z.
const math::SetupAxesInfo kHandAxes[kHandBoneCount] = {HandAxesRow(0.125f, 0.125f, 1, 0, -25, -20, 25, 20, -1, 1),
                                                       HandAxesRow(-0.2f, 0, 1, 0, 0, -40, 0, 35, 1, 1),
                                                       HandAxesRow(-0.2f, 0, 1, 0, 0, -40, 0, 35, 1, 1),
                                                       HandAxesRow(0.08f, 0.3f, 0, 1, -20, -50, 20, 50, -1, -1),
                                                       HandAxesRow(0, 0.33f, 0, 1, 0, -45, 0, 45, 1, -1),
                                                       HandAxesRow(0, 0.33f, 0, 1, 0, -45, 0, 45, 1, -1),
                                                       HandAxesRow(0.04f, 0.3f, 0, 1, -7.5f, -50, 7.5f, 50, -1, -1),
                                                       HandAxesRow(0, 0.33f, 0, 1, 0, -45, 0, 45, 1, -1),
                                                       HandAxesRow(0, 0.33f, 0, 1, 0, -45, 0, 45, 1, -1),
                                                       HandAxesRow(-0.04f, 0.3f, 0, 1, -7.5f, -50, 7.5f, 50, 1, -1),
                                                       HandAxesRow(0, 0.33f, 0, 1, 0, -45, 0, 45, 1, -1),
                                                       HandAxesRow(0, 0.33f, 0, 1, 0, -45, 0, 45, 1, -1),
                                                       HandAxesRow(-0.08f, 0.3f, 0, 1, -20, -50, 20, 50, 1, -1),
                                                       HandAxesRow(0, 0.33f, 0, 1, 0, -45, 0, 45, 1, -1),
                                                       HandAxesRow(0, 0.33f, 0, 1, 0, -45, 0, 45, 1, -1)};

// Null covers both an unmapped bone (negative node) and a node without axes. A non-negative node
// must be a valid index into this skeleton, and the pointer lasts only as long as the axes array
// stays in place.
const math::Axes* HandNodeAxes(const skeleton::Skeleton& skeleton, int node)
{
    if (node < 0)
        return nullptr;
    const int axes = skeleton.m_Node[size_t(node)].m_AxesId;
    return axes == -1 ? nullptr : &skeleton.m_AxesArray[size_t(axes)];
}
} // namespace

// The index is unsigned, so a negative int passed in wraps to a large value and also gives null.
const char* FingerName(uint32_t finger)
{
    return finger < uint32_t(kFingerCount) ? kFingerNames[finger] : nullptr;
}

const char* PhalangeName(uint32_t phalange)
{
    return phalange < uint32_t(kPhalangeCount) ? kPhalangeNames[phalange] : nullptr;
}

const char* FingerDoFName(uint32_t dof)
{
    return dof < uint32_t(kFingerDoFCount) ? kFingerDoFNames[dof] : nullptr;
}

const math::SetupAxesInfo& GetAxeInfo(uint32_t bone)
{
    // An out-of-range bone falls back to row 0, so the reference is valid for every input: 15
    // returns the row of the thumb's proximal bone.
    return kHandAxes[bone < uint32_t(kHandBoneCount) ? bone : 0];
}

// Here dof 0, 1, 2 means x, y, z. Bone 4 with dof 2 is phalange 1 of finger 1: column 0 gives 2,
// plus 1 * 4 makes muscle 6, which BoneFromMuscle maps back to bone 4.
int MuscleFromBone(int bone, int dof)
{
    if (bone < 0 || bone >= kHandBoneCount || dof < 0 || dof > 2)
        return -1;
    // The table's columns run z, y, x.
    const int muscle = kPhalange2DoF[bone % kPhalangeCount][2 - dof];
    // The -1 is tested before the finger offset is added; otherwise -1 + 4 would name muscle 3,
    // which belongs to the thumb.
    return muscle == -1 ? -1 : muscle + (bone / kPhalangeCount) * kFingerDoFCount;
}

int BoneFromMuscle(int muscle)
{
    return muscle >= 0 && muscle < kHandDoFCount ? kDoF2Bone[muscle] : -1;
}

Hand CreateHand()
{
    return Hand();
}

Hand* CreateHand(memory::Allocator& allocator)
{
    return memory::NewRecord<Hand>(allocator);
}

void DestroyHand(memory::Allocator& allocator, Hand* hand)
{
    if (hand != nullptr)
        allocator.Deallocate(hand);
}

// Only the muscles are copied; the destination keeps its own m_Override, m_CloseOpen and m_InOut.
void HandPoseCopy(const HandPose& source, HandPose& destination)
{
    for (int i = 0; i < kHandDoFCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
}

void HandSetupAxes(const Hand& hand, const skeleton::SkeletonPoseX& global, skeleton::Skeleton& skeleton, bool left)
{
    // A global pose with fewer transforms than the skeleton has nodes leaves every axes entry
    // untouched.
    if (global.m_X.size() < skeleton.Count())
        return;
    for (int f = 0; f < kFingerCount; ++f)
    {
        const int p = hand.m_HandBoneIndex[f * 3], i = hand.m_HandBoneIndex[f * 3 + 1],
                  d = hand.m_HandBoneIndex[f * 3 + 2];
        if (p >= 0)
            skeleton::SetupAxes(skeleton, global, kHandAxes[f * 3], p, i >= 0 ? i : -1, left, 1.0f);
        if (i >= 0)
        {
            // The reference node is the next bone when there is one. A finger ending here uses its
            // proximal bone instead, with -0.75 in place of 1, and with neither neighbour it
            // passes -1 and 1.
            if (d >= 0)
                skeleton::SetupAxes(skeleton, global, kHandAxes[f * 3 + 1], i, d, left, 1.0f);
            else
                skeleton::SetupAxes(skeleton, global, kHandAxes[f * 3 + 1], i, p >= 0 ? p : -1, left,
                                    p >= 0 ? -0.75f : 1.0f);
        }
        // The distal bone has no successor, so it looks back to the intermediate one; without that
        // it passes -1, even if the proximal bone is mapped.
        if (d >= 0)
            skeleton::SetupAxes(skeleton, global, kHandAxes[f * 3 + 2], d, i >= 0 ? i : -1, left,
                                i >= 0 ? -0.75f : 1.0f);
    }
}

// Bones are matched by their slot in the hand, not by node index, so the two skeletons may number
// their nodes differently.
void HandCopyAxes(const Hand& sourceHand, const skeleton::Skeleton& source, const Hand& destinationHand,
                  skeleton::Skeleton& destination)
{
    for (int k = 0; k < kHandBoneCount; ++k)
    {
        const math::Axes* from = HandNodeAxes(source, sourceHand.m_HandBoneIndex[k]);
        const int to = destinationHand.m_HandBoneIndex[k];
        // The entry is overwritten in place and none is added, so a destination node without axes
        // is skipped, and nodes sharing an axes id all see the change.
        if (from != nullptr && to >= 0 && destination.m_Node[size_t(to)].m_AxesId != -1)
            destination.m_AxesArray[size_t(destination.m_Node[size_t(to)].m_AxesId)] = *from;
    }
}

void HandPoseSolve(const HandPose& source, HandPose& destination)
{
    for (int f = 0; f < kFingerCount; ++f)
        for (int k = 0; k < kFingerDoFCount; ++k)
        {
            const int m = f * kFingerDoFCount + k;
            // The override fades out the source muscle but does not scale the added term, and
            // nothing is clamped. With m_Override 0.25, a muscle at 0.8 and m_CloseOpen 0.1 the
            // result is 0.75 * 0.8 + 0.1 = 0.7. Muscle 1 of each finger, the spread, takes m_InOut
            // instead.
            destination.m_DoFArray[m] =
                (1.0f - source.m_Override) * source.m_DoFArray[m] + (k == 1 ? source.m_InOut : source.m_CloseOpen);
        }
}

void Hand2SkeletonPose(const Hand& hand, const skeleton::Skeleton& sk, const HandPose& pose,
                       skeleton::SkeletonPoseX& local)
{
    for (int finger = 0; finger < kFingerCount; ++finger)
    {
        const int* nodes = &hand.m_HandBoneIndex[finger * 3];
        const float* dof = &pose.m_DoFArray[finger * 4];
        // The vector runs x, y, z while the muscles start with the z bend, hence dof[1] before
        // dof[0]. Unmapped bones are skipped, leaving the local pose as it was.
        if (nodes[0] >= 0)
            skeleton::SkeletonSetDoF(sk, local, Vector3f(0.0f, dof[1], dof[0]), nodes[0]);
        if (nodes[1] >= 0)
            skeleton::SkeletonSetDoF(sk, local, Vector3f(0.0f, 0.0f, dof[2]), nodes[1]);
        if (nodes[2] >= 0)
            skeleton::SkeletonSetDoF(sk, local, Vector3f(0.0f, 0.0f, dof[3]), nodes[2]);
    }
}

// Reads back what Hand2SkeletonPose writes, adding offset to each muscle read. Muscles of unmapped
// bones keep the value already in pose, so the caller must initialize it.
void Skeleton2HandPose(const Hand& hand, const skeleton::Skeleton& sk, const skeleton::SkeletonPoseX& local,
                       HandPose& pose, float offset)
{
    for (int finger = 0; finger < kFingerCount; ++finger)
    {
        const int* nodes = &hand.m_HandBoneIndex[finger * 3];
        float* dof = &pose.m_DoFArray[finger * 4];
        if (nodes[0] >= 0)
        {
            const Vector3f v = skeleton::SkeletonGetDoF(sk, local, nodes[0], skeleton::kDoFY | skeleton::kDoFZ);
            dof[1] = v.y + offset;
            dof[0] = v.z + offset;
        }
        // The bends after the first turn about z alone.
        if (nodes[1] >= 0)
            dof[2] = skeleton::SkeletonGetDoF(sk, local, nodes[1], skeleton::kDoFZ).z + offset;
        if (nodes[2] >= 0)
            dof[3] = skeleton::SkeletonGetDoF(sk, local, nodes[2], skeleton::kDoFZ).z + offset;
    }
}

// The lengths array must have room for kFingerCount floats; each is overwritten, and a finger with
// no mapped bones gets 0.
void FingerLengths(const Hand& hand, const skeleton::Skeleton& skeleton, float* lengths)
{
    for (int f = 0; f < kFingerCount; ++f)
    {
        lengths[f] = 0.0f;
        for (int k = 0; k < kPhalangeCount; ++k)
            // A bone whose node has no axes has no length of its own.
            if (const math::Axes* axes = HandNodeAxes(skeleton, hand.m_HandBoneIndex[f * 3 + k]))
                lengths[f] += axes->m_Length;
    }
}
} // namespace hand
} // namespace velkran
