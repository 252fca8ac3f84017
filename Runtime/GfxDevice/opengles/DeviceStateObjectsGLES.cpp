/*
 * Turns a blend or stencil description into the GL enums for it, field by field through the
 * translation tables. Each function fills a value and returns it together with a copy of the
 * description. That copy is the first member, so the state sets can use its bytes as the key when
 * they decide whether an equal object already exists.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateObjectsGLES.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

namespace
{
// BlendOp values: 3 min, 4 max, 21 and above the advanced equations.
uint16_t EquationKind(int op)
{
    // The kinds are bits so that the colour and alpha equations of a target can be combined with
    // OR: blendOp 3 with blendOpAlpha 21 gives 1 | 2 = 3.
    uint16_t kind = 0;
    if (op == 3 || op == 4)
        kind |= 1;
    if (op >= 21)
        kind |= 2;
    return kind;
}
} // namespace

DeviceBlendStateGLES MakeDeviceBlendStateGLES(const GfxBlendState& state, const TranslateGLES& translate)
{
    DeviceBlendStateGLES result = {};
    result.sourceState = state;
    // The loop below can raise this to true but does not lower it again.
    result.blendingNeeded = (state.flags & 2) != 0; // alpha-to-coverage
    for (int i = 0; i < 8; ++i)
    {
        const GfxBlendState::RenderTarget& source = state.renderTarget[i];
        DeviceBlendStateGLES::RenderTarget& target = result.renderTarget[i];
        target.srcFactor = uint16_t(translate.BlendFactor(source.srcBlend));
        target.dstFactor = uint16_t(translate.BlendFactor(source.dstBlend));
        target.srcFactorAlpha = uint16_t(translate.BlendFactor(source.srcBlendAlpha));
        target.dstFactorAlpha = uint16_t(translate.BlendFactor(source.dstBlendAlpha));
        target.equation = uint16_t(translate.BlendEquation(source.blendOp));
        target.equationAlpha = uint16_t(translate.BlendEquation(source.blendOpAlpha));
        target.equationKind = EquationKind(source.blendOp) | EquationKind(source.blendOpAlpha);
        // The test runs on the translated GL values and ignores the write mask. One target of the
        // eight that fails it turns blending on for the whole state; a zeroed target fails,
        // because its source factor is zero and not one.
        const bool passThrough = target.srcFactor == GL_ONE && target.dstFactor == GL_ZERO &&
                                 target.srcFactorAlpha == GL_ONE && target.dstFactorAlpha == GL_ZERO &&
                                 target.equation == GL_FUNC_ADD && target.equationAlpha == GL_FUNC_ADD;
        if (!passThrough)
            result.blendingNeeded = true;
    }
    return result;
}

DeviceStencilStateGLES MakeDeviceStencilStateGLES(const GfxStencilState& state, const TranslateGLES& translate)
{
    DeviceStencilStateGLES result = {};
    result.sourceState = state;
    result.funcFront = uint16_t(translate.Func(state.stencilFuncFront));
    result.passFront = uint16_t(translate.StencilOperation(state.stencilPassOpFront));
    result.failFront = uint16_t(translate.StencilOperation(state.stencilFailOpFront));
    result.depthFailFront = uint16_t(translate.StencilOperation(state.stencilZFailOpFront));
    result.funcBack = uint16_t(translate.Func(state.stencilFuncBack));
    result.passBack = uint16_t(translate.StencilOperation(state.stencilPassOpBack));
    result.failBack = uint16_t(translate.StencilOperation(state.stencilFailOpBack));
    result.depthFailBack = uint16_t(translate.StencilOperation(state.stencilZFailOpBack));
    return result;
}
