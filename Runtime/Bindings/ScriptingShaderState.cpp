#include "Runtime/Bindings/ScriptingShaderState.h"

int s_ScriptingCurrentShader = 0;
const ChannelAssigns* s_ScriptingCurrentChannels = nullptr;
