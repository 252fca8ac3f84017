#pragma once
// ComputeShader: the compiled compute programs of one shader for every renderer the game was built
// for. On load the variant of the running device is chosen, each kernel gets a device program and a
// fixed binding table, and all constant buffers share one CPU image; setters write the image and
// the tables by name, a dispatch uploads what changed, binds the kernel's resources and runs it.
// Main thread only; device work goes through GetGfxDevice.
#include <cstdint>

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
    bool SetValueParam(Lumivex::FastPropertyName name, int byteCount, const void* bytes);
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
};
