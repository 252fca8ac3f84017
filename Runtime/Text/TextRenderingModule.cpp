// The TextRendering module's registration: its internal calls (fonts, the text generator); at
// start the rendered-frame count the glyph atlas and the text mesh cache mark their entries with,
// the module's interface, the cache's clean-up each frame and after loads, and the fonts' atlases
// and text meshes made again with the graphics device's resources.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextRenderingBindings.h"

namespace
{
using TextRenderingPrivate::FontImpl;
using TextRenderingPrivate::TextMeshGenerator;

int RenderedFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRenderFrameCount() : 0;
}

class TextRenderingModule final : public TextRendering::ITextRendering
{
public:
    TextRendering::TextMeshGenerator* TMGenGet(const std::u16string& text, TextRendering::Font* font, int anchor,
                                               int alignment, float wrapWidth, float tabSize, float lineSpacing,
                                               bool richText, bool pixelCorrect, ColorRGBA32 color,
                                               float pixelsPerPoint, int fontSize, int fontStyle) override
    {
        return TextMeshGenerator::Get(text, font != nullptr ? &font->GetImpl() : nullptr, anchor, alignment, wrapWidth,
                                      tabSize, lineSpacing, richText, pixelCorrect, color, pixelsPerPoint, fontSize,
                                      fontStyle);
    }
    Vector2f TMGenGetCursorPosition(TextRendering::TextMeshGenerator& generator, const Rectf& rect, int index) override
    {
        return static_cast<TextMeshGenerator&>(generator).GetCursorPosition(rect, index);
    }
    int TMGenGetCursorIndexAtPosition(TextRendering::TextMeshGenerator& generator, const Rectf& rect,
                                      const Vector2f& position) override
    {
        return static_cast<TextMeshGenerator&>(generator).GetCursorIndexAtPosition(rect, position);
    }
    void TMGenFlush() override { TextMeshGenerator::Flush(); }
    int FontGetNumCharactersThatFitWithinWidth(TextRendering::Font& font, const std::u16string& text, float width,
                                               int size, int style) override
    {
        return font.GetImpl().GetNumCharactersThatFitWithinWidth(text, width, size, unsigned(style));
    }
};

TextRenderingModule* s_Module = nullptr;

void FlushTextMeshes()
{
    TextMeshGenerator::Flush();
}
// The per-frame clean-up slot's work: text meshes unused for five rendered frames go.
void TextRenderingGarbageCollect()
{
    TextMeshGenerator::GarbageCollect();
}

void InitializeTextRenderingModule()
{
    FontImpl::SetFrameCountFunction(&RenderedFrameCount);
    s_Module = new TextRenderingModule();
    TextRendering::SetITextRendering(s_Module);
    gPlayerLoopCallbacks.CleanUpTextRenderingGarbageCollect = &TextRenderingGarbageCollect;
    // Registered once for the process: a second start of the module finds them in place.
    CallbackArray& afterLoad = GlobalCallbacks::Get().cleanupAfterLoad;
    if (!afterLoad.IsRegistered(&FlushTextMeshes))
        afterLoad.Register(&FlushTextMeshes);
    // The cache's meshes go before the objects do at shut-down.
    CallbackArray& beforeObjectsGo = GlobalCallbacks::Get().beginCleanupAllObjects;
    if (!beforeObjectsGo.IsRegistered(&FlushTextMeshes))
        beforeObjectsGo.Register(&FlushTextMeshes);
    if (!GetInitializeGfxDeviceResourcesCallbacks().IsRegistered(&FontImpl::LoadAllFonts))
        GetInitializeGfxDeviceResourcesCallbacks().Register(&FontImpl::LoadAllFonts);
    if (!GetCleanupGfxDeviceResourcesCallbacks().IsRegistered(&FlushTextMeshes))
        GetCleanupGfxDeviceResourcesCallbacks().Register(&FlushTextMeshes);
}

// The slot and callbacks stay: they find an empty cache until the module starts again.
void CleanupTextRenderingModule()
{
    delete s_Module;
    s_Module = nullptr;
    TextRendering::SetITextRendering(nullptr);
    TextMeshGenerator::Flush();
    FontImpl::SetFrameCountFunction(nullptr);
}
} // namespace

void RegisterModuleICalls_TextRendering()
{
    ExportTextRenderingBindings();
}

void InitializeModule_TextRendering()
{
    InitializeTextRenderingModule();
}

void CleanupModule_TextRendering()
{
    CleanupTextRenderingModule();
}

void RegisterModule_TextRendering()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_TextRendering, &InitializeModule_TextRendering,
                              &CleanupModule_TextRendering);
}
