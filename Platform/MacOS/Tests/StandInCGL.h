#pragma once
// CGL for this machine: pixel formats and contexts as records, each attribute list checked as CGL
// would (known codes, values where they belong, a 0 at the end), share groups followed, the
// current context kept per thread, and failures on request.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/MacOS/Tests/StandInMacPlatform.h"

class StandInCGL : public MacCGL
{
public:
    // CGL's codes for what the stand-in refuses.
    static constexpr int kBadAttribute = 10000;
    static constexpr int kBadPixelFormat = 10002;
    static constexpr int kBadContext = 10004;
    static constexpr int kBadMatch = 10010;
    static constexpr int kBadAlloc = 10016;

    // The next this many choices or creations fail with kBadAlloc (then they succeed again).
    int failChoices = 0;
    int failCreations = 0;
    int failPixelFormatDestroys = 0;
    int failContextDestroys = 0;
    int failDrawableClears = 0;
    // Samples beyond this are refused (as a renderer without them would).
    int maxSamples = 8;

    // Called at each choice, before it is made (outside the stand-in's lock).
    std::function<void()> onChoose;
    // Every list handed to ChoosePixelFormat, up to and without its 0.
    std::vector<std::vector<std::uint32_t>> chosenAttributes;
    // Lists refused as malformed, with the reason.
    std::vector<std::string> malformed;
    struct Context
    {
        Object pixelFormat = 0;
        Object share = 0;
        int shareGroup = 0;
        int swapInterval = -1;
        int destroys = 0;
        int presents = 0;
        int drawableClears = 0;
        int backingWidth = 0, backingHeight = 0; // 0 while no backing size was set
        std::vector<std::uint32_t> attributes;
    };
    // Every context ever made, by id (destroyed ones stay, with their destroy count).
    std::map<Object, Context> contexts;
    std::set<Object> livePixelFormats;
    int pixelFormatDestroys = 0;
    int flushes = 0;
    // The swap interval set by each call, in order.
    std::vector<std::pair<Object, int>> swapIntervals;

    // The display mask of a display id: bit (id - 1).
    std::uint32_t DisplayIDToOpenGLDisplayMask(std::uint32_t display) override;

    int ChoosePixelFormat(const std::uint32_t* attributes, Object& pixelFormat, int& virtualScreens) override;
    int DestroyPixelFormat(Object pixelFormat) override;
    int CreateContext(Object pixelFormat, Object share, Object& context) override;
    int DestroyContext(Object context) override;
    const char* GetErrorString(int error) override;
    int SetCurrentContext(Object context) override;
    Object GetCurrentContext() override;
    int SetSwapInterval(Object context, int interval) override;
    int FlushDrawable(Object context) override;
    int SetSurfaceBackingSize(Object context, int width, int height) override;
    int ClearDrawable(Object context) override;
    // Each full-screen attachment (context, display mask); failFullScreens of them fail first.
    std::vector<std::pair<Object, std::uint32_t>> fullScreens;
    int failFullScreens = 0;
    int SetFullScreenOnDisplay(Object context, std::uint32_t displayMask) override;
    void Flush() override { ++flushes; }

    bool IsLive(Object context) const;
    // The contexts still alive.
    int LiveContextCount() const;
    // The context current on the thread (0: none).
    Object CurrentOn(std::thread::id thread) const;

private:
    mutable std::mutex m_Mutex;
    Object m_Next = 0x100;
    int m_NextShareGroup = 1;
    std::map<Object, std::vector<std::uint32_t>> m_PixelFormats;
    std::map<std::thread::id, Object> m_Current;
};

// The stand-in platform with CGL.
class StandInCGLPlatform : public StandInMacPlatform
{
public:
    StandInCGL cgl;
    MacCGL* GetCGL() override { return &cgl; }
};
