/*
 * Turns raw key, mouse and joystick state into the named axes and buttons that a game queries.
 * Setters record the raw state, ProcessInput merges the joysticks and steps each axis once,
 * queries then search the axes by name, and InputEndFrame clears what belongs to one frame only.
 * Several axes may share a name, so a query looks at all of them rather than stopping at the first
 * name match. The settings are stored through Transfer, while the whole input state goes to and
 * from a cluster stream through VirtualTransferState, whose read side replaces the live state only
 * once everything has been read.
 */
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(InputManager, "InputManager", "", 13, kClassNone, &InputManager::InitializeClass,
                                 nullptr, &InputManager::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(InputManager)

namespace
{
// Guards the key sets, which are indexed by key code: 0 passes, kKeyCodeCount itself does not.
bool IsKeyCode(int keyCode)
{
    return keyCode >= 0 && keyCode < kKeyCodeCount;
}

// The manager that answers before a game's is loaded.
InputManager& UnloadedInputManager()
{
    // Built on the first call and never deleted here, so a reference to it stays valid after a
    // loaded manager has taken over.
    static InputManager* s_Manager = new InputManager(kMemBaseObject, kCreateObjectDefault);
    return *s_Manager;
}

// A string field through a core string: the axis keeps standard strings for its callers.
template<class TransferFunction>
void TransferText(TransferFunction& transfer, std::string& text, const char* name)
{
    // The streamed forms (the cluster state, every frame) take the text as it is: a length, the
    // bytes, padding to 4, the same bytes a stored string has.
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite<false>> ||
                  std::is_same_v<TransferFunction, StreamedBinaryRead<false>>)
    {
        // The field name is not passed on: the streamed form depends on the order of the calls
        // alone.
        transfer.TransferSTLStyleArray(text, TransferMetaFlags(kHideInEditorMetaFlag));
        transfer.Align();
        return;
    }
    core::string stored;
    stored.assign(text.data(), text.size());
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        text.assign(stored.data(), stored.size());
}

// A button is stored as its key name; a name that no code bears reads as 0. A field the safe
// reader does not find leaves the button as it was.
template<class TransferFunction>
void TransferButton(TransferFunction& transfer, int& button, const char* name)
{
    const std::string& before = KeyToString(button);
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite<false>>)
    {
        // TransferText takes a mutable reference because reading shares its signature; this branch
        // only writes, straight from the key's name and without a copy.
        TransferText(transfer, const_cast<std::string&>(before), name);
    }
    else
    {
        // Read into a kept string: a name such as "joystick button 0" outgrows a fresh string's
        // own room, and the cluster state reads every axis' buttons each frame.
        thread_local std::string text;
        // The streamed reader sets the whole text; the others leave a missing field as it was.
        if constexpr (!std::is_same_v<TransferFunction, StreamedBinaryRead<false>>)
            text = before;
        TransferText(transfer, text, name);
        // An unchanged name skips the lookup, which matters for four buttons per axis each frame,
        // and it also keeps the button when the field was missing.
        if (transfer.IsReading() && text != before)
            button = StringToKey(text);
    }
}

InputAxis MakeAxis(const char* name)
{
    return InputAxis(name);
}
} // namespace

// The answer changes once a loaded manager is in the context, so a reference kept from before then
// goes on naming the fallback, whose state is separate.
InputManager& GetInputManager()
{
    if (Object* loaded = GetManagerPtrFromContext(ManagerContext::kInputManager))
        return static_cast<InputManager&>(*loaded);
    return UnloadedInputManager();
}

// Never null, because GetInputManager falls back to the unloaded manager.
InputManager* GetInputManagerPtr()
{
    return &GetInputManager();
}

// Joystick 0 leaves the number out: (0, 3) gives "joystick button 3" and (2, 3) gives "joystick 2
// button 3".
std::string GetJoystickButtonName(int joystick, int button)
{
    char name[100];
    if (joystick != 0)
        snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    else
        snprintf(name, sizeof(name), "joystick button %d", button);
    return name;
}

void InputAxis::SetName(const std::string& name)
{
    m_Name = name;
    UpdateNameHash();
}

// Has to follow every direct write to m_Name: HasName rejects on the hash first, so a stale hash
// hides the axis from all queries. Queries hash their name with the same function over c_str().
void InputAxis::UpdateNameHash()
{
    m_NameHash = FNVHash(m_Name.c_str());
}

// With sensitivity and gravity 3 the value needs a third of a second from 0 to full and the same
// to fall back. The dead zone and the invert flag are left as they were.
void InputAxis::MakeAnalogKey(int positive, int negative, int altPositive, int altNegative)
{
    positiveButton = positive;
    negativeButton = negative;
    altPositiveButton = altPositive;
    altNegativeButton = altNegative;
    type = kKeyOrMouseButton;
    sensitivity = 3;
    gravity = 3;
    snap = true;
}

// The rate of 1000 makes the value practically a switch: a frame of 0.016 s adds 16, which Update
// clamps to 1, and a release falls back to 0 just as fast.
void InputAxis::MakeButton(int positive, int altPositive)
{
    positiveButton = positive;
    altPositiveButton = altPositive;
    negativeButton = 0;
    altNegativeButton = 0;
    type = kKeyOrMouseButton;
    sensitivity = 1000;
    gravity = 1000;
    snap = false;
}

// A mouse delta of 10 answers 1 at this sensitivity; Update does not clamp mouse values, so a
// larger delta goes beyond 1.
void InputAxis::MakeMouse(int mouseAxis)
{
    type = kMouseMovement;
    axis = mouseAxis;
    dead = 0;
    sensitivity = 0.1f;
}

// The joystick branch of Update uses neither gravity nor snap; clearing them only leaves no values
// from an earlier preset.
void InputAxis::MakeJoystick(int joystickAxis)
{
    type = kJoystickAxis;
    axis = joystickAxis;
    sensitivity = 1;
    dead = 0.19f;
    gravity = 0;
    snap = false;
    invert = false;
}

// Stops at 0 and never crosses it: with gravity 3 and steps of 0.1 s, 0.5 falls to 0.2 and then to
// 0. Gravity 0 holds the value where it was when the keys were let go.
void InputAxis::DoGravity(float deltaTime)
{
    if (gravity == 0)
        return;
    if (m_Value > 0)
        m_Value = std::max(m_Value - gravity * deltaTime, 0.0f);
    else if (m_Value < 0)
        m_Value = std::min(m_Value + gravity * deltaTime, 0.0f);
}

// Steps the value by the axis type. The stored value carries the invert sign, so it is undone
// first and applied again at the end; otherwise the key branch, which builds on the previous
// value, would move an inverted axis the wrong way.
void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // Between frames the value is kept as the axis answers it, inverted when it inverts.
    if (invert)
        m_Value = -m_Value;
    switch (type)
    {
    case kJoystickAxis:
    {
        // joyNum 0 reads row 0, which ProcessInput has to have merged from the other joysticks
        // beforehand.
        const float raw = input.GetJoystickPosition(joyNum, axis);
        m_RawValue = raw;
        // With the joystick preset's sensitivity 1 and dead zone 0.19, a position of 0.1 gives 0
        // and 0.595 gives (0.595 - 0.19) / 0.81 = 0.5, so the value leaves the dead zone from 0
        // without a jump.
        const float v = raw * sensitivity;
        // At or beyond full travel the value is clamped, inside it the dead zone is cut out and
        // the rest stretched back to the whole range.
        if (v > 1)
            m_Value = 1;
        else if (v < -1)
            m_Value = -1;
        else if (v > -dead && v < dead)
            m_Value = 0;
        else if (v > 0)
            m_Value = (v - dead) / (1 - dead);
        else
            m_Value = -((-v - dead) / (1 - dead));
        break;
    }
    case kMouseMovement:
    {
        // Axis 0 and 1 are the pointer's x and y and 3 the scroll's x; every other number, 2
        // included, reads the scroll's y.
        float m;
        if (axis == 0)
            m = input.m_MouseDelta.x;
        else if (axis == 1)
            m = input.m_MouseDelta.y;
        else if (axis == 3)
            m = input.m_MouseScrollDelta.x;
        else
            m = input.m_MouseScrollDelta.y;
        m_RawValue = m;
        // Not multiplied by deltaTime: the delta is already the movement of this frame, and
        // InputEndFrame sets it back to 0.
        m_Value = m * sensitivity;
        break;
    }
    case kKeyOrMouseButton:
    {
        // Code 0 means no key and must not reach GetKey, since 0 is a valid index into the key
        // sets.
        const auto held = [&input](int key) { return key != 0 && input.GetKey(key); };
        const bool positive = held(positiveButton) || held(altPositiveButton);
        const bool negative = held(negativeButton) || held(altNegativeButton);
        // Set before the test below, so opposite keys held together answer a raw 0 while the
        // smoothed value stays where it was, without gravity.
        m_RawValue = 0;
        if (positive && negative)
            break;
        if (positive)
        {
            // With snap, a reversal spends one frame at 0: from -0.6 the value becomes 0 now and
            // grows from the next frame on, while the raw value is already 1.
            if (snap && m_Value < 0)
                m_Value = 0;
            else
            {
                // Without snap, gravity helps only while the value is still on the other side
                // after the sensitivity step. From -0.5 with both rates 3 and 0.1 s: -0.5 + 0.3 =
                // -0.2, still negative, so + 0.3 gives 0.1.
                m_Value += sensitivity * deltaTime;
                if (m_Value < 0)
                    m_Value += gravity * deltaTime;
            }
            m_Value = std::min(m_Value, 1.0f);
            m_RawValue = 1;
        }
        else if (negative)
        {
            // The mirror image of the positive branch; a change to one has to be made in the
            // other, or the two directions move differently.
            if (snap && m_Value > 0)
                m_Value = 0;
            else
            {
                m_Value -= sensitivity * deltaTime;
                if (m_Value > 0)
                    m_Value -= gravity * deltaTime;
            }
            m_Value = std::max(m_Value, -1.0f);
            m_RawValue = -1;
        }
        else
            DoGravity(deltaTime);
        break;
    }
    default:
        break;
    }
    if (invert)
    {
        // Both values change sign, so GetValue and GetValueRaw agree on the direction.
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

// One body serves storing, loading and the cluster state. The streamed forms carry no field names,
// so changing the order of these calls changes the format for both ends.
template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TransferText(transfer, m_Name, "m_Name");
    // Writing leaves the name as it was; the cluster state writes every axis each frame.
    if constexpr (!std::is_same_v<TransferFunction, StreamedBinaryWrite<false>>)
        UpdateNameHash();
    TransferText(transfer, descriptiveName, "descriptiveName");
    TransferText(transfer, descriptiveNegativeName, "descriptiveNegativeName");
    // Negative comes before positive here, unlike in the class declaration; the stream follows
    // this order.
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    // The streamed forms (the cluster state, every frame) move the fixed fields in one block: the
    // three floats, the two flags and their padding to 4, the three ints, as the fields lie stored.
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite<false>>)
    {
        // Zeroed so that the padding bytes 14 and 15 are the same on every write.
        uint8_t block[kFixedStreamedSize] = {};
        memcpy(block, &gravity, 4);
        memcpy(block + 4, &dead, 4);
        memcpy(block + 8, &sensitivity, 4);
        block[12] = snap ? 1 : 0;
        block[13] = invert ? 1 : 0;
        memcpy(block + 16, &type, 4);
        memcpy(block + 20, &axis, 4);
        memcpy(block + 24, &joyNum, 4);
        transfer.GetCachedWriter().Write(block, sizeof(block));
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>>)
    {
        // Past the end the reader marks the error and yields zeros, as for the fields one by one.
        uint8_t block[kFixedStreamedSize] = {};
        transfer.GetCachedReader().Read(block, sizeof(block));
        memcpy(&gravity, block, 4);
        memcpy(&dead, block + 4, 4);
        memcpy(&sensitivity, block + 8, 4);
        // Tested rather than copied into the bool, so a byte other than 0 or 1 still yields a
        // valid flag.
        snap = block[12] != 0;
        invert = block[13] != 0;
        memcpy(&type, block + 16, 4);
        memcpy(&axis, block + 20, 4);
        memcpy(&joyNum, block + 24, 4);
    }
    else
    {
        transfer.Transfer(gravity, "gravity");
        transfer.Transfer(dead, "dead");
        transfer.Transfer(sensitivity, "sensitivity");
        transfer.Transfer(snap, "snap");
        transfer.Transfer(invert, "invert");
        // Pads the two flags to 4 bytes, which puts type at offset 16 of the fixed fields, as in
        // the streamed block.
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(axis, "axis");
        transfer.Transfer(joyNum, "joyNum");
    }
}

// Filled with the default axes at once, so the manager answers queries before any settings are
// read into it.
InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    MakeDefault(m_InputAxes);
}

InputManager::~InputManager()
{
    ThreadedCleanup();
}

void InputManager::InitializeClass()
{
    SetupKeyNameMapping();
}

void InputManager::CleanupClass()
{
}

// The list is cleared first because MakeDefault appends; without that, each reset would add a
// second set. Key and mouse state is not touched here.
void InputManager::Reset()
{
    Super::Reset();
    m_InputAxes.clear();
    m_CompositionString.clear();
    MakeDefault(m_InputAxes);
}

// Forgets the raw state along with the axis values. A key held across this call counts as up: its
// release then gives no key-up, and another press event gives a fresh key-down.
void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputAxes();
}

// Appends to the list and uses several names twice, once for the keyboard or mouse and once for a
// joystick; the queries combine the entries of one name.
void InputManager::MakeDefault(std::vector<InputAxis>& axes)
{
    InputAxis horizontal = MakeAxis("Horizontal");
    horizontal.MakeAnalogKey(StringToKey("right"), StringToKey("left"), StringToKey("d"), StringToKey("a"));
    axes.push_back(horizontal);
    InputAxis vertical = MakeAxis("Vertical");
    vertical.MakeAnalogKey(StringToKey("up"), StringToKey("down"), StringToKey("w"), StringToKey("s"));
    axes.push_back(vertical);
    const auto button = [&axes](const char* name, const char* positive, const char* altPositive)
    {
        InputAxis axis = MakeAxis(name);
        axis.MakeButton(StringToKey(positive), StringToKey(altPositive));
        axes.push_back(axis);
    };
    button("Fire1", "left ctrl", "mouse 0");
    button("Fire2", "left alt", "mouse 1");
    button("Fire3", "left shift", "mouse 2");
    button("Jump", "space", "");
    const auto mouse = [&axes](const char* name, int mouseAxis)
    {
        InputAxis axis = MakeAxis(name);
        axis.MakeMouse(mouseAxis);
        axes.push_back(axis);
    };
    mouse("Mouse X", 0);
    mouse("Mouse Y", 1);
    mouse("Mouse ScrollWheel", 2);
    InputAxis stickX = MakeAxis("Horizontal");
    stickX.MakeJoystick(0);
    axes.push_back(stickX);
    InputAxis stickY = MakeAxis("Vertical");
    stickY.MakeJoystick(1);
    // Set after MakeJoystick, which clears it. The axis answers the opposite sign of the stick: a
    // position of 1 gives -1.
    stickY.invert = true;
    axes.push_back(stickY);
    button("Fire1", "joystick button 0", "");
    button("Fire2", "joystick button 1", "");
    button("Fire3", "joystick button 2", "");
    button("Jump", "joystick button 3", "");
    AddGUIAxes(axes);
}

// Appends as well. Submit takes two entries because MakeButton has room for just two keys, and
// four keys are to trigger it.
void InputManager::AddGUIAxes(std::vector<InputAxis>& axes)
{
    const auto button = [&axes](const char* name, const char* positive, const char* altPositive)
    {
        InputAxis axis = MakeAxis(name);
        axis.MakeButton(StringToKey(positive), StringToKey(altPositive));
        axes.push_back(axis);
    };
    button("Submit", "return", "joystick button 0");
    button("Submit", "enter", "space");
    button("Cancel", "escape", "joystick button 1");
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // Stored as "m_Axes", not under the member's name; stored settings are found by that name.
    transfer.Transfer(m_InputAxes, "m_Axes");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Settings stored before the GUI axes existed gain them.
        if (transfer.IsVersionSmallerOrEqual(1))
            AddGUIAxes(m_InputAxes);
    }
}

// Writes the bit count and then 32-bit blocks, lowest bit first: 570 keys take 18 blocks, so 76
// bytes with the count. Key 100 is bit 4 of block 3.
void InputManager::WriteKeySet(StreamedBinaryWrite<false>& transfer, const KeySet& keys)
{
    constexpr int kBlocks = (kKeyCodeCount + 31) / 32;
    uint32_t blocks[kBlocks] = {};
    // Only the keys that are down: most of the 570 never are.
    for (size_t bit = keys._Find_first(); bit < keys.size(); bit = keys._Find_next(bit))
        blocks[bit / 32] |= 1u << (bit % 32);
    int32_t bitCount = kKeyCodeCount;
    transfer.Transfer(bitCount, "bitcount");
    transfer.GetCachedWriter().Write(blocks, sizeof(blocks));
}

// Returns false before touching the set when the count or its blocks do not fit in what is left of
// the stream.
bool InputManager::ReadKeySet(StreamedBinaryRead<false>& transfer, KeySet& keys)
{
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.GetBytesLeft() < 4)
        return false;
    int32_t bitCount = 0;
    transfer.Transfer(bitCount, "bitcount");
    // Worked out in 64 bits so that adding 31 cannot overflow. A negative count turns into at
    // least 2^31 bits, a size of 256 MB or more for the comparison below.
    const uint64_t blockBytes = (uint64_t(uint32_t(bitCount)) + 31) / 32 * 4;
    if (!reader.CheckElementCount(bitCount, 0) || blockBytes > reader.GetBytesLeft())
        return false;
    // Bits past the set's 570 are dropped; bits the sender did not have are clear.
    keys.reset();
    for (uint64_t block = 0; block < blockBytes / 4; ++block)
    {
        uint32_t bits = 0;
        reader.Read(&bits, 4);
        // Each round clears the lowest set bit, so the loop runs once per key that is down, and
        // the bit count below never sees 0, for which it is undefined.
        for (; bits != 0; bits &= bits - 1)
        {
            const uint64_t bit = block * 32 + uint64_t(__builtin_ctz(bits));
            // The sender's own count is checked too, so stray bits in the padding of its last
            // block are not taken for keys.
            if (bit < uint64_t(bitCount) && bit < uint64_t(kKeyCodeCount))
                keys[size_t(bit)] = true;
        }
    }
    return true;
}

// Writes axes, joystick table, three key sets, mouse and reserved words. ReadState reads in
// exactly this order, so the two must change together. The input and composition strings are not
// part of it.
void InputManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    int32_t axisCount = int32_t(m_InputAxes.size());
    transfer.Transfer(axisCount, "size");
    for (InputAxis& axis : m_InputAxes)
        axis.Transfer(transfer);
    int32_t rows = kJoystickRows;
    transfer.Transfer(rows, "size");
    // Each row has its own count, so a reader with a table of another size can skip what it lacks.
    // With 12 rows of 28 floats the whole table takes 4 + 12 * (4 + 112) = 1396 bytes.
    for (auto& row : m_JoystickPositions)
    {
        int32_t count = kJoystickAxes;
        transfer.Transfer(count, "size");
        transfer.GetCachedWriter().Write(row, sizeof(row));
    }
    WriteKeySet(transfer, m_CurrentKeyState);
    WriteKeySet(transfer, m_ThisFrameKeyDown);
    WriteKeySet(transfer, m_ThisFrameKeyUp);
    float mouse[6] = {m_MouseDelta.x,       m_MouseDelta.y,    m_MouseScrollDelta.x,
                      m_MouseScrollDelta.y, m_MousePosition.x, m_MousePosition.y};
    transfer.GetCachedWriter().Write(mouse, sizeof(mouse));
    transfer.GetCachedWriter().Write(m_ReservedState, sizeof(m_ReservedState));
}

// Ignores the result: after a failed read the previous input state simply stays in force.
void InputManager::VirtualTransferState(StreamedBinaryRead<false>& transfer)
{
    ReadState(transfer, 0);
}

// Reads everything into temporaries and commits only at the end, so each false return leaves the
// live state unchanged, though the reader has moved on. bytesAfter is what the caller still needs
// behind this state; having fewer left fails without a corruption report.
bool InputManager::ReadState(StreamedBinaryRead<false>& transfer, size_t bytesAfter)
{
    CachedReader& reader = transfer.GetCachedReader();
    const auto corrupted = [&reader](const char* what)
    {
        reader.ReportCorruptedData(what);
        return false;
    };
    // An axis takes at least its three string lengths and nine 4-byte fields.
    constexpr size_t kSmallestAxis = 4 * 7 + 4 * 3 + 4 + 4 * 3;
    // The minimum above comes to 56 bytes: seven text lengths (three names, four buttons), three
    // floats, the flags with padding and three ints. The count is checked against it before it
    // sizes the vector.
    int32_t axisCount = 0;
    if (reader.GetBytesLeft() < 4)
        return corrupted("the input state is cut short before its axes");
    transfer.Transfer(axisCount, "size");
    if (!reader.CheckElementCount(axisCount, kSmallestAxis))
        return false;
    // A kept member, not a local: after the swap below it holds the previous axes, whose string
    // storage the next read reuses.
    std::vector<InputAxis>& axes = m_ReadAxes;
    axes.resize(static_cast<size_t>(axisCount));
    for (InputAxis& axis : axes)
    {
        // The stream has no axis values, and a reused element may hold one from an earlier frame.
        // The axes therefore answer 0 until the next UpdateAxes.
        axis.ResetValue();
        axis.Transfer(transfer);
        // Checked after each axis, so a short stream ends the loop at the first incomplete one.
        if (reader.HasOutOfBoundsError())
            return corrupted("the input state's axes are cut short");
    }
    int32_t rows = 0;
    if (reader.GetBytesLeft() < 4)
        return corrupted("the input state is cut short before its joysticks");
    transfer.Transfer(rows, "size");
    if (!reader.CheckElementCount(rows, 4))
        return false;
    // Zeroed so that rows or axes the sender did not have read as centred.
    float positions[kJoystickRows][kJoystickAxes] = {};
    for (int32_t row = 0; row < rows; ++row)
    {
        int32_t count = 0;
        if (reader.GetBytesLeft() < 4)
            return corrupted("the input state's joysticks are cut short");
        transfer.Transfer(count, "size");
        if (!reader.CheckElementCount(count, 4))
            return false;
        // A full row of matching width is read in one go; other widths go value by value.
        if (row < kJoystickRows && count == kJoystickAxes)
        {
            reader.Read(positions[row], sizeof(positions[row]));
            continue;
        }
        // Rows and axes past the 12 x 28 table are dropped.
        for (int32_t axis = 0; axis < count; ++axis)
        {
            float value = 0;
            // Read even when it is dropped, or everything behind it would be read from the wrong
            // place.
            reader.Read(&value, 4);
            if (row < kJoystickRows && axis < kJoystickAxes)
                positions[row][axis] = value;
        }
    }
    KeySet current, down, up;
    if (!ReadKeySet(transfer, current) || !ReadKeySet(transfer, down) || !ReadKeySet(transfer, up))
        return corrupted("the input state's key sets are cut short");
    float mouse[6];
    uint32_t reserved[2];
    if (reader.GetBytesLeft() < sizeof(mouse) + sizeof(reserved))
        return corrupted("the input state's mouse record is cut short");
    reader.Read(mouse, sizeof(mouse));
    reader.Read(reserved, sizeof(reserved));
    if (reader.GetBytesLeft() < bytesAfter)
        return false;

    // From here on nothing can fail, so the state changes as a whole. The swap also hands the old
    // axes back for reuse.
    m_InputAxes.swap(axes);
    memcpy(m_JoystickPositions, positions, sizeof(positions));
    m_CurrentKeyState = current;
    m_ThisFrameKeyDown = down;
    m_ThisFrameKeyUp = up;
    m_MouseDelta = Vector2f(mouse[0], mouse[1]);
    m_MouseScrollDelta = Vector2f(mouse[2], mouse[3]);
    m_MousePosition = Vector2f(mouse[4], mouse[5]);
    m_ReservedState[0] = reserved[0];
    m_ReservedState[1] = reserved[1];
    return true;
}

// Records an edge only when the state changes, so a repeated press of a held key gives no second
// key-down. Press and release within one frame leave the key up but with both edges set.
void InputManager::SetKeyState(int keyCode, bool pressed)
{
    if (!IsKeyCode(keyCode))
        return;
    const size_t bit = size_t(keyCode);
    if (pressed)
    {
        if (!m_CurrentKeyState[bit])
            m_ThisFrameKeyDown[bit] = true;
        m_CurrentKeyState[bit] = true;
    }
    else
    {
        if (m_CurrentKeyState[bit])
            m_ThisFrameKeyUp[bit] = true;
        m_CurrentKeyState[bit] = false;
    }
}

// The key-down set is included so that a tap shorter than a frame still counts as held for that
// frame.
bool InputManager::GetKey(int keyCode) const
{
    return IsKeyCode(keyCode) && (m_CurrentKeyState[size_t(keyCode)] || m_ThisFrameKeyDown[size_t(keyCode)]);
}

bool InputManager::GetKeyDown(int keyCode) const
{
    return IsKeyCode(keyCode) && m_ThisFrameKeyDown[size_t(keyCode)];
}

bool InputManager::GetKeyUp(int keyCode) const
{
    return IsKeyCode(keyCode) && m_ThisFrameKeyUp[size_t(keyCode)];
}

// Finds the key pressed this frame with the lowest code. Codes from kAnyJoystickButtonKeyBase up
// to kJoystickButtonKeyBase are passed over. With no press the argument keeps its value.
bool InputManager::ConfigureButton(int& keyCode) const
{
    for (int code = 0; code < kAnyJoystickButtonKeyBase; ++code)
        if (m_ThisFrameKeyDown[size_t(code)])
        {
            keyCode = code;
            return true;
        }
    for (int code = kJoystickButtonKeyBase; code < kKeyCodeCount; ++code)
        if (m_ThisFrameKeyDown[size_t(code)])
        {
            keyCode = code;
            return true;
        }
    return false;
}

// A value set for joystick 0 lasts only until the next ProcessInput, which overwrites that row.
void InputManager::SetJoystickPosition(int joystick, int axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return;
    m_JoystickPositions[joystick][axis] = value;
}

float InputManager::GetJoystickPosition(int joystick, int axis) const
{
    if (joystick < 0 || joystick >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return 0;
    return m_JoystickPositions[joystick][axis];
}

// Compares magnitudes but returns the signed value: entries of 0.3 and -0.8 give -0.8. On a tie
// the earlier axis wins. An unknown name gives 0, like an axis at rest; HasAxisOrButton tells them
// apart.
template<class Value>
float InputManager::LargestOf(const std::string& name, Value value) const
{
    const uint32_t hash = FNVHash(name.c_str());
    float largest = 0;
    for (const InputAxis& axis : m_InputAxes)
        if (axis.HasName(name, hash))
        {
            const float v = value(axis);
            if (std::fabs(v) > std::fabs(largest))
                largest = v;
        }
    return largest;
}

float InputManager::GetAxis(const std::string& name) const
{
    return LargestOf(name, [](const InputAxis& axis) { return axis.GetValue(); });
}

float InputManager::GetAxisRaw(const std::string& name) const
{
    return LargestOf(name, [](const InputAxis& axis) { return axis.GetValueRaw(); });
}

bool InputManager::HasAxisOrButton(const std::string& name) const
{
    const uint32_t hash = FNVHash(name.c_str());
    for (const InputAxis& axis : m_InputAxes)
        if (axis.HasName(name, hash))
            return true;
    return false;
}

// True while one of the four keys of a matching axis is held, the negative ones included. The axis
// type is not tested here, unlike in GetButtonDown and GetButtonUp.
bool InputManager::GetButton(const std::string& name) const
{
    const uint32_t hash = FNVHash(name.c_str());
    for (const InputAxis& axis : m_InputAxes)
    {
        if (!axis.HasName(name, hash))
            continue;
        for (int key : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
            if (key != 0 && GetKey(key))
                return true;
    }
    return false;
}

// Works per key, not per button: pressing the alternative key while the main one is held answers
// true again.
bool InputManager::GetButtonDown(const std::string& name) const
{
    const uint32_t hash = FNVHash(name.c_str());
    for (const InputAxis& axis : m_InputAxes)
    {
        if (!axis.HasName(name, hash) || axis.type != InputAxis::kKeyOrMouseButton)
            continue;
        for (int key : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
            if (key != 0 && GetKeyDown(key))
                return true;
    }
    return false;
}

// Also true when one key is let go while another still holds the button, so GetButton may be true
// in the same frame.
bool InputManager::GetButtonUp(const std::string& name) const
{
    const uint32_t hash = FNVHash(name.c_str());
    for (const InputAxis& axis : m_InputAxes)
    {
        if (!axis.HasName(name, hash) || axis.type != InputAxis::kKeyOrMouseButton)
            continue;
        for (int key : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
            if (key != 0 && GetKeyUp(key))
                return true;
    }
    return false;
}

// The mouse position is kept, as it is a place and not a movement; the deltas go to 0.
void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_InputAxes)
        axis.ResetValue();
    m_CurrentKeyState.reset();
    m_ThisFrameKeyDown.reset();
    m_ThisFrameKeyUp.reset();
    for (auto& row : m_JoystickPositions)
        for (float& value : row)
            value = 0;
    m_MouseDelta = Vector2f(0, 0);
    m_MouseScrollDelta = Vector2f(0, 0);
}

// Without a time manager the step is 0: key axes stop ramping, while joystick and mouse axes,
// which do not use the time, still follow their input.
void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManagerPtr();
    ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::UpdateAxes(float deltaTime)
{
    for (InputAxis& axis : m_InputAxes)
        axis.Update(*this, deltaTime);
}

// Row 0 becomes, per axis, the position furthest from the centre among joysticks 1 and up: 0.2 and
// -0.7 give -0.7. This must precede UpdateAxes, or axes with joyNum 0 would lag a frame behind.
void InputManager::ProcessInput(float deltaTime)
{
    for (int axis = 0; axis < kJoystickAxes; ++axis)
    {
        float merged = 0;
        for (int joystick = 1; joystick < kJoystickRows; ++joystick)
        {
            const float value = m_JoystickPositions[joystick][axis];
            if (std::fabs(value) > std::fabs(merged))
                merged = value;
        }
        m_JoystickPositions[0][axis] = merged;
    }
    UpdateAxes(deltaTime);
}

// Has to run after the frame's last query and before new events arrive, or edges would repeat or
// get lost. Held keys, joystick positions and the mouse position carry over.
void InputManager::InputEndFrame()
{
    m_ThisFrameKeyDown.reset();
    m_ThisFrameKeyUp.reset();
    m_MouseDelta = Vector2f(0, 0);
    m_MouseScrollDelta = Vector2f(0, 0);
    m_InputString.clear();
}

// Tests and the fuzz harnesses lay out and write the stored form directly.
template void InputAxis::Transfer(GenerateTypeTreeTransfer&);
// The template bodies are in this source file, so code elsewhere can link only to forms
// instantiated here.
template void InputAxis::Transfer(StreamedBinaryWrite<false>&);
template void InputManager::Transfer(GenerateTypeTreeTransfer&);
template void InputManager::Transfer(StreamedBinaryWrite<false>&);
template void InputManager::Transfer(StreamedBinaryWrite<true>&);
