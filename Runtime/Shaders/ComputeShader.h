#pragma once
// ComputeShader: the compiled compute programs of one shader for every renderer the game was built
// for. On load the variant of the running device is chosen, each kernel gets a device program and a
// fixed binding table, and all constant buffers share one CPU image; setters write the image and
// the tables by name, a dispatch uploads what changed, binds the kernel's resources and runs it.
// Main thread only; device work goes through GetGfxDevice.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"

// Renderer argument of the variant lookup that means the running device.
constexpr int kComputeRunningRenderer = 22;
// Entries of every per-kernel table and most constant buffers of a variant.
constexpr int kMaxComputeBindings = 16;
// Set in an output bind point while a texture, not a buffer, is bound there.
constexpr uint32_t kComputeOutputIsTexture = 0x80000000u;

struct ComputeKernelBindings
{
    ComputeProgramHandle program;
    int cbBindPoints[kMaxComputeBindings] = {};
    int textureBindPoints[kMaxComputeBindings] = {};
    TextureID textures[kMaxComputeBindings] = {};
    int textureDimensions[kMaxComputeBindings] = {};
    uint32_t builtinSamplers[kMaxComputeBindings] = {};
    int inBindPoints[kMaxComputeBindings] = {};
    ComputeBufferCounter inCounters[kMaxComputeBindings] = {};
    ComputeBufferID inBuffers[kMaxComputeBindings] = {};
    uint32_t outBindPoints[kMaxComputeBindings] = {};
    ComputeBufferCounter outCounters[kMaxComputeBindings] = {};
    ComputeBufferID outBuffers[kMaxComputeBindings] = {};
    TextureID outTextures[kMaxComputeBindings] = {};
    int outTextureDimensions[kMaxComputeBindings] = {};
    // Values outside constant buffers; the GL device puts its loose uniforms here.
    dynamic_array<ComputeShaderParam> uniforms;
    // Entries of each list that the tables hold (the stored list, at most 16).
    uint32_t textureCount = 0, samplerCount = 0, inCount = 0, outCount = 0;
};

// Where a value of one name goes in the constant buffer image: the first parameter of that name in
// the bound buffers, in buffer order, with its size already clipped to its buffer.
struct ComputeValueSlot
{
    int name = -1; // the name's index
    uint32_t imageOffset = 0;
    uint32_t capacity = 0; // bytes copied at most
    uint32_t dirtyBit = 0; // 0 when the stored layout (a negative offset or size) takes nothing
    uint32_t occupied = 0; // 0 for an empty entry of the shader's table
};

class ComputeShader : public NamedObject
{
    TAVLO_DECLARE_OBJECT(ComputeShader, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ComputeShader() override;

    void MainThreadCleanup() override;
    // Tears down any earlier build and builds anew.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Stored form: the NamedObject part, then "variants".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The variant for a renderer and level (kComputeRunningRenderer: the running device). When
    // none fits an empty one is appended, which may move the list: keep no reference across calls.
    ComputeShaderVariant& GetCompatibleVariant(int renderer, int level);
    dynamic_array<ComputeShaderKernel>& GetKernels(int renderer, int level)
    {
        return GetCompatibleVariant(renderer, level).kernels;
    }
    dynamic_array<ComputeShaderCB>& GetConstantBuffers(int renderer, int level)
    {
        return GetCompatibleVariant(renderer, level).constantBuffers;
    }
    bool HasStaticallyResolvedResources(int renderer, int level)
    {
        return GetCompatibleVariant(renderer, level).resourcesResolved;
    }
    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }

    void CreateRuntimeData();
    void DestroyRuntimeDataMainThread();
    void DestroyRuntimeDataWorkerThread();
    void DestroyRuntimeData();

    // The first kernel of that name, else -1 after "Kernel '%s' not found".
    int FindKernel(Lumivex::FastPropertyName name);
    bool HasKernel(Lumivex::FastPropertyName name);
    bool GetKernelThreadGroupSizes(unsigned kernel, unsigned sizes[3]);

    // Writes the value into the first constant buffer that holds the name, else into every kernel's
    // loose uniforms of that name. Always true.
    bool SetValueParam(Lumivex::FastPropertyName name, int byteCount, const void* bytes)
    {
        const ComputeValueSlot* slot = FindValueSlot(name);
        if (slot == nullptr)
            return SetLooseValueParam(name, byteCount, bytes);
        if (slot->dirtyBit == 0 || byteCount < 0 || bytes == nullptr)
            return true; // nothing sensible to copy
        m_DirtyMask |= slot->dirtyBit;
        // Floats and vectors, the usual values, are copied whole where their layout takes them.
        if (byteCount == 16 && slot->capacity >= 16)
            memcpy(m_CBImage + slot->imageOffset, bytes, 16);
        else if (byteCount == 4 && slot->capacity >= 4)
            memcpy(m_CBImage + slot->imageOffset, bytes, 4);
        else
            CopyValueParam(*slot, uint32_t(byteCount), bytes);
        return true;
    }
    bool SetTextureParam(unsigned kernel, Lumivex::FastPropertyName name, TextureID texture, int dimension);
    bool SetBufferParam(unsigned kernel, Lumivex::FastPropertyName name, ComputeBufferID buffer);

    bool BeforeDispatch(unsigned kernel);
    bool DispatchComputeShader(unsigned kernel, int x, int y, int z);
    bool DispatchComputeShader(unsigned kernel, ComputeBufferID argumentBuffer, unsigned offset);
    void AfterDispatch(unsigned kernel);

    // For tests and tools: the built tables.
    int GetKernelCount() const { return m_KernelCount; }
    const ComputeKernelBindings* GetKernelBindings(int kernel) const
    {
        return kernel >= 0 && kernel < m_KernelCount ? &m_Kernels[kernel] : nullptr;
    }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const uint8_t* GetConstantBufferImage() const { return m_CBImage; }
    uint32_t GetConstantBufferImageSize() const { return m_CBImageSize; }
    uint32_t GetConstantBufferOffset(int i) const { return m_CBOffsets[i]; }

protected:
    void ThreadedCleanup() { DestroyRuntimeDataWorkerThread(); }

private:
    // The current variant's constant buffers that the tables hold (at most 16).
    uint32_t BoundConstantBufferCount(const ComputeShaderVariant& variant) const;
    // Built with the image: a slot for every name of the bound buffers, kept in an open-addressed
    // table, so that a value is found in one probe without walking the layouts.
    void BuildValueSlots(const ComputeShaderVariant& variant);
    const ComputeValueSlot* FindValueSlot(Lumivex::FastPropertyName name) const
    {
        if (m_ValueTable.empty())
            return nullptr;
        const uint32_t mask = uint32_t(m_ValueTable.size()) - 1;
        for (uint32_t at = ValueIndexEntry(name.index, m_ValueIndexShift);; at = (at + 1) & mask)
        {
            const ComputeValueSlot& slot = m_ValueTable[at];
            if (slot.name == name.index && slot.occupied != 0)
                return &slot;
            if (slot.occupied == 0)
                return nullptr;
        }
    }
    static uint32_t ValueIndexEntry(int name, uint32_t shift)
    {
        return uint32_t((uint64_t(uint32_t(name)) * 0x9E3779B97F4A7C15ull) >> shift);
    }
    // A value of any other size than a float or a vector, or one clipped by its layout.
    void CopyValueParam(const ComputeValueSlot& slot, uint32_t byteCount, const void* bytes);
    // A name that no bound buffer holds: every kernel's loose uniforms of that name.
    bool SetLooseValueParam(Lumivex::FastPropertyName name, int byteCount, const void* bytes);

    dynamic_array<ComputeShaderVariant> m_Variants;

    dynamic_array<ComputeKernelBindings> m_Kernels;
    int m_KernelCount = 0;
    dynamic_array<uint8_t> m_CBImageStorage;
    uint8_t* m_CBImage = nullptr;
    uint32_t m_CBImageSize = 0;
    uint32_t m_DirtyMask = 0;
    uint32_t m_CBOffsets[kMaxComputeBindings] = {};
    uint32_t m_CBSizes[kMaxComputeBindings] = {};
    ConstantBufferHandle m_CBHandles[kMaxComputeBindings];
    uint32_t m_CBHandleCount = 0; // handles made by the last build, released by the device half
    uint32_t m_CBBoundCount = 0;  // the built variant's constant buffers that the image holds
    dynamic_array<ComputeValueSlot> m_ValueTable; // a power of two long, at most half occupied
    uint32_t m_ValueIndexShift = 64;
};
