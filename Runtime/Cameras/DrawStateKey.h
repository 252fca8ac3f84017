#pragma once
// The per-node draw state the screen-space lighting loops apply a pass with, besides the material,
// shader, pass, lightmaps and stencil value, as one 32-bit key: two nodes continue one state only
// when their keys are equal.
//   bits 0-14   the sub-shader index (kDrawStateNoSubShader: none)
//   bit 15      the node's odd-negative-scale transform
//   bits 16-17  the LOD-fade mode: 0 without fade (a fade of zero of either sign), 1 for a positive
//               fade value, 3 for a negative one
#include <cstdint>

struct RenderNode;

enum : uint32_t
{
    kDrawStateSubShaderMask = 0x7FFF,
    kDrawStateNoSubShader = 0x7FFF,
    kDrawStateOddNegativeScaleBit = 1u << 15,
    kDrawStateFadeShift = 16,
    kDrawStateFadeMask = 3u << kDrawStateFadeShift
};

enum DrawStateFadeMode : uint32_t
{
    kDrawStateFadeNone = 0,
    kDrawStateFadePositive = 1,
    kDrawStateFadeNegative = 3
};

DrawStateFadeMode DrawStateFadeModeOf(float lodFade);
// The key of a node drawn with the sub-shader (its low 15 bits are kept).
uint32_t MakeDrawStateKey(uint32_t subShader, const RenderNode& node);
// The LOD-fade sign class the key's fade mode stands for: 0, 1 or -1.
int DrawStateFadeSignClass(uint32_t key);
