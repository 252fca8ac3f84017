#include "Runtime/Cameras/DrawStateKey.h"

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"

DrawStateFadeMode DrawStateFadeModeOf(float lodFade)
{
    return lodFade == 0.0f ? kDrawStateFadeNone : lodFade > 0.0f ? kDrawStateFadePositive : kDrawStateFadeNegative;
}

uint32_t MakeDrawStateKey(uint32_t subShader, const RenderNode& node)
{
    const bool odd = (node.rendererData.m_TransformInfo.transformType & kOddNegativeScaleTransform) != 0;
    return (subShader & kDrawStateSubShaderMask) | (odd ? kDrawStateOddNegativeScaleBit : 0u) |
           (uint32_t(DrawStateFadeModeOf(node.lodFade)) << kDrawStateFadeShift);
}

int DrawStateFadeSignClass(uint32_t key)
{
    const uint32_t fade = (key & kDrawStateFadeMask) >> kDrawStateFadeShift;
    return fade == kDrawStateFadeNone ? 0 : fade == kDrawStateFadePositive ? 1 : -1;
}
