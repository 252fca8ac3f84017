// A frame of the immediate-mode GUI: ten windows of ten buttons each, declared in the layout pass,
// given a mouse move and repainted through the GUI manager, beside drawing the same window and
// button backgrounds directly; before timing both draw the same rectangles with the same texture.
// A second pair: 200 labelled boxes in one script's OnGUI (its layout pass and its repaint) beside
// recording the same quads and laying out the same labels directly; before timing both give the
// same rectangles and the same texts.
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
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr int kWindows = 10;
constexpr int kButtonsPerWindow = 10;
constexpr int kBoxes = 200;
constexpr int kPassiveFocus = 2;

// Which of the two scenes the GUI runs: the other script's OnGUI does nothing.
enum class Scene
{
    kWindows,
    kBoxes
};
Scene s_Scene = Scene::kWindows;

struct Script
{
    Script() : node(reinterpret_cast<MonoBehaviour*>(this)) {}
    ObjectGUIState state;
    GUIScriptListNode node;
};

std::vector<Rectf> s_Drawn;

// A drawn quad: its rectangle kept for the check, and its four vertices (position, texture
// coordinate, colour) written as a direct draw would write them for the device.
struct QuadVertex
{
    float x, y, u, v;
    ColorRGBA32 color;
};
std::vector<QuadVertex> s_Vertices;

void WriteQuad(const Rectf& r, ColorRGBA32 color)
{
    s_Vertices.push_back({r.x, r.y, 0.0F, 1.0F, color});
    s_Vertices.push_back({r.x + r.width, r.y, 1.0F, 1.0F, color});
    s_Vertices.push_back({r.x + r.width, r.y + r.height, 1.0F, 0.0F, color});
    s_Vertices.push_back({r.x, r.y + r.height, 0.0F, 0.0F, color});
}

void Record(const Rectf& rect, Texture*, const RectOffset&, ColorRGBA32 color)
{
    s_Drawn.push_back(rect);
    WriteQuad(rect, color);
}

// The fixed-pitch layout into one reused generator: a label costs the same on both sides, and the
// run keeps nothing per label but what it records of the frame.
class BoxText : public FixedPitchText
{
public:
    TextRendering::TextMeshGenerator* TMGenGet(const std::u16string& text, TextRendering::Font*, int, int,
                                               float wrapWidth, float, float, bool, bool, ColorRGBA32 color, float, int,
                                               int) override
    {
        labels.emplace_back(text, wrapWidth);
        m_One.bounds = Rectf(0.0F, 0.0F, 10.0F * float(text.size()), 20.0F);
        // The text mesh: a quad per character.
        for (size_t c = 0; c < text.size(); ++c)
            WriteQuad(Rectf(10.0F * float(c), 0.0F, 10.0F, 20.0F), color);
        return &m_One;
    }
    std::vector<std::pair<std::u16string, float>> labels;

private:
    TextRendering::TextMeshGenerator m_One;
};

Script s_Script, s_BoxScript;
BoxText s_Text;
GUIStyle s_ButtonStyle, s_WindowStyle, s_BoxStyle;
GUIContent s_BoxLabels[kBoxes];
// Any live address serves as a window function's handle.
int s_WindowFunction = 0;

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

Rectf BoxRect(int i)
{
    return Rectf(float(i % 20) * 16.0F, float(i / 20) * 24.0F, 15.0F, 22.0F);
}

bool RunBoxes(GUIState& state, Script& script)
{
    BeginScriptGUI(state, script.state);
    const bool repaint = state.GetCurrentEvent().type == InputEvent::kRepaint;
    for (int i = 0; i < kBoxes; ++i)
    {
        const int id = state.GetControlID(0, kPassiveFocus);
        if (repaint)
            s_BoxStyle.Draw(state, BoxRect(i), s_BoxLabels[i], id, false);
    }
    EndScriptGUI(state);
    return state.GetCurrentEvent().type == InputEvent::kUsed;
}

bool RunScript(MonoBehaviour& behaviour, int, int, int display)
{
    Script& script = *reinterpret_cast<Script*>(&behaviour);
    GUIState& state = GetSpecificGUIState(display);
    if (&script == &s_BoxScript)
        return s_Scene == Scene::kBoxes && RunBoxes(state, script);
    if (s_Scene != Scene::kWindows)
        return false;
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
        TextRendering::Font* font = static_cast<TextRendering::Font*>(
            Object::Produce(TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        s_BoxStyle.m_Font = font;
        for (int i = 0; i < kBoxes; ++i)
        {
            const std::string text = "Box " + std::to_string(i);
            s_BoxLabels[i].m_Text.assign(text.begin(), text.end());
        }
        for (GUIStyle* style : {&s_ButtonStyle, &s_WindowStyle, &s_BoxStyle})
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
        GetGUIManagerPtr()->AddGUIScript(s_BoxScript.node);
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
        s_Scene = Scene::kWindows;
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

// The boxes' frame through the GUI: the layout pass, then the repaint.
void BoxesFrame()
{
    GetGUIManagerPtr()->Repaint(0);
}

// The same quads recorded and the same labels laid out directly.
void DirectBoxes()
{
    const RectOffset none;
    Texture* texture = static_cast<Texture2D*>(s_BoxStyle.m_Normal.m_Background);
    TextRendering::Font* font = s_BoxStyle.m_Font;
    for (int i = 0; i < kBoxes; ++i)
    {
        Record(BoxRect(i), texture, none, ColorRGBA32(255, 255, 255, 255));
        s_Text.TMGenGet(s_BoxLabels[i].m_Text, font, 0, 3, 0.0F, 16.0F, 1.0F, false, true,
                        ColorRGBA32(255, 255, 255, 255), 1.0F, 0, 0);
    }
}

void AgreeBoxes()
{
    static const bool agreed = []
    {
        Start();
        s_Scene = Scene::kBoxes;
        BoxesFrame();
        s_Drawn.clear();
        s_Text.labels.clear();
        BoxesFrame();
        const std::vector<Rectf> gui = s_Drawn;
        const std::vector<std::pair<std::u16string, float>> guiLabels = s_Text.labels;
        s_Drawn.clear();
        s_Text.labels.clear();
        DirectBoxes();
        Check(gui.size() == size_t(kBoxes), "the GUI drew another number of boxes");
        Check(Sorted(gui) == Sorted(s_Drawn), "the GUI drew other boxes");
        Check(guiLabels == s_Text.labels, "the GUI laid out other labels");
        return true;
    }();
    (void)agreed;
    s_Scene = Scene::kBoxes;
}

void BM_EngineIMGUIBoxes(benchmark::State& state)
{
    AgreeBoxes();
    for (auto _ : state)
    {
        s_Drawn.clear();
        s_Vertices.clear();
        s_Text.labels.clear();
        BoxesFrame();
        benchmark::DoNotOptimize(s_Drawn.data());
    }
}

void BM_PeerDirectBoxes(benchmark::State& state)
{
    AgreeBoxes();
    for (auto _ : state)
    {
        s_Drawn.clear();
        s_Vertices.clear();
        s_Text.labels.clear();
        DirectBoxes();
        benchmark::DoNotOptimize(s_Drawn.data());
    }
}

void BM_EngineIMGUIFrame(benchmark::State& state)
{
    Agree();
    s_Scene = Scene::kWindows;
    for (auto _ : state)
    {
        s_Drawn.clear();
        s_Vertices.clear();
        GUIFrame();
        benchmark::DoNotOptimize(s_Drawn.data());
    }
}

void BM_PeerDirectDrawing(benchmark::State& state)
{
    Agree();
    s_Scene = Scene::kWindows;
    for (auto _ : state)
    {
        s_Drawn.clear();
        s_Vertices.clear();
        DirectFrame();
        benchmark::DoNotOptimize(s_Drawn.data());
    }
}
} // namespace

BENCHMARK(BM_EngineIMGUIFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerDirectDrawing)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_EngineIMGUIFrame", "BM_PeerDirectDrawing", "<=2.0");
BENCHMARK(BM_EngineIMGUIBoxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerDirectBoxes)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_EngineIMGUIBoxes", "BM_PeerDirectBoxes", "<=1.5");
