#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Input/VirtualJoystickManager.h"

namespace
{
double s_JoystickClock = 0.0;
std::vector<std::string> s_PhysicalJoysticks;

double JoystickTestClock()
{
    return s_JoystickClock;
}

void PhysicalTestJoysticks(std::vector<std::string>& names)
{
    names.insert(names.end(), s_PhysicalJoysticks.begin(), s_PhysicalJoysticks.end());
}

class VirtualJoysticks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_JoystickClock = 0.0;
        s_PhysicalJoysticks = {"pad A", "pad B"};
    }
    VirtualJoystickManager manager{&JoystickTestClock, &PhysicalTestJoysticks};
};

TEST_F(VirtualJoysticks, NumberedAfterThePhysicalOnesAndShiftedOnlyByARefresh)
{
    EXPECT_EQ(2, manager.ConnectVirtualJoystick("left hand"));
    EXPECT_EQ(3, manager.ConnectVirtualJoystick("right hand"));
    EXPECT_EQ(2, manager.ConnectVirtualJoystick("left hand")); // connecting again finds it

    // A pad plugged in shows in the shell's list at once, in the numbering after the next refresh.
    s_PhysicalJoysticks.push_back("pad C");
    std::vector<std::string> physical;
    manager.GetPhysicalJoystickNames(physical);
    EXPECT_EQ(3u, physical.size());
    s_JoystickClock = 1.0;
    EXPECT_EQ(2, manager.GetVirtualJoystickIndex("left hand"));
    s_JoystickClock = 1.5;
    EXPECT_EQ(3, manager.GetVirtualJoystickIndex("left hand"));
    EXPECT_EQ(4, manager.GetVirtualJoystickIndex("right hand"));
}

TEST_F(VirtualJoysticks, LookupsCreateNothingAndDisconnectedOnesKeepTheirPlace)
{
    EXPECT_EQ(-1, manager.GetVirtualJoystickIndex("never"));
    EXPECT_EQ(-1, manager.ConnectVirtualJoystick(nullptr));
    std::vector<std::string> names = {"stale"};
    manager.GetVirtualJoystickNames(names);
    EXPECT_TRUE(names.empty());

    manager.ConnectVirtualJoystick("left hand");
    manager.ConnectVirtualJoystick("right hand");
    manager.SetVirtualJoystickConnectedState("left hand", false);
    manager.GetVirtualJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"", "right hand"}), names);
    EXPECT_EQ(2, manager.GetVirtualJoystickIndex("left hand")); // still numbered
    manager.SetVirtualJoystickConnectedState("left hand", true);
    manager.GetVirtualJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"left hand", "right hand"}), names);
    EXPECT_EQ(-1, manager.GetVirtualJoystickIndex("never"));
    manager.GetVirtualJoystickNames(names);
    EXPECT_EQ(2u, names.size());
}
} // namespace
