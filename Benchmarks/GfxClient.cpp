// One frame of 10,000 objects (a world matrix, the pass's programs and a one-triangle draw each) into
// a 1 x 1 viewport on the GL device of a private Xvfb (software driver): the time the main thread
// spends on the frame with the device driven directly (mode 0) and through a client with a render
// thread (mode 1; the wait for the previous present is pacing, not the frame's work, and is left
// out). Beside them:
// - the same GL calls by hand (a program, a matrix uniform and a draw per object); run the program
//   with mesa_glthread=true and this is the driver's own threaded dispatch on those calls;
// - the client's encoding of the frame alone (into a growable stream) beside memcpy of as many bytes.
// The set-up checks the answers first: both modes leave the same drawn pixel, the calls by hand
// leave their colour, and the encoded frame has the size of its commands.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Shaders/SubPrograms.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
constexpr int kObjects = 10000;

bool QuietLog(LogType type, const char* format, va_list args)
{
    if (type != kLogTypeLog && type != kLogTypeConsole)
        vfprintf(stderr, format, args);
    return true;
}

// The X server, the window and the GL contexts, made once for the program.
struct GLWindow
{
    XvfbServer server;
    Display* display = nullptr;
    bool ready = false;
};

GLWindow& GetWindow()
{
    static GLWindow window;
    static bool tried = false;
    if (tried)
        return window;
    tried = true;
    SetLogEntryHandler(QuietLog);
    RuntimeInitialize();
    if (!InitializeEngineNoGraphics())
        return window;
    std::string reason;
    if (!XvfbServer::IsAvailable() || !window.server.Start(64, 64, false, &reason))
        return window;
    window.display = XOpenDisplay(window.server.GetDisplayName().c_str());
    if (window.display == nullptr)
        return window;
    SetGLXDisplay(window.display);
    int samples = 0;
    XVisualInfo* visual = ChooseGLXFBConfig(window.display, &samples);
    if (visual == nullptr)
        return window;
    const ::Window x11 = CreatePlayerWindow(window.display, visual, "GfxClient", 0, 0, 16, 16, false, false, "", false);
    SetGLXWindow(x11);
    CreateMasterGraphicsContext(12, window.display, x11);
    if (!IsMasterGraphicsContextValid())
        return window;
    // The master context is the main one: the render thread makes the master current when the device
    // starts there, so a main context of its own would leave the device's state in another context.
    SetMainGraphicsContext(GetMasterGraphicsContext());
    window.ready = ActivateMainContextGL();
    return window;
}

struct TriangleVertex
{
    float x, y, z, u, v;
};
// Covers the 1 x 1 viewport (identity view and projection: clip space), wound as the engine's front
// faces are.
const TriangleVertex kTriangle[3] = {{-1, -1, 0.5f, 0, 0}, {-1, 3, 0.5f, 0, 2}, {3, -1, 0.5f, 2, 0}};

// One device in one mode, with the inverting filter shader loaded on it and a triangle to draw.
struct DeviceFrame
{
    GfxDevice* device = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    SubPrograms programs;
    ChannelAssigns channels;
    GfxBuffer* triangle = nullptr;
    VertexDeclaration* declaration = nullptr;
    ShaderPropertySheet sheet{kMemTempAlloc};
    ShaderPassContext pass;
    bool ready = false;

    explicit DeviceFrame(uint32_t flags)
    {
        if (!GetWindow().ready)
            return;
        device = CreateClientGfxDevice(kGfxRendererOpenGLCore, flags);
        if (device == nullptr)
            return;
        SetGfxDevice(device);
        device->SetBackBufferSize(16, 16, 4, 4, 1, 1); // as the screen manager tells it
        RenderTextureMap::Initialize();
        SampleScene::StoredShader stored = SkyAndFilter::MakeInvertShader();
        shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
        if (shader == nullptr || !shader->IsSupported() || shader->GetLumivexShader() == nullptr)
            return;
        material = Material::CreateMaterial(*shader, 61);
        Lumivex::Pass* first = shader->GetLumivexShader()->GetSubShader(0).GetPass(0);
        MaterialSubPrograms chosen = {};
        const ChannelAssigns* assigned =
            first != nullptr ? material->SetPassFast(*first, pass, shader, 0, true, &chosen) : nullptr;
        if (assigned == nullptr)
            return;
        channels = *assigned;
        for (int stage = 0; stage < 6; ++stage)
            programs[stage] = chosen[stage];
        triangle = device->CreateVertexBuffer();
        device->UpdateBuffer(triangle, 0, kGfxBufferLabelDefault, sizeof(kTriangle), kTriangle, 0);
        VertexChannelsInfo info{};
        info.channels[kShaderChannelVertex] = {0, 0, uint8_t(kChannelFormatFloat), 3};
        info.channels[kShaderChannelTexCoord0] = {0, 12, uint8_t(kChannelFormatFloat), 2};
        declaration = device->GetVertexDeclaration(info);
        ready = declaration != nullptr;
    }
    ~DeviceFrame()
    {
        if (device == nullptr)
            return;
        if (triangle != nullptr)
            device->DeleteBuffer(triangle);
        if (material != nullptr)
            DestroySingleObject(material);
        if (shader != nullptr)
            DestroySingleObject(shader);
        device->FinishRendering();
        RenderTextureMap::Cleanup();
        DestroyGfxDevice();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        ActivateMainContextGL();
    }

    // The objects of one frame, on any device (the client's encoding too).
    void Objects(GfxDevice& target, VertexDeclaration* objectDeclaration)
    {
        VertexStreamSource stream;
        stream.buffer = triangle;
        stream.stride = sizeof(TriangleVertex);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        Matrix4x4f world;
        world.SetIdentity();
        target.SetViewMatrix(world);
        target.SetProjectionMatrix(world);
        // A threadable device takes its programs with their values prepared, as a direct client
        // hands them over.
        GfxThreadableDevice* threadable =
            GfxDeviceClient::FromDevice(target) == nullptr && target.UsesThreadableShaders()
                ? static_cast<GfxThreadableDevice*>(&target)
                : nullptr;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        for (int i = 0; i < kObjects; ++i)
        {
            world.Get(0, 3) = float(i % 7) * 0.001f;
            target.SetWorldMatrix(world);
            if (threadable != nullptr)
            {
                GpuProgram* stagePrograms[6];
                const GpuProgramParameters* params[6];
                const uint8_t* data[6];
                values.clear();
                GraphicsHelper::PrepareShaderParameterBuffer(values, stagePrograms, params, data, programs, sheet,
                                                             sheet);
                threadable->SetShadersThreadable(stagePrograms, params, data);
            }
            else
                target.SetShadersMainThread(programs, &sheet, &sheet);
            target.DrawBuffers(nullptr, &stream, 1, &range, 1, objectDeclaration, channels);
        }
    }

    // The frame's main-thread span: from the frame's begin (after any wait for the previous present)
    // to the present's return.
    double Frame()
    {
        device->BeginFrame();
        const auto start = std::chrono::steady_clock::now();
        device->SetViewport(RectInt(0, 0, 1, 1));
        const float red[4] = {1, 0, 0, 1};
        device->Clear(7, red, 1.0f, 0);
        Objects(*device, declaration);
        device->EndFrame();
        device->PresentFrame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The pixel a frame leaves (read before the present).
    bool DrawnPixel(uint8_t pixel[4])
    {
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, 1, 1));
        const float red[4] = {1, 0, 0, 1};
        device->Clear(7, red, 1.0f, 0);
        Objects(*device, declaration);
        const bool read = device->CaptureScreenshot(0, 0, 1, 1, pixel);
        device->EndFrame();
        device->PresentFrame();
        return read;
    }
};

// Both modes draw the same pixel, the pass's and not the clear colour.
bool CheckModesAgree()
{
    static int answer = -1;
    if (answer >= 0)
        return answer == 1;
    uint8_t pixels[2][4] = {};
    bool read[2] = {};
    for (int mode = 0; mode < 2; ++mode)
    {
        DeviceFrame frame(mode == 0 ? kGfxCreateDeviceDirect : kGfxCreateDeviceThreaded);
        read[mode] = frame.ready && frame.DrawnPixel(pixels[mode]);
    }
    // No texture is bound: the pass inverts black into white over the red clear.
    answer = read[0] && read[1] && memcmp(pixels[0], pixels[1], 4) == 0 && pixels[0][0] == 255 && pixels[0][1] == 255 &&
             pixels[0][2] == 255;
    if (answer != 1)
        fprintf(stderr, "the modes disagree or drew nothing: %d %d %d / %d %d %d\n", pixels[0][0], pixels[0][1],
                pixels[0][2], pixels[1][0], pixels[1][1], pixels[1][2]);
    return answer == 1;
}

void BM_ClientFrame(benchmark::State& state)
{
    if (!CheckModesAgree())
    {
        state.SkipWithError("no X server with GL, or the modes' pixels differ");
        return;
    }
    DeviceFrame frame(state.range(0) == 0 ? kGfxCreateDeviceDirect : kGfxCreateDeviceThreaded);
    if (!frame.ready)
    {
        state.SkipWithError("the device could not be made");
        return;
    }
    frame.Frame(); // the first frame makes the driver's state
    for (auto _ : state)
        state.SetIterationTime(frame.Frame());
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ClientFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same GL work by hand: a program whose matrix uniform moves the triangle, one draw per object.
struct HandFrame
{
    GLuint program = 0, vao = 0, vbo = 0;
    GLint matrix = -1;
    bool ready = false;

    static GLuint Compile(GLenum kind, const char* source)
    {
        const GLuint shader = gGL.glCreateShader(kind);
        gGL.glShaderSource(shader, 1, &source, nullptr);
        gGL.glCompileShader(shader);
        GLint ok = 0;
        gGL.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        return ok != 0 ? shader : 0;
    }
    HandFrame()
    {
        const char* vertex = "#version 330\nlayout(location = 0) in vec3 p;\nuniform mat4 world;\n"
                             "void main() { gl_Position = world * vec4(p, 1.0); }\n";
        const char* fragment = "#version 330\nout vec4 c;\nvoid main() { c = vec4(0.25, 0.5, 0.75, 1.0); }\n";
        const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
        if (vs == 0 || fs == 0)
            return;
        program = gGL.glCreateProgram();
        gGL.glAttachShader(program, vs);
        gGL.glAttachShader(program, fs);
        gGL.glLinkProgram(program);
        gGL.glDeleteShader(vs);
        gGL.glDeleteShader(fs);
        GLint linked = 0;
        gGL.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        matrix = gGL.glGetUniformLocation(program, "world");
        gGL.glGenVertexArrays(1, &vao);
        gGL.glBindVertexArray(vao);
        gGL.glGenBuffers(1, &vbo);
        gGL.glBindBuffer(GL_ARRAY_BUFFER, vbo);
        gGL.glBufferData(GL_ARRAY_BUFFER, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
        gGL.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TriangleVertex), nullptr);
        gGL.glEnableVertexAttribArray(0);
        ready = linked != 0 && matrix >= 0;
    }
    ~HandFrame()
    {
        gGL.glBindVertexArray(0);
        gGL.glDeleteBuffers(1, &vbo);
        gGL.glDeleteVertexArrays(1, &vao);
        gGL.glDeleteProgram(program);
    }
    void Objects()
    {
        gGL.glViewport(0, 0, 1, 1);
        gGL.glClearColor(1, 0, 0, 1);
        gGL.glClear(GL_COLOR_BUFFER_BIT);
        gGL.glBindVertexArray(vao);
        Matrix4x4f world;
        world.SetIdentity();
        for (int i = 0; i < kObjects; ++i)
        {
            world.Get(0, 3) = float(i % 7) * 0.001f;
            gGL.glUseProgram(program);
            gGL.glUniformMatrix4fv(matrix, 1, GL_FALSE, world.GetPtr());
            gGL.glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }
};

void BM_GLByHand(benchmark::State& state)
{
    // A device loads the GL functions and owns the context's state; it stays idle meanwhile.
    DeviceFrame device(kGfxCreateDeviceDirect);
    if (!device.ready)
    {
        state.SkipWithError("no X server with GL");
        return;
    }
    {
        HandFrame hand;
        uint8_t pixel[4] = {};
        if (hand.ready)
        {
            hand.Objects();
            gGL.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        }
        if (!hand.ready || pixel[0] < 60 || pixel[0] > 68 || pixel[1] < 124 || pixel[1] > 132)
        {
            state.SkipWithError("the calls by hand did not draw their colour");
            return;
        }
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            hand.Objects();
            device.device->PresentFrame(); // the device's present is the swap
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    device.device->InvalidateState();
}
BENCHMARK(BM_GLByHand)->Unit(benchmark::kMillisecond)->UseManualTime();

// The client's encoding alone: the frame's objects recorded into a display list on a threaded client
// whose render thread replays each list onto the null device (a client without a render thread
// records nothing, since nothing would replay it); only the main thread's recording is timed, and the
// bytes are those a render thread reads.
size_t s_EncodedBytes = 0;

void BM_ClientEncode(benchmark::State& state)
{
    DeviceFrame frame(kGfxCreateDeviceDirect); // the programs and the triangle the commands name
    if (!frame.ready)
    {
        state.SkipWithError("no X server with GL");
        return;
    }
    GfxDeviceClient* client =
        TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0u, GfxDeviceClient::kDefaultQueueSize);
    NullGfxDevice* replay = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
    if (client->GetGfxDeviceWorker()->StartupWithDevice(replay, true) != replay)
    {
        TAVLO_DELETE(client, kMemGfxDevice);
        state.SkipWithError("the render thread did not take the null device");
        return;
    }
    client->SetRealGfxDevice(replay);
    client->FinishRendering();
    GfxDevice* previous = GetThreadedGfxDevice();
    SetThreadedGfxDevice(client); // the recorded list is called on the client, which replays nothing
    VertexChannelsInfo info{};
    info.channels[kShaderChannelVertex] = {0, 0, uint8_t(kChannelFormatFloat), 3};
    info.channels[kShaderChannelTexCoord0] = {0, 12, uint8_t(kChannelFormatFloat), 2};
    VertexDeclaration* declaration = client->GetVertexDeclaration(info);
    ShaderPropertySheet empty(kMemTempAlloc);
    size_t bytes = 0;
    for (auto _ : state)
    {
        if (!client->BeginRecording())
        {
            state.SkipWithError("the client refused to record");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        frame.Objects(*client, declaration);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bytes = client->GetCurrentStream()->GetCurrentSize();
        GfxDisplayList* list = nullptr;
        client->EndRecording(&list, empty);
        if (list != nullptr)
            list->Release();
    }
    client->FinishRendering();
    SetThreadedGfxDevice(previous);
    TAVLO_DELETE(client, kMemGfxDevice); // ends the render thread, which destroys the null device
    // Each object is at least its matrix (64 bytes), two program pointers and a stream record.
    if (bytes < size_t(kObjects) * (64 + 16 + 16))
    {
        state.SkipWithError("the encoded frame is shorter than its commands");
        return;
    }
    s_EncodedBytes = bytes;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ClientEncode)->Unit(benchmark::kMillisecond)->UseManualTime();

// memcpy of as many bytes as the client encoded for a frame.
void BM_MemcpyEncodedBytes(benchmark::State& state)
{
    const size_t bytes = s_EncodedBytes != 0 ? s_EncodedBytes : size_t(kObjects) * 256;
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes, 0);
    for (auto _ : state)
    {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    if (to[bytes / 2] != 0x5A)
        state.SkipWithError("the copy did not arrive");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyEncodedBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ClientFrame/1/manual_time", "BM_ClientFrame/0/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_ClientFrame/1/manual_time", "BM_GLByHand/manual_time", "<=1.0");
BENCHMARK_COMPARE("BM_ClientEncode/manual_time", "BM_MemcpyEncodedBytes/real_time", "<=3");
