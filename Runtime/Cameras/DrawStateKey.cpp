/*
 * Packs a node's sub-shader, mirroring and fade sign into the draw key and reads the fade sign
 * back out of it, so that the draw walk can set its fade keyword from the key alone.
 */
#include "Runtime/Cameras/DrawStateKey.h"

#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"

DrawStateFadeMode DrawStateFadeModeOf(float lodFade)
{
    // The fade keyword follows the same sign class, so a key and the keyword it selects agree.
    const int signClass = LODFadeSignClass(lodFade);
    return signClass == 0 ? kDrawStateFadeNone : signClass > 0 ? kDrawStateFadePositive : kDrawStateFadeNegative;
}

uint32_t MakeDrawStateKey(uint32_t subShader, const RenderNode& node)
{
    const bool odd = (node.rendererData.m_TransformInfo.transformType & kOddNegativeScaleTransform) != 0;
    return (subShader & kDrawStateSubShaderMask) | (odd ? kDrawStateOddNegativeScaleBit : 0u) |
           (uint32_t(DrawStateFadeModeOf(node.lodFade)) << kDrawStateFadeShift);
}

int DrawStateFadeSignClass(uint32_t key)
{
    // Mode 2 is never produced by MakeDrawStateKey; here it would read as -1, like 3.
    const uint32_t fade = (key & kDrawStateFadeMask) >> kDrawStateFadeShift;
    return fade == kDrawStateFadeNone ? 0 : fade == kDrawStateFadePositive ? 1 : -1;
}
