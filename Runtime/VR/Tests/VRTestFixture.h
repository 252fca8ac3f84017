/*
 * Puts the graphics side of the engine into a known state for a test and takes it back afterwards.
 * SetUp raises the capabilities so that texture size, format and sample count are not what limits
 * a test, then installs the device, the render texture map and the screen, and TearDown undoes
 * this in nearly the reverse order. A test makes target creation fail by setting a threshold on
 * the fixture's device.
 */
#pragma once
// The set-up of the tests that make eye textures: render textures over a null device that can be
// told to refuse targets, and a 1920 x 1080 screen.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/RuntimeStartup.h"

// Refuses every render target from the given query on, so a build can fail part-way.
class RefusingGfxDevice : public NullGfxDevice
{
public:
    // With a threshold of 2, queries 0 and 1 get the normal answer and each later one is refused.
    // While the threshold is negative the && stops early, so those queries are not counted.
    bool IsRenderTargetConfigValid(uint32_t width, uint32_t height, int format, int depthFormat) override
    {
        if (refuseFromQuery >= 0 && queries++ >= refuseFromQuery)
            return false;
        return GfxDevice::IsRenderTargetConfigValid(width, height, format, depthFormat);
    }
    int refuseFromQuery = -1;
    int queries = 0;
};

class Screen1920x1080 : public ScreenManager
{
public:
    int GetWidth() const override { return 1920; }
    int GetHeight() const override { return 1080; }
    float GetDPI() const override { return 96.0f; }
    static ScreenManager* Make() { return new Screen1920x1080(); }
};

class VRTextureTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        if (Tavlo::Type::FindTypeByName("RenderTexture") == nullptr || TypeOf<RenderTexture>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 16384;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        caps.hasMultiSample = true;
        caps.has2DArrayTexture = true;
        SetGfxDevice(&m_Device);
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        m_SavedFactory = GetScreenManagerFactory();
        // The old manager goes first, because InitScreenManager is to build the new one from the
        // factory set in between.
        ReleaseScreenManager();
        SetScreenManagerFactory(&Screen1920x1080::Make);
        InitScreenManager();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
        // A map that was already running before this test is left running.
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RuntimeStartupTest::TearDown();
    }

    RefusingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    bool m_StartedMap = false;
    ScreenManagerFactory m_SavedFactory = nullptr;
};
