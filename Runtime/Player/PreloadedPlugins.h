#pragma once
// The native plug-ins that the build settings name as preloaded, loaded once the settings
// managers are in (from the initializedPreloadedPlugins list). Main thread.

// The renderer that the start-up announces to preloaded plug-ins (the null device).
const int kNullRendererForPlugins = 4;

// Loads each preloaded plug-in in order and announces a null device (event 0) to every plug-in
// loaded so far after each; nothing without build settings.
void PluginsInitializePreloadedPlugins();
