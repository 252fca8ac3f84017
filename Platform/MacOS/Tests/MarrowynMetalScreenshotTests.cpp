// The sample game run by Marrowyn over the stand-in platform and the stand-in of Metal: its frames
// render through the Metal device, and a screenshot taken after ten of them holds the pixels of
// the device's back buffer, the PNG's top row being the frame's top (the engine reads it bottom
// row first).
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/TavloGraphicsMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/CaptureScreenshot.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows top down
};

bool ReadPNG(const std::string& path, Picture& picture)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture.width = int(png_get_image_width(png, info));
    picture.height = int(png_get_image_height(png, info));
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8)
        longjmp(png_jmpbuf(png), 1);
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y)
        png_read_row(png, picture.rgb.data() + size_t(y) * size_t(picture.width) * 3, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

// Runs the game on a Metal device over the stand-in; after at least ten frames the frame is
// captured and the back buffer's pixels (BGRA, top down) are written beside it. The pixels are
// compared only for a device on the main thread: a render thread may draw over the pattern the
// capture writes into the back buffer.
[[noreturn]] void RunMetalGameAndCapture(const std::string& bundle, const std::string& shot,
                                         const std::string& backBuffer, bool threaded = false)
{
    dup2(2, 1);
    metal::StandInMetal gpu;
    StandInMetal platform;
    platform.bundlePath = bundle;
    platform.devices = {StandInMetal::Device{}};
    platform.gpu = &gpu;
    platform.bundles["/System/Library/Frameworks/Metal.framework"] = 77;
    const auto capture = [&]
    {
        const int frames = GetTimeManager().GetFrameCount();
        if (threaded)
        {
            // The back buffer and the stand-in's pixels are the render thread's: only the quit is
            // looked at.
            fprintf(stderr, "renderer %d, %s frames\n", int(GetGfxDevice().GetRenderer()),
                    frames >= 10 ? "ten" : "too few");
            GetInputManager().QuitApplication();
            return;
        }
        const metal::RenderSurfaceMetal& surface = metal::g_BackBufferColorSurface;
        // A multisampled back buffer is read through its resolve texture.
        const metal::TextureHandle held = surface.resolveTexture != nullptr ? surface.resolveTexture : surface.texture;
        fprintf(stderr, "renderer %d, %s frames, back buffer %dx%d, %s\n", int(GetGfxDevice().GetRenderer()),
                frames >= 10 ? "ten" : "too few", surface.width, surface.height,
                surface.resolveTexture != nullptr ? "resolved" : "single-sampled");
        // What a rendering plug-in gets of the running device.
        const ITavloGraphicsMetal* plugin = reinterpret_cast<const ITavloGraphicsMetal*>(
            GetTavloInterfaces()->GetInterface(kTavloGraphicsMetalInterfaceGUID));
        fprintf(stderr, "plug-ins see the bundle %llu and %s\n",
                plugin != nullptr ? static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(plugin->MetalBundle()))
                                  : 0ull,
                plugin != nullptr && plugin->MetalDevice() == static_cast<metal::MetalApi*>(&gpu) ? "the device"
                                                                                                  : "no device");
        // The shaders of the sample game are not built for Metal, so its frames are the camera's
        // clear: rows of their own are written over it so that a flip or a shift would show.
        gpu.WaitForIdle();
        std::vector<uint8_t> rows(size_t(surface.width) * size_t(surface.height) * 4);
        for (int y = 0; y < surface.height; ++y)
            for (int x = 0; x < surface.width; ++x)
            {
                uint8_t* p = rows.data() + (size_t(y) * size_t(surface.width) + size_t(x)) * 4;
                p[0] = uint8_t(x * 7);
                p[1] = uint8_t(y * 3);
                p[2] = uint8_t(x + y);
                p[3] = 255;
            }
        metal::Region all;
        all.width = surface.width;
        all.height = surface.height;
        if (frames >= 10)
            gpu.ReplaceRegion(held, all, 0, 0, rows.data(), size_t(surface.width) * 4, 0);
        CaptureScreenshotImmediate(shot.c_str(), 0, 0, surface.width, surface.height);
        gpu.WaitForIdle();
        std::ofstream out(backBuffer, std::ios::binary);
        for (int y = 0; y < surface.height; ++y)
            for (int x = 0; x < surface.width; ++x)
            {
                const uint32_t pixel = gpu.PixelOf(held, x, y);
                out.write(reinterpret_cast<const char*>(&pixel), 4);
            }
        GetInputManager().QuitApplication();
    };
    platform.At(0.5, capture);
    platform.runUntil = 5.0;
    // "-force-metal" is read on macOS only, and the sample game's build lists OpenGL alone.
    g_ForcedGfxRenderer = kGfxRendererMetal;
    std::vector<char*> arguments = {const_cast<char*>("Marrowyn"),
                                    const_cast<char*>("-force-gfx-without-build"),
                                    const_cast<char*>("-popupwindow"),
                                    const_cast<char*>("-screen-fullscreen"),
                                    const_cast<char*>("0"),
                                    const_cast<char*>("-screen-width"),
                                    const_cast<char*>("320"),
                                    const_cast<char*>("-screen-height"),
                                    const_cast<char*>("240")};
    if (!threaded)
        arguments.push_back(const_cast<char*>("-force-gfx-st"));
    PlayerMain(int(arguments.size()), arguments.data());
    std::_Exit(3);
}

// A bundle whose resources are the sample game's data folder and the built-in resources beside it.
bool MakeSampleGameBundle(const std::string& bundle)
{
    const char* binaries = getenv("TAVLO_TEST_BINARY_DIR");
    if (binaries == nullptr)
        return false;
    const std::string game = std::string(binaries) + "/Platform/Linux/Lumbrel_Data";
    const std::string resources = bundle + "/Contents/Resources";
    return system(("mkdir -p '" + resources + "' && ln -s '" + game + "' '" + resources + "/Data' && ln -s '" + game +
                   "/tavlo default resources' '" + resources + "/tavlo default resources'")
                      .c_str()) == 0;
}

TEST(MarrowynMetal, AScreenshotAfterTenFramesHoldsTheBackBuffersPixels)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    const std::string bundle = folder.PathOf("Game.app");
    ASSERT_TRUE(MakeSampleGameBundle(bundle));
    // The death test's child runs this body again in a process of its own, with a folder of its own:
    // the files it leaves for this process are named after this process.
    const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const std::string stem = "/tmp/marrowyn-metal-" + std::to_string(child ? getppid() : getpid());
    const std::string shot = stem + "-shot.png";
    const std::string backBuffer = stem + "-backbuffer.bgra";
    EXPECT_EXIT(RunMetalGameAndCapture(bundle, shot, backBuffer), testing::ExitedWithCode(0),
                "renderer 16, ten frames, back buffer [1-9][0-9]*x[1-9][0-9]*, (resolved|single-sampled)\n"
                "plug-ins see the bundle 77 and the device\n");

    Picture picture;
    const bool read = ReadPNG(shot, picture);
    std::ifstream in(backBuffer, std::ios::binary);
    std::vector<uint8_t> bgra((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    remove(shot.c_str());
    remove(backBuffer.c_str());
    ASSERT_TRUE(read);
    ASSERT_EQ(size_t(picture.width) * size_t(picture.height) * 4, bgra.size());
    // The frame is no single colour: the comparison would not see rows trade places otherwise.
    int mismatches = 0;
    bool varies = false;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const uint8_t* stored = bgra.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 4;
            const uint8_t* png = picture.rgb.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
            if (png[0] != stored[2] || png[1] != stored[1] || png[2] != stored[0])
                ++mismatches;
            varies = varies || memcmp(stored, bgra.data(), 3) != 0;
        }
    EXPECT_EQ(0, mismatches) << picture.width << " x " << picture.height;
    EXPECT_TRUE(varies) << "the frame is one colour";
}
// A threaded Metal player aborted at quit: the real device, destroyed on the main thread after its
// render thread ended, let the shell's surfaces go, and the shell asked the dying client for the
// device's ownership. The game runs threaded and ends with status 0.
TEST(MarrowynMetal, AThreadedDeviceQuitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    const std::string bundle = folder.PathOf("Game.app");
    ASSERT_TRUE(MakeSampleGameBundle(bundle));
    const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const std::string stem = "/tmp/marrowyn-metal-threaded-" + std::to_string(child ? getppid() : getpid());
    EXPECT_EXIT(RunMetalGameAndCapture(bundle, stem + "-shot.png", stem + "-backbuffer.bgra", true),
                testing::ExitedWithCode(0), "renderer 16, ten frames");
}
} // namespace
