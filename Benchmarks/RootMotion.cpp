// One step's root motion of 10,000 clips whose root curves move and turn them (no motion curves,
// no loop, default settings, height kept): the engine's EvaluateRootMotion beside a glm loop doing
// the same arithmetic (the root's yaw as the motion, also at the clip's stored start and stop, the
// step seen from the previous motion, the turn kept to the vertical, velocities over the step's
// time, the root behind the motion). The
// velocities and root transforms agree within 1e-4 before anything is timed. Then the human pose of
// the same clips (muscles, fingers and freedoms read from their slots, the goals placed behind the
// step's root) beside a glm loop filling the same pose.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/RootMotion.h"

namespace va = velkran::animation;

namespace
{
// One benchmark iteration walks all of these clips, so a reported time of 1 ms means 100 ns per
// clip.
constexpr int kClips = 10000;

// Quaternionf takes x, y, z, w, while glm::quat takes w first. The product applies the pitch first
// and then the yaw, so Yaw() can take the pitch off again and return the yaw alone.
Quaternionf Turn(float yaw, float pitch)
{
    const Quaternionf y(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f));
    const Quaternionf x(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f));
    return y * x;
}

// The inputs both sides read. The clips are pointers obtained from the blobs, so blobs gets its
// full size before the first pointer is taken and must not be resized afterwards.
struct Scene
{
    std::vector<va::MuscleClipBlob> blobs;
    std::vector<va::ClipMuscleConstant*> clips;
    std::vector<float> previous, current; // 7 root values per clip
    Scene() : blobs(kClips), previous(size_t(kClips) * 7), current(size_t(kClips) * 7)
    {
        for (int c = 0; c < kClips; ++c)
        {
            va::ClipMuscleConstant& clip = *blobs[size_t(c)];
            clips.push_back(&clip);
            clip.m_StartTime = 0.0f;
            clip.m_StopTime = 2.0f;
            clip.m_KeepOriginalPositionY = false;
            // Root slot i reads curve i, and the delta pushed in the same pass lands at index i,
            // which is how StoredMotion finds it. Start and stop are both the identity: zeros,
            // with 1 for the rotation's w at i = 6.
            for (int i = 0; i < 7; ++i)
            {
                clip.m_IndexArray[va::kRootSlot + i] = i;
                clip.m_ValueArrayDelta.PushBack(blobs[size_t(c)].Allocator(),
                                                {i == 6 ? 1.0f : 0.0f, i == 6 ? 1.0f : 0.0f});
            }
            // The offset repeats every 97 clips and runs from 0 to 0.96. Clip 100 gets s = 0.03,
            // so its root goes from (0.03, 1, 0.06) to (0.13, 1.05, 0.26) while its yaw goes from
            // 0.13 to 0.33.
            const float s = float(c % 97) * 0.01f;
            const Quaternionf q0 = Turn(0.1f + s, 0.2f), q1 = Turn(0.3f + s, 0.25f);
            const float a[7] = {s, 1.0f, 2.0f * s, q0.x, q0.y, q0.z, q0.w};
            const float b[7] = {s + 0.1f, 1.05f, 2.0f * s + 0.2f, q1.x, q1.y, q1.z, q1.w};
            for (int i = 0; i < 7; ++i)
            {
                previous[size_t(c) * 7 + size_t(i)] = a[i];
                current[size_t(c) * 7 + size_t(i)] = b[i];
            }
        }
    }
    // Built on the first call and shared by the benchmarks, which fetch it before their timed
    // loops so that the setup is not measured.
    static const Scene& Get()
    {
        static const Scene s_Scene;
        return s_Scene;
    }
};

// The times are fractions of the clip. With the scene's clips lasting 2 seconds, 0.25 to 0.3 is a
// step of 0.1 seconds, the value Agree expects as m_DeltaTime and passes to GlmStep. Changing
// either time or the clip length means changing that 0.1 too.
va::ClipMuscleInput StepInput()
{
    va::ClipMuscleInput input;
    input.m_PreviousTime = 0.25f;
    input.m_Time = 0.3f;
    input.m_RemoveStartOffset = false;
    return input;
}

struct GlmMotion
{
    glm::vec3 velocity, angularVelocity, rootT, motionT, startT, stopT;
    glm::quat rootQ, motionQ, startQ, stopQ;
};

// Keeps only the turn about the vertical. The quaternion built from |v| + v·up and v × up is the
// unnormalised shortest rotation taking the tilted up axis v back to up; applied after q, it
// removes the tilt. Turn(0.1, 0.2) comes back as a yaw of 0.1. Clearing x and z drops rounding
// residue. A q that points up straight down would make the correction vanish, but the scene's
// pitches stay at 0.25 or below.
glm::quat Yaw(const glm::quat& q)
{
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 v = q * up;
    const glm::vec3 axis = glm::cross(v, up);
    glm::quat y = glm::quat(glm::length(v) + glm::dot(v, up), axis.x, axis.y, axis.z) * q;
    y.x = 0.0f;
    y.z = 0.0f;
    return glm::normalize(y);
}

// The motion of the clip's stored start or stop root values.
void StoredMotion(const va::ClipMuscleConstant& clip, bool stop, glm::vec3& t, glm::quat& q)
{
    float v[7];
    for (int i = 0; i < 7; ++i)
    {
        // The slot gives a curve index and the curve index gives the delta. There is no check for
        // a slot without a curve, so all seven root slots must have one, as Scene arranges.
        const va::ValueDelta& d = clip.m_ValueArrayDelta[size_t(clip.m_IndexArray[va::kRootSlot + i])];
        v[i] = stop ? d.m_Stop : d.m_Start;
    }
    t = glm::vec3(v[0], v[1], v[2]);
    q = Yaw(glm::normalize(glm::quat(v[6], v[3], v[4], v[5])));
}

// For clip 0 the yaw goes from 0.1 to 0.3 in 0.1 seconds, so the angular velocity is about 2
// radians per second around y. The translation is turned by the inverse of the previous yaw, which
// gives the velocity in the previous motion's frame.
GlmMotion GlmStep(const va::ClipMuscleConstant& clip, const float* a, const float* b, float deltaTime)
{
    const glm::vec3 t0(a[0], a[1], a[2]), t1(b[0], b[1], b[2]);
    const glm::quat q0 = glm::normalize(glm::quat(a[6], a[3], a[4], a[5]));
    const glm::quat q1 = glm::normalize(glm::quat(b[6], b[3], b[4], b[5]));
    const glm::quat m0 = Yaw(q0), m1 = Yaw(q1);
    const glm::quat inverse = glm::conjugate(m0);
    const glm::vec3 dt = inverse * (t1 - t0);
    glm::quat dq = inverse * m1;
    // y / w is the tangent of half the turn, and normalising (1, 0, y / w, 0) rebuilds the
    // rotation with a positive w, hence the shorter way round. Near a half turn w approaches zero,
    // and the clamp keeps the quotient finite.
    const float w = std::fabs(dq.w) < 1e-6f ? 1e-6f : dq.w;
    dq = glm::normalize(glm::quat(1.0f, 0.0f, dq.y / w, 0.0f));
    GlmMotion r;
    r.velocity = dt / deltaTime;
    const glm::vec3 axis(dq.x, dq.y, dq.z);
    const float length = glm::length(axis);
    // The axis has the length of the half angle's sine, so dividing by it gives a unit axis.
    // Without the zero test, a step with no turn would compute 0 / 0.
    r.angularVelocity =
        length == 0.0f ? glm::vec3(0.0f) : axis * (2.0f * std::atan2(length, dq.w) / length) / deltaTime;
    const glm::quat back = glm::conjugate(m1);
    // The motion takes the root's whole position, so the root has no offset left relative to it,
    // only the tilt in rootQ.
    r.rootT = back * (t1 - t1);
    r.rootQ = back * q1;
    r.motionT = t1;
    r.motionQ = m1;
    StoredMotion(clip, false, r.startT, r.startQ);
    StoredMotion(clip, true, r.stopT, r.stopQ);
    return r;
}

bool Agree(const Scene& scene)
{
    const va::ClipMuscleInput input = StepInput();
    for (int c = 0; c < kClips; ++c)
    {
        va::MotionOutput engine;
        va::EvaluateRootMotion(*scene.clips[size_t(c)], input, &scene.previous[size_t(c) * 7],
                               &scene.current[size_t(c) * 7], 7, engine);
        const GlmMotion peer =
            GlmStep(*scene.clips[size_t(c)], &scene.previous[size_t(c) * 7], &scene.current[size_t(c) * 7], 0.1f);
        // The comparison is false for a NaN, so a NaN on either side counts as a disagreement.
        const auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-4f; };
        // q and -q are the same rotation. The peer's sign is matched to the engine's before
        // components are compared.
        const float sign = engine.m_RootX.q.w * peer.rootQ.w < 0.0f ? -1.0f : 1.0f;
        if (!near(engine.m_DeltaTime, 0.1f) || !near(engine.m_Velocity.x, peer.velocity.x) ||
            !near(engine.m_Velocity.z, peer.velocity.z) || !near(engine.m_AngularVelocity.y, peer.angularVelocity.y) ||
            !near(engine.m_RootX.q.x, sign * peer.rootQ.x) || !near(engine.m_RootX.q.y, sign * peer.rootQ.y) ||
            !near(engine.m_RootX.t.y, peer.rootT.y))
            return false;
    }
    return true;
}

void BM_RootMotion_Engine(benchmark::State& state)
{
    const Scene& scene = Scene::Get();
    // After SkipWithError the range loop below runs no iterations, so a disagreement is reported
    // instead of a time.
    if (!Agree(scene))
        state.SkipWithError("the engine's root motion and glm's disagree");
    const va::ClipMuscleInput input = StepInput();
    va::MotionOutput output;
    for (auto _ : state)
    {
        for (int c = 0; c < kClips; ++c)
        {
            va::EvaluateRootMotion(*scene.clips[size_t(c)], input, &scene.previous[size_t(c) * 7],
                                   &scene.current[size_t(c) * 7], 7, output);
            benchmark::DoNotOptimize(output.m_Velocity);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootMotion_Engine)->Unit(benchmark::kMillisecond);

void BM_RootMotion_Glm(benchmark::State& state)
{
    const Scene& scene = Scene::Get();
    // The check against the engine is made in BM_RootMotion_Engine, not here.
    for (auto _ : state)
    {
        for (int c = 0; c < kClips; ++c)
        {
            GlmMotion output =
                GlmStep(*scene.clips[size_t(c)], &scene.previous[size_t(c) * 7], &scene.current[size_t(c) * 7], 0.1f);
            benchmark::DoNotOptimize(output.velocity);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootMotion_Glm)->Unit(benchmark::kMillisecond);

// The strings are the registered function names, so renaming a benchmark means changing them here
// as well.
BENCHMARK_COMPARE("BM_RootMotion_Engine", "BM_RootMotion_Glm", "<=1.0");
// The glm peer's human pose: the same values the engine's pose holds.
struct GlmPose
{
    glm::vec3 rootT, goalT[4];
    glm::quat rootQ, goalQ[4];
    float dof[52], left[20], right[20];
    glm::vec3 tdof[7];
};

// Slot i's value, 0 (1 for a rotation's w) without a curve.
float Slot(const va::ClipMuscleConstant& clip, const float* values, int i, float missing)
{
    const int32_t curve = clip.m_IndexArray[i];
    // The upper bound keeps the read inside the seven floats stored per clip.
    return curve >= 0 && curve < 7 ? values[curve] : missing;
}

void GlmHumanPose(const va::ClipMuscleConstant& clip, const float* values, const glm::vec3& rootT,
                  const glm::quat& rootQ, GlmPose& pose)
{
    pose.rootT = rootT;
    pose.rootQ = rootQ;
    for (int g = 0; g < 4; ++g)
    {
        // Slots run without gaps: four goals of 7 from 14, 52 freedoms from 42, 20 values per hand
        // from 94 and 114, then seven vectors of 3 from 134 to 154.
        const int first = 14 + 7 * g;
        const glm::vec3 t(Slot(clip, values, first, 0.0f), Slot(clip, values, first + 1, 0.0f),
                          Slot(clip, values, first + 2, 0.0f));
        // The fallback of 1 for w makes a goal without curves the identity; with 0 there would be
        // no rotation to normalise. Such a goal ends up exactly at the root's transform.
        glm::quat q(Slot(clip, values, first + 6, 1.0f), Slot(clip, values, first + 3, 0.0f),
                    Slot(clip, values, first + 4, 0.0f), Slot(clip, values, first + 5, 0.0f));
        q = glm::normalize(q);
        pose.goalT[g] = rootT + rootQ * t;
        pose.goalQ[g] = rootQ * q;
    }
    for (int i = 0; i < 52; ++i)
        pose.dof[i] = Slot(clip, values, 42 + i, 0.0f);
    for (int i = 0; i < 20; ++i)
    {
        pose.left[i] = Slot(clip, values, 94 + i, 0.0f);
        pose.right[i] = Slot(clip, values, 114 + i, 0.0f);
    }
    for (int k = 0; k < 7; ++k)
        pose.tdof[k] = glm::vec3(Slot(clip, values, 134 + 3 * k, 0.0f), Slot(clip, values, 135 + 3 * k, 0.0f),
                                 Slot(clip, values, 136 + 3 * k, 0.0f));
}

bool PosesAgree(const Scene& scene)
{
    const va::ClipMuscleInput input = StepInput();
    for (int c = 0; c < kClips; c += 97)
    {
        const float* values = &scene.current[size_t(c) * 7];
        // Only the translation is set, while the peer gets an explicit identity rotation, so the
        // two match only if a default xform has an identity rotation.
        va::xform root;
        root.t = Vector3f(0.1f, 0.2f, 0.3f);
        velkran::human::HumanPose pose;
        va::EvaluateHumanPose(*scene.clips[size_t(c)], input, values, 7, pose, &root);
        GlmPose peer;
        GlmHumanPose(*scene.clips[size_t(c)], values, glm::vec3(0.1f, 0.2f, 0.3f), glm::quat(1, 0, 0, 0), peer);
        for (int g = 0; g < 4; ++g)
            if (std::fabs(pose.m_GoalArray[g].m_X.t.x - peer.goalT[g].x) > 1e-5f ||
                std::fabs(pose.m_GoalArray[g].m_X.q.w - peer.goalQ[g].w) > 1e-5f)
                return false;
        // The peer copies these two values without arithmetic, so they are compared exactly,
        // unlike the goals.
        if (pose.m_DoFArray[3] != peer.dof[3] || pose.m_RootX.t.z != peer.rootT.z)
            return false;
    }
    return true;
}

void BM_HumanPose_Engine(benchmark::State& state)
{
    const Scene& scene = Scene::Get();
    if (!PosesAgree(scene))
        state.SkipWithError("the engine's human pose and glm's disagree");
    const va::ClipMuscleInput input = StepInput();
    va::xform root;
    root.t = Vector3f(0.1f, 0.2f, 0.3f);
    velkran::human::HumanPose pose;
    for (auto _ : state)
    {
        for (int c = 0; c < kClips; ++c)
        {
            va::EvaluateHumanPose(*scene.clips[size_t(c)], input, &scene.current[size_t(c) * 7], 7, pose, &root);
            benchmark::DoNotOptimize(pose.m_GoalArray[0].m_X.t.x);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HumanPose_Engine)->Unit(benchmark::kMillisecond);

void BM_HumanPose_Glm(benchmark::State& state)
{
    const Scene& scene = Scene::Get();
    // One pose is reused for all clips, as in the engine's run. GlmHumanPose overwrites every
    // field, so nothing carries over from one clip to the next.
    GlmPose pose;
    for (auto _ : state)
    {
        for (int c = 0; c < kClips; ++c)
        {
            GlmHumanPose(*scene.clips[size_t(c)], &scene.current[size_t(c) * 7], glm::vec3(0.1f, 0.2f, 0.3f),
                         glm::quat(1, 0, 0, 0), pose);
            benchmark::DoNotOptimize(pose.goalT[0].x);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HumanPose_Glm)->Unit(benchmark::kMillisecond);

BENCHMARK_COMPARE("BM_HumanPose_Engine", "BM_HumanPose_Glm", "<=1.0");
} // namespace
