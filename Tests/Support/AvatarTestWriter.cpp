/*
 * Builds a 17-node humanoid from a few lengths, wraps it in avatars, clips and controllers, and
 * works out separately where its nodes should stand for given muscle values. The name list, the
 * parent list and the bone table all use one node order, and the constant, the paths and the posed
 * positions are derived from them. The position calculation folds the muscles of absent bones,
 * poses the skeleton once to find its mass centre and orientation, then poses it again under the
 * clip's body root. A separate builder makes a fuller human with fingers and optional bones, using
 * its own node order.
 */
#include "Tests/Support/AvatarTestWriter.h"

#include <cmath>
#include <memory>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Objects/BaseObject.h"
#include "Tests/Support/AnimatorControllerWriter.h"

namespace
{
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

// The node number counts from the avatar's root. The human skeleton's number is one less and the
// axes' number two less, so the hips are avatar node 2, human node 1 and axes 0.
struct NodeOfBone
{
    int bone;
    int node;
};
const NodeOfBone kBones[] = {{vh::kHips, 2},           {vh::kSpine, 3},          {vh::kHead, 4},
                             {vh::kLeftUpperLeg, 5},   {vh::kLeftLowerLeg, 6},   {vh::kLeftFoot, 7},
                             {vh::kRightUpperLeg, 8},  {vh::kRightLowerLeg, 9},  {vh::kRightFoot, 10},
                             {vh::kLeftUpperArm, 11},  {vh::kLeftLowerArm, 12},  {vh::kLeftHand, 13},
                             {vh::kRightUpperArm, 14}, {vh::kRightLowerArm, 15}, {vh::kRightHand, 16}};

math::trsX At(float x, float y, float z)
{
    math::trsX t;
    t.t = math::float3(x, y, z);
    return t;
}
} // namespace

// Hips width and head offset keep their defaults. The hips' height has to exceed both leg lengths
// together for the feet to stay above the ground: 1.4 - 0.65 - 0.7 leaves 0.05.
TestHumanoidProportions TallTestHumanoid()
{
    TestHumanoidProportions tall;
    tall.hipsHeight = 1.4f;
    tall.upperLeg = 0.65f;
    tall.lowerLeg = 0.7f;
    tall.spine = 0.35f;
    tall.upperArm = 0.42f;
    tall.lowerArm = 0.38f;
    tall.shoulderWidth = 0.15f;
    return tall;
}

const std::vector<std::string>& TestHumanoidNodeNames()
{
    static const std::vector<std::string> names = {
        "Avatar",       "Armature", "Hips",          "Spine",         "Head",      "LeftUpperLeg",
        "LeftLowerLeg", "LeftFoot", "RightUpperLeg", "RightLowerLeg", "RightFoot", "LeftUpperArm",
        "LeftLowerArm", "LeftHand", "RightUpperArm", "RightLowerArm", "RightHand"};
    return names;
}

const std::vector<int>& TestHumanoidParents()
{
    // Each parent has a lower index than its children. The single forward passes that compute
    // heights, paths and posed positions depend on this order.
    static const std::vector<int> parents = {-1, 0, 1, 2, 3, 2, 5, 6, 2, 8, 9, 3, 11, 12, 3, 14, 15};
    return parents;
}

int TestHumanoidNodeOfBone(int bone)
{
    for (const NodeOfBone& entry : kBones)
        if (entry.bone == bone)
            return entry.node;
    return -1;
}

velkran::memory::Allocator& TestConstantAllocator()
{
    // Constructed on the first call and shared by every constant built here, so the arrays of one
    // constant outlive the function that made it.
    static velkran::memory::ChainedAllocator allocator;
    return allocator;
}

velkran::animation::AvatarConstant MakeTestHumanoidConstant(const TestHumanoidProportions& p)
{
    const std::vector<std::string>& names = TestHumanoidNodeNames();
    const std::vector<int>& parents = TestHumanoidParents();
    const size_t count = names.size();
    vs::Skeleton avatar = vs::CreateSkeleton(TestConstantAllocator(), uint32_t(count), 0);
    for (size_t i = 0; i < count; ++i)
    {
        avatar.m_Node[i].m_ParentId = parents[i];
        avatar.m_ID[i] = AnimatorNameID(names[i]);
    }
    vs::SkeletonPose pose;
    // Offsets from the parent, in node order. The left side lies towards -x: with the default
    // lengths the left hand ends at -(0.2 + 0.3 + 0.25) = -0.75. Adding a node means adding an
    // entry here as well as in the name, parent and bone tables.
    pose.m_X.Assign(TestConstantAllocator(),
                    {At(0, 0, 0), At(0, 0, 0), At(0, p.hipsHeight, 0), At(0, p.spine, 0), At(0, p.head, 0),
                     At(-p.hipsWidth, 0, 0), At(0, -p.upperLeg, 0), At(0, -p.lowerLeg, 0), At(p.hipsWidth, 0, 0),
                     At(0, -p.upperLeg, 0), At(0, -p.lowerLeg, 0), At(-p.shoulderWidth, 0, 0), At(-p.upperArm, 0, 0),
                     At(-p.lowerArm, 0, 0), At(p.shoulderWidth, 0, 0), At(p.upperArm, 0, 0), At(p.lowerArm, 0, 0)});

    // The human skeleton: the armature (node 1 of the avatar) and below.
    vh::Human human;
    // One node fewer than the avatar, since node 0 is left out, and one set of axes fewer again,
    // since the armature has none: 17 avatar nodes give 16 human nodes and 15 axes.
    human.m_Skeleton = vs::CreateSkeleton(TestConstantAllocator(), uint32_t(count - 1), uint32_t(count - 2));
    human.m_SkeletonPose.m_X.Assign(TestConstantAllocator(),
                                    std::span<const math::trsX>(pose.m_X.begin() + 1, pose.m_X.end()));
    for (size_t i = 1; i < count; ++i)
    {
        vs::Node& node = human.m_Skeleton.m_Node[i - 1];
        // Parents shift down with the nodes. Avatar node 13 with parent 12 becomes human node 12
        // with parent 11 and axes 11; the armature's parent 0 becomes -1, which makes it the human
        // root.
        node.m_ParentId = parents[i] - 1;
        node.m_AxesId = i >= 2 ? int32_t(i - 2) : -1;
        human.m_Skeleton.m_ID[i - 1] = avatar.m_ID[i];
    }
    // Each bone turns about its own axes frame, which for the legs does not run along the bone: its
    // limbs keep their own twists (fractions 1) and its rotations read as half-angle tangents.
    human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = 1.0f;
    // Each axes' length runs to the bone's first child (none for the head and hands); a foot's is its
    // height above the ground, as the body's set-up gives it (a foot's goal lies that far along it).
    std::vector<float> height(count, 0.0f);
    // Adds up the y offsets from the root down. With the default lengths the hips are at 1.0, the
    // lower leg at 0.55 and the foot at 0.1, which becomes the foot's axes length below.
    for (size_t i = 1; i < count; ++i)
        height[i] = height[size_t(parents[i])] + pose.m_X[i].t.y;
    for (size_t i = 2; i < count; ++i)
    {
        math::Axes& axes = human.m_Skeleton.m_AxesArray[i - 2];
        axes.m_Type = 0;
        axes.m_Limit.m_Min = math::float3(-kTestHumanoidLimit, -kTestHumanoidLimit, -kTestHumanoidLimit);
        axes.m_Limit.m_Max = math::float3(kTestHumanoidLimit, kTestHumanoidLimit, kTestHumanoidLimit);
        axes.m_Length = 0.0f;
        // Children come after their parent, so the search can start at i + 1, and the first match
        // decides: the spine's length is its offset to the head, 0.25 by default, and not the one
        // to an upper arm.
        for (size_t child = i + 1; child < count; ++child)
            if (parents[child] == int(i))
            {
                const math::float3& t = pose.m_X[child].t;
                axes.m_Length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
                break;
            }
        if (int(i) == TestHumanoidNodeOfBone(vh::kLeftFoot) || int(i) == TestHumanoidNodeOfBone(vh::kRightFoot))
            axes.m_Length = height[i];
    }
    for (const NodeOfBone& entry : kBones)
        human.m_HumanBoneIndex[entry.bone] = entry.node - 1;
    // The clip's root position is multiplied by this scale in TestHumanoidPosedPositions, so a
    // root height of 1 means 1.4 for the tall humanoid.
    human.m_Scale = p.hipsHeight;
    velkran::animation::AvatarConstant constant = *velkran::animation::CreateAvatarConstant(
        TestConstantAllocator(), &avatar, &pose, &pose, &human, nullptr, -1, math::trsX());
    for (const std::string& name : names)
        constant.m_SkeletonNameIDArray.PushBack(TestConstantAllocator(), AnimatorNameID(name));
    return constant;
}

void FillHumanoidClip(AnimationClip& clip, const std::vector<HumanoidClipValue>& values)
{
    velkran::animation::ClipDraft curves;
    velkran::animation::DenseClipDraft& dense = curves.m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = uint32_t(values.size());
    dense.m_SampleRate = 1.0f;
    // Samples are stored frame by frame, with all the curves of one frame together: values a and b
    // become a, b, a, b. Two frames at one sample per second span the single second set as the
    // stop time.
    for (int frame = 0; frame < 2; ++frame)
        for (const HumanoidClipValue& value : values)
            dense.m_SampleArray.push_back(value.value);
    auto muscle = velkran::animation::MuscleClipBlob();
    muscle.SetClip(curves);
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    AnimationClip::ClipBindingConstant bindings;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Maps the muscle-clip slot to its curve number, which is the value's position in the
        // list. If a slot is listed twice, the later curve wins here, though both stay in the
        // samples and bindings.
        muscle->m_IndexArray[values[i].slot] = int32_t(i);
        // Both entries of the pair are the same value because the clip holds still, so its loop
        // has no difference to make up. This has to happen before the blob is moved into the clip.
        muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(), {values[i].value, values[i].value});
        GenericBinding binding;
        binding.attribute = uint32_t(values[i].slot);
        binding.classID = 95;
        binding.customType = kBindMuscle;
        bindings.genericBindings.push_back(binding);
    }
    clip.SetMuscleClip(std::move(muscle), 4096, bindings);
}

void MakeHumanoidPoseController(const std::string& state, const std::vector<HumanoidClipValue>& values,
                                AnimationClip*& clip, AnimatorController*& controller)
{
    clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(state.c_str());
    FillHumanoidClip(*clip, values);
    controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    TestControllerDescription description;
    description.stateNames = {state};
    // Has to agree with the one-second stop time that FillHumanoidClip gives the clip.
    description.clipDurations = {1.0f};
    SetTestController(*controller, description, {clip});
}

std::vector<std::string> TestHumanoidPaths()
{
    const std::vector<std::string>& names = TestHumanoidNodeNames();
    const std::vector<int>& parents = TestHumanoidParents();
    std::vector<std::string> paths(names.size());
    for (size_t node = 1; node < names.size(); ++node)
    {
        // Node 0 has an empty path, so the armature's path is its bare name without a leading
        // slash, and the hips become "Armature/Hips".
        const std::string& parent = paths[size_t(parents[node])];
        paths[node] = parent.empty() ? names[node] : parent + "/" + names[node];
    }
    return paths;
}

void SetTestHumanoidAvatar(Avatar& avatar, const TestHumanoidProportions& proportions)
{
    avatar.SetAsset(MakeTestHumanoidConstant(proportions));
    std::map<uint32_t, core::string> names;
    for (const std::string& path : TestHumanoidPaths())
        if (!path.empty())
            names[AnimatorNameID(path)] = core::string(path.c_str());
    avatar.SetTOS(std::move(names));
}

namespace
{
// The humanoid's muscle-clip values with the muscles of its absent neck, chest and shoulders folded
// into the bones that take their part (the muscles from index 42).
std::vector<float> FoldedValues(const vh::Human& human, const float* values)
{
    // Works on a copy, so the caller's array stays as it was; that array must hold at least 155
    // floats.
    std::vector<float> v(values, values + 155);
    float* m = v.data() + 42;
    const auto fold = [m](int to, int from, float share)
    {
        // Adds to what the target already has and then clears the source, so that no muscle counts
        // twice. With a share of 0.15, a source of 1.0 raises a target of 0.2 to 0.35.
        m[to] += share * m[from];
        m[from] = 0.0f;
    };
    if (human.m_HumanBoneIndex[vh::kNeck] < 0)
        for (int i = 0; i < 3; ++i)
            fold(9 + i, 6 + i, 1.0f);
    if (human.m_HumanBoneIndex[vh::kChest] < 0)
        for (int i = 0; i < 3; ++i)
            fold(i, 3 + i, 1.0f);
    if (human.m_HumanBoneIndex[vh::kLeftShoulder] < 0)
    {
        fold(36, 34, 0.15f);
        fold(37, 35, 0.28125f);
    }
    if (human.m_HumanBoneIndex[vh::kRightShoulder] < 0)
    {
        fold(45, 43, 0.15f);
        fold(46, 44, 0.28125f);
    }
    return v;
}

// The rotation whose matrix has these columns (not necessarily unit), normalised.
Quaternionf FromColumns(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // Each branch computes the quaternion times four times its own largest component, which keeps
    // the result well away from zero before it is normalised. Identity columns give (0, 0, 0, 4),
    // thus (0, 0, 0, 1); a half turn about y has trace -1 and takes the third branch to (0, 4, 0,
    // 0).
    const float trace = x.x + y.y + z.z;
    Quaternionf q;
    if (trace > 0.0f)
        q = Quaternionf(y.z - z.y, z.x - x.z, x.y - y.x, 1.0f + trace);
    else if (x.x >= y.y && x.x >= z.z)
        q = Quaternionf(1.0f + x.x - y.y - z.z, y.x + x.y, z.x + x.z, y.z - z.y);
    else if (y.y >= z.z)
        q = Quaternionf(y.x + x.y, 1.0f + y.y - x.x - z.z, z.y + y.z, z.x - x.z);
    else
        q = Quaternionf(z.x + x.z, z.y + y.z, 1.0f + z.z - x.x - y.y, x.y - y.x);
    return Normalize(q);
}
} // namespace

std::vector<Vector3f> TestHumanoidPosedPositions(const velkran::animation::AvatarConstant& constant,
                                                 const float* clipValues, const Vector3f& rootAt, float rootScale,
                                                 const Quaternionf& rootTurn, const float* bodyValues)
{
    const std::vector<int>& parents = TestHumanoidParents();
    const vh::Human& human = constant.m_Human;
    // Two sets are kept because the clip's muscles turn the limbs in the final pose, while the
    // other set only determines the mass centre and orientation. The root's position and turn come
    // from the clip's values in either case.
    const std::vector<float> folded = FoldedValues(human, clipValues);
    const std::vector<float> bodyFolded = FoldedValues(human, bodyValues != nullptr ? bodyValues : clipValues);
    const float* values = folded.data();
    const int hips = TestHumanoidNodeOfBone(vh::kHips);
    // Every node placed from its parent: the hips by the given offset and turn, the others at their
    // reference offsets turned by their muscles.
    const auto pose = [&](const float* values, const Vector3f& origin, const Quaternionf& originTurn, float scale,
                          const Vector3f& hipsOffset, const Quaternionf& hipsTurn)
    {
        // Every entry starts at the origin and its turn; node 0 is not visited by the loop and
        // simply keeps them.
        std::vector<Vector3f> at(parents.size(), origin);
        std::vector<Quaternionf> turn(parents.size(), originTurn);
        for (size_t node = 1; node < parents.size(); ++node)
        {
            const math::float3& rest = constant.m_AvatarSkeletonPose.m_X[node].t;
            Vector3f offset(rest.x, rest.y, rest.z);
            Quaternionf local = Quaternionf::identity();
            if (int(node) == hips)
            {
                offset = hipsOffset;
                local = hipsTurn;
            }
            else
                for (int bone = 0; bone < vh::kLastBone; ++bone)
                    if (TestHumanoidNodeOfBone(bone) == int(node))
                    {
                        const vh::BoneMuscles m = vh::BoneMuscleIndices(bone);
                        // An axis without a muscle gives 0. A value of 0.5 means 0.5 * 1.2 = 0.6
                        // radians, so the half angle is 0.3 and its tangent about 0.309; with only
                        // that axis set, normalising (0.309, 0, 0, 1) gives exactly that 0.6
                        // radian turn.
                        auto half = [&](int muscle)
                        { return muscle < 0 ? 0.0f : std::tan(values[42 + muscle] * kTestHumanoidLimit * 0.5f); };
                        local = Normalize(Quaternionf(half(m.x), half(m.y), half(m.z), 1.0f));
                    }
            const size_t parent = size_t(parents[node]);
            // The place uses the parent's turn only, since a node's own turn moves just the nodes
            // below it. The scale also applies to the hips' offset, so that offset is passed in
            // unscaled.
            at[node] = at[parent] + RotateVectorByQuat(turn[parent], offset * scale);
            turn[node] = turn[parent] * local;
        }
        return at;
    };
    // The muscles on the reference pose: the body's mass centre (each bone's centre weighed by its
    // mass) and its orientation (up from the hips to the arms, right across both).
    const math::float3& hipsRest = constant.m_AvatarSkeletonPose.m_X[size_t(hips)].t;
    const Vector3f hipsAt(hipsRest.x, hipsRest.y, hipsRest.z);
    // Posed at the origin with unit scale and unturned hips, so the measurements below depend on
    // the muscles alone and not on where the avatar stands.
    const std::vector<Vector3f> p = pose(bodyFolded.data(), Vector3f(0, 0, 0), Quaternionf::identity(), 1.0f, hipsAt, Quaternionf::identity());
    const auto P = [&](int bone) { return p[size_t(TestHumanoidNodeOfBone(bone))]; };
    const auto centreOf = [&](int bone)
    {
        // Adding 2 to a limb bone gives the next bone on the same side, because left and right
        // alternate in the numbering. The spine's weights add up to 1: 0.1 for itself and 0.45 for
        // each upper arm.
        switch (bone)
        {
            case vh::kHips:
                return (P(vh::kLeftUpperLeg) + P(vh::kRightUpperLeg) + P(vh::kSpine)) / 3.0f;
            case vh::kLeftUpperLeg:
            case vh::kRightUpperLeg:
            case vh::kLeftLowerLeg:
            case vh::kRightLowerLeg:
                return (P(bone) + P(bone + 2)) * 0.5f;
            case vh::kSpine: // no chest
                return P(vh::kSpine) * 0.1f + (P(vh::kLeftUpperArm) + P(vh::kRightUpperArm)) * 0.45f;
            case vh::kLeftUpperArm:
            case vh::kRightUpperArm:
                return (P(bone) + P(bone + 2)) * 0.5f;
            case vh::kLeftLowerArm: // from the upper arm to the hand
                return (P(vh::kLeftUpperArm) + P(vh::kLeftHand)) * 0.5f;
            case vh::kRightLowerArm:
                return (P(vh::kRightLowerArm) + P(vh::kRightHand)) * 0.5f;
            default:
                return P(bone);
        }
    };
    Vector3f sum(0, 0, 0);
    float total = 0.0f;
    // Bones the humanoid lacks are left out of both the sum and the total, so the division still
    // gives a true weighted mean.
    for (int bone = 0; bone < vh::kLastBone; ++bone)
        if (TestHumanoidNodeOfBone(bone) != -1)
        {
            sum += centreOf(bone) * human.m_HumanBoneMass[bone];
            total += human.m_HumanBoneMass[bone];
        }
    const Vector3f centre = sum / total;
    const Vector3f up = Normalize((P(vh::kLeftUpperArm) + P(vh::kRightUpperArm)) * 0.5f -
                                  (P(vh::kLeftUpperLeg) + P(vh::kRightUpperLeg)) * 0.5f);
    const Vector3f right = Normalize((P(vh::kRightUpperArm) - P(vh::kLeftUpperArm)) +
                                     (P(vh::kRightUpperLeg) - P(vh::kLeftUpperLeg)));
    const Vector3f forward = Cross(right, up);
    const math::float4& setUp = human.m_RootX.q;
    // The crossed first column is the right direction without its part along up, which makes the
    // three columns perpendicular. Multiplying by the conjugate of the stored root orientation
    // leaves only the turn away from it: the identity when the measured one equals it.
    const Quaternionf orientation = Normalize(FromColumns(Cross(up, forward), up, forward) *
                                              Conjugate(Quaternionf(setUp.x, setUp.y, setUp.z, setUp.w)));
    // The body root (the clip's, times the human's scale) carries the mass centre and orientation;
    // the hips hang from it where they lie from that frame.
    const Quaternionf bodyTurn = Normalize(Quaternionf(values[10], values[11], values[12], values[13]));
    const Vector3f hipsInBody = RotateVectorByQuat(Conjugate(orientation), hipsAt - centre);
    // Without separate body values, the final pose puts the mass centre at the clip's root
    // position times the human's scale: the hips' turn carries the vector from hips to centre onto
    // the exact opposite of the second term here.
    const Vector3f hipsOffset =
        Vector3f(values[7], values[8], values[9]) * human.m_Scale + RotateVectorByQuat(bodyTurn, hipsInBody);
    return pose(values, rootAt, rootTurn, rootScale, hipsOffset, bodyTurn * Conjugate(orientation));
}

FullTestHuman MakeFullTestHuman(const std::vector<int>& absentBones, float height, float armSpan)
{
    // Per node: its body bone (or -1 for a finger bone), its parent node's index in this list, and
    // its place in the root's space; fingers follow as five chains of three on each hand.
    struct Entry
    {
        int bone;
        int parent;
        Vector3f at;
    };
    // Entry 0 is the root, with no bone. Places are in the root's space and not offsets from a
    // parent, unlike the small humanoid's, so leaving out a bone does not move the ones below it.
    std::vector<Entry> entries = {{-1, -1, {0, 0, 0}}};
    std::vector<int> nodeOfBone(vh::kLastBone, -1);
    // Parents have to be added before their children, because the parent is looked up among the
    // bones already present. A bone listed as absent adds no entry and keeps -1 in nodeOfBone.
    const auto add = [&](int bone, int parentBone, Vector3f at)
    {
        for (int absent : absentBones)
            if (absent == bone)
                return;
        int parent = 0;
        // An absent parent hands its children to its own parent.
        for (int b = parentBone; b != -1;)
        {
            if (nodeOfBone[size_t(b)] != -1)
            {
                parent = nodeOfBone[size_t(b)];
                break;
            }
            // Without a neck and a chest, the head tries the neck, then the chest, and ends at the
            // spine. Children of any other absent bone go straight to the root.
            b = b == vh::kChest                                                       ? vh::kSpine
                : b == vh::kNeck || b == vh::kLeftShoulder || b == vh::kRightShoulder ? vh::kChest
                                                                                      : -1;
        }
        nodeOfBone[size_t(bone)] = int(entries.size());
        // The span widens the upper arms, lower arms and hands but not the shoulders: a span of
        // 1.5 moves the left hand's x from 0.7 to 1.05, while the shoulder stays at 0.05.
        const bool arm = (bone >= vh::kLeftUpperArm && bone <= vh::kRightLowerArm) || bone == vh::kLeftHand ||
                         bone == vh::kRightHand;
        entries.push_back({bone, parent, Vector3f(arm ? at.x * armSpan : at.x, at.y * height, at.z)});
    };
    add(vh::kHips, -1, {0, 1.0f, 0});
    add(vh::kSpine, vh::kHips, {0, 1.1f, 0});
    add(vh::kChest, vh::kSpine, {0, 1.3f, 0});
    add(vh::kNeck, vh::kChest, {0, 1.5f, 0});
    add(vh::kHead, vh::kNeck, {0, 1.6f, 0.01f});
    add(vh::kLeftEye, vh::kHead, {0.03f, 1.7f, 0.08f});
    add(vh::kRightEye, vh::kHead, {-0.03f, 1.7f, 0.08f});
    add(vh::kJaw, vh::kHead, {0, 1.58f, 0.05f});
    for (int side = 0; side < 2; ++side)
    {
        const float x = side == 0 ? 1.0f : -1.0f;
        const int o = side; // right bones follow their left ones
        add(vh::kLeftUpperLeg + o, vh::kHips, {0.1f * x, 0.95f, 0});
        add(vh::kLeftLowerLeg + o, vh::kLeftUpperLeg + o, {0.1f * x, 0.5f, 0.01f});
        add(vh::kLeftFoot + o, vh::kLeftLowerLeg + o, {0.1f * x, 0.08f, 0});
        add(vh::kLeftToes + o, vh::kLeftFoot + o, {0.1f * x, 0.02f, 0.12f});
        add(vh::kLeftShoulder + o, vh::kChest, {0.05f * x, 1.45f, 0});
        add(vh::kLeftUpperArm + o, vh::kLeftShoulder + o, {0.18f * x, 1.45f, 0});
        add(vh::kLeftLowerArm + o, vh::kLeftUpperArm + o, {0.45f * x, 1.45f, -0.01f});
        add(vh::kLeftHand + o, vh::kLeftLowerArm + o, {0.7f * x, 1.45f, 0});
    }
    const size_t bodyNodes = entries.size();
    // With no bone left out this is 25 body nodes and 30 finger nodes. The fingers come last, so
    // leaving out a body bone shifts all their numbers down.
    const size_t count = bodyNodes + 2 * velkran::hand::kHandBoneCount;

    FullTestHuman rig;
    vh::Human& human = rig.human;
    human.m_Skeleton = vs::CreateSkeleton(TestConstantAllocator(), uint32_t(count), uint32_t(count - 1));
    rig.global = vs::CreateSkeletonPose(human.m_Skeleton);
    for (size_t i = 0; i < bodyNodes; ++i)
    {
        human.m_Skeleton.m_Node[i].m_ParentId = entries[i].parent;
        rig.global.m_X[i].t = entries[i].at;
        if (entries[i].bone != -1)
            human.m_HumanBoneIndex[entries[i].bone] = int32_t(i);
    }
    size_t node = bodyNodes;
    for (int side = 0; side < 2; ++side)
    {
        const float x = side == 0 ? 1.0f : -1.0f;
        velkran::hand::Hand& hand = side == 0 ? human.m_LeftHand : human.m_RightHand;
        // The finger chains hang from this node, so neither hand may be among the absent bones.
        const int wrist = human.m_HumanBoneIndex[side == 0 ? vh::kLeftHand : vh::kRightHand];
        const Vector3f base = rig.global.m_X[size_t(wrist)].t;
        for (int f = 0; f < velkran::hand::kFingerCount; ++f)
            for (int k = 0; k < velkran::hand::kPhalangeCount; ++k, ++node)
            {
                human.m_Skeleton.m_Node[node].m_ParentId = k == 0 ? wrist : int(node) - 1;
                // Finger offsets are fixed distances from the wrist, so height and armSpan move a
                // hand as a whole without resizing it. Across the five fingers z runs from -0.04
                // to 0.04, and each further bone lies 0.03 outwards and 0.01 lower.
                rig.global.m_X[node].t =
                    base + Vector3f(x * (0.08f + 0.03f * float(k)), -0.01f * float(k), 0.02f * float(f - 2));
                hand.m_HandBoneIndex[f * 3 + k] = int32_t(node);
            }
    }
    // The root gets no axes, so node i uses axes i - 1. The IDs only need to differ from node to
    // node, as these nodes have no names to hash.
    for (size_t i = 1; i < count; ++i)
    {
        human.m_Skeleton.m_Node[i].m_AxesId = int32_t(i - 1);
        human.m_Skeleton.m_ID[i] = uint32_t(0x1000 + i);
    }
    human.m_SkeletonPose.m_X.Resize(TestConstantAllocator(), count);
    human.m_HasLeftHand = human.m_HasRightHand = true;
    // The set-up calls come last because they take the finished human: its parents, bone and
    // finger indices, axes numbers and, for the axes, the global pose.
    vh::HumanAdjustMass(human);
    vh::HumanSetupAxes(human, rig.global);
    velkran::hand::HandSetupAxes(human.m_LeftHand, rig.global, human.m_Skeleton, true);
    velkran::hand::HandSetupAxes(human.m_RightHand, rig.global, human.m_Skeleton, false);
    return rig;
}
