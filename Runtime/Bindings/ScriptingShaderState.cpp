#include "Runtime/Bindings/ScriptingShaderState.h"

int s_ScriptingCurrentShader = 0;
ChannelAssigns s_ScriptingCurrentChannels;
