#include <gtest/gtest.h>

#include <string>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The GL device's start-up returned false at six points and said nowhere which one refused.
TEST(GfxDeviceGLESInit, ARefusedStartUpSaysWhichStepRefused)
{
    ASSERT_FALSE(IsMasterGraphicsContextValid()) << "this test needs a process without a GL context";
    const struct
    {
        int level;
        const char* expected;
    } cases[] = {
        {99, "GfxDeviceGLES::Init: 99 is not an OpenGL device level\n"},
        {0, "GfxDeviceGLES::Init: 0 is not an OpenGL device level\n"},
        // No window made a master context, so there is none for the device to start on.
        {kGfxLevelCore45, "GfxDeviceGLES::Init: no OpenGL context could be made for level <OpenGL 4.5>\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        LogCapture log;
        GfxDeviceGLES* device = TAVLO_NEW(GfxDeviceGLES, kMemGfxDevice);
        EXPECT_FALSE(device->Init(c.level));
        TAVLO_DELETE(device, kMemGfxDevice);
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << log.Text();
        EXPECT_EQ(kLogTypeError, lines[0].type);
        EXPECT_EQ(c.expected, lines[0].text.substr(0, lines[0].text.find('\n') + 1));
    }
}

// The texture records of textures still registered when the device went were dropped with the map.
TEST(GfxDeviceGLESInit, TheDeviceGoingFreesTheRecordsOfTexturesStillRegistered)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemGfxDevice);
    ASSERT_NE(nullptr, allocator);
    // What the first device and the map make once is made before the count.
    TextureIdMap::Initialize();
    TAVLO_DELETE(TAVLO_NEW(GfxDeviceGLES, kMemGfxDevice), kMemGfxDevice);
    const int blocksBefore = allocator->GetNumberOfAllocations();
    const size_t bytesBefore = allocator->GetAllocatedMemorySize();
    GfxDeviceGLES* device = TAVLO_NEW(GfxDeviceGLES, kMemGfxDevice);
    const TextureID textures[] = {TextureID(7301), TextureID(7302), TextureID(7303)};
    for (const TextureID texture : textures)
        ASSERT_NE(nullptr, TextureIdMapGLES_QueryOrAlloc(texture));
    TextureIdMapGLES_Remove(textures[1]);
    TAVLO_DELETE(device, kMemGfxDevice);
    for (const TextureID texture : textures)
        EXPECT_FALSE(TextureIdMap::Contains(texture)) << texture.m_ID;
    EXPECT_EQ(blocksBefore, allocator->GetNumberOfAllocations());
    EXPECT_EQ(bytesBefore, allocator->GetAllocatedMemorySize());
}
} // namespace
