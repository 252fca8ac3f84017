#pragma once
// What script-side immediate drawing set up last: the shader's instance identifier (0 none) and the
// channel binding of its pass (null when none). A shader whose runtime form goes away, taking its
// passes with it, sets the binding to null. Main thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

extern int s_ScriptingCurrentShader;
extern const ChannelAssigns* s_ScriptingCurrentChannels;
