// A frame of the immediate-mode GUI: ten windows of ten buttons each, declared in the layout pass,
// given a mouse move and repainted through the GUI manager, beside drawing the same window and
// button backgrounds directly; before timing both draw the same rectangles with the same texture.
// The text module is a fixed-pitch stand-in and the drawing is recorded, not sent to a device: the
// run measures the GUI's own work (passes, identifiers, clips, window routing, style choice).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr int kWindows = 10;
constexpr int kButtonsPerWindow = 10;

struct Script
{
    Script() : node(reinterpret_cast<MonoBehaviour*>(this)) {}
    ObjectGUIState state;
    GUIScriptListNode node;
};

Script s_Script;
FixedPitchText s_Text;
GUIStyle s_ButtonStyle, s_WindowStyle;
// Any live address serves as a window function's handle.
int s_WindowFunction = 0;
std::vector<Rectf> s_Drawn;

void Record(const Rectf& rect, Texture*, const RectOffset&, ColorRGBA32)
{
    s_Drawn.push_back(rect);
}

Rectf WindowRect(int w)
{
    return Rectf(float(w % 5) * 120.0F, float(w / 5) * 260.0F, 110.0F, 250.0F);
}

Rectf ButtonRect(int b)
{
    return Rectf(5.0F, 20.0F + float(b) * 22.0F, 100.0F, 20.0F);
}

MonoObject* RunWindowFunction(GUIState& state, IMGUI::GUIWindow&)
{
    GUIContent label;
    label.m_Text = u"Button";
    for (int b = 0; b < kButtonsPerWindow; ++b)
        IMGUI::GUIButton(state, ButtonRect(b), label, s_ButtonStyle);
    return nullptr;
}

bool RunScript(MonoBehaviour& behaviour, int, int, int display)
{
    Script& script = *reinterpret_cast<Script*>(&behaviour);
    GUIState& state = GetSpecificGUIState(display);
    BeginScriptGUI(state, script.state);
    GUIContent title;
    title.m_Text = u"Window";
    for (int w = 0; w < kWindows; ++w)
        IMGUI::DoWindow(state, w, WindowRect(w), reinterpret_cast<MonoObject*>(&s_WindowFunction), title,
                        reinterpret_cast<MonoObject*>(&s_WindowStyle), nullptr, true, false);
    EndScriptGUI(state);
    return state.GetCurrentEvent().type == InputEvent::kUsed;
}

const GUIManager::ScriptCallbacks kCallbacks = {
    &RunScript, [](MonoBehaviour& b) -> ObjectGUIState& { return reinterpret_cast<Script*>(&b)->state; },
    [](MonoBehaviour&) { return -1; }, [](MonoBehaviour&) { return true; }};

void Check(bool agrees, const char* what)
{
    if (!agrees)
    {
        fprintf(stderr, "IMGUIFrame: %s; nothing timed\n", what);
        exit(1);
    }
}

void Start()
{
    static const bool started = []
    {
        RuntimeInitialize();
        InitializeEngineNoGraphics();
        TextRendering::SetITextRendering(&s_Text);
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        for (GUIStyle* style : {&s_ButtonStyle, &s_WindowStyle})
        {
            style->m_Normal.m_Background = texture;
            style->m_Hover.m_Background = texture;
            style->m_OnNormal.m_Background = texture;
        }
        GUIStyle::SetDrawTextureFunction(&Record);
        GUIManager::InitGUIManager();
        GetGUIManagerPtr()->SetScriptCallbacks(kCallbacks);
        IMGUI::SetGUIWindowCallbacks({&RunWindowFunction,
                                      [](MonoObject* style) -> const GUIStyle* {
                                          return style == reinterpret_cast<MonoObject*>(&s_WindowStyle) ? &s_WindowStyle
                                                                                                        : nullptr;
                                      },
                                      [](MonoObject*) { return false; }});
        GetGUIManagerPtr()->AddGUIScript(s_Script.node);
        return true;
    }();
    (void)started;
}

// One frame through the GUI: a mouse move over the third window's fourth button, then a repaint.
void GUIFrame()
{
    InputEvent move;
    move.Init(0);
    move.type = InputEvent::kMouseMove;
    const Rectf w = WindowRect(2), b = ButtonRect(3);
    move.mousePosition = Vector2f(w.x + b.x + 10.0F, w.y + b.y + 5.0F);
    GetGUIManagerPtr()->DoGUIEvent(move, true);
    GetGUIManagerPtr()->Repaint(0);
}

// The same backgrounds drawn directly: each window, then its buttons in its own coordinates.
void DirectFrame()
{
    const RectOffset none;
    Texture* texture = static_cast<Texture2D*>(s_ButtonStyle.m_Normal.m_Background);
    for (int w = 0; w < kWindows; ++w)
    {
        Record(WindowRect(w), texture, none, ColorRGBA32(255, 255, 255, 255));
        for (int b = 0; b < kButtonsPerWindow; ++b)
            Record(ButtonRect(b), texture, none, ColorRGBA32(255, 255, 255, 255));
    }
}

std::vector<std::tuple<float, float, float, float>> Sorted(const std::vector<Rectf>& rects)
{
    std::vector<std::tuple<float, float, float, float>> sorted;
    for (const Rectf& r : rects)
        sorted.emplace_back(r.x, r.y, r.width, r.height);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

void Agree()
{
    static const bool agreed = []
    {
        Start();
        GUIFrame(); // the first frame declares the windows
        s_Drawn.clear();
        GUIFrame();
        const std::vector<Rectf> gui = s_Drawn;
        s_Drawn.clear();
        DirectFrame();
        Check(gui.size() == size_t(kWindows * (kButtonsPerWindow + 1)), "the GUI drew another number of backgrounds");
        Check(Sorted(gui) == Sorted(s_Drawn), "the GUI drew other rectangles");
        return true;
    }();
    (void)agreed;
}

void BM_EngineIMGUIFrame(benchmark::State& state)
{
    Agree();
    for (auto _ : state)
    {
        s_Drawn.clear();
        GUIFrame();
        benchmark::DoNotOptimize(s_Drawn.data());
    }
}

void BM_PeerDirectDrawing(benchmark::State& state)
{
    Agree();
    for (auto _ : state)
    {
        s_Drawn.clear();
        DirectFrame();
        benchmark::DoNotOptimize(s_Drawn.data());
    }
}
} // namespace

BENCHMARK(BM_EngineIMGUIFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerDirectDrawing)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_EngineIMGUIFrame", "BM_PeerDirectDrawing", "<=2.0");
