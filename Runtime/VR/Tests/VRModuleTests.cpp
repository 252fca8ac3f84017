#include <gtest/gtest.h>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceRegistry.h"

void InitializeModule_VR();
void CleanupModule_VR();

namespace
{
class VRModuleTest : public VRTextureTest
{
protected:
    void SetUp() override
    {
        VRTextureTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Build = static_cast<BuildSettings*>(
            Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Build);
        m_SavedVR = GetIVRDevice();
        SetRealGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        CleanupModule_VR();
        SetIVRDevice(m_SavedVR);
        SetRealGfxDevice(nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(m_Build);
        VRTextureTest::TearDown();
    }
    BuildSettings* m_Build = nullptr;
    IVRDevice* m_SavedVR = nullptr;
};

TEST_F(VRModuleTest, FirstEnabledDeviceThatInitialisesStartsAtTheFirstFrame)
{
    m_Build->enabledVRDevices = {core::string("None"), core::string("split")};
    CleanupModule_VR();
    InitializeModule_VR();
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.InitializationVREarlyUpdate);
    gPlayerLoopCallbacks.InitializationVREarlyUpdate();
    VRDevice* device = dynamic_cast<VRDevice*>(GetIVRDevice());
    ASSERT_NE(nullptr, device);
    EXPECT_EQ("split", device->GetDeviceName());
    EXPECT_TRUE(device->GetActive());
    // The split display takes no size: each eye is half the screen.
    EXPECT_EQ(960, device->GetEyeTextureWidth());
    EXPECT_EQ(1080, device->GetEyeTextureHeight());
    CleanupModule_VR();
    EXPECT_EQ(nullptr, GetIVRDevice());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.FrameEventsVRBeginFrame);
}

TEST_F(VRModuleTest, OnlyTheNoDeviceEntryEnabledStartsNothing)
{
    m_Build->enabledVRDevices = {core::string("None")};
    CleanupModule_VR();
    InitializeModule_VR();
    SetIVRDevice(nullptr);
    gPlayerLoopCallbacks.InitializationVREarlyUpdate();
    EXPECT_EQ(nullptr, GetIVRDevice());
    EXPECT_EQ(1u, GetRegisteredVRDevices().size());
}
} // namespace
