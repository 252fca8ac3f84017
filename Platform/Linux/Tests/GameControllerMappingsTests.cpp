/*
 * Runs controller mapping strings through the Linux joystick code against fake input devices and
 * checks the rules, the log text and the GUIDs that come out. The fixture opens one fake pad, and
 * its tests then apply a mapping to that open joystick and read back its rule list and the
 * captured log. The remaining tests need no fixture: they check GUID text built from bus, vendor,
 * product and version, then take the table of default mappings row by row.
 */
#include <gtest/gtest.h>

#include <linux/input.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/GameControllerMappings.h"
#include "Platform/Linux/JoystickDevices.h"
#include "Platform/Linux/Tests/FakeInputDevices.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Tests/Support/LogCapture.h"

#if HAVE_SDL2
#include <SDL2/SDL.h>
#endif

namespace
{
using Linux::JoystickInfo;

const char kEvent[] = "/dev/input/event0";

// The full pad, open as an event device.
class MappingTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // The pad has to be registered under the path before that path can be opened.
        m_Devices.Add(kEvent, MakeFullPad());
        // The device is opened with a rule so that its maps exist; each test then applies its own.
        ASSERT_TRUE(Linux::OpenEventDevice(kEvent, SplitMapping("guid,Pad,a:b0"), m_Joystick));
        // Drops what opening the pad logged, so a test starts with an empty log.
        m_Log.Clear();
    }
    // Runs before the fixture's members are destroyed, so the joystick is closed while the fake
    // devices still exist.
    void TearDown() override { Linux::CloseJoystickDevice(m_Joystick); }
    // Supplies the two leading fields, GUID and name, so a test passes only the rules. The name is
    // why accepted rules are logged with "Pad: " in front. Clearing first leaves just this call's
    // messages in the log, which lets tests compare the whole text.
    bool Apply(const std::string& mapping)
    {
        m_Log.Clear();
        return Linux::ApplyGameControllerMapping(m_Joystick, SplitMapping("guid,Pad," + mapping));
    }

    FakeInputDevices m_Devices;
    JoystickInfo m_Joystick;
};

TEST_F(MappingTest, MalformedFieldsAreLoggedAndSkipped)
{
    // Each field fails at a different point: an unknown element name, an empty or doubled value,
    // an unknown input letter, a hat without both index and mask, or a number too large to hold.
    // "Leftx" shows that names are case-sensitive, since "leftx" is accepted below.
    const struct
    {
        const char* field;
        const char* message;
    } cases[] = {
        {"platform:Linux", "Unknown mapping for 'platform': skipping\n"},
        {"guide:", "Couldn't parse mapping 'guide:': skipping\n"},
        {"a:b1:c", "Couldn't parse mapping 'a:b1:c': skipping\n"},
        {"a:x3", "Unknown input type 'x': skipping\n"},
        {"dpup:h01", "Error parsing hat index '01': skipping\n"},
        {"dpup:h0.", "Error parsing hat index '0.': skipping\n"},
        {"a:b99999999999999999999", "Error parsing index '99999999999999999999': skipping\n"},
        {"dpup:h0.99999999999999999999", "Error parsing index '99999999999999999999': skipping\n"},
        {"Leftx:a0", "Unknown mapping for 'Leftx': skipping\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field);
        // The good field after the bad one still applies.
        EXPECT_TRUE(Apply(std::string(c.field) + ",b:b2"));
        EXPECT_EQ(std::string(c.message) + "Pad: Mapping b2.0 to b1\n", m_Log.Text());
        // The joystick is shared by all the cases, so a count of one also shows that applying a
        // mapping replaces the earlier rules instead of adding to them.
        ASSERT_EQ(1u, m_Joystick.mappings.size());
        EXPECT_EQ(2, m_Joystick.mappings[0].inputIndex);
    }
}

TEST_F(MappingTest, RulesTakeTheElementsOutputAndTheFieldsInput)
{
    // The D-pad elements land on axes: dpup with hat mask 1 on a7, dpright with mask 2 on a6.
    // "bxyz" and a bare "b" have no digits and read as button 0 without a message, unlike an
    // overflowing number. The empty field between the two commas yields neither rule nor message,
    // which leaves seven.
    ASSERT_TRUE(Apply("a:b3,leftx:a1,dpup:h0.1,dpright:h0.2,x:bxyz,y:b,,righttrigger:a5"));
    EXPECT_EQ("Pad: Mapping b3.0 to b0\n"
              "Pad: Mapping a1.0 to a0\n"
              "Pad: Mapping h0.1 to a7\n"
              "Pad: Mapping h0.2 to a6\n"
              "Pad: Mapping b0.0 to b2\n"
              "Pad: Mapping b0.0 to b3\n"
              "Pad: Mapping a5.0 to a5\n",
              m_Log.Text());
    ASSERT_EQ(7u, m_Joystick.mappings.size());
    for (const Linux::InputMap& rule : m_Joystick.mappings)
        EXPECT_TRUE(rule.calibrated) << char(rule.inputType) << rule.inputIndex;
    // Buttons keep the element's scale; axes and hats take theirs from the axis range.
    EXPECT_EQ(1.0f, m_Joystick.mappings[0].scale);
    // 65536 raw steps are spread over an output span of 2, hence 2/65536 for each step.
    EXPECT_FLOAT_EQ(2.0f / 65536.0f, m_Joystick.mappings[1].scale);
    EXPECT_EQ(1.0f, m_Joystick.mappings[2].scale);
}

TEST_F(MappingTest, MaskZeroHatRulesStayUncalibratedAndNeverFire)
{
    // Both rules drive the same output, a7, but only the second has a mask bit that can match.
    ASSERT_TRUE(Apply("dpup:h0.0,dpup:h0.1"));
    ASSERT_EQ(2u, m_Joystick.mappings.size());
    EXPECT_FALSE(m_Joystick.mappings[0].calibrated);
    m_Devices.WriteEvent(kEvent, EV_ABS, ABS_HAT0Y, -1);
    Linux::ReadEventDevice(m_Joystick);
    // The -1 comes from the second rule: raw -1 times the hat scale of 1.
    EXPECT_EQ(-1.0f, m_Joystick.axes[7]);
    EXPECT_FALSE(m_Joystick.mappings[0].calibrated);
}

TEST_F(MappingTest, NoRuleAtAllIsNoController)
{
    // Success means at least one rule was made. Here both fields are refused; the second call has
    // nothing after the name.
    EXPECT_FALSE(Apply("platform:Linux,touchpad:b1"));
    EXPECT_FALSE(Linux::ApplyGameControllerMapping(m_Joystick, SplitMapping("guid,Pad")));
}

TEST(JoystickGUIDTest, FormatsLowByteFirst)
{
    // Each 16-bit number becomes two bytes, low byte first, followed by two zero bytes: 0x045e
    // gives "5e040000". Four numbers make 32 hex digits.
    EXPECT_EQ("030000005e0400008e02000014010000", Linux::FormatJoystickGUID(3, 0x045e, 0x028e, 0x0114));
    EXPECT_EQ("00000000ffff00000100000000010000", Linux::FormatJoystickGUID(0, 0xffff, 1, 0x100));
}

TEST(JoystickGUIDTest, EventNodeIdentity)
{
    FakeInputDevices devices;
    // A zero bus still gives a GUID, but a zero vendor, product or version, or a device without an
    // id, gives an empty string.
    const struct
    {
        uint16_t bus, vendor, product, version;
        bool hasId;
        const char* guid;
    } cases[] = {
        {3, 0x045e, 0x028e, 0x0114, true, "030000005e0400008e02000014010000"},
        {0, 0x045e, 0x028e, 0x0114, true, "000000005e0400008e02000014010000"},
        {3, 0, 0x028e, 0x0114, true, ""},
        {3, 0x045e, 0, 0x0114, true, ""},
        {3, 0x045e, 0x028e, 0, true, ""},
        {3, 0x045e, 0x028e, 0x0114, false, ""},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        FakeInputDevice device;
        device.id.bustype = c.bus;
        device.id.vendor = c.vendor;
        device.id.product = c.product;
        device.id.version = c.version;
        device.hasId = c.hasId;
        const std::string path = "/dev/input/event" + std::to_string(index++);
        devices.Add(path, device);
        EXPECT_EQ(c.guid, Linux::GetEventDeviceGUID(path)) << path;
    }
    EXPECT_EQ("", Linux::GetEventDeviceGUID("/dev/input/event99"));
    // Every node opened to read its id was closed again, also where no GUID resulted.
    EXPECT_EQ(0, devices.OpenCount());
}

TEST(DefaultControllerMappingsTest, RowsNameTheirDevicesAndParseOnAPad)
{
    // Listed in the table's row order, so a row added to the table needs its GUID at the same
    // position here. A list that is too short still compiles and ends in null pointers.
    const char* const kGUIDs[Linux::kDefaultControllerMappingCount] = {
        "03000000ba2200002010000001010000", "030000006d04000018c2000010010000", "030000006d04000019c2000010010000",
        "030000006d0400001dc2000014400000", "030000006d0400001ec2000020200000", "030000006d04000019c2000011010000",
        "030000006d0400001fc2000005030000", "030000004c0500006802000011010000", "030000004c050000c405000011010000",
        "050000004c050000c405000000010000", "03000000de280000ff11000001000000", "030000005e0400008e02000014010000",
        "030000005e0400008e02000010010000", "030000005e0400001907000000010000", "030000005e0400009102000007010000",
        "060000004c0500006802000000010000", "030000008f0e00001200000010010000", "030000004f04000009d0000000010000",
        "030000004f04000008d0000000010000", "03000000100800000100000010010000", "03000000a306000023f6000011010000",
        "030000004f04000020b3000010010000", "030000004f04000023b3000000010000", "030000008f0e00000300000010010000",
        "030000006d04000016c2000010010000", "03000000260900008888000000010000", "030000006d04000011c2000010010000",
        "05000000d6200000ad0d000001000000", "0300000000f000000300000000010000", "030000006f0e00001f01000000010000",
        "03000000280400000140000000010000", "030000005e0400008902000021010000", "030000006f0e00001e01000011010000",
        "030000008916000000fd000024010000", "030000004f04000000b3000010010000", "03000000250900000500000000010000",
        "03000000790000000600000010010000", "03000000666600000488000000010000", "05000000362800000100000002010000",
        "05000000362800000100000003010000", "030000008916000001fd000024010000", "030000005e040000d102000001010000",
        "03000000790000001100000010010000", "050000007e0500003003000001000000", "030000005e0400008e02000004010000",
    };
    FakeInputDevices devices;
    // One pad serves all rows, because opening does not compare a row's GUID with the device.
    devices.Add(kEvent, MakeFullPad());
    for (int row = 0; row < Linux::kDefaultControllerMappingCount; ++row)
    {
        SCOPED_TRACE(row + 1);
        const std::vector<std::string> fields = SplitMapping(Linux::kDefaultControllerMappings[row]);
        // Guards fields[0] and asks for a GUID, a name and at least one more field.
        ASSERT_GE(fields.size(), 3u);
        EXPECT_EQ(kGUIDs[row], fields[0]);
        const bool platformField =
            std::string(Linux::kDefaultControllerMappings[row]).find("platform:Linux") != std::string::npos;
        // Positions count from 1, so inserting or moving a row shifts these numbers.
        EXPECT_EQ(row + 1 == 32 || row + 1 == 33 || row + 1 >= 39, platformField);
        LogCapture log;
        JoystickInfo joystick;
        ASSERT_TRUE(Linux::OpenEventDevice(kEvent, fields, joystick));
        // Every element of the canonical layout but those a row leaves out is set, and only
        // unparseable and platform fields are refused.
        for (const LogCapture::Line& line : log.Lines())
            EXPECT_TRUE(BeginsWith(line.text.c_str(), "Mapping raw axis") ||
                        BeginsWith(line.text.c_str(), "Pad: Mapping") ||
                        line.text == "Unknown mapping for 'platform': skipping\n" ||
                        BeginsWith(line.text.c_str(), "Couldn't parse mapping '"))
                << line.text;
        EXPECT_GE(joystick.mappings.size(), 10u);
        Linux::CloseJoystickDevice(joystick);
    }
}

#if HAVE_SDL2
TEST(DefaultControllerMappingsTest, ThePublishedParserAcceptsEveryRow)
{
    // Zero is success; the mappings are only tried once the controller subsystem is up.
    ASSERT_EQ(0, SDL_Init(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    // SDL returns 1 for an added mapping, 0 for an updated one and -1 on error, so a repeated GUID
    // passes too.
    for (int row = 0; row < Linux::kDefaultControllerMappingCount; ++row)
        EXPECT_GE(SDL_GameControllerAddMapping(Linux::kDefaultControllerMappings[row]), 0)
            << "row " << row + 1 << ": " << SDL_GetError();
    SDL_Quit();
}
#endif
} // namespace
