// A compute shader's value setting and dispatch: 20 vectors set by name, then one dispatch. On a
// recording device beside the same device calls made with prebuilt arrays; on the GL device of a
// private Xvfb (software driver) beside the same uniform and dispatch calls made by hand. The set-up
// checks that the shader's path hands the device what the hand-made path does.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/ComputeShader.h"

namespace
{
using Lumivex::FastPropertyName;

// Times setting 20 vectors and dispatching once, in two pairs of runs. Each pair shares one scene,
// built on first request and kept in a function-local static, so set-up and its check happen once.
// A scene earns its ready flag only when the shader's path has given the expected values;
// otherwise both runs of the pair skip with an error. Building a scene also installs its device as
// the current one, which is shared state between the pairs. Value i keeps the same index in the
// names, the values, the buffer offsets and the GL locations.
constexpr int kValues = 20;

bool QuietLog(LogType, const char*, va_list)
{
    return true;
}

// Keeps a running sum of what reaches it, so that neither path's calls can be dropped.
class RecordingComputeDevice : public NullGfxDevice
{
public:
    // Ignores the code bytes and returns a non-null handle holding 1, so a kernel loaded on this
    // device has a program. The prebuilt run makes the same handle by hand, so both paths add the
    // same amount to the sum.
    ComputeProgramHandle CreateComputeProgram(const uint8_t*, size_t) override
    {
        return ComputeProgramHandle(reinterpret_cast<void*>(uintptr_t(1)));
    }
    void SetComputeProgram(ComputeProgramHandle program) override { sum += uintptr_t(program.object); }
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle*, uint32_t dirty, size_t size,
                                      const uint8_t* image, const uint32_t*, const uint32_t*, const int*) override
    {
        // The size test keeps an empty image from reading image[-1]. For the 320-byte image here
        // the byte read is image[319], which ties the sum to the image's contents as well as to
        // its size.
        sum += count + dirty + size + (size != 0 ? image[size - 1] : 0);
    }
    void UpdateComputeResources(uint32_t textureCount, const TextureID*, const int*, const int*, uint32_t samplerCount,
                                const uint32_t*, uint32_t inCount, const ComputeBufferID*, const int*,
                                const ComputeBufferCounter*, uint32_t outCount, const ComputeBufferID*,
                                const TextureID*, const int*, const uint32_t*, const ComputeBufferCounter*) override
    {
        sum += textureCount + samplerCount + inCount + outCount;
    }
    void DispatchComputeProgram(ComputeProgramHandle, uint32_t x, uint32_t y, uint32_t z) override { sum += x + y + z; }
    // Unsigned, so a long run that overflows it wraps around with defined behaviour.
    uint64_t sum = 0;
};

// Both scenes call this, and the second call returns at once. The types are registered and then
// initialized before a scene produces its shader object.
void StartObjectModel()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SetLogEntryHandler(QuietLog);
    RuntimeInitialize();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
}

// Made once per scene, _CDValue0 to _CDValue19, so the timed loops pass ready names and format no
// strings.
std::vector<FastPropertyName> ValueNames()
{
    std::vector<FastPropertyName> names;
    for (int i = 0; i < kValues; ++i)
        names.push_back(FastPropertyName(Format("_CDValue%d", i).c_str()));
    return names;
}

// ---- recording device

struct RecordingScene
{
    // The scene is a static, so the pointer handed to SetGfxDevice stays good while the benchmarks
    // run.
    RecordingComputeDevice device;
    ComputeShader* shader = nullptr;
    std::vector<FastPropertyName> names;
    // Rows lie back to back, 20 * 4 floats or 320 bytes, the layout of the shader's constant
    // buffer; that is what lets one memcmp check them all.
    float values[kValues][4];
    bool ready = false;
};

RecordingScene& GetRecordingScene()
{
    static RecordingScene scene;
    static bool tried = false;
    if (tried)
        return scene;
    // Set before the work, so a set-up that fails is not tried again: later callers get the same
    // scene with ready still false.
    tried = true;
    StartObjectModel();
    SetGfxDevice(&scene.device);
    // Device and capability are both in place before the shader is produced and loaded.
    GetGraphicsCaps().hasComputeShaders = true;
    scene.names = ValueNames();
    // Gives 80 different numbers, 0 to 79: row 3 is 12, 13, 14, 15. A vector written at a wrong
    // offset therefore shows in the comparison below.
    for (int i = 0; i < kValues; ++i)
        for (int c = 0; c < 4; ++c)
            scene.values[i][c] = float(i * 4 + c);
    scene.shader =
        static_cast<ComputeShader*>(Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (scene.shader == nullptr)
        return scene;
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererNull;
    ComputeShaderKernel kernel;
    kernel.name = FastPropertyName("CSMain");
    // One byte makes the code non-empty; the recording device never looks at it.
    kernel.code.push_back(1);
    ComputeShaderResource cb;
    cb.name = FastPropertyName("_CDParams");
    kernel.cbs.push_back(cb);
    variant.kernels.push_back(kernel);
    ComputeShaderCB buffer;
    // The kernel refers to its buffer by name, so this must equal the name in kernel.cbs.
    buffer.name = cb.name;
    buffer.byteSize = kValues * 16;
    for (int i = 0; i < kValues; ++i)
    {
        ComputeShaderParam param;
        param.name = scene.names[size_t(i)];
        // Each vector takes 16 bytes: value 5 starts at byte 80, and value 19 ends at byte 320,
        // the buffer's size.
        param.offset = i * 16;
        param.rowCount = 1;
        param.colCount = 4;
        buffer.params.push_back(param);
    }
    variant.constantBuffers.push_back(buffer);
    scene.shader->GetVariants().push_back(variant);
    // Comes after the variant is stored, since the kernel and buffer come from it.
    scene.shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Both paths leave the same image behind.
    for (int i = 0; i < kValues; ++i)
        scene.shader->SetValueParam(scene.names[size_t(i)], 16, scene.values[i]);
    // The order matters: the size is compared first, so memcmp cannot read past an image shorter
    // than 320 bytes, and the dispatch is tried only once the contents match.
    scene.ready = scene.shader->GetConstantBufferImageSize() == kValues * 16 &&
                  memcmp(scene.shader->GetConstantBufferImage(), scene.values, sizeof(scene.values)) == 0 &&
                  scene.shader->DispatchComputeShader(0, 1, 1, 1);
    if (!scene.ready)
        fprintf(stderr, "the compute shader did not build as expected\n");
    return scene;
}

void BM_ShaderSetAndDispatch_Recording(benchmark::State& state)
{
    RecordingScene& scene = GetRecordingScene();
    if (!scene.ready)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    // Set again because building the GL scene replaces the current device.
    SetGfxDevice(&scene.device);
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; ++i)
            scene.shader->SetValueParam(scene.names[size_t(i)], 16, scene.values[i]);
        scene.shader->DispatchComputeShader(0, 4, 1, 1);
    }
    benchmark::DoNotOptimize(scene.device.sum);
}

// Makes the device calls directly, with the program, arrays and counts ready. Each iteration adds
// 395 to the sum on a little-endian machine: 1 for the program, 1 + 1 + 320 + 66 for the buffer
// (66 is the top byte of 79.0f), 0 for resources and 4 + 1 + 1 for the dispatch.
void BM_PrebuiltSetAndDispatch_Recording(benchmark::State& state)
{
    RecordingScene& scene = GetRecordingScene();
    if (!scene.ready)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    GfxDevice& device = scene.device;
    uint8_t image[kValues * 16];
    const uint32_t offsets[16] = {0};
    // One buffer is passed, so only the first entry counts; the other 15 are zero.
    const uint32_t sizes[16] = {kValues * 16};
    const int bindPoints[16] = {0};
    ConstantBufferHandle handles[16];
    // Supplies arrays of the right types. The counts passed with them are 0, so the recording
    // device reads none of their entries.
    ComputeKernelBindings table;
    const ComputeProgramHandle program(reinterpret_cast<void*>(uintptr_t(1)));
    for (auto _ : state)
    {
        // The image is refilled in each iteration, to match the copying that SetValueParam is
        // timed for.
        for (int i = 0; i < kValues; ++i)
            memcpy(image + i * 16, scene.values[i], 16);
        device.SetComputeProgram(program);
        device.UpdateComputeConstantBuffers(1, handles, 1, sizeof(image), image, sizes, offsets, bindPoints);
        device.UpdateComputeResources(0, table.textures, table.textureDimensions, table.textureBindPoints, 0,
                                      table.builtinSamplers, 0, table.inBuffers, table.inBindPoints, table.inCounters,
                                      0, table.outBuffers, table.outTextures, table.outTextureDimensions,
                                      table.outBindPoints, table.outCounters);
        device.DispatchComputeProgram(program, 4, 1, 1);
    }
    benchmark::DoNotOptimize(scene.device.sum);
}

// ---- GL device

std::string GLKernelSource()
{
    // GLSL 4.30 is the first desktop version with compute shaders and std430 storage buffers.
    std::string source = "#version 430\nlayout(local_size_x = 4) in;\n"
                         "layout(std430, binding = 0) buffer CDResult { vec4 values[]; };\n";
    for (int i = 0; i < kValues; ++i)
        source += Format("uniform vec4 _CDValue%d;\n", i);
    source += "void main() { vec4 sum = vec4(0.0);\n";
    // Every uniform feeds the sum, and the sum is written to the buffer, so the GLSL compiler has
    // no unused uniform to remove. A removed one would have no location and would make the uniform
    // count checked at set-up fall short of 20.
    for (int i = 0; i < kValues; ++i)
        source += Format("  sum += _CDValue%d;\n", i);
    source += "  values[gl_GlobalInvocationID.x] = sum; }\n";
    return source;
}

struct GLScene
{
    // Held by the static scene, so the X server outlives every benchmark that draws on it.
    XvfbServer server;
    Display* display = nullptr;
    GfxDevice* device = nullptr;
    ComputeShader* shader = nullptr;
    std::vector<FastPropertyName> names;
    std::vector<GLint> locations;
    GLuint program = 0;
    float values[kValues][4];
    bool ready = false;
};

// Goes from server to display, window, context, device and shader, each step needing the one
// before it. Any failure returns early with ready false, so a machine without Xvfb or GL compute
// skips the GL runs.
GLScene& GetGLScene()
{
    static GLScene scene;
    static bool tried = false;
    if (tried)
        return scene;
    tried = true;
    StartObjectModel();
    std::string reason;
    if (!XvfbServer::IsAvailable() || !scene.server.Start(320, 240, false, &reason))
        return scene;
    scene.display = XOpenDisplay(scene.server.GetDisplayName().c_str());
    if (scene.display == nullptr)
        return scene;
    SetGLXDisplay(scene.display);
    int samples = 0;
    XVisualInfo* visual = ChooseGLXFBConfig(scene.display, &samples);
    if (visual == nullptr)
        return scene;
    const Window window =
        CreatePlayerWindow(scene.display, visual, "GL compute", 0, 0, 64, 64, false, false, "", false);
    SetGLXWindow(window);
    CreateMasterGraphicsContext(12, scene.display, window);
    SetMainGraphicsContext(GetMasterGraphicsContext());
    // GL calls need a current context, so this comes before the device is created.
    if (!ActivateMainContextGL())
        return scene;
    scene.device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
    // The capability is read after the device is created, and here it is not forced on as it is
    // for the recording device.
    if (scene.device == nullptr || !GetGraphicsCaps().hasComputeShaders)
        return scene;
    SetGfxDevice(scene.device);
    scene.names = ValueNames();
    // Small whole numbers, so the integer read-back below is exact. The last vector is 19, 20, 21,
    // 22.
    for (int i = 0; i < kValues; ++i)
        for (int c = 0; c < 4; ++c)
            scene.values[i][c] = float(i + c);
    scene.shader =
        static_cast<ComputeShader*>(Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, kCreateObjectDefault));
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    // The variant takes the level the device reports, so it suits whatever the driver offers.
    variant.targetLevel = GetGraphicsCaps().gles.featureLevel;
    ComputeShaderKernel kernel;
    kernel.name = FastPropertyName("CSMain");
    const std::string source = GLKernelSource();
    // The kernel's code is the GLSL text itself, without a terminating zero.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(source.data()),
                       reinterpret_cast<const uint8_t*>(source.data()) + source.size());
    variant.kernels.push_back(kernel);
    scene.shader->GetVariants().push_back(variant);
    scene.shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    const ComputeKernelBindings* table = scene.shader->GetKernelBindings(0);
    if (table == nullptr || !table->program.IsValid() || table->uniforms.size() != size_t(kValues))
        return scene;
    // The handle carries the GL program name in its pointer value, so the calls by hand reach the
    // very program the shader uses.
    scene.program = uint32_t(uintptr_t(table->program.object));
    // Looked up once here, so the timed loop by hand pays for no lookups.
    for (int i = 0; i < kValues; ++i)
        scene.locations.push_back(gGL.glGetUniformLocation(scene.program, Format("_CDValue%d", i).c_str()));
    // The shader's path gives the kernel what the calls by hand give it.
    for (int i = 0; i < kValues; ++i)
        scene.shader->SetValueParam(scene.names[size_t(i)], 16, scene.values[i]);
    GLint read[4] = {};
    // Reads the last vector straight from the program, with no dispatch in between, so the check
    // passes only if SetValueParam has already delivered the value. GL converts the floats to
    // integers for this call.
    gGL.glGetUniformiv(scene.program, scene.locations[kValues - 1], read);
    bool same = true;
    for (int c = 0; c < 4; ++c)
        same = same && read[c] == GLint(scene.values[kValues - 1][c]);
    scene.ready = same && scene.shader->DispatchComputeShader(0, 1, 1, 1);
    if (!scene.ready)
        fprintf(stderr, "the GL compute shader did not take its values\n");
    return scene;
}

void BM_ShaderSetAndDispatch_GL(benchmark::State& state)
{
    GLScene& scene = GetGLScene();
    if (!scene.ready)
    {
        state.SkipWithError("no X server with GL compute");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; ++i)
            scene.shader->SetValueParam(scene.names[size_t(i)], 16, scene.values[i]);
        scene.shader->DispatchComputeShader(0, 1, 1, 1);
    }
    // Waits for the queued work after the timed loop, so none of it runs on into the next
    // benchmark.
    gGL.glFinish();
}

void BM_HandSetAndDispatch_GL(benchmark::State& state)
{
    GLScene& scene = GetGLScene();
    if (!scene.ready)
    {
        state.SkipWithError("no X server with GL compute");
        return;
    }
    // Bound once, outside the loop. glProgramUniform4fv names its program and needs no binding,
    // but glDispatchCompute uses the bound one.
    gGL.glUseProgram(scene.program);
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; ++i)
            gGL.glProgramUniform4fv(scene.program, scene.locations[size_t(i)], 1, scene.values[i]);
        gGL.glDispatchCompute(1, 1, 1);
        // The device orders what a kernel wrote before the next use; so does this path.
        gGL.glMemoryBarrier(GL_ALL_BARRIER_BITS);
    }
    gGL.glFinish();
    // The program was bound behind the wrapper's cache.
    gGL.Invalidate(gl::Handle{0, gGL.GetContext()}, gl::Handle{0, gGL.GetContext()});
}

BENCHMARK(BM_ShaderSetAndDispatch_Recording);
BENCHMARK(BM_PrebuiltSetAndDispatch_Recording);
// Wall time is used because a driver may do its work on other threads, which the calling thread's
// CPU time would miss. It also adds "/real_time" to the run's name, and the comparison below has
// to spell that out.
BENCHMARK(BM_ShaderSetAndDispatch_GL)->UseRealTime();
BENCHMARK(BM_HandSetAndDispatch_GL)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ShaderSetAndDispatch_Recording", "BM_PrebuiltSetAndDispatch_Recording", "<=1.2");
BENCHMARK_COMPARE("BM_ShaderSetAndDispatch_GL/real_time", "BM_HandSetAndDispatch_GL/real_time", "<=1.1");
