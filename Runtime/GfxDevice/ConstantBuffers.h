#pragma once
// Property names of the engine's global constant buffers (stereo rendering and per-draw
// information), made while the program's statics are constructed (the name registry resolves them
// when it starts; they are written then, so they are not const) so that every part of the
// engine names the same property identifiers.
#include "Runtime/Shaders/FastPropertyName.h"

struct StereoGlobalsConstantBuffer
{
    static Lumivex::FastPropertyName kShaderPropertyName;
    static Lumivex::FastPropertyName kInternalStereoPropertyName;
};

struct StereoEyeIndexConstantBuffer
{
    static Lumivex::FastPropertyName kShaderPropertyName;
    // Left, right.
    static Lumivex::FastPropertyName kInternalStereoPropertyNames[2];
};

struct DrawCallInfoConstantBuffer
{
    static Lumivex::FastPropertyName kShaderPropertyName;
};
