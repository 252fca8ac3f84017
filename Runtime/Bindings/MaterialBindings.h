#pragma once
// What the last successful Material.SetPass from a script activated, for immediate drawing.
struct ChannelAssigns;

// The shader reference of that material; 0 before the first.
int ScriptingCurrentShader();
// The channel assignments that activation produced; null before the first.
const ChannelAssigns* ScriptingCurrentChannels();
