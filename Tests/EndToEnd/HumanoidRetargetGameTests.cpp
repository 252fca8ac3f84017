// The humanoid game played headless with its clip retargeted onto a second rig: a script builds a
// humanoid of other proportions (shorter legs, longer arms, a chest, neck and shoulders the stored
// rig lacks) through the avatar builder and plays the stored controller on it. Each of its bones
// turns, frame after frame, as the clip's muscles through that bone's axes frame say: the muscle
// mapped onto the bone's limits, its half angle's tangent signed, the roll-then-swing rotation
// composed, between the frame's pre-rotation and post-rotation.
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "Runtime/Animation/Velkran/Human.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"

namespace
{
namespace vh = velkran::human;

struct Quat
{
    double x = 0, y = 0, z = 0, w = 1;
};

Quat Multiply(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat Normalised(const Quat& q)
{
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// A muscle value as an angle: its share of the limit on its side.
double Unproject(double u, double minimum, double maximum)
{
    if (u < 0.0)
        return minimum < 0.0 ? u * -minimum : (minimum > 0.0 ? u : 0.0);
    return maximum > 0.0 ? u * maximum : (maximum < 0.0 ? u : 0.0);
}

// The local rotation three muscle values give a bone through its axes.
struct BoneAxes
{
    Quat pre, post;
    double sign[3] = {1, 1, 1};
};
Quat TurnOf(int bone, const BoneAxes& axes, const double dof[3])
{
    const math::SetupAxesInfo& info = vh::GetAxeInfo(uint32_t(bone));
    const double minimum[3] = {info.m_Min.x, info.m_Min.y, info.m_Min.z};
    const double maximum[3] = {info.m_Max.x, info.m_Max.y, info.m_Max.z};
    const double pi = 3.14159265358979323846;
    double t[3];
    for (int k = 0; k < 3; ++k)
    {
        const double u = Unproject(dof[k], minimum[k] * 0.017453292, maximum[k] * 0.017453292);
        const double a = std::fabs(u) + pi;
        const double wrapped = (u < 0.0 ? -1.0 : 1.0) * ((a - std::trunc(a / (2.0 * pi)) * 2.0 * pi) - pi);
        const double half = std::fmax(-1.5707954, std::fmin(1.5707954, wrapped * 0.5));
        t[k] = axes.sign[k] * std::tan(half);
    }
    Quat qa = info.m_Type == 1   ? Quat{t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0}
              : info.m_Type == 2 ? Quat{t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0}
                                 : Quat{t[0], t[1], t[2], 1.0};
    qa = Normalised(qa);
    const Quat conjugatePost{-axes.post.x, -axes.post.y, -axes.post.z, axes.post.w};
    return Normalised(Multiply(Multiply(axes.pre, qa), conjugatePost));
}

int BoneNamed(const std::string& name)
{
    for (int b = 0; b < vh::kLastBone; ++b)
        if (name == vh::BoneName(b))
            return b;
    return -1;
}

class HumanoidRetargetGame : public SampleGameHeadless
{
protected:
    std::string Play(int frames)
    {
        AnimatedGameOptions options;
        options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.scriptNamespace = "PlayerScripts";
        options.scriptClass = "HumanoidRetargetProbe";
        std::string error;
        EXPECT_TRUE(WriteHumanoidGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", std::to_string(frames)});
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result.output;
    }
};

TEST_F(HumanoidRetargetGame, EveryBoneOfASecondRigTurnsAsTheClipsMusclesThroughItsOwnAxes)
{
    const std::string log = Play(4);
    ASSERT_NE(std::string::npos, log.find("HumanoidRetargetProbe second human True scale ")) << log;
    // The clip's muscles (slot 42 on).
    double muscles[vh::kMuscleCount] = {};
    for (const HumanoidGameValue& value : kHumanoidGameValues)
        if (value.slot >= 42 && value.slot < 42 + vh::kMuscleCount)
            muscles[value.slot - 42] = value.value;

    std::map<int, BoneAxes> axes;
    const std::regex axesLine(R"(HumanoidRetargetProbe axes (\w+) pre (\S+) (\S+) (\S+) (\S+) post (\S+) (\S+) (\S+) (\S+) sign (\S+) (\S+) (\S+))");
    for (std::sregex_iterator it(log.begin(), log.end(), axesLine), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        BoneAxes a;
        a.pre = {std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])};
        a.post = {std::stod(m[6]), std::stod(m[7]), std::stod(m[8]), std::stod(m[9])};
        for (int k = 0; k < 3; ++k)
            a.sign[k] = std::stod(m[10 + k]);
        axes[BoneNamed(m[1])] = a;
    }
    ASSERT_EQ(19u, axes.size()) << log;
    ASSERT_EQ(0u, axes.count(-1)) << log;

    const std::regex turnLine(R"(HumanoidRetargetProbe frame (\d+) bone (\w+) turn (\S+) (\S+) (\S+) (\S+))");
    int checked = 0, turned = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), turnLine), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        const int frame = std::stoi(m[1]);
        const int bone = BoneNamed(m[2]);
        // The hips carry the body's placement; from the second frame on the rig has been evaluated.
        if (frame < 2 || bone == vh::kHips)
            continue;
        ASSERT_EQ(1u, axes.count(bone)) << m[2];
        const vh::BoneMuscles indices = vh::BoneMuscleIndices(bone);
        const auto value = [&](int muscle) { return muscle < 0 ? 0.0 : muscles[muscle]; };
        const double dof[3] = {value(indices.x), value(indices.y), value(indices.z)};
        const Quat expected = TurnOf(bone, axes[bone], dof);
        const Quat at{std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6])};
        // q and -q are one rotation.
        const double dot = expected.x * at.x + expected.y * at.y + expected.z * at.z + expected.w * at.w;
        const double k = dot < 0.0 ? -1.0 : 1.0;
        const double off = std::sqrt(std::pow(at.x - k * expected.x, 2) + std::pow(at.y - k * expected.y, 2) +
                                     std::pow(at.z - k * expected.z, 2) + std::pow(at.w - k * expected.w, 2));
        EXPECT_LT(off, 2e-6) << m[2] << " frame " << frame << ": " << at.x << " " << at.y << " " << at.z << " " << at.w
                             << " against " << expected.x << " " << expected.y << " " << expected.z << " "
                             << expected.w;
        ++checked;
        if (dof[0] != 0.0 || dof[1] != 0.0 || dof[2] != 0.0)
            ++turned;
    }
    // Frames 2-4, 18 bones each; six of them turned by the clip's muscles.
    EXPECT_EQ(3 * 18, checked) << log;
    EXPECT_EQ(3 * 6, turned) << log;
}
} // namespace
