#pragma once
// The state block of a stored pass: blend states of eight render targets, depth, culling, depth
// offset, stencil, legacy fog, the pass's GPU program identifier, its tags and a level of detail.
// Most numbers are value records holding a constant or naming the float (or vector) property that
// replaces it when the pass is drawn. Plain values used by one thread at a time; reading registers
// property and tag names in the shared registries, which lock themselves.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"
#include "Runtime/Shaders/SerializedTransferHelpers.h"

namespace Lumivex
{
struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name; // no name: the constant applies

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(val, "val");
        transfer.Transfer(name, "name");
    }
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name; // a vector property standing for the whole value

    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
        transfer.Transfer(name, "name");
    }
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;

    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pass, "pass");
        transfer.Transfer(fail, "fail");
        transfer.Transfer(zFail, "zFail");
        transfer.Transfer(comp, "comp");
    }
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    SerializedShaderFloatValue colMask{15.0f};

    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
    }
};

// Tag identifier to value identifier, both from the shader tag registry. Stored as a map of names.
struct SerializedTagMap
{
    std::map<int, int> tags;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    using NameMap = std::map<TavloStr, TavloStr>;
    void ToNames(NameMap& names) const;
    // Registers the value before the tag (which fixes the numbers new names get) and sets each
    // tag's entry; entries already held stay unless replaced.
    void FromNames(const NameMap& names);
};

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    NameMap names;
    if (!transfer.IsReading())
        ToNames(names);
    transfer.Transfer(names, "tags");
    if (transfer.IsReading() && FieldWasRead(transfer))
        FromNames(names);
}

enum
{
    kMaxRenderTargets = 8
};

struct SerializedShaderState
{
    TavloStr m_Name;
    SerializedShaderFloatValue zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedShaderRTBlendState rtBlend[kMaxRenderTargets];
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    // Stored data always carries these three; a block made in memory or read from data that lacks
    // them must not hand an arbitrary program identifier to the pass's programs (-1 is none).
    int32_t fogMode = 0;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    bool rtSeparateBlend = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

extern const char* const kRTBlendFieldNames[kMaxRenderTargets];

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    for (int i = 0; i < kMaxRenderTargets; ++i)
        transfer.Transfer(rtBlend[i], kRTBlendFieldNames[i]);
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    transfer.Align();
    // Blocks of the first version hold one blend state, as loose fields, for render target 0.
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        rtBlend[0].Transfer(transfer);
        rtSeparateBlend = false;
    }
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting");
    transfer.Align();
}
} // namespace Lumivex
