// A frame of 500 on-screen labels (a name and a number, 14 to 22 characters, DejaVu Sans at 16
// pixels, glyphs already in the atlas) of which 10 change their number each frame: the text mesh
// cache asked for every label (10 of them laid out again, the entries unused for five frames
// collected) beside laying every label out again with the text generator, as a frame without the
// cache would.
// Before timing: each label's cached mesh holds the vertices the generator lays out for it.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Text/DynamicFontData.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using TextRenderingPrivate::FontImpl;
using TextRenderingPrivate::NativeTextGenerator;
using TextRenderingPrivate::TextMeshGenerator;

constexpr int kLabels = 500;
// With 500 labels, each one changes once in 50 frames.
constexpr int kChangedPerFrame = 10;
constexpr int kSize = 16;
const ColorRGBA32 kWhite(255, 255, 255, 255);

// A failure ends the whole process with status 1, so no benchmark can report a time for wrong
// output.
void Check(bool agrees, const char* what)
{
    if (!agrees)
    {
        fprintf(stderr, "TextMeshCache: %s; nothing timed\n", what);
        exit(1);
    }
}

bool QuietLog(LogType, const char*, va_list)
{
    return true;
}

// The frame number the font code sees through BenchFrame. Only NextFrame advances it, so frames
// pass when the benchmark says so.
int s_Frame = 1;
int BenchFrame()
{
    return s_Frame;
}

const char* const kNames[] = {"Score", "Lives", "Player", "Ammunition", "Distance", "Time left", "Level"};

// numbers[i] and texts[i] describe the same label; whoever changes a number has to rebuild its
// text with LabelText.
struct Scene
{
    TextRendering::Font* font = nullptr;
    std::vector<int> numbers;
    std::vector<std::u16string> texts;
};

// Label 8 with number 1056 takes name 8 % 7 = 1 and gives "Lives 8: 1056". The index in the text
// keeps labels that share a name distinct. Widening char by char works because the text is pure
// ASCII.
std::u16string LabelText(int label, int number)
{
    const std::string text =
        std::string(kNames[label % 7]) + " " + std::to_string(label) + ": " + std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

// Sets everything up on the first call and keeps it for the life of the process. The order
// matters: the classes are registered and their types initialised before Object::Produce makes the
// font and the texture.
Scene& TheScene()
{
    static Scene* scene = []
    {
        SetLogEntryHandler(QuietLog);
        RuntimeInitialize();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        Check(TypeManager::Get().InitializeAllTypes(), "the object classes do not start");
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        SetGfxDevice(new NullGfxDevice());
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npot = 2;
        FontImpl::SetFrameCountFunction(&BenchFrame);
        auto* made = new Scene();
        made->font = static_cast<TextRendering::Font*>(
            Object::Produce(TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The face data, names and texture are filled in after Reset and before AwakeFromLoad, so
        // that they are in place when the font wakes.
        made->font->Reset();
        made->font->SetName("DejaVu Sans");
        FontImpl& impl = made->font->GetImpl();
        impl.m_ConvertCase = FontImpl::kDynamicFont;
        impl.m_FontSize = float(kSize);
        made->font->m_FontData.assign(TestFontData().begin(), TestFontData().end());
        made->font->m_FontNames = {"DejaVu Sans"};
        auto* texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        made->font->m_Texture = texture;
        made->font->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Every character LabelText can produce: letters, digits, the colon and the space. A new
        // character in kNames has to be added here too, or its glyph would not be put in the atlas
        // before timing.
        const std::u16string all = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789: ";
        Check(impl.CacheFontForText(reinterpret_cast<const uint16_t*>(all.data()), int(all.size()), kSize, 0, 1.0F),
              "the atlas does not take the labels' characters");
        for (int i = 0; i < kLabels; ++i)
        {
            // Starts between 1000 and 1000 + 499 * 7 = 4493, so all numbers begin with four
            // digits.
            made->numbers.push_back(1000 + i * 7);
            made->texts.push_back(LabelText(i, made->numbers.back()));
        }
        return made;
    }();
    return *scene;
}

// The next frame's labels: ten of them count on.
void NextFrame(Scene& scene)
{
    ++s_Frame;
    for (int k = 0; k < kChangedPerFrame; ++k)
    {
        // Consecutive frames take consecutive blocks: frame 2 changes labels 20 to 29, and frame
        // 50 wraps round to 0 to 9. Since 500 is a multiple of 10, a block never straddles the
        // end.
        const int label = (s_Frame * kChangedPerFrame + k) % kLabels;
        scene.texts[size_t(label)] = LabelText(label, ++scene.numbers[size_t(label)]);
    }
}

// These arguments and Settings describe the same layout in two forms. CheckMeshes compares their
// results, so a change to one needs its counterpart in the other.
TextMeshGenerator* Cached(Scene& scene, int label)
{
    return TextMeshGenerator::Get(scene.texts[size_t(label)], &scene.font->GetImpl(), 0, 0, 0.0F, 4.0F, 1.0F, false,
                                  false, kWhite, 1.0F, 0, 0);
}

TextRenderingPrivate::TextGeneratorSettings Settings()
{
    TextRenderingPrivate::TextGeneratorSettings settings;
    settings.color = kWhite;
    settings.fontSize = 0;
    // The height is the largest finite float, in effect no limit.
    settings.extents = Vector2f(0.0F, 3.4028235e38F);
    settings.richText = false;
    settings.lineSpacing = 1.0F;
    settings.tabSize = 4;
    return settings;
}

void CheckMeshes()
{
    static bool s_Checked = false;
    if (s_Checked)
        return;
    Scene& scene = TheScene();
    std::vector<UI::UIVertex> vertices;
    // Samples labels 0, 37, ... 481, 14 in all. As 37 % 7 = 2, the samples step through all seven
    // names, each twice.
    for (int label = 0; label < kLabels; label += 37)
    {
        const TextMeshGenerator* entry = Cached(scene, label);
        Check(entry != nullptr && entry->mesh != nullptr, "a label has no cached mesh");
        const std::u16string& text = scene.texts[size_t(label)];
        // Four vertices for each character and four more, so a text of 14 characters gets 60.
        // assign also clears what the previous label left behind.
        vertices.assign(4 * text.size() + 4, UI::UIVertex());
        NativeTextGenerator generator(text, scene.font->GetImpl(), Settings(), vertices);
        generator.Setup();
        generator.ProcessString();
        // The count is compared first because ExtractVertexArray writes into an array sized from
        // the generator's vertices; a larger mesh would run past its end.
        Check(entry->mesh->GetVertexCount() == vertices.size(), "a cached mesh has another vertex count");
        std::vector<Vector3f> positions(vertices.size());
        entry->mesh->ExtractVertexArray(positions.data());
        for (size_t v = 0; v < vertices.size(); ++v)
            Check(positions[v] == vertices[v].position, "a cached vertex lies elsewhere");
    }
    // Drops the sampled entries, so the benchmark that follows doesn't start with them. No entry
    // pointer is used after this.
    TextMeshGenerator::Flush();
    s_Checked = true;
}

void BM_EngineCachedLabels(benchmark::State& state)
{
    CheckMeshes();
    Scene& scene = TheScene();
    // Five frames of the changing labels first, so that the cache holds what a running game's does.
    for (int frame = 0; frame < 6; ++frame)
    {
        NextFrame(scene);
        for (int label = 0; label < kLabels; ++label)
            Cached(scene, label);
        TextMeshGenerator::GarbageCollect();
    }
    size_t vertices = 0;
    for (auto _ : state)
    {
        // Both benchmarks advance the frame inside the timed loop, so the cost of building the ten
        // new strings falls on each side alike.
        NextFrame(scene);
        // Restarted every frame, so the counter reports one frame and not the sum over all
        // iterations.
        vertices = 0;
        for (int label = 0; label < kLabels; ++label)
            vertices += Cached(scene, label)->mesh->GetVertexCount();
        // Collection is part of what a cached frame costs, so it is timed with the lookups.
        TextMeshGenerator::GarbageCollect();
        benchmark::DoNotOptimize(vertices);
    }
    // Read before Flush, which would take away the entries being counted.
    state.counters["entries"] = double(TextMeshGenerator::GetCacheSize());
    state.counters["vertices"] = double(vertices);
    TextMeshGenerator::Flush();
}

// The same frames with no cache: all 500 labels are laid out each time, though only ten have
// changed.
void BM_GeneratorEveryLabel(benchmark::State& state)
{
    CheckMeshes();
    // The scene is shared with the cached benchmark, so the numbers go on from wherever an earlier
    // run left them.
    Scene& scene = TheScene();
    const TextRenderingPrivate::TextGeneratorSettings settings = Settings();
    std::vector<UI::UIVertex> vertices;
    size_t count = 0;
    for (auto _ : state)
    {
        NextFrame(scene);
        count = 0;
        for (int label = 0; label < kLabels; ++label)
        {
            const std::u16string& text = scene.texts[size_t(label)];
            // The vector lives outside the loops and assign keeps its capacity, so after the
            // longest label no more memory is allocated for it.
            vertices.assign(4 * text.size() + 4, UI::UIVertex());
            NativeTextGenerator generator(text, scene.font->GetImpl(), settings, vertices);
            generator.Setup();
            generator.ProcessString();
            // Counts the whole buffer, including the four extra vertices. CheckMeshes holds the
            // sampled meshes to that same size, which makes the two "vertices" counters
            // comparable.
            count += vertices.size();
            benchmark::DoNotOptimize(vertices.data());
        }
    }
    state.counters["vertices"] = double(count);
}
} // namespace

BENCHMARK(BM_EngineCachedLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneratorEveryLabel)->Unit(benchmark::kMicrosecond);
// The benchmarks are named by strings here, so renaming one of the functions means changing this
// line as well.
BENCHMARK_COMPARE("BM_EngineCachedLabels", "BM_GeneratorEveryLabel", "<=0.1");
