#pragma once
// Native plug-ins named by the build settings, loaded once the settings managers are in.

// Runs from the initializedPreloadedPlugins list. Nothing is loaded yet: native plug-in loading
// comes with the plug-in manager.
void PluginsInitializePreloadedPlugins();
