#include "Runtime/Player/PreloadedPlugins.h"

#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Plugins.h"

void PluginsInitializePreloadedPlugins()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    for (const core::string& name : settings->preloadedPlugins)
    {
        FindAndLoadTavloPlugin(name.c_str());
        // No device exists yet: every plug-in loaded so far hears of a null device, once for each
        // preloaded plug-in loaded after it and itself.
        PluginsSetGraphicsDevice(nullptr, kNullRendererForPlugins, 0);
    }
}
