#pragma once
// The stored records of a compute shader asset: per target renderer and level a variant with its
// kernels (entry points with their resource lists, program bytes and thread-group size) and the
// layouts of the constant buffers the kernels share. Plain values; the graphics device reads and
// completes them when it builds a kernel's program.
#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Shaders/SerializedTransferHelpers.h"

// Where a buffer's hidden counter is bound; handed to the device unchanged.
struct ComputeBufferCounter
{
    int32_t bindpoint = 0;
    int32_t offset = 0;

    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bindpoint, "bindpoint");
        transfer.Transfer(offset, "offset");
    }
};

// A constant buffer, texture or buffer a kernel binds, under the name scripts set it by.
struct ComputeShaderResource
{
    Lumivex::FastPropertyName name;
    Lumivex::FastPropertyName generatedName; // stored only
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(counter, "counter");
    }
};

// A fixed sampler state the device knows by number, and its slot.
struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

// A value inside a constant buffer (or, after the GL device resolved a kernel, a loose uniform whose
// offset is its location).
struct ComputeShaderParam
{
    Lumivex::FastPropertyName name;
    int32_t type = 0; // 0 float, else an integer kind; read by the device only
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
};

struct ComputeShaderCB
{
    Lumivex::FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemDynamicArray};

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
    }
};

// The thread-group size: always stored as a count of 3 and three values. Readers keep at most three
// values; the surplus of a longer stored list is read past (within what the stream holds) and never
// written anywhere, and a shorter list leaves the remaining values as they were.
struct ComputeThreadGroupSize
{
    uint32_t values[3] = {0, 0, 0};

    uint32_t& operator[](int i) { return values[i]; }
    const uint32_t& operator[](int i) const { return values[i]; }
};

template<>
struct SerializeTraits<ComputeThreadGroupSize>
{
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(ComputeThreadGroupSize& data, TransferFunction& transfer)
    {
        // The stored list is taken whole into a temporary: both readers check its count against
        // the bytes that really remain before they size it.
        dynamic_array<uint32_t> stored(kMemTempAlloc);
        if (!transfer.IsReading())
            stored.assign(data.values, data.values + 3);
        transfer.TransferSTLStyleArray(stored, kNoTransferFlags);
        if (transfer.IsReading() && Lumivex::FieldWasRead(transfer))
        {
            const size_t kept = stored.size() < 3 ? stored.size() : 3;
            for (size_t i = 0; i < kept; ++i)
                data.values[i] = stored[i];
        }
    }
};

struct ComputeShaderKernel
{
    Lumivex::FastPropertyName name;
    dynamic_array<ComputeShaderResource> cbs{kMemDynamicArray};
    dynamic_array<ComputeShaderResource> textures{kMemDynamicArray};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemDynamicArray};
    dynamic_array<ComputeShaderResource> inBuffers{kMemDynamicArray};
    dynamic_array<ComputeShaderResource> outBuffers{kMemDynamicArray};
    dynamic_array<uint8_t> code{kMemDynamicArray};
    ComputeThreadGroupSize threadGroupSize;

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cbs, "cbs");
        transfer.Transfer(textures, "textures");
        transfer.Transfer(builtinSamplers, "builtinSamplers");
        transfer.Transfer(inBuffers, "inBuffers");
        transfer.Transfer(outBuffers, "outBuffers");
        transfer.Transfer(code, "code", TransferMetaFlags(1));
        transfer.Align();
        transfer.Transfer(threadGroupSize, "threadGroupSize");
    }
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels{kMemDynamicArray};
    dynamic_array<ComputeShaderCB> constantBuffers{kMemDynamicArray};
    bool resourcesResolved = false;

    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(targetLevel, "targetLevel");
        transfer.Transfer(kernels, "kernels");
        transfer.Transfer(constantBuffers, "constantBuffers");
        transfer.Transfer(resourcesResolved, "resourcesResolved");
        transfer.Align();
    }
};

// The device interface names the lists with these alignments while the records are incomplete.
static_assert(alignof(ComputeShaderCB) == 8 && alignof(ComputeShaderParam) == 4);

// The fewest stream bytes each record takes, so that a stored element count is held against what
// the stream still holds before anything is sized from it.
template<>
struct MinimumStreamedSize<ComputeBufferCounter>
{
    static constexpr size_t value = 8;
};
template<>
struct MinimumStreamedSize<ComputeShaderResource>
{
    static constexpr size_t value = 4 + 4 + 4 + 8;
};
template<>
struct MinimumStreamedSize<ComputeShaderBuiltinSampler>
{
    static constexpr size_t value = 8;
};
template<>
struct MinimumStreamedSize<ComputeShaderParam>
{
    static constexpr size_t value = 4 + 5 * 4;
};
template<>
struct MinimumStreamedSize<ComputeShaderCB>
{
    static constexpr size_t value = 4 + 4 + 4;
};
template<>
struct MinimumStreamedSize<ComputeShaderKernel>
{
    // Name, five list counts, the code count and the three group sizes with their count.
    static constexpr size_t value = 4 + 5 * 4 + 4 + 16;
};
template<>
struct MinimumStreamedSize<ComputeShaderVariant>
{
    static constexpr size_t value = 4 + 4 + 4 + 4 + 4;
};
