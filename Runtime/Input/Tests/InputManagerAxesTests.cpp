// The input manager's virtual axes: the default list, each kind's step from frame to frame
// (sensitivity, gravity, snap, dead zone, invert), the stored project setting in every transfer
// kind with the conversion of older settings, and the live-state snapshot against hostile counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"

namespace
{
// Each test builds its own manager through here, so held keys, joystick positions and edited axis
// lists don't carry over from one test to the next. The object is constructed straight into the
// caller's variable.
InputManager MakeManager()
{
    return InputManager(kMemBaseObject, kCreateObjectDefault);
}

TEST(InputManagerAxesTest, TheDefaultListInItsOrder)
{
    InputManager input(kMemBaseObject, kCreateObjectDefault);
    const std::vector<InputAxis>& axes = input.GetInputAxes();
    // The rows are compared by index, so their order is part of what is checked. Names may repeat:
    // "Horizontal" stands at 0 as a key axis and at 9 as a joystick axis, and "Submit" takes two
    // rows to cover four buttons.
    const struct
    {
        const char* name;
        int type;
        const char *positive, *negative, *altPositive, *altNegative;
        int axis;
    } expected[] = {
        {"Horizontal", 0, "right", "left", "d", "a", 0},
        {"Vertical", 0, "up", "down", "w", "s", 0},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 0},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 0},
        {"Fire3", 0, "left shift", "", "mouse 2", "", 0},
        {"Jump", 0, "space", "", "", "", 0},
        {"Mouse X", 1, "", "", "", "", 0},
        {"Mouse Y", 1, "", "", "", "", 1},
        {"Mouse ScrollWheel", 1, "", "", "", "", 2},
        {"Horizontal", 2, "", "", "", "", 0},
        {"Vertical", 2, "", "", "", "", 1},
        {"Fire1", 0, "joystick button 0", "", "", "", 0},
        {"Fire2", 0, "joystick button 1", "", "", "", 0},
        {"Fire3", 0, "joystick button 2", "", "", "", 0},
        {"Jump", 0, "joystick button 3", "", "", "", 0},
        {"Submit", 0, "return", "", "joystick button 0", "", 0},
        {"Submit", 0, "enter", "", "space", "", 0},
        {"Cancel", 0, "escape", "", "joystick button 1", "", 0},
    };
    // This has to be fatal: the loop below indexes the expected rows with the manager's own size
    // and would run past the array if the manager had more axes.
    ASSERT_EQ(std::size(expected), axes.size());
    for (size_t i = 0; i < axes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const InputAxis& a = axes[i];
        EXPECT_EQ(expected[i].name, a.m_Name);
        EXPECT_EQ(expected[i].type, a.type);
        EXPECT_EQ(StringToKey(expected[i].positive), a.positiveButton);
        EXPECT_EQ(StringToKey(expected[i].negative), a.negativeButton);
        EXPECT_EQ(StringToKey(expected[i].altPositive), a.altPositiveButton);
        EXPECT_EQ(StringToKey(expected[i].altNegative), a.altNegativeButton);
        EXPECT_EQ(expected[i].axis, a.axis);
        // Index 10, the joystick's "Vertical", is the one default axis that is inverted.
        EXPECT_EQ(i == 10, a.invert);
    }
    EXPECT_EQ(271, axes[16].positiveButton) << "the keypad's enter";
    EXPECT_EQ(13, axes[15].positiveButton) << "the main return key";
    EXPECT_EQ(3.0f, axes[0].sensitivity);
    EXPECT_EQ(3.0f, axes[0].gravity);
    EXPECT_TRUE(axes[0].snap);
    // With sensitivity 1000 a button axis reaches its limit of 1 in any frame of a millisecond or
    // longer (1000 * 0.001 = 1), so "Fire1" acts as a switch where "Horizontal" ramps.
    EXPECT_EQ(1000.0f, axes[2].sensitivity);
    EXPECT_EQ(0.19f, axes[9].dead);
    EXPECT_EQ(0.0f, axes[6].dead);

    // Reset brings the list back after it was replaced.
    input.GetInputAxes().resize(1);
    // The composition text is changed along with the list, as Reset must restore both.
    input.m_CompositionString = "ka";
    input.Reset();
    EXPECT_EQ(18u, input.GetInputAxes().size());
    EXPECT_EQ("", input.m_CompositionString);
}

TEST(InputManagerAxesTest, TypedCharactersAndJoystickButtonNames)
{
    // Each pair is input and expected output. Codes 3 and 13 become the line feed 10 and 127
    // becomes the backspace 8, while 0, plain letters and characters above one byte pass through
    // unchanged.
    const uint16_t cases[][2] = {{3, 10}, {13, 10}, {10, 10}, {127, 8}, {8, 8}, {'a', 'a'}, {0, 0}, {0x20ac, 0x20ac}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], NormalizeInputCharacter(c[0])) << c[0];
    EXPECT_EQ("joystick 3 button 7", GetJoystickButtonName(3, 7));
    // Joystick 0 means any joystick, so its name leaves the number out.
    EXPECT_EQ("joystick button 7", GetJoystickButtonName(0, 7));
    // The built name must be one the key table knows. Numbered joysticks start at 350 with 20
    // buttons each: 350 + 2 * 20 + 7 = 397.
    EXPECT_EQ(397, StringToKey(GetJoystickButtonName(3, 7)));
}

TEST(InputManagerAxesTest, AHeldKeyRampsBySensitivityAndFallsByGravity)
{
    // "Horizontal" by default: sensitivity 3, gravity 3, snap. Frames of 0.1 s.
    InputManager input = MakeManager();
    const int right = StringToKey("right"), left = StringToKey("left");
    // One whole frame: the axes advance by 0.1 s, the frame's pressed and released marks are
    // closed, and the value is read afterwards, which also shows that it survives the end of the
    // frame.
    const auto step = [&input]
    {
        input.ProcessInput(0.1f);
        input.InputEndFrame();
        return input.GetAxis("Horizontal");
    };
    input.SetKeyState(right, true);
    // Each frame adds 3 * 0.1 = 0.3. The fourth would give 1.2 and is held at 1.
    const float up[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : up)
        EXPECT_NEAR(expected, step(), 1e-5f);
    // The raw value is the held direction alone, without the ramp.
    EXPECT_EQ(1.0f, input.GetAxisRaw("Horizontal"));
    input.SetKeyState(right, false);
    // Gravity takes 3 * 0.1 = 0.3 a frame. From 0.1 the value stops at 0 and does not swing to
    // -0.2.
    const float down[] = {0.7f, 0.4f, 0.1f, 0.0f, 0.0f};
    for (float expected : down)
        EXPECT_NEAR(expected, step(), 1e-5f);
    EXPECT_EQ(0.0f, input.GetAxisRaw("Horizontal"));

    // Snap: the opposite key first sets the value to 0, the next frame moves it.
    input.SetKeyState(right, true);
    // Two frames bring the value to 0.6, so there is something to snap away when the direction
    // changes.
    step();
    step();
    input.SetKeyState(right, false);
    input.SetKeyState(left, true);
    EXPECT_EQ(0.0f, step());
    EXPECT_NEAR(-0.3f, step(), 1e-5f);
    // Both directions held keep the value.
    input.SetKeyState(right, true);
    // With both keys down neither sensitivity nor gravity acts, so the value stays where the last
    // frame left it.
    EXPECT_NEAR(-0.3f, step(), 1e-5f);

    // Without snap the opposite key works against the value with sensitivity and gravity.
    InputManager loose = MakeManager();
    // This edits the manager's live list: GetInputAxes hands out a reference, and the next
    // ProcessInput works with the change.
    loose.GetInputAxes()[0].snap = false;
    loose.SetKeyState(right, true);
    loose.ProcessInput(0.1f);
    loose.ProcessInput(0.1f);
    // The frame that saw the press must end before the release. GetKey still answers true for a
    // key pressed and released within one frame, so without this call the right key would count as
    // held beside the left one.
    loose.InputEndFrame();
    loose.SetKeyState(right, false);
    loose.SetKeyState(left, true);
    loose.ProcessInput(0.05f);
    // Two frames of 0.1 s gave 0.6. The half frame then takes off 3 * 0.05 = 0.15 for sensitivity
    // and the same again for gravity, leaving 0.3.
    EXPECT_NEAR(0.6f - 0.15f - 0.15f, loose.GetAxis("Horizontal"), 1e-5f);
}

TEST(InputManagerAxesTest, JoystickDeadZoneClampAndInvert)
{
    // The position is multiplied by the sensitivity first, then the dead zone is cut off and the
    // rest stretched to the full range: 0.595 gives (0.595 - 0.19) / 0.81 = 0.5. The last case
    // fixes that order, as 0.3 * 2 = 0.6 gives about 0.506, while cutting first would give about
    // 0.27. A position exactly on the dead zone's edge is still 0, and results stay within -1 and
    // 1.
    const struct
    {
        float position, sensitivity, expected;
    } cases[] = {
        {0.1f, 1, 0}, {0.595f, 1, 0.5f}, {-0.595f, 1, -0.5f}, {1.2f, 1, 1},
        {-3, 1, -1},  {0.19f, 1, 0},     {0.5f, 2, 1},        {0.3f, 2, (0.6f - 0.19f) / 0.81f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        InputManager input = MakeManager();
        // Both references point into the manager's vector, so the list must not grow or shrink
        // while they are in use.
        InputAxis& stick = input.GetInputAxes()[9];     // "Horizontal" on the merged joystick, dead 0.19
        InputAxis& inverted = input.GetInputAxes()[10]; // "Vertical", inverted
        stick.sensitivity = inverted.sensitivity = c.sensitivity;
        // The positions go to joystick 4, while the axes read the merged row 0. ProcessInput fills
        // that row from the single joysticks, so nothing shows before it has run.
        input.SetJoystickPosition(4, 0, c.position);
        input.SetJoystickPosition(4, 1, c.position);
        input.ProcessInput(0.1f);
        EXPECT_NEAR(c.expected, stick.GetValue(), 1e-5f);
        EXPECT_EQ(stick.GetValue(), stick.GetValueRaw()) << "a joystick axis answers its value for its raw one";
        EXPECT_NEAR(-c.expected, inverted.GetValue(), 1e-5f);
        // The second frame has the same input. Were the already inverted value fed back and
        // inverted again, the sign would flip from frame to frame.
        input.ProcessInput(0.1f);
        EXPECT_NEAR(-c.expected, inverted.GetValue(), 1e-5f) << "the inverted value is not inverted twice";
    }
    // An inverted axis keeps its value inverted between frames: a key axis ramps the same way.
    InputManager input = MakeManager();
    InputAxis& keys = input.GetInputAxes()[0];
    keys.invert = true;
    // "d" is the alternative positive button of "Horizontal", so this also shows that the
    // alternative drives the axis as the main one does.
    input.SetKeyState(StringToKey("d"), true);
    input.ProcessInput(0.1f);
    input.ProcessInput(0.1f);
    // Two frames ramp to 0.6 as on a plain key axis, and the sign turns only in the answer. The
    // raw value turns with it.
    EXPECT_NEAR(-0.6f, input.GetAxis("Horizontal"), 1e-5f);
    EXPECT_EQ(-1.0f, input.GetAxisRaw("Horizontal"));
}

TEST(InputManagerAxesTest, MouseAxesReadTheirDeltaScaled)
{
    InputManager input = MakeManager();
    input.GetInputAxes().clear();
    // Axes 0 and 1 are the pointer's x and y, 2 the vertical scroll and 3 the horizontal one. 5
    // lies outside those four.
    for (int axis : {0, 1, 2, 3, 5})
    {
        InputAxis mouse("m" + std::to_string(axis));
        mouse.MakeMouse(axis);
        input.GetInputAxes().push_back(mouse);
    }
    input.m_MouseDelta = Vector2f(10, -20);
    input.m_MouseScrollDelta = Vector2f(3, 7);
    // The half second has no part in the results: a delta is already the movement of the frame, so
    // it is scaled by 0.1 whatever the frame time. -20 gives -2, so a mouse axis isn't limited to
    // -1 and 1 either.
    input.ProcessInput(0.5f);
    EXPECT_FLOAT_EQ(1.0f, input.GetAxis("m0"));
    EXPECT_FLOAT_EQ(-2.0f, input.GetAxis("m1"));
    EXPECT_FLOAT_EQ(0.7f, input.GetAxis("m2"));
    EXPECT_FLOAT_EQ(0.3f, input.GetAxis("m3"));
    EXPECT_FLOAT_EQ(0.7f, input.GetAxis("m5")) << "an unknown mouse axis reads the vertical scroll";
    EXPECT_FLOAT_EQ(-2.0f, input.GetAxisRaw("m1")) << "a mouse axis answers its value for its raw one";
    // Ending the frame clears the deltas, so the next ProcessInput finds no movement and the axis
    // falls to 0 at once, without any gravity.
    input.InputEndFrame();
    input.ProcessInput(0.5f);
    EXPECT_EQ(0.0f, input.GetAxis("m1"));
}

// One stored axis as version 1 of the manager laid it out.
struct StoredAxes
{
    // The version is a member so that one type can write both the layout that gets converted and
    // the one that doesn't.
    int version = 1;
    std::vector<InputAxis> axes;
    // It answers with the manager's own type name, so data written from this type is read as an
    // input manager's.
    static const char* GetTypeString() { return "InputManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(axes, "m_Axes");
    }
};

TEST(InputManagerAxesTest, StoredAxesRoundTripInEveryTransferKind)
{
    InputManager stored = MakeManager();
    stored.GetInputAxes().resize(2);
    InputAxis& custom = stored.GetInputAxes()[1];
    custom.SetName("Throttle");
    custom.descriptiveName = "Go";
    custom.descriptiveNegativeName = "Stop";
    // The arguments run positive, negative, alternative positive, alternative negative, as the
    // codes in the check below show: 397, 270, 296 and 0.
    custom.MakeAnalogKey(StringToKey("joystick 3 button 7"), StringToKey("[+]"), StringToKey("f15"), 0);
    custom.gravity = 0.25f;
    custom.dead = 0.5f;
    custom.sensitivity = 7;
    custom.invert = true;
    custom.type = 2;
    // 27 and 11 are the last axis and the last joystick the position table holds, so the upper
    // ends of both ranges go through the transfer.
    custom.axis = 27;
    custom.joyNum = 11;
    // All three kinds of transfer share this check. A failed ASSERT inside it leaves only the
    // lambda, not the test, and the lambda has to return void for that.
    const auto check = [](const InputManager& read)
    {
        ASSERT_EQ(2u, read.GetInputAxes().size());
        const InputAxis& a = read.GetInputAxes()[1];
        EXPECT_EQ("Throttle", a.m_Name);
        EXPECT_EQ("Go", a.descriptiveName);
        EXPECT_EQ("Stop", a.descriptiveNegativeName);
        EXPECT_EQ(397, a.positiveButton);
        EXPECT_EQ(270, a.negativeButton);
        EXPECT_EQ(296, a.altPositiveButton);
        EXPECT_EQ(0, a.altNegativeButton);
        EXPECT_EQ(0.25f, a.gravity);
        EXPECT_EQ(0.5f, a.dead);
        EXPECT_EQ(7.0f, a.sensitivity);
        EXPECT_TRUE(a.snap);
        EXPECT_TRUE(a.invert);
        EXPECT_EQ(2, a.type);
        EXPECT_EQ(27, a.axis);
        EXPECT_EQ(11, a.joyNum);
        EXPECT_TRUE(read.HasAxisOrButton("Throttle")) << "the name's hash is taken on reading";
    };
    {
        // The reading manager starts with its 18 default axes, so finding two afterwards shows
        // that reading replaces the list and does not append to it.
        InputManager read = MakeManager();
        ASSERT_TRUE(TransferTest::Read(read, TransferTest::Write(stored)));
        check(read);
    }
    {
        InputManager read = MakeManager();
        // Writing and reading must be given the same template flag, or the bytes would be taken
        // apart in another form than they were put together.
        ASSERT_TRUE(TransferTest::Read<true>(read, TransferTest::Write<true>(stored)));
        check(read);
    }
    {
        InputManager read = MakeManager();
        TypeTree tree;
        GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
        // The tree carries version 2, so the safe read must not run the conversion. If it did, the
        // list would come back with five axes in place of two.
        EXPECT_EQ(2, tree.Root().GetNode()->m_Version);
        ASSERT_TRUE(TransferTest::SafeReadObject(read, tree, TransferTest::Write(stored)));
        check(read);
    }
    // The names are stored as key names, in the stored order of the fields.
    const std::vector<uint8_t> bytes = TransferTest::Write(stored);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(std::string::npos, text.find("joystick 3 button 7"));
    // If "[+]" were missing, find would answer npos, the largest size_t, and the comparison below
    // would fail as well.
    const size_t negative = text.find("[+]"), positive = text.find("joystick 3 button 7");
    EXPECT_LT(negative, positive) << "the negative button is stored before the positive one";
}

TEST(InputManagerAxesTest, OlderSettingsGainTheGUIAxesAndUnknownNamesAreNoKey)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        StoredAxes old;
        old.version = version;
        old.axes.emplace_back("Only");
        // The key's one letter name gives a short byte pattern that can be found in the stored
        // bytes below.
        old.axes[0].positiveButton = StringToKey("a");
        const TypeTree tree = StoredLayoutOf(old);
        // An axis holds key codes, and StringToKey answers 0 for a name it doesn't know. An
        // unknown name therefore can't be written through the axis and is patched into the
        // finished bytes.
        std::vector<uint8_t> bytes = WriteStreamed<false>(old);
        // The stored positive button's name, "a", becomes the capital "A", which no key bears.
        const uint8_t name[] = {1, 0, 0, 0, 'a'};
        // The pattern is a text as it is stored: its length, 1, as four bytes with the lowest
        // first, then the letter.
        const auto found = std::search(bytes.begin(), bytes.end(), std::begin(name), std::end(name));
        // Fatal, since the next line writes through the iterator and the end of the vector can't
        // be written to.
        ASSERT_NE(bytes.end(), found);
        // Index 4 is the letter behind the four length bytes. The length stays 1, so the rest of
        // the data keeps its place.
        found[4] = 'A';
        InputManager read = MakeManager();
        // An unknown key name doesn't fail the read. Its button comes out as 0 and the rest of the
        // axis is kept.
        ASSERT_TRUE(TransferTest::SafeReadObject(read, tree, bytes));
        const std::vector<InputAxis>& axes = read.GetInputAxes();
        // Version 1 gains two "Submit" axes and one "Cancel" behind its own, 1 + 3 = 4. Version 2
        // is taken as it stands.
        ASSERT_EQ(version == 1 ? 4u : 1u, axes.size());
        EXPECT_EQ("Only", axes[0].m_Name);
        EXPECT_EQ(0, axes[0].positiveButton);
        if (version == 1)
        {
            EXPECT_EQ("Submit", axes[1].m_Name);
            EXPECT_EQ("Submit", axes[2].m_Name);
            EXPECT_EQ("Cancel", axes[3].m_Name);
        }
    }
}

// The snapshot is taken by running the manager's state transfer with a binary writer. The cached
// writer has to complete before the bytes are fetched from the block writer behind it.
std::vector<uint8_t> WriteState(InputManager& input)
{
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    input.VirtualTransferState(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// False when the reader reported the data corrupted or ran past it.
bool ReadState(InputManager& input, const std::vector<uint8_t>& bytes)
{
    // The blocks are declared before the reader that draws from them, so they are destroyed after
    // it.
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    input.VirtualTransferState(reader);
    // The error flag is fetched before the reader is ended, and End runs on failed reads too.
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    reader.GetCachedReader().End();
    return ok;
}

// Overwrites four bytes in place, so at + 4 must not pass the end. memcpy is used because the
// position needn't be aligned for an int.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    memcpy(bytes.data() + at, &value, 4);
}

TEST(InputManagerAxesTest, TheStateSnapshotCopiesTheLiveStateAndRefusesHostileCounts)
{
    InputManager source = MakeManager();
    // A single axis keeps the offsets computed below simple.
    source.GetInputAxes().resize(1);
    // 569 is the last key code, and joystick 11 with axis 27 the last position, so the ends of
    // both tables are copied too.
    source.SetKeyState(569, true);
    source.SetKeyState(13, true);
    source.SetJoystickPosition(11, 27, -0.5f);
    source.m_MousePosition = Vector2f(3, 4);
    const std::vector<uint8_t> bytes = WriteState(source);

    InputManager copy = MakeManager();
    ASSERT_TRUE(ReadState(copy, bytes));
    EXPECT_EQ(1u, copy.GetInputAxes().size());
    EXPECT_TRUE(copy.GetKey(569));
    // The source never ended its frame, so the mark of a new press is still set and travels with
    // the snapshot.
    EXPECT_TRUE(copy.GetKeyDown(13));
    EXPECT_EQ(-0.5f, copy.GetJoystickPosition(11, 27));
    EXPECT_EQ(4.0f, copy.m_MousePosition.y);

    // Counts larger than the data: refused, nothing taken.
    const size_t axisBytes = TransferTest::Write(source.GetInputAxes()[0]).size();
    // The snapshot opens with the four byte axis count and the one axis, and then comes the number
    // of joystick rows. The first row's axis count follows 4 bytes later. Each of the 12 rows
    // takes 4 + 28 * 4 = 116 bytes, so the first key set's bit count comes 12 * 116 = 1392 bytes
    // after that.
    const size_t joystickCount = 4 + axisBytes;
    // The large counts also reach for overflow: 1 << 30 entries of 4 bytes make 2^32, which is 0
    // in 32 bits, so a size worked out that way would seem to fit.
    for (const auto& hostile : {std::pair<size_t, int32_t>{0, 0x7fffffff},
                                {0, -1},
                                {joystickCount, 1 << 30},
                                {joystickCount + 4, 1 << 28},
                                {joystickCount + 4 + 12 * (4 + 28 * 4), -5}})
    {
        SCOPED_TRACE(hostile.first);
        std::vector<uint8_t> bad = bytes;
        PutInt(bad, hostile.first, hostile.second);
        InputManager target = MakeManager();
        EXPECT_FALSE(ReadState(target, bad));
        // In the last three cases the axis list itself reads well and the failure comes later, yet
        // the target keeps its 18 axes. The state is taken over whole or not at all.
        EXPECT_EQ(18u, target.GetInputAxes().size());
        EXPECT_FALSE(target.GetKey(569));
    }
    // Cut anywhere: refused.
    for (size_t cut : {size_t(2), axisBytes, bytes.size() - 1})
    {
        InputManager target = MakeManager();
        // The cuts fall inside the axis count (2 bytes), four bytes before the end of the axis,
        // since the count precedes it, and one byte short of the whole.
        EXPECT_FALSE(ReadState(target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))));
        EXPECT_FALSE(target.GetKey(569));
    }
}

// The state's axis is the stored form byte for byte: texts with their lengths padded to 4, the
// buttons as key names, three floats, two flags padded to 4, three ints; and it reads back whole.
TEST(InputManagerAxesTest, TheStateWritesAnAxisInItsStoredLayoutAndReadsItBack)
{
    InputManager source = MakeManager();
    source.GetInputAxes().resize(1);
    InputAxis& axis = source.GetInputAxes()[0];
    axis.SetName("Wand");
    axis.descriptiveName = "d";
    axis.descriptiveNegativeName = "";
    axis.negativeButton = StringToKey("joystick button 0");
    axis.positiveButton = StringToKey("a");
    axis.altNegativeButton = 0;
    axis.altPositiveButton = 0;
    axis.gravity = 1.5f;
    axis.dead = 0.25f;
    axis.sensitivity = -2.0f;
    axis.snap = false;
    axis.invert = true;
    axis.type = 2;
    axis.axis = 5;
    axis.joyNum = 3;

    std::vector<uint8_t> expected;
    // The padding goes by the total size, which works because each part starts on a multiple of 4.
    // "joystick button 0" has 17 letters, so 4 + 17 = 21 bytes are filled up to 24.
    const auto text = [&expected](const std::string& t)
    {
        TransferTest::AppendInt32(expected, int32_t(t.size()));
        expected.insert(expected.end(), t.begin(), t.end());
        expected.resize((expected.size() + 3) / 4 * 4, 0);
    };
    // It appends as many bytes as the argument's type has, so the callers below must pass exact
    // types: float literals and int32_t.
    const auto value = [&expected](auto v)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&v);
        expected.insert(expected.end(), bytes, bytes + sizeof(v));
    };
    TransferTest::AppendInt32(expected, 1);
    // The order is the name, the two descriptions, then the negative, positive, alternative
    // negative and alternative positive button.
    for (const char* t : {"Wand", "d", "", "joystick button 0", "a", "", ""})
        text(t);
    value(1.5f);
    value(0.25f);
    value(-2.0f);
    // snap is 0 and invert is 1, one byte each, followed by two bytes of padding.
    expected.insert(expected.end(), {0, 1, 0, 0});
    value(int32_t(2));
    value(int32_t(5));
    value(int32_t(3));
    const std::vector<uint8_t> bytes = WriteState(source);
    // The snapshot goes on after the axis with joysticks and keys, so only its beginning is
    // compared. The check is fatal because std::equal would read past the end of a shorter
    // snapshot.
    ASSERT_LE(expected.size(), bytes.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));

    InputManager copy = MakeManager();
    ASSERT_TRUE(ReadState(copy, bytes));
    ASSERT_EQ(1u, copy.GetInputAxes().size());
    const InputAxis& read = copy.GetInputAxes()[0];
    EXPECT_EQ("Wand", read.m_Name);
    EXPECT_EQ("d", read.descriptiveName);
    EXPECT_EQ(axis.negativeButton, read.negativeButton);
    EXPECT_EQ(axis.positiveButton, read.positiveButton);
    EXPECT_EQ(0, read.altNegativeButton);
    EXPECT_EQ(1.5f, read.gravity);
    EXPECT_EQ(0.25f, read.dead);
    EXPECT_EQ(-2.0f, read.sensitivity);
    EXPECT_FALSE(read.snap);
    EXPECT_TRUE(read.invert);
    EXPECT_EQ(2, read.type);
    EXPECT_EQ(5, read.axis);
    EXPECT_EQ(3, read.joyNum);
}

TEST(InputManagerAxesTest, SnapshotKeySetsAndJoysticksKeepTheirSizes)
{
    // A sender with 13 joystick rows of 30 axes and key sets of 600 bits: the extra is dropped.
    std::vector<uint8_t> bytes;
    const auto put = [&bytes](int32_t v) { TransferTest::AppendInt32(bytes, v); };
    const auto putFloat = [&bytes](float v)
    {
        int32_t bits;
        memcpy(&bits, &v, 4);
        TransferTest::AppendInt32(bytes, bits);
    };
    put(0); // no axes
    put(13);
    for (int row = 0; row < 13; ++row)
    {
        put(30);
        // The value tells its row and axis. Were the two extra axes of a row not skipped, the
        // following rows would be read from the wrong place and 1127 would not turn up at row 11,
        // axis 27.
        for (int axis = 0; axis < 30; ++axis)
            putFloat(float(row * 100 + axis));
    }
    for (int set = 0; set < 3; ++set)
    {
        put(600);
        // Bits come in blocks of 32, so 600 bits need 19 blocks (18 * 32 = 576 is too few).
        for (int block = 0; block < 19; ++block)
            put(-1); // every bit
    }
    // Eight zero words stand for the rest of the state behind the key sets.
    for (int i = 0; i < 8; ++i)
        put(0);
    InputManager target = MakeManager();
    ASSERT_TRUE(ReadState(target, bytes));
    EXPECT_EQ(1127.0f, target.GetJoystickPosition(11, 27));
    EXPECT_TRUE(target.GetKey(569));
    EXPECT_TRUE(target.GetKeyUp(0));

    // A sender with fewer bits: the missing ones are clear.
    bytes.clear();
    put(0);
    put(1);
    put(1);
    putFloat(0.25f);
    for (int set = 0; set < 3; ++set)
    {
        // 40 bits take two blocks, which hold 64. The second block's upper 24 bits are set
        // although they lie past the count, and key 40 must still read as up.
        put(40);
        put(-1);
        put(-1);
    }
    for (int i = 0; i < 8; ++i)
        put(0);
    // This key and this joystick position lie beyond what the sender has. They are set first to
    // show that reading clears them and doesn't leave the old values standing.
    target.SetKeyState(100, true);
    target.SetJoystickPosition(5, 5, 1);
    ASSERT_TRUE(ReadState(target, bytes));
    EXPECT_TRUE(target.GetKey(39));
    EXPECT_FALSE(target.GetKey(40));
    EXPECT_FALSE(target.GetKey(100));
    EXPECT_EQ(0.25f, target.GetJoystickPosition(0, 0));
    EXPECT_EQ(0.0f, target.GetJoystickPosition(5, 5));
}
} // namespace
