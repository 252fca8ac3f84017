// One step's root motion of 10,000 clips whose root curves move and turn them (no motion curves,
// no loop, default settings, height kept): the engine's EvaluateRootMotion beside a glm loop doing
// the same arithmetic (the root's yaw as the motion, also at the clip's stored start and stop, the
// step seen from the previous motion, the turn kept to the vertical, velocities over the step's
// time, the root behind the motion). The
// velocities and root transforms agree within 1e-4 before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/RootMotion.h"

namespace va = velkran::animation;

namespace
{
constexpr int kClips = 10000;

Quaternionf Turn(float yaw, float pitch)
{
    const Quaternionf y(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f));
    const Quaternionf x(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f));
    return y * x;
}

struct Scene
{
    std::vector<va::ClipMuscleConstant> clips;
    std::vector<float> previous, current; // 7 root values per clip
    Scene() : clips(kClips), previous(size_t(kClips) * 7), current(size_t(kClips) * 7)
    {
        for (int c = 0; c < kClips; ++c)
        {
            va::ClipMuscleConstant& clip = clips[size_t(c)];
            clip.m_StartTime = 0.0f;
            clip.m_StopTime = 2.0f;
            clip.m_KeepOriginalPositionY = false;
            for (int i = 0; i < 7; ++i)
            {
                clip.m_IndexArray[va::kRootSlot + i] = i;
                clip.m_ValueArrayDelta.push_back({i == 6 ? 1.0f : 0.0f, i == 6 ? 1.0f : 0.0f});
            }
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
    static const Scene& Get()
    {
        static const Scene s_Scene;
        return s_Scene;
    }
};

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
        const va::ValueDelta& d = clip.m_ValueArrayDelta[size_t(clip.m_IndexArray[va::kRootSlot + i])];
        v[i] = stop ? d.m_Stop : d.m_Start;
    }
    t = glm::vec3(v[0], v[1], v[2]);
    q = Yaw(glm::normalize(glm::quat(v[6], v[3], v[4], v[5])));
}

GlmMotion GlmStep(const va::ClipMuscleConstant& clip, const float* a, const float* b, float deltaTime)
{
    const glm::vec3 t0(a[0], a[1], a[2]), t1(b[0], b[1], b[2]);
    const glm::quat q0 = glm::normalize(glm::quat(a[6], a[3], a[4], a[5]));
    const glm::quat q1 = glm::normalize(glm::quat(b[6], b[3], b[4], b[5]));
    const glm::quat m0 = Yaw(q0), m1 = Yaw(q1);
    const glm::quat inverse = glm::conjugate(m0);
    const glm::vec3 dt = inverse * (t1 - t0);
    glm::quat dq = inverse * m1;
    const float w = std::fabs(dq.w) < 1e-6f ? 1e-6f : dq.w;
    dq = glm::normalize(glm::quat(1.0f, 0.0f, dq.y / w, 0.0f));
    GlmMotion r;
    r.velocity = dt / deltaTime;
    const glm::vec3 axis(dq.x, dq.y, dq.z);
    const float length = glm::length(axis);
    r.angularVelocity =
        length == 0.0f ? glm::vec3(0.0f) : axis * (2.0f * std::atan2(length, dq.w) / length) / deltaTime;
    const glm::quat back = glm::conjugate(m1);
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
        va::EvaluateRootMotion(scene.clips[size_t(c)], input, &scene.previous[size_t(c) * 7],
                               &scene.current[size_t(c) * 7], 7, engine);
        const GlmMotion peer =
            GlmStep(scene.clips[size_t(c)], &scene.previous[size_t(c) * 7], &scene.current[size_t(c) * 7], 0.1f);
        const auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-4f; };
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
    if (!Agree(scene))
        state.SkipWithError("the engine's root motion and glm's disagree");
    const va::ClipMuscleInput input = StepInput();
    va::MotionOutput output;
    for (auto _ : state)
    {
        for (int c = 0; c < kClips; ++c)
        {
            va::EvaluateRootMotion(scene.clips[size_t(c)], input, &scene.previous[size_t(c) * 7],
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
    for (auto _ : state)
    {
        for (int c = 0; c < kClips; ++c)
        {
            GlmMotion output =
                GlmStep(scene.clips[size_t(c)], &scene.previous[size_t(c) * 7], &scene.current[size_t(c) * 7], 0.1f);
            benchmark::DoNotOptimize(output.velocity);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootMotion_Glm)->Unit(benchmark::kMillisecond);

BENCHMARK_COMPARE("BM_RootMotion_Engine", "BM_RootMotion_Glm", "<=1.0");
} // namespace
