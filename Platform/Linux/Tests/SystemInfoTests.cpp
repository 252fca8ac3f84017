#include <gtest/gtest.h>

#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace
{
TEST(LinuxSystemInfo, PlatformFacts)
{
    EXPECT_EQ(13, int(systeminfo::GetRuntimePlatform()));
    EXPECT_STREQ("Lumbrel", systeminfo::GetRuntimePlatformString());
    EXPECT_TRUE(systeminfo::IsPlatformStandalone(systeminfo::GetRuntimePlatform()));
    EXPECT_EQ(kOperatingSystemFamilyLinux, systeminfo::GetOperatingSystemFamily());
    EXPECT_FALSE(systeminfo::IsHandheldPlatform());
    EXPECT_FALSE(systeminfo::SupportsAccelerometer());
    EXPECT_FALSE(systeminfo::SupportsLocationService());
    EXPECT_FALSE(systeminfo::SupportsVibration());
    EXPECT_FALSE(IsGearVRApplication());
}

class FakeAudio : public IAudio
{
public:
    int GetNumDevices() override { return m_Devices; }
    int m_Devices = 0;
};

TEST(LinuxSystemInfo, AudioNeedsTheModuleAndAnOutputDevice)
{
    ASSERT_EQ(nullptr, GetIAudio());
    EXPECT_FALSE(systeminfo::SupportsAudio());
    FakeAudio audio;
    SetIAudio(&audio);
    EXPECT_FALSE(systeminfo::SupportsAudio());
    audio.m_Devices = 2;
    EXPECT_TRUE(systeminfo::SupportsAudio());
    SetIAudio(nullptr);
    EXPECT_FALSE(systeminfo::SupportsAudio());
}
} // namespace
