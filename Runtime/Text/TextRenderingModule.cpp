// The TextRendering module's registration: its internal calls (fonts, the text generator), and at
// start the rendered-frame count the glyph atlas marks glyphs with, so a rebuild keeps the glyphs
// this frame used.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/TextRenderingBindings.h"

namespace
{
int RenderedFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRenderFrameCount() : 0;
}
} // namespace

void RegisterModuleICalls_TextRendering()
{
    ExportTextRenderingBindings();
}

void InitializeModule_TextRendering()
{
    TextRenderingPrivate::FontImpl::SetFrameCountFunction(&RenderedFrameCount);
}

void CleanupModule_TextRendering()
{
    TextRenderingPrivate::FontImpl::SetFrameCountFunction(nullptr);
}

void RegisterModule_TextRendering()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_TextRendering, &InitializeModule_TextRendering,
                              &CleanupModule_TextRendering);
}
