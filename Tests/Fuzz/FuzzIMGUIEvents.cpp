// The immediate-mode GUI's dispatch: events decoded from the input (any type 0-20, positions, keys,
// characters, modifiers, displays 0-9) go through the GUI manager to native scripts whose OnGUI
// asks for control identifiers, pushes and pops clips, sets the GUI matrix, measures styles and
// draws text-field marks as the rest of the input says; the same program declares, drags, focuses
// and restacks windows (modal ones too) and runs buttons, toggles and labels, and it is also every
// window's function.
#include <cstring>

#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Tests/Fuzz/FuzzGUIStyleStateSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// Decode reads all twelve bytes, Seed pads to this length and the input loop steps by it, so the
// three must change together.
constexpr size_t kEventBytes = 12;
constexpr int kScriptCount = 3;

// Stands in for a script object. Its address is passed to the GUI manager as a MonoBehaviour
// pointer and cast back in the callbacks, so it must not be copied or moved: the node would still
// hold the old address.
struct Script
{
    Script() : node(reinterpret_cast<MonoBehaviour*>(this)) {}
    ObjectGUIState state;
    GUIScriptListNode node;
    bool layout = true;
    int mask = -1;
};

// The program every OnGUI runs, read afresh for each call.
const uint8_t* s_Program = nullptr;
// Program and size point into the current input and are set anew for each one, before any event is
// sent.
size_t s_ProgramSize = 0;
Script s_Scripts[kScriptCount];
FixedPitchText s_Text;

// Copied rather than cast, since an operand can start at an odd address. On a little-endian
// machine the bytes 236, 255 give -20.
int16_t Int16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Any bit pattern passes: on a little-endian machine 0, 0, 192, 127 is NaN and 0, 0, 128, 127 is
// infinity.
float Float(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Stand-ins for a window function and a window style: any live address serves as the handle.
int s_WindowFunction = 0;
GUIStyle s_WindowStyle;

// Positions are signed and step by four, from -512 to 508; sizes run from 0 to 255. The bytes 0,
// 8, 80, 20 give x 0, y 32, width 80, height 20.
Rectf SmallRect(const uint8_t* a)
{
    return Rectf(float(int8_t(a[0])) * 4.0F, float(int8_t(a[1])) * 4.0F, float(a[2]), float(a[3]));
}

// The window and control operations (op bytes 0xf0 and above).
void RunWindowOp(GUIState& state, uint8_t op, const uint8_t* (*next)(void*, size_t), void* cursor, GUIStyle& style)
{
    GUIContent content;
    content.m_Text = u"w";
    content.m_Tooltip = u"t";
    // Only the low three bits choose, so 0xfa runs the button just as 0xf2 does.
    switch (op & 7)
    {
    case 0:
        // Identifiers stay within 0 to 3, so programs often declare the same window again. After
        // 0xf0, the bytes 0, 0, 200, 100, 0, 3 declare window 0 at the origin, 200 by 100, with
        // the style and the first of the two last flags set.
        if (const uint8_t* a = next(cursor, 6))
            IMGUI::DoWindow(state, a[4] % 4, SmallRect(a), reinterpret_cast<MonoObject*>(&s_WindowFunction), content,
                            (a[5] & 1) != 0 ? reinterpret_cast<MonoObject*>(&s_WindowStyle) : nullptr, nullptr,
                            (a[5] & 2) != 0, (a[5] & 4) != 0);
        break;
    case 1:
        if (const uint8_t* a = next(cursor, 4))
            IMGUI::DragWindow(state, SmallRect(a));
        break;
    case 2:
        if (const uint8_t* a = next(cursor, 4))
            IMGUI::GUIButton(state, SmallRect(a), content, style);
        break;
    case 3:
        if (const uint8_t* a = next(cursor, 5))
            IMGUI::GUIToggle(state, SmallRect(a), (a[4] & 1) != 0, content, style);
        break;
    case 4:
        if (const uint8_t* a = next(cursor, 4))
            IMGUI::GUILabel(state, SmallRect(a), content, style);
        break;
    case 5:
        if (const uint8_t* a = next(cursor, 2))
        {
            // Gives -1 to 3: the identifiers DoWindow uses, and one below them.
            const int id = int(a[1] % 5) - 1;
            if (a[0] % 3 == 0)
                IMGUI::BringWindowToFront(state, id);
            else if (a[0] % 3 == 1)
                IMGUI::BringWindowToBack(state, id);
            else
                IMGUI::FocusWindow(state, id);
        }
        break;
    case 6:
        if (const uint8_t* a = next(cursor, 5))
            IMGUI::MoveWindowFromLayout(state, a[4] % 4, SmallRect(a));
        // Runs even when too few bytes were left for the move.
        IMGUI::GetWindowsBounds(state);
        break;
    case 7:
        IMGUI::GetFocusedWindow(state);
        IMGUI::GetWindowRect(state, 0);
        break;
    }
}

// Carries the read position through a void pointer, because RunWindowOp takes a plain function
// pointer and can't be given the capturing lambda of Interpret.
struct ProgramCursor
{
    size_t i = 0;
};

// Returns the next n bytes, or null without moving when fewer are left. The operation is then
// skipped and the leftover bytes are read as operations themselves.
const uint8_t* NextBytes(void* cursor, size_t n)
{
    ProgramCursor& c = *static_cast<ProgramCursor*>(cursor);
    if (c.i + n > s_ProgramSize)
        return nullptr;
    const uint8_t* at = s_Program + c.i;
    c.i += n;
    return at;
}

// Declared early because the two call each other in effect: the program declares windows, and a
// window's function runs the program.
void Interpret(GUIState& state);

MonoObject* RunWindowFunction(GUIState& state, IMGUI::GUIWindow&)
{
    Interpret(state);
    return nullptr;
}

// Runs the program between the begin and end calls on the state of the display it is given. The
// result tells whether the event was used, which an operation can bring about by changing its
// type.
bool RunProgram(MonoBehaviour& behaviour, int, int, int display)
{
    Script& script = *reinterpret_cast<Script*>(&behaviour);
    GUIState& state = GetSpecificGUIState(display);
    BeginScriptGUI(state, script.state);
    Interpret(state);
    EndScriptGUI(state);
    return state.GetCurrentEvent().type == InputEvent::kUsed;
}

// Reads the program from its start on each call. The position and the style are local, so a nested
// run for a window disturbs neither, and style changes last only for later operations of the same
// run.
void Interpret(GUIState& state)
{
    // A reference, so the type written by operation 9 is what RunProgram sees afterwards.
    InputEvent& e = state.GetCurrentEvent();
    GUIStyle style;
    GUIContent content;
    content.m_Text = u"ab\ncd";
    size_t i = 0;
    const auto next = [&](size_t n) -> const uint8_t*
    {
        if (i + n > s_ProgramSize)
            return nullptr;
        const uint8_t* at = s_Program + i;
        i += n;
        return at;
    };
    while (const uint8_t* op = next(1))
    {
        if (*op >= 0xf0)
        {
            // The position is handed over and copied back; without the copy the operands would be
            // read again as operations.
            ProgramCursor cursor{i};
            RunWindowOp(state, *op, &NextBytes, &cursor, style);
            i = cursor.i;
            continue;
        }
        // Bytes below 0xf0 wrap by ten, so 10 acts as 0 and 0xef as 9.
        switch (*op % 10)
        {
        case 0:
            if (const uint8_t* a = next(3))
                state.GetControlID(Int16(a), a[2] % 5);
            break;
        case 1:
            // The bytes 10, 0, 10, 0, 100, 0, 50, 0, 0, 0, 236, 255 push a clip at 10, 10 of 100
            // by 50 with the offset 0, -20. The last flag shares the low byte of x, so it is set
            // when x is odd.
            if (const uint8_t* a = next(12))
                state.m_ClipState.Push(e, Rectf(Int16(a), Int16(a + 2), Int16(a + 4), Int16(a + 6)),
                                       Vector2f(Int16(a + 8), Int16(a + 10)), Vector2f(0.0F, 0.0F), (a[0] & 1) != 0);
            break;
        case 2:
            // Nothing ties a pop to an earlier push, so a program may pop more than it pushed or
            // leave clips behind.
            state.m_ClipState.Pop(e);
            break;
        case 3:
            // Raw floats, which lets NaN and infinite rectangles reach the clip stack; operation 1
            // can only give whole numbers.
            if (const uint8_t* a = next(16))
                state.m_ClipState.Push(e, Rectf(Float(a), Float(a + 4), Float(a + 8), Float(a + 12)),
                                       Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
            break;
        case 4:
            if (const uint8_t* a = next(2))
            {
                Matrix4x4f m;
                // Sixteen stands for a scale of one. The bytes 32, 32 give 2, 2 and a z of 0,
                // since z is the low bit of the first byte; a matrix with a zero scale has no
                // inverse.
                m.SetScale(Vector3f(float(a[0]) / 16.0F, float(a[1]) / 16.0F, float(a[0] & 1)));
                state.m_ClipState.SetMatrix(e, m);
            }
            break;
        case 5:
            if (const uint8_t* a = next(4))
            {
                // The four bytes serve several settings at once: 3, 4, 1, 2 give those paddings, a
                // fixed width of 300, no word wrap and image position 1, then a height asked for
                // at width 2.
                style.m_Padding = RectOffset{int8_t(a[0]), int8_t(a[1]), int8_t(a[2]), int8_t(a[3])};
                style.m_FixedWidth = float(int8_t(a[0])) * 100.0F;
                style.m_WordWrap = (a[1] & 1) != 0;
                style.m_ImagePosition = a[2] % 5;
                style.CalcSize(content);
                style.CalcSizeWithConstraints(content, Vector2f(int8_t(a[2]), int8_t(a[3])));
                float mn = 0.0F, mx = 0.0F;
                style.CalcMinMaxWidth(content, &mn, &mx);
                style.CalcHeight(content, float(int8_t(a[3])));
            }
            break;
        case 6:
            if (const uint8_t* a = next(3))
            {
                style.m_TextClipping = a[2] & 1;
                // The two selection indices are signed and unchecked, so they may be negative,
                // reversed or past the five characters of the content.
                style.DrawWithTextSelection(state, Rectf(0, 0, 40, 40), content, false, false, false, true,
                                            (a[2] & 2) != 0, int8_t(a[0]), int8_t(a[1]), ColorRGBAf(1, 0, 0, 1),
                                            ColorRGBAf(0, 0, 1, 1));
                style.GetCursorStringIndex(Rectf(0, 0, 40, 40), content, e.mousePosition);
            }
            break;
        case 7:
            if (const uint8_t* a = next(1))
                state.m_OnGUIState.m_Depth = int8_t(a[0]);
            break;
        case 8:
            if (const uint8_t* a = next(1))
                state.m_Eternal->m_HotControl = a[0] % 8;
            break;
        case 9:
            if (const uint8_t* a = next(1))
            {
                state.m_OnGUIState.m_Enabled = a[0] & 1;
                // The upper six bits name a control from 0 to 63. The byte 7 enables the GUI, then
                // uses up the event unless control 1 is told to ignore it.
                if ((a[0] & 2) != 0 && IMGUI::GetEventTypeForControl(state, e, a[0] >> 2) != InputEvent::kIgnore)
                    e.type = InputEvent::kUsed;
            }
            break;
        }
    }
}

// Each callback casts the pointer back to the Script it came from, so only nodes of s_Scripts may
// be in the manager's list.
const GUIManager::ScriptCallbacks kCallbacks = {
    &RunProgram, [](MonoBehaviour& b) -> ObjectGUIState& { return reinterpret_cast<Script*>(&b)->state; },
    [](MonoBehaviour& b) { return reinterpret_cast<Script*>(&b)->mask; },
    [](MonoBehaviour& b) { return reinterpret_cast<Script*>(&b)->layout; }};

// Needs twelve readable bytes. The type wraps to 0 to 20 and the display to 0 to 9, while
// positions keep the full signed 16 bits. Init comes first, so fields not set here have their
// start values.
InputEvent Decode(const uint8_t* p)
{
    InputEvent e;
    e.Init(0);
    e.type = p[0] % 21;
    e.mousePosition = Vector2f(Int16(p + 1), Int16(p + 3));
    e.delta = Vector2f(int8_t(p[5]), int8_t(p[6]));
    e.character = uint16_t(p[7] | (p[8] << 8));
    e.keyCode = p[9];
    e.modifiers = p[10];
    e.displayIndex = p[11] % 10;
    return e;
}

// Builds an input in the order the harness reads it. Short events are filled with zeros, so 7, 5,
// 0, 5, 0 is an event of type 7 at 5, 5 on display 0.
fuzz::Bytes Seed(const std::vector<uint8_t>& header, const std::vector<std::vector<uint8_t>>& events,
                 const std::vector<uint8_t>& program)
{
    fuzz::Bytes seed(header);
    for (const std::vector<uint8_t>& e : events)
    {
        std::vector<uint8_t> padded = e;
        padded.resize(kEventBytes, 0);
        fuzz::Append(seed, padded);
    }
    seed.push_back(0xff); // end of events
    seed.insert(seed.end(), program.begin(), program.end());
    return seed;
}

void WriteSeeds(const std::string& folder)
{
    // Tab, Shift+Tab, a click and a repaint over scripts asking for identifiers and pushing clips.
    const std::vector<std::vector<uint8_t>> events = {
        {4, 15, 0, 15, 0, 0, 0, 9}, {4, 15, 0, 15, 0, 0, 0, 9, 0, 0, 1}, {0, 15, 0, 15, 0}, {7, 5, 0, 5, 0}};
    fuzz::WriteSeed(folder, "focus-and-clips",
                    Seed({3, 0}, events, {0, 1, 0, 1, 0, 1, 10, 0, 10, 0, 100, 0, 50, 0, 0, 0, 236, 255, 2}));
    fuzz::WriteSeed(folder, "measure-and-marks", Seed({3, 1}, events, {5, 3, 4, 1, 2, 6, 1, 4, 3, 6, 2, 2, 0}));
    fuzz::WriteSeed(folder, "matrix-depth-hot", Seed({2, 0}, events, {4, 32, 32, 4, 0, 0, 7, 200, 8, 3, 9, 7, 2, 2}));
    fuzz::WriteSeed(folder, "unbalanced-and-nan",
                    Seed({3, 2}, {{3, 1, 0, 1, 0, 1, 1}, {6, 0, 0, 0, 0, 9, 9}, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
                         {3, 0, 0, 192, 127, 0, 0, 128, 127, 0, 0, 0, 0, 0, 0, 32, 65, 1, 255, 255, 255, 255}));
    // Windows: two declared (one with a style), a press in the first's title, a drag and a release,
    // then a click on a button and a toggle inside it.
    const std::vector<std::vector<uint8_t>> windowEvents = {
        {0, 20, 0, 10, 0}, {3, 60, 0, 30, 0, 40, 20}, {1, 60, 0, 30, 0},           {0, 30, 0, 40, 0},
        {1, 30, 0, 40, 0}, {7, 30, 0, 40, 0},         {4, 30, 0, 40, 0, 0, 0, ' '}};
    fuzz::WriteSeed(
        folder, "windows-drag-and-controls",
        Seed({1, 0}, windowEvents, {0xf0, 0,    0, 200, 100, 0,  3,    0xf0, 30, 0,  50, 50, 1,    2, 0xf1, 0,  0, 200,
                                    20,   0xf2, 0, 4,   80,  20, 0xf3, 0,    8,  80, 20, 1,  0xf4, 0, 12,   80, 20}));
    // A modal window among ordinary ones, restacking and focusing, then a pass that declares none.
    fuzz::WriteSeed(
        folder, "modal-restack-undeclare",
        Seed({2, 0}, {{8}, {0, 100, 0, 100, 0}, {7, 100, 0, 100, 0}, {1, 100, 0, 100, 0}, {8}},
             {0xf0, 0, 0, 100,  100, 1, 4,    0xf0, 20, 20,   50, 50, 2,  5,  0xf0, 0,    0,    10, 10, 3, 4,
              0xf5, 0, 2, 0xf5, 1,   3, 0xf5, 2,    0,  0xf6, 2,  2,  40, 40, 1,    0xf7, 0xf1, 0,  0,  9, 9}));
    for (const fuzz::GUIEventSeed& seed : fuzz::GUIEventDisplaySeeds())
        fuzz::WriteSeed(folder, seed.name, Seed(seed.header, seed.events, seed.program));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    // Set once for the process, after the runtime has started; the manager must exist before its
    // pointer is used to set the callbacks.
    TextRendering::SetITextRendering(&s_Text);
    GUIManager::InitGUIManager();
    GetGUIManagerPtr()->SetScriptCallbacks(kCallbacks);
    IMGUI::SetGUIWindowCallbacks({&RunWindowFunction,
                                  [](MonoObject* style) -> const GUIStyle* {
                                      // Only the address of s_WindowStyle maps to a style. A
                                      // window declared without one gets null.
                                      return style == reinterpret_cast<MonoObject*>(&s_WindowStyle) ? &s_WindowStyle
                                                                                                    : nullptr;
                                  },
                                  [](MonoObject*) { return false; }});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    GUIManager& manager = *GetGUIManagerPtr();
    // Gives one to three scripts: a byte of 2 gives three, and 3 wraps to one.
    const int scripts = 1 + input.Byte() % kScriptCount;
    const uint8_t flags = input.Byte();
    for (int s = 0; s < scripts; ++s)
    {
        // The first script always keeps its layout pass; bits 1 and 2 turn it off for the second
        // and third. Bit 4 gives each script its own mask bit, 1, 2 or 4, instead of all bits.
        s_Scripts[s].layout = s == 0 || (flags & (1 << s)) == 0;
        s_Scripts[s].mask = (flags & 0x10) != 0 ? 1 << s : -1;
        manager.AddGUIScript(s_Scripts[s].node);
    }
    std::vector<InputEvent> events;
    // Stops at the end mark, at fewer than twelve bytes or after 64 events. The mark is tested
    // before decoding, so no event can begin with 0xff.
    while (input.Remaining() >= kEventBytes && *input.Cursor() != 0xff && events.size() < 64)
    {
        events.push_back(Decode(input.Cursor()));
        input.Skip(kEventBytes);
    }
    input.Skip(1);
    s_Program = input.Cursor();
    // The program runs again for each script call and window, so the cap of 256 bytes bounds the
    // time one input takes.
    s_ProgramSize = std::min<size_t>(input.Remaining(), 256);
    for (InputEvent& event : events)
    {
        // A repaint takes only the display from its event; its position, keys and modifiers are
        // not passed on.
        if (event.type == InputEvent::kRepaint)
            manager.Repaint(event.displayIndex);
        else
            manager.DoGUIEvent(event, true);
    }
    // The scripts are static and are added again for the next input, so they have to leave the
    // list here.
    for (Script& script : s_Scripts)
        script.node.RemoveFromList();
    // Each input starts without the windows and focus the last one left.
    for (int d = 0; d < kGUIDisplayCount; ++d)
        GUIManager::GetMasterGUIState(d).Reset();
    // The hot control is kept outside the display states, so it is cleared on its own; a value
    // left by operation 8 would otherwise reach the next input.
    GetEternalGUIState().m_HotControl = 0;
    return 0;
}
