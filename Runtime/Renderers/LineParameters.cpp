/*
 * Keeps the settings a ribbon is built from in a reference-counted block: a width curve scaled by
 * a multiplier, a colour gradient, and the corner and cap counts. A writer calls Unshare first, so
 * anyone else holding a reference goes on reading the old values. The other methods change the
 * block in place and rely on that step having been taken.
 */
#include "Runtime/Renderers/LineBuilder.h"
#include "Runtime/Renderers/LineBuilderInternal.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
AnimationCurve::Keyframe WidthKey(float time, float value)
{
    return AnimationCurve::Keyframe(time, value);
}
} // namespace

LineParameters::LineParameters(MemLabelIdentifier label) : ThreadSharedObject(label)
{
    // A single key of value 1, clamped on both sides, makes the curve constant, so the multiplier
    // alone sets the width.
    const AnimationCurve::Keyframe key = WidthKey(0.0F, 1.0F);
    widthCurve.Assign(&key, &key + 1);
    widthCurve.SetPreInfinityInternal(kWrapClamp);
    widthCurve.SetPostInfinityInternal(kWrapClamp);
    widthCurve.SetRotationOrder(4);
}

LineParameters* LineParameters::Unshare(LineParameters* parameters)
{
    // With one reference the caller is the sole holder, so writing in place disturbs no reader.
    if (parameters->GetRefCount() == 1)
        return parameters;
    LineParameters* copy = TAVLO_NEW(LineParameters, parameters->GetMemoryLabel())(parameters->GetMemoryLabel());
    copy->widthMultiplier = parameters->widthMultiplier;
    copy->widthCurve.Assign(parameters->widthCurve.GetKeys().begin(), parameters->widthCurve.GetKeys().end());
    copy->widthCurve.SetPreInfinityInternal(parameters->widthCurve.GetPreInfinityInternal());
    copy->widthCurve.SetPostInfinityInternal(parameters->widthCurve.GetPostInfinityInternal());
    copy->widthCurve.SetRotationOrder(parameters->widthCurve.GetRotationOrder());
    copy->colorGradient = parameters->colorGradient;
    copy->numCornerVertices = parameters->numCornerVertices;
    copy->numCapVertices = parameters->numCapVertices;
    copy->alignment = parameters->alignment;
    copy->textureMode = parameters->textureMode;
    // The caller's reference moves from the old block to the copy, so the returned pointer must
    // replace the one passed in.
    parameters->Release();
    return copy;
}

void LineParameters::ResetToDefaults()
{
    widthMultiplier = 1.0F;
    const AnimationCurve::Keyframe key = WidthKey(0.0F, 1.0F);
    widthCurve.Assign(&key, &key + 1);
    // The gradient's mode survives a reset, as do the curve's infinity modes and rotation order,
    // which are not touched here.
    const GradientMode mode = colorGradient.m_Mode;
    colorGradient = Gradient();
    colorGradient.m_Mode = mode;
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kLineAlignView;
    textureMode = kLineTextureStretch;
}

void LineParameters::ClampToValidRange()
{
    // Written as a greater-than test so that NaN, like a negative width, becomes 0.
    widthMultiplier = widthMultiplier > 0.0F ? widthMultiplier : 0.0F;
    numCornerVertices = ClampCount(numCornerVertices);
    numCapVertices = ClampCount(numCapVertices);
}

void LineParameters::ConvertFromVersion1(float startWidth, float endWidth, ColorRGBA32 startColor, ColorRGBA32 endColor)
{
    // Widths above 1 move into the multiplier: 3 and 1.5 give multiplier 3 with keys 1 and 0.5,
    // while 0.5 and 0.25 keep multiplier 1 and stay as they are. The multiplier is at least 1, so
    // the divisions below cannot be by zero.
    const float widest = std::max(startWidth, endWidth);
    widthMultiplier = widest > 1.0F ? widest : 1.0F;
    const AnimationCurve::Keyframe keys[2] = {WidthKey(0.0F, startWidth / widthMultiplier),
                                              WidthKey(1.0F, endWidth / widthMultiplier)};
    widthCurve.Assign(keys, keys + 2);
    colorGradient.m_Keys[0] = startColor;
    colorGradient.m_Keys[1] = endColor;
    colorGradient.m_ColorTimes[0] = colorGradient.m_AlphaTimes[0] = 0;
    colorGradient.m_ColorTimes[1] = colorGradient.m_AlphaTimes[1] = 65535;
    colorGradient.m_NumColorKeys = colorGradient.m_NumAlphaKeys = 2;
}
