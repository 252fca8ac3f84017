// The TextRendering module's registration. At start it tells the glyph atlas which rendered frame
// it is in, so a rebuild keeps the glyphs this frame used.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/FontImpl.h"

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
