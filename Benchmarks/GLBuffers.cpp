// Per-frame rewrites of 256 dynamic buffers of mixed sizes: through the buffer manager (a buffer the
// last frame drew goes back to the manager and a pooled one takes the new contents) beside the
// driver's own renaming (glBufferData orphaning the old storage, then glBufferSubData). Runs on a
// private Xvfb with the software GL driver. The figures of a loaded machine are not results; the
// set-up checks that both ways leave every buffer holding the frame's bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/GLBenchWindow.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"

namespace
{
const int kBufferCount = 256;

// 64 bytes to 32 KB, with odd sizes between the powers of two.
int SizeOf(int slot)
{
    return (64 << (slot % 10)) + (slot * 37) % 61;
}

struct Scene
{
    XvfbServer server;
    Display* display = nullptr;
    std::vector<uint8_t> contents;
};

bool QuietLog(LogType, const char*, va_list)
{
    return true;
}

// The bytes a frame writes: the frame number shifts the pattern, so a stale buffer shows.
const uint8_t* FrameBytes(Scene& scene, uint32_t frame)
{
    return scene.contents.data() + frame % 64;
}

// The manager's way: what a slot drew last frame goes back, a pooled (or new) buffer takes the bytes.
struct ManagerFrames
{
    explicit ManagerFrames(ApiGLES& api) : manager(api) {}
    ~ManagerFrames()
    {
        for (DataBufferGLES*& buffer : buffers)
            if (buffer != nullptr)
                manager.ReleaseBuffer(buffer);
        manager.Clear();
    }
    void Frame(Scene& scene, uint32_t frame)
    {
        const uint8_t* bytes = FrameBytes(scene, frame);
        for (int slot = 0; slot < kBufferCount; ++slot)
        {
            if (buffers[slot] != nullptr)
                manager.ReleaseBuffer(buffers[slot]);
            const int size = SizeOf(slot);
            buffers[slot] = manager.AcquireBuffer(size, DataBufferGLES::kUsageDynamicVertex, false);
            buffers[slot]->Upload(0, size_t(size), bytes);
            buffers[slot]->RecordRender();
        }
        gGL.glFlush();
        manager.AdvanceFrame();
    }
    uint32_t Name(int slot) const { return buffers[slot]->GetBuffer(); }

    BufferManagerGLES manager;
    DataBufferGLES* buffers[kBufferCount] = {};
};

// The driver's way: one buffer per slot, its storage orphaned and refilled every frame.
struct OrphanFrames
{
    OrphanFrames() { gGL.glGenBuffers(kBufferCount, names); }
    ~OrphanFrames()
    {
        gGL.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gGL.glDeleteBuffers(kBufferCount, names);
    }
    void Frame(Scene& scene, uint32_t frame)
    {
        const uint8_t* bytes = FrameBytes(scene, frame);
        for (int slot = 0; slot < kBufferCount; ++slot)
        {
            const GLsizeiptr size = SizeOf(slot);
            gGL.glBindBuffer(GL_ARRAY_BUFFER, names[slot]);
            gGL.glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
            gGL.glBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes);
        }
        gGL.glFlush();
    }
    uint32_t Name(int slot) const { return names[slot]; }

    GLuint names[kBufferCount] = {};
};

// Every slot's buffer holds exactly the frame's bytes.
template<typename Frames>
bool Holds(Scene& scene, const Frames& frames, uint32_t frame)
{
    std::vector<uint8_t> read;
    for (int slot = 0; slot < kBufferCount; ++slot)
    {
        const int size = SizeOf(slot);
        read.assign(size_t(size), 0);
        gGL.glBindBuffer(GL_COPY_READ_BUFFER, frames.Name(slot));
        gGL.glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, read.data());
        if (memcmp(read.data(), FrameBytes(scene, frame), size_t(size)) != 0)
            return false;
    }
    gGL.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return true;
}

bool BuildScene(Scene& scene)
{
    SetLogEntryHandler(QuietLog);
    if (!OpenBenchmarkGLWindow(scene.server, scene.display, "GL"))
        return false;
    int level = 12;
    if (!gGL.Init(level))
        return false;
    gGL.Invalidate(gl::Handle{0, gGL.GetContext()}, gl::Handle{0, gGL.GetContext()});
    scene.contents.resize(size_t(SizeOf(9)) + 64 + 64);
    for (size_t i = 0; i < scene.contents.size(); ++i)
        scene.contents[i] = uint8_t(i * 29 + 7);
    // The answers first: after a few frames each way, every buffer holds the last frame's bytes.
    {
        ManagerFrames managed(gGL);
        OrphanFrames orphaned;
        for (uint32_t frame = 0; frame < 12; ++frame)
        {
            managed.Frame(scene, frame);
            orphaned.Frame(scene, frame);
        }
        if (!Holds(scene, managed, 11) || !Holds(scene, orphaned, 11))
        {
            fprintf(stderr, "a buffer does not hold the frame's bytes\n");
            return false;
        }
    }
    return true;
}

bool Ready(benchmark::State& state)
{
    return SceneReady<Scene, BuildScene>(state, "no X server with GL");
}

void BM_GLBuffers_Manager(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    ManagerFrames frames(gGL);
    uint32_t frame = 0;
    for (auto _ : state)
        frames.Frame(scene, frame++);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBufferCount);
}

void BM_GLBuffers_Orphan(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    OrphanFrames frames;
    uint32_t frame = 0;
    for (auto _ : state)
        frames.Frame(scene, frame++);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBufferCount);
}

BENCHMARK(BM_GLBuffers_Manager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLBuffers_Orphan)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// A frame of rewrites through the manager at least as fast as the driver's orphaning.
BENCHMARK_COMPARE("BM_GLBuffers_Manager", "BM_GLBuffers_Orphan", "<=1.0");
