#pragma once
// Blend and stencil state descriptions translated once into the GL values the wrapper issues, so
// that applying a state object costs no lookups.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class TranslateGLES;

struct DeviceBlendStateGLES
{
    GfxBlendState sourceState;
    struct RenderTarget
    {
        uint16_t srcFactor, dstFactor, srcFactorAlpha, dstFactorAlpha;
        uint16_t equation, equationAlpha;
        // Bit 0: min or max; bit 1: an advanced equation.
        uint16_t equationKind;
    } renderTarget[8];
    // False when every target writes its source unchanged and alpha-to-coverage is off.
    bool blendingNeeded;
};

struct DeviceStencilStateGLES
{
    GfxStencilState sourceState;
    uint16_t funcFront, passFront, failFront, depthFailFront;
    uint16_t funcBack, passBack, failBack, depthFailBack;
};

DeviceBlendStateGLES MakeDeviceBlendStateGLES(const GfxBlendState& state, const TranslateGLES& translate);
DeviceStencilStateGLES MakeDeviceStencilStateGLES(const GfxStencilState& state, const TranslateGLES& translate);
