#include "Runtime/Player/PreloadedPlugins.h"

void PluginsInitializePreloadedPlugins()
{
}
