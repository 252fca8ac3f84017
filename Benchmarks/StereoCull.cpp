// A stereo camera's scene cull: 10,000 renderers culled once with the VR device's combined frustum
// (the camera's view pulled back so that one frustum holds both eyes') beside two culls of the same
// scene, one with each eye's view and projection, as a camera without the single cull does. Before
// anything is timed it checks that the combined list holds every renderer either eye sees, and that
// it is not the whole scene.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FrustumPlanes.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
constexpr size_t kRenderers = 10000;

// The least a renderer can be: layer 0 and no materials. One instance stands behind every scene
// node, as the nodes differ only in the bounds kept beside them.
class StereoBenchRenderer : public BaseRenderer
{
public:
    StereoBenchRenderer() : BaseRenderer(kRendererMesh) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

// Gives a fixed 1920 by 1080 screen without a window, so the result does not depend on the
// machine's display.
class StereoBenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1920; }
    int GetHeight() const override { return 1080; }
};

ScreenManager* MakeStereoBenchScreen()
{
    return new StereoBenchScreen();
}

// Prints errors, asserts and exceptions to stderr and drops every other message, so start-up
// chatter does not mix with the results.
bool QuietStereoLog(LogType type, const char* format, va_list args)
{
    if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
        vfprintf(stderr, format, args);
    return true;
}

bool StereoBenchConnected()
{
    return true;
}

// A headset without tracking: the eyes sit half the camera's separation either side of it.
bool InitializeStereoBenchDevice(TavloVRDeviceSpecificConfiguration* configuration)
{
    *configuration = {};
    return true;
}

[[noreturn]] void FailStereoBench(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

// Renderers spread in front of and around a camera at the origin looking along +z; a wide eye
// separation, so the eyes' frustums differ in what they hold at the sides.
struct StereoScene
{
    NullGfxDevice gfx;
    // The VR device is built from a pointer to this definition, so it is declared before the
    // device and is destroyed after it.
    TavloVRDeviceDefinition definition = {};
    std::unique_ptr<VRDevice> device;
    Camera* camera = nullptr;
    StereoBenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    RendererCullData cullData;
    SceneCullingParameters combined;
    SceneCullingParameters eyes[2];

    StereoScene()
    {
        // Set before the engine starts, so that start-up messages already pass through the filter.
        SetLogEntryHandler(QuietStereoLog);
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            FailStereoBench("the engine does not start");
        MessageHandler::Get().ResolveCallbacks();
        // The existing screen manager is released and the factory replaced before the init call,
        // so that the manager made there is the fixed-size one.
        ReleaseScreenManager();
        SetScreenManagerFactory(&MakeStereoBenchScreen);
        InitScreenManager();
        SetGfxDevice(&gfx);
        SetRealGfxDevice(&gfx);

        std::strncpy(definition.deviceName, "bench", sizeof(definition.deviceName));
        definition.initialize = &InitializeStereoBenchDevice;
        definition.getDeviceConnected = &StereoBenchConnected;
        device = std::make_unique<VRDevice>(&definition);
        SetIVRDevice(device.get());
        if (!device->Initialize(true))
            FailStereoBench("the device does not initialise");
        device->StartRenderingToDevice();

        GameObject& eye = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        eye.SetSupportedMessagesDirty();
        camera = eye.QueryComponent<Camera>();
        camera->SetFov(90.0F);
        camera->SetNear(0.3F);
        camera->SetFar(200.0F);
        // Puts each eye 1 unit from the camera, a wide gap beside a near plane of 0.3, so that
        // some renderers at the sides fall in one eye's frustum only.
        camera->SetStereoSeparation(2.0F);

        std::mt19937 random(264);
        std::uniform_real_distribution<float> unit(0.0F, 1.0F);
        nodes.reserve(kRenderers);
        bounds.reserve(kRenderers);
        for (size_t i = 0; i < kRenderers; ++i)
        {
            SceneNode node;
            node.renderer = &renderer;
            node.layer = 0;
            nodes.push_back(node);
            // Centres fill a box of 400 by 100 by 400 around the camera. About half lie behind it,
            // so no correct cull keeps the whole scene.
            const Vector3f centre(unit(random) * 400 - 200, unit(random) * 100 - 50, unit(random) * 400 - 200);
            bounds.emplace_back(centre, Vector3f(0.5F + unit(random), 0.5F + unit(random), 0.5F + unit(random)));
        }
        // The cull data keeps bare pointers into both vectors and pairs them by index: bounds[i]
        // belongs to nodes[i]. Adding to either vector after this could move its storage and leave
        // the pointers dangling.
        cullData.groups[kDynamicSceneRenderers] = {bounds.data(), nodes.data(), kRenderers};

        // These start as the plain camera's matrices, and the device then replaces them with the
        // pulled-back view and the projection that hold both eyes. The planes must therefore be
        // taken after the call.
        Matrix4x4f view = camera->GetWorldToCameraMatrix();
        Matrix4x4f projection = camera->GetProjectionMatrix();
        float separation = 0.0F;
        device->GetCullingParameters(camera, view, projection, separation);
        SetPlanes(combined, projection * view);
        // Projection times view applies the view first, taking world space to clip space. The
        // combined planes are built in the same order, so all three sets are in world space like
        // the bounds.
        for (int e = 0; e < 2; ++e)
            SetPlanes(eyes[e], device->GetProjectionMatrix(camera, e) * device->GetViewMatrix(camera, e));
    }
    // Everything but the planes is the same for all three culls: six planes, every layer let
    // through and no culling by layer. The timings therefore differ only by frustum and by number
    // of culls.
    static void SetPlanes(SceneCullingParameters& parameters, const Matrix4x4f& worldToClip)
    {
        ExtractProjectionPlanes(worldToClip, parameters.cullingPlanes);
        parameters.cullingPlaneCount = 6;
        parameters.cullingMask = ~0u;
        parameters.layerCull = kLayerCullNone;
    }
};

StereoScene& GetStereoScene()
{
    static StereoScene s_Scene;
    return s_Scene;
}

// Culls and waits for the result. The cull may leave work running behind the fence, so the output
// must not be read before it completes, and the wait belongs in the measured time. An empty fence
// means there is nothing to wait for.
void CullWith(const StereoScene& scene, const SceneCullingParameters& parameters, CullingOutput& output)
{
    JobFence fence;
    const JobFence noDependency;
    CullDynamicScene(fence, noDependency, parameters, scene.cullData, output);
    if (!fence.IsEmpty())
        CompleteFenceInternal(fence);
}

// A set makes the comparison independent of the order in which the cull lists its indices.
std::set<int> VisibleOf(const CullingOutput& output)
{
    const IndexList& list = output.visible[kDynamicSceneRenderers];
    return std::set<int>(list.begin(), list.end());
}

// The combined list covers both eyes' lists, holds more than either and less than the scene.
bool TheCombinedCullCoversBothEyes()
{
    const StereoScene& scene = GetStereoScene();
    CullingOutput combined, left, right;
    CullWith(scene, scene.combined, combined);
    CullWith(scene, scene.eyes[0], left);
    CullWith(scene, scene.eyes[1], right);
    const std::set<int> all = VisibleOf(combined), l = VisibleOf(left), r = VisibleOf(right);
    std::set<int> either = l;
    either.insert(r.begin(), r.end());
    size_t missing = 0;
    // With left {1, 2} and right {2, 3}, a combined list of {1, 2, 3, 4} misses none, while {1, 2,
    // 4} misses one.
    for (const int index : either)
        missing += all.count(index) == 0 ? 1 : 0;
    fprintf(stderr, "combined %zu, left %zu, right %zu, either %zu, missed by the combined %zu\n", all.size(),
            l.size(), r.size(), either.size(), missing);
    // Coverage alone could pass for the wrong reason. The eyes must differ and the right must add
    // something to the left, or one eye's frustum would do; and the combined list must leave
    // something out, or a cull that keeps everything would pass.
    return missing == 0 && l != r && either.size() > l.size() && all.size() < kRenderers;
}

void BM_StereoCull_Combined(benchmark::State& state)
{
    const StereoScene& scene = GetStereoScene();
    // Each run makes its own queue with the worker count given as its argument and destroys it at
    // the end, so the next run can choose another count. Both steps lie outside the timed loop.
    CreateJobQueue("Job", "Worker", int(state.range(0)));
    CullingOutput output;
    for (auto _ : state)
    {
        CullWith(scene, scene.combined, output);
        benchmark::DoNotOptimize(output.visible[kDynamicSceneRenderers].indices);
    }
    // Read after the loop, from the list the last iteration left.
    state.counters["visible"] = double(output.visible[kDynamicSceneRenderers].size);
    DestroyJobSystem();
}

void BM_StereoCull_TwoEyes(benchmark::State& state)
{
    const StereoScene& scene = GetStereoScene();
    CreateJobQueue("Job", "Worker", int(state.range(0)));
    CullingOutput left, right;
    for (auto _ : state)
    {
        // The second cull starts only once the first has completed, as CullWith waits each time.
        // Each eye keeps its own output, so both lists are there to count afterwards.
        CullWith(scene, scene.eyes[0], left);
        CullWith(scene, scene.eyes[1], right);
        benchmark::DoNotOptimize(left.visible[kDynamicSceneRenderers].indices);
        benchmark::DoNotOptimize(right.visible[kDynamicSceneRenderers].indices);
    }
    // The sum of both lists, so a renderer seen by both eyes counts twice: lists of 2 and 2 that
    // share one renderer give 4, not 3. It measures the work kept, not distinct renderers.
    state.counters["visible"] =
        double(left.visible[kDynamicSceneRenderers].size + right.visible[kDynamicSceneRenderers].size);
    DestroyJobSystem();
}
} // namespace

// Runs with 1, 2 and 8 workers. Wall-clock time is used because the processor time of the calling
// thread would leave out what the workers do.
BENCHMARK(BM_StereoCull_Combined)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StereoCull_TwoEyes)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
// The library adds the argument and the real_time suffix to a benchmark's name, so these strings
// must change along with the Arg and UseRealTime calls above.
BENCHMARK_COMPARE("BM_StereoCull_Combined/1/real_time", "BM_StereoCull_TwoEyes/1/real_time", "<=0.6");
BENCHMARK_COMPARE("BM_StereoCull_Combined/2/real_time", "BM_StereoCull_TwoEyes/2/real_time", "<=0.6");
BENCHMARK_COMPARE("BM_StereoCull_Combined/8/real_time", "BM_StereoCull_TwoEyes/8/real_time", "<=0.6");

int main(int argc, char** argv)
{
    // The scene starts the runtime itself.
    return RunCheckedBenchmarks(argc, argv, {{TheCombinedCullCoversBothEyes}});
}
