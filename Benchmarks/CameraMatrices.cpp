// The camera's point conversions beside the reference GL mathematics library: world to screen
// (CameraProject) against glm::project, screen to world (CameraUnProject) against glm::unProject,
// and the perspective matrix against glm::perspective. Each checks that its answers agree with the
// reference's before it times anything.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Runtime/Cameras/CameraUtil.h"

namespace
{
// The vectors in Scene hold one entry per point, and each conversion loop runs over all of them,
// so one benchmark iteration is 100,000 conversions.
const size_t kPoints = 100000;

Matrix4x4f FromGlm(const glm::mat4& m)
{
    return Matrix4x4f(glm::value_ptr(m)); // both column-major
}

// One camera kept in both libraries' forms. Index i of points, windows and screens is the same
// point, so the checks and the timed loops can pair them without a lookup.
struct Scene
{
    glm::mat4 view, projection;
    glm::vec4 glmViewport;
    glm::vec3 eye, forward;
    Matrix4x4f cameraToWorld, worldToClip, clipToWorld;
    RectInt viewport = RectInt(0, 0, 1920, 1080);
    std::vector<glm::vec3> points;  // in the view volume
    std::vector<glm::vec3> windows; // the reference's window points of the same
    std::vector<Vector3f> screens;  // the camera's screen points (z: distance) of the same

    Scene()
    {
        eye = glm::vec3(3.0f, 4.0f, -10.0f);
        // Unit length matters: CheckProjectAgreement takes a dot product with this vector and
        // reads the result as a distance.
        forward = glm::normalize(glm::vec3(0.1f, -0.2f, 1.0f));
        view = glm::lookAt(eye, eye + forward, glm::vec3(0, 1, 0));
        projection = glm::perspective(glm::radians(60.0f), 1920.0f / 1080.0f, 0.3f, 1000.0f);
        glmViewport = glm::vec4(0, 0, 1920, 1080);
        cameraToWorld = FromGlm(glm::inverse(view));
        worldToClip = FromGlm(projection * view);
        // Inverted once here, so CameraUnProject is handed a ready inverse inside the timed loop.
        InvertMatrix4x4_Full(worldToClip.GetPtr(), clipToWorld.GetPtr());
        std::mt19937 random(7);
        // Staying within 0.95 of the edges keeps the points off the border: x falls between pixels
        // 48 and 1872 of 1920. Depths of 1 to 900 lie inside the 0.3 to 1000 clip range.
        std::uniform_real_distribution<float> ndc(-0.95f, 0.95f), depth(1.0f, 900.0f);
        const glm::mat4 inverseProjection = glm::inverse(projection), inverseView = glm::inverse(view);
        for (size_t i = 0; i < kPoints; ++i)
        {
            // A z of -1 is the near plane in GL clip space. The inverse projection leaves a w
            // other than 1, hence the division on the next line.
            const glm::vec4 n = inverseProjection * glm::vec4(ndc(random), ndc(random), -1.0f, 1.0f);
            glm::vec3 c = glm::vec3(n) / n.w;
            // Slides the point along its ray from the eye until its camera z is -depth. With c.z =
            // -0.3 and a depth of 30 the factor is 100 and z becomes -30; x/z and y/z, and so the
            // pixel, stay the same.
            c *= depth(random) / -c.z;
            const glm::vec3 p = glm::vec3(inverseView * glm::vec4(c, 1.0f));
            points.push_back(p);
            // The z of a window point is a depth value from 0 to 1, while the z of a screen point
            // is a distance, so each library's unprojection must be fed from its own vector.
            windows.push_back(glm::project(p, view, projection, glmViewport));
            Vector3f s;
            CameraProject(Vector3f(p.x, p.y, p.z), cameraToWorld, worldToClip, viewport, s);
            screens.push_back(s);
        }
    }
};

// Built on the first call. The checks make that call before any timed loop starts, so the set-up
// is not measured.
const Scene& GetScene()
{
    static const Scene s_Scene;
    return s_Scene;
}

// Compares the results stored in Scene; on a mismatch it marks the run as skipped, and the caller
// must return without entering its loop.
bool CheckProjectAgreement(benchmark::State& state)
{
    const Scene& s = GetScene();
    for (size_t i = 0; i < kPoints; ++i)
    {
        const glm::vec3& p = s.points[i];
        const float distance = glm::dot(p - s.eye, s.forward);
        // Pixels may differ by 0.05. The depth is held against the distance along the view axis,
        // with a tolerance that grows with it: 0.05 at 500 units.
        if (std::fabs(s.screens[i].x - s.windows[i].x) > 0.05f || std::fabs(s.screens[i].y - s.windows[i].y) > 0.05f ||
            std::fabs(s.screens[i].z - distance) > 1e-4f * std::max(1.0f, distance))
        {
            state.SkipWithError("CameraProject disagrees with glm::project");
            return false;
        }
    }
    return true;
}

bool CheckUnProjectAgreement(benchmark::State& state)
{
    const Scene& s = GetScene();
    for (size_t i = 0; i < kPoints; ++i)
    {
        Vector3f world;
        if (!CameraUnProject(s.screens[i], s.cameraToWorld, s.clipToWorld, s.viewport, world))
        {
            state.SkipWithError("CameraUnProject failed on a visible point");
            return false;
        }
        const glm::vec3 reference = glm::unProject(s.windows[i], s.view, s.projection, s.glmViewport);
        // The tolerance grows with distance because window depth loses precision far away. At 900
        // units one float step of depth just below 1 moves the point by about 0.16 units; 4.5 are
        // allowed there.
        const float tolerance = 5e-3f * std::max(1.0f, glm::length(s.points[i] - s.eye));
        if (std::fabs(world.x - reference.x) > tolerance || std::fabs(world.y - reference.y) > tolerance ||
            std::fabs(world.z - reference.z) > tolerance)
        {
            state.SkipWithError("CameraUnProject disagrees with glm::unProject");
            return false;
        }
    }
    return true;
}

void BM_CameraProject(benchmark::State& state)
{
    if (!CheckProjectAgreement(state))
        return;
    const Scene& s = GetScene();
    // Sized before the loop, so no allocation is timed.
    std::vector<Vector3f> out(kPoints);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kPoints; ++i)
        {
            const glm::vec3& p = s.points[i];
            CameraProject(Vector3f(p.x, p.y, p.z), s.cameraToWorld, s.worldToClip, s.viewport, out[i]);
        }
        // Together these two calls make the stored results count as used; without them the
        // compiler could drop the work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Widened before multiplying, since 32 bits would overflow from 21,475 iterations on.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_CameraProject);

void BM_GlmProject(benchmark::State& state)
{
    if (!CheckProjectAgreement(state))
        return;
    const Scene& s = GetScene();
    std::vector<glm::vec3> out(kPoints);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kPoints; ++i)
            out[i] = glm::project(s.points[i], s.view, s.projection, s.glmViewport);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_GlmProject);

void BM_CameraUnProject(benchmark::State& state)
{
    if (!CheckUnProjectAgreement(state))
        return;
    const Scene& s = GetScene();
    std::vector<Vector3f> out(kPoints);
    for (auto _ : state)
    {
        // The return value is not read: the check has already seen each of these same inputs
        // succeed.
        for (size_t i = 0; i < kPoints; ++i)
            CameraUnProject(s.screens[i], s.cameraToWorld, s.clipToWorld, s.viewport, out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_CameraUnProject);

void BM_GlmUnProject(benchmark::State& state)
{
    if (!CheckUnProjectAgreement(state))
        return;
    const Scene& s = GetScene();
    std::vector<glm::vec3> out(kPoints);
    for (auto _ : state)
    {
        // glm inverts projection · view for every point.
        for (size_t i = 0; i < kPoints; ++i)
            out[i] = glm::unProject(s.windows[i], s.view, s.projection, s.glmViewport);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_GlmUnProject);

bool CheckPerspectiveAgreement(benchmark::State& state)
{
    // These angles span the range that the timed loops sweep. SetPerspective takes degrees and glm
    // takes radians.
    for (float fov : {20.0f, 60.0f, 100.0f})
    {
        Matrix4x4f engine;
        engine.SetPerspective(fov, 1.5f, 0.3f, 1000.0f);
        const Matrix4x4f reference = FromGlm(glm::perspective(glm::radians(fov), 1.5f, 0.3f, 1000.0f));
        for (int k = 0; k < 16; ++k)
            if (std::fabs(engine.GetPtr()[k] - reference.GetPtr()[k]) >
                1e-5f * std::max(1.0f, std::fabs(reference.GetPtr()[k])))
            {
                state.SkipWithError("SetPerspective disagrees with glm::perspective");
                return false;
            }
    }
    return true;
}

void BM_SetPerspective(benchmark::State& state)
{
    if (!CheckPerspectiveAgreement(state))
        return;
    Matrix4x4f m;
    float fov = 60.0f;
    for (auto _ : state)
    {
        m.SetPerspective(fov, 1.5f, 0.3f, 1000.0f);
        benchmark::DoNotOptimize(m.GetPtr());
        // A new angle each iteration keeps the matrix from being computed once outside the loop.
        // It climbs from 60 to 100 in about 40,000 steps, then starts again from 20.
        fov = fov < 100.0f ? fov + 0.001f : 20.0f;
    }
}
BENCHMARK(BM_SetPerspective);

void BM_GlmPerspective(benchmark::State& state)
{
    if (!CheckPerspectiveAgreement(state))
        return;
    glm::mat4 m;
    float fov = 60.0f;
    for (auto _ : state)
    {
        // The conversion to radians is part of the timed work.
        m = glm::perspective(glm::radians(fov), 1.5f, 0.3f, 1000.0f);
        benchmark::DoNotOptimize(glm::value_ptr(m));
        fov = fov < 100.0f ? fov + 0.001f : 20.0f;
    }
}
BENCHMARK(BM_GlmPerspective);
} // namespace

// The strings must match the registered function names, so renaming a benchmark means changing
// them here too.
BENCHMARK_COMPARE("BM_CameraProject", "BM_GlmProject", "<=1.0");
BENCHMARK_COMPARE("BM_CameraUnProject", "BM_GlmUnProject", "<=1.0");
BENCHMARK_COMPARE("BM_SetPerspective", "BM_GlmPerspective", "<=1.0");
