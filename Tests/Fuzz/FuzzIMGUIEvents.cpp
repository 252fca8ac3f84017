// The immediate-mode GUI's dispatch: events decoded from the input (any type 0-20, positions, keys,
// characters, modifiers, displays 0-9) go through the GUI manager to native scripts whose OnGUI
// asks for control identifiers, pushes and pops clips, sets the GUI matrix, measures styles and
// draws text-field marks as the rest of the input says.
#include <cstring>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
constexpr size_t kEventBytes = 12;
constexpr int kScriptCount = 3;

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
size_t s_ProgramSize = 0;
Script s_Scripts[kScriptCount];
FixedPitchText s_Text;

int16_t Int16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

float Float(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

bool RunProgram(MonoBehaviour& behaviour, int, int, int display)
{
    Script& script = *reinterpret_cast<Script*>(&behaviour);
    GUIState& state = GetSpecificGUIState(display);
    BeginScriptGUI(state, script.state);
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
        switch (*op % 10)
        {
        case 0:
            if (const uint8_t* a = next(3))
                state.GetControlID(Int16(a), a[2] % 5);
            break;
        case 1:
            if (const uint8_t* a = next(12))
                state.m_ClipState.Push(e, Rectf(Int16(a), Int16(a + 2), Int16(a + 4), Int16(a + 6)),
                                       Vector2f(Int16(a + 8), Int16(a + 10)), Vector2f(0.0F, 0.0F), (a[0] & 1) != 0);
            break;
        case 2:
            state.m_ClipState.Pop(e);
            break;
        case 3:
            if (const uint8_t* a = next(16))
                state.m_ClipState.Push(e, Rectf(Float(a), Float(a + 4), Float(a + 8), Float(a + 12)),
                                       Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
            break;
        case 4:
            if (const uint8_t* a = next(2))
            {
                Matrix4x4f m;
                m.SetScale(Vector3f(float(a[0]) / 16.0F, float(a[1]) / 16.0F, float(a[0] & 1)));
                state.m_ClipState.SetMatrix(e, m);
            }
            break;
        case 5:
            if (const uint8_t* a = next(4))
            {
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
                if ((a[0] & 2) != 0 && IMGUI::GetEventTypeForControl(state, e, a[0] >> 2) != InputEvent::kIgnore)
                    e.type = InputEvent::kUsed;
            }
            break;
        }
    }
    EndScriptGUI(state);
    return e.type == InputEvent::kUsed;
}

const GUIManager::ScriptCallbacks kCallbacks = {
    &RunProgram, [](MonoBehaviour& b) -> ObjectGUIState& { return reinterpret_cast<Script*>(&b)->state; },
    [](MonoBehaviour& b) { return reinterpret_cast<Script*>(&b)->mask; },
    [](MonoBehaviour& b) { return reinterpret_cast<Script*>(&b)->layout; }};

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

fuzz::Bytes Seed(std::initializer_list<uint8_t> header, const std::vector<std::vector<uint8_t>>& events,
                 std::initializer_list<uint8_t> program)
{
    fuzz::Bytes seed(header);
    for (const std::vector<uint8_t>& e : events)
    {
        std::vector<uint8_t> padded = e;
        padded.resize(kEventBytes, 0);
        fuzz::Append(seed, padded);
    }
    seed.push_back(0xff); // end of events
    seed.insert(seed.end(), program);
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
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    TextRendering::SetITextRendering(&s_Text);
    GUIManager::InitGUIManager();
    GetGUIManagerPtr()->SetScriptCallbacks(kCallbacks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    GUIManager& manager = *GetGUIManagerPtr();
    const int scripts = 1 + input.Byte() % kScriptCount;
    const uint8_t flags = input.Byte();
    for (int s = 0; s < scripts; ++s)
    {
        s_Scripts[s].layout = s == 0 || (flags & (1 << s)) == 0;
        s_Scripts[s].mask = (flags & 0x10) != 0 ? 1 << s : -1;
        manager.AddGUIScript(s_Scripts[s].node);
    }
    std::vector<InputEvent> events;
    while (input.Remaining() >= kEventBytes && *input.Cursor() != 0xff && events.size() < 64)
    {
        events.push_back(Decode(input.Cursor()));
        input.Skip(kEventBytes);
    }
    input.Skip(1);
    s_Program = input.Cursor();
    s_ProgramSize = std::min<size_t>(input.Remaining(), 256);
    for (InputEvent& event : events)
    {
        if (event.type == InputEvent::kRepaint)
            manager.Repaint(event.displayIndex);
        else
            manager.DoGUIEvent(event, true);
    }
    for (Script& script : s_Scripts)
        script.node.RemoveFromList();
    return 0;
}
