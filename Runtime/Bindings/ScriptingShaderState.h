#pragma once
// What script-side immediate drawing set up last: the shader's instance identifier (0 none) and the
// channel binding of its pass. A shader whose runtime form goes away clears the binding. Main thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

extern int s_ScriptingCurrentShader;
extern ChannelAssigns s_ScriptingCurrentChannels;
