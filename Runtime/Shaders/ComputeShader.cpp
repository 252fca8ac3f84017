/*
 * Turns the variant that fits the running device into programs, binding tables and a shared
 * constant buffer image, then serves setters and dispatches from them. Teardown has a device half,
 * which must run first because it reads the program handles, and a CPU half, which forgets them.
 * One index j ties the state together: m_CBSizes[j], m_CBOffsets[j], m_CBHandles[j],
 * cbBindPoints[j] and bit j of m_DirtyMask mean the same constant buffer. A value write sets the
 * bit, BeforeDispatch hands the mask to the device, and AfterDispatch clears the bits of the
 * buffers that the kernel binds.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(ComputeShader, "ComputeShader", "", 72, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

namespace
{
using Lumivex::FastPropertyName;

// The renderers whose variants are told apart by level as well as by renderer; for the others
// GetCompatibleVariant ignores the level.
bool IsGLFamily(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

int RunningRenderer()
{
    // Without a device the null renderer is returned, so name lookups such as HasKernel still work
    // on a variant instead of touching a missing device.
    return IsGfxDevice() ? int(GetGfxDevice().GetRenderer()) : int(kGfxRendererNull);
}

constexpr int kTextureDimension2D = 2;

// A stored size of a constant buffer beyond what any device binds is not trusted with memory.
constexpr int32_t kMaxConstantBufferBytes = 64 * 1024;

// The first k entries of a stored list that a 16-entry table holds; the surplus is left unbound.
template<class List>
uint32_t TableCount(const List& list, const char* what, int instanceID)
{
    // Exactly 16 entries pass without a message. With 18, the error is logged and 16 is returned,
    // so entries 16 and 17 are dropped and callers can index their tables up to the result.
    if (list.size() <= size_t(kMaxComputeBindings))
        return uint32_t(list.size());
    LogRepeatingStringWithFlags(Format("ComputeShader: a kernel lists %zu %s; only the first %d are bound", list.size(),
                                       what, kMaxComputeBindings)
                                    .c_str(),
                                kLogModeError, instanceID);
    return kMaxComputeBindings;
}
} // namespace

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Variants(kMemShader), m_Kernels(kMemShader), m_CBImageStorage(kMemShader),
      m_ValueTable(kMemShader)
{
}

ComputeShader::~ComputeShader()
{
    // Only CPU state is released here. The programs and constant buffer handles must already have
    // gone through MainThreadCleanup, since clearing m_Kernels forgets the program handles without
    // telling the device.
    DestroyRuntimeDataWorkerThread();
}

// Only the variants are stored; the kernel tables, the image and the value slots are derived from
// them again in AwakeFromLoad.
template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // No record holds an object reference.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        transfer.Transfer(m_Variants, "variants");
}

void ComputeShader::MainThreadCleanup()
{
    // The device half only: it needs m_Kernels and m_KernelCount intact, so the CPU half is left
    // to the destructor or ThreadedCleanup, which come later.
    DestroyRuntimeDataMainThread();
    Super::MainThreadCleanup();
}

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A repeated load must release the previous build first, because CreateRuntimeData overwrites
    // the program and buffer handles without freeing them.
    DestroyRuntimeData();
    CreateRuntimeData();
}

// Three ways to match: the running GL device accepts a lower level of its family, a GL renderer
// asked for explicitly needs the exact level, and any other renderer takes its first variant
// whatever the level.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int renderer, int level)
{
    bool runningGL = false;
    if (renderer == kComputeRunningRenderer)
    {
        renderer = RunningRenderer();
        if (IsGLFamily(renderer))
        {
            // The caller's level is replaced by the device's, which is why callers that ask for
            // the running device can pass 0.
            level = GetGraphicsCaps().gles.featureLevel;
            runningGL = true;
        }
    }

    if (runningGL)
    {
        // An exact level wins at once; else the highest stored level below the device's within
        // its family (embedded 1-4, desktop 5-12), the first among equals.
        const bool embedded = level >= 1 && level <= 4;
        int candidate = -1;
        for (size_t i = 0; i < m_Variants.size(); ++i)
        {
            const ComputeShaderVariant& variant = m_Variants[i];
            if (variant.targetRenderer != renderer)
                continue;
            if (variant.targetLevel == level)
                return m_Variants[i];
            const int stored = variant.targetLevel;
            const bool sameFamily = embedded ? stored >= 1 && stored <= 4 : stored >= 5 && stored <= 12;
            // For a device at level 9 with stored levels 6, 8 and 11, the candidate goes from 6 to
            // 8 and 11 is passed over as too high, so 8 is returned. The strict comparison keeps
            // the first of two equal levels.
            if (sameFamily && stored < level && (candidate < 0 || stored > m_Variants[candidate].targetLevel))
                candidate = int(i);
        }
        if (candidate >= 0)
            return m_Variants[candidate];
    }
    else if (IsGLFamily(renderer))
    {
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer && variant.targetLevel == level)
                return variant;
    }
    else
    {
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    }

    // The appended variant carries the renderer and level just searched for, so the same request
    // finds it next time and the list grows only once per miss. Having no kernels, it makes
    // FindKernel return -1 and the kernel setters return false.
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(empty);
    return m_Variants.back();
}

uint32_t ComputeShader::BoundConstantBufferCount(const ComputeShaderVariant& variant) const
{
    return variant.constantBuffers.size() < size_t(kMaxComputeBindings) ? uint32_t(variant.constantBuffers.size())
                                                                        : uint32_t(kMaxComputeBindings);
}

// Expects the earlier build to be gone, as AwakeFromLoad ensures. Without a device it leaves
// m_KernelCount at 0, which makes BeforeDispatch refuse every kernel index.
void ComputeShader::CreateRuntimeData()
{
    // Loaded without graphics (a tool, a test): nothing to build programs on.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // This reference stays good only while nothing here looks up a variant again, as a miss would
    // append to m_Variants and could move it.
    ComputeShaderVariant& variant = GetCompatibleVariant(kComputeRunningRenderer, 0);
    // The GL device rebuilds the list from the compiled programs.
    if (IsGLFamily(device.GetRenderer()))
        variant.constantBuffers.clear();

    m_KernelCount = int(variant.kernels.size());
    m_Kernels.clear();
    m_Kernels.resize_initialized(size_t(m_KernelCount));
    for (int i = 0; i < m_KernelCount; ++i)
    {
        ComputeShaderKernel& kernel = variant.kernels[i];
        ComputeKernelBindings& table = m_Kernels[i];
        table.uniforms.set_memory_label(kMemShader);
        table.program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size());
        // Must come before the tables are filled: the device receives the kernel's lists and the
        // constant buffer list, and the code below copies from them.
        device.ResolveComputeProgramResources(table.program, kernel, variant.constantBuffers, table.uniforms,
                                              variant.resourcesResolved);

        // The lists as the device left them.
        for (int j = 0; j < kMaxComputeBindings; ++j)
            table.cbBindPoints[j] = -1;
        // The table is indexed by the variant's buffer order, not by the kernel's own list. If the
        // variant holds A, B, C and the kernel lists only C at bind point 0, then cbBindPoints[2]
        // is 0 and the entries of A and B stay -1, meaning not bound by this kernel.
        for (const ComputeShaderResource& entry : kernel.cbs)
        {
            for (size_t j = 0; j < variant.constantBuffers.size(); ++j)
            {
                if (variant.constantBuffers[j].name != entry.name)
                    continue;
                if (j < size_t(kMaxComputeBindings))
                    table.cbBindPoints[j] = entry.bindPoint;
                else
                    LogRepeatingStringWithFlags(
                        Format("ComputeShader: constant buffer %zu of a variant is beyond the %d that can be bound", j,
                               kMaxComputeBindings)
                            .c_str(),
                        kLogModeError, GetInstanceID());
                // Names are matched to the first constant buffer that has them; a later duplicate
                // in the variant gets no bind point.
                break;
            }
        }
        table.textureCount = TableCount(kernel.textures, "textures", GetInstanceID());
        // Entry k of the table and entry k of the stored list describe the same texture.
        // SetTextureParam relies on this, taking the name from the list and writing to the table.
        for (uint32_t k = 0; k < table.textureCount; ++k)
        {
            table.textureBindPoints[k] = kernel.textures[k].bindPoint;
            table.textures[k] = TextureID();
            table.textureDimensions[k] = kTextureDimension2D;
        }
        // A sampler state and slot share one word, 16 bits each: one that does not fit is left
        // unbound rather than packed over its neighbour.
        const uint32_t samplers = TableCount(kernel.builtinSamplers, "built-in samplers", GetInstanceID());
        table.samplerCount = 0;
        for (uint32_t k = 0; k < samplers; ++k)
        {
            const ComputeShaderBuiltinSampler& sampler = kernel.builtinSamplers[k];
            // The unsigned casts make a negative state or slot a huge number, so this one
            // comparison rejects both negative and oversized values.
            if (uint32_t(sampler.sampler) > 0xFFFFu || uint32_t(sampler.bindPoint) > 0xFFFFu)
            {
                LogRepeatingStringWithFlags(
                    Format("ComputeShader: built-in sampler %d at slot %d does not fit in 16 bits and is not bound",
                           sampler.sampler, sampler.bindPoint)
                        .c_str(),
                    kLogModeError, GetInstanceID());
                continue;
            }
            // State 3 at slot 2 packs to 0x00030002. The count advances only for entries that are
            // kept, so a skipped sampler leaves no gap in the table.
            table.builtinSamplers[table.samplerCount++] =
                (uint32_t(sampler.sampler) << 16) | uint32_t(sampler.bindPoint);
        }
        table.inCount = TableCount(kernel.inBuffers, "input buffers", GetInstanceID());
        for (uint32_t k = 0; k < table.inCount; ++k)
        {
            table.inBindPoints[k] = kernel.inBuffers[k].bindPoint;
            table.inCounters[k] = kernel.inBuffers[k].counter;
            table.inBuffers[k] = 0;
        }
        table.outCount = TableCount(kernel.outBuffers, "outputs", GetInstanceID());
        for (uint32_t k = 0; k < table.outCount; ++k)
        {
            // The top bit is cleared so that each output starts out as a buffer; SetTextureParam
            // sets it and SetBufferParam clears it again.
            table.outBindPoints[k] = uint32_t(kernel.outBuffers[k].bindPoint) & ~kComputeOutputIsTexture;
            table.outCounters[k] = kernel.outBuffers[k].counter;
            table.outBuffers[k] = 0;
            table.outTextures[k] = TextureID();
            table.outTextureDimensions[k] = kTextureDimension2D;
        }
    }

    if (variant.constantBuffers.size() > size_t(kMaxComputeBindings))
        LogRepeatingStringWithFlags(
            Format("ComputeShader: a variant has %zu constant buffers; only the first %d are bound",
                   variant.constantBuffers.size(), kMaxComputeBindings)
                .c_str(),
            kLogModeError, GetInstanceID());
    m_CBImageSize = 0;
    m_DirtyMask = 0;
    const uint32_t cbCount = BoundConstantBufferCount(variant);
    for (uint32_t j = 0; j < cbCount; ++j)
    {
        int32_t size = variant.constantBuffers[j].byteSize;
        if (size < 0 || size > kMaxConstantBufferBytes)
        {
            LogRepeatingStringWithFlags(
                Format("ComputeShader: constant buffer %u has an unusable size of %d bytes", j, size).c_str(),
                kLogModeError, GetInstanceID());
            // An unusable buffer keeps its index with size 0, so that the handles, bind points and
            // dirty bits of the buffers after it still line up.
            size = 0;
        }
        m_CBSizes[j] = uint32_t(size);
        // Buffers lie back to back: sizes 64, 0 and 32 give offsets 0, 64 and 64 and an image of
        // 96 bytes. At most 16 buffers of 64 KiB make 1 MiB, so the sum cannot overflow.
        m_CBOffsets[j] = m_CBImageSize;
        m_CBImageSize += uint32_t(size);
    }
    m_CBImageStorage.clear();
    m_CBImageStorage.resize_initialized(m_CBImageSize, 0);
    // The setters write through this cached pointer, so it must be fetched again after any change
    // to the storage.
    m_CBImage = m_CBImageStorage.data();
    m_CBBoundCount = cbCount;
    // Needs the image pointer, the sizes, the offsets and m_CBBoundCount, so it can only run after
    // all four are set.
    BuildValueSlots(variant);
    device.CreateComputeConstantBuffers(cbCount, m_CBSizes, m_CBHandles);
    m_CBHandleCount = cbCount;
}

namespace
{
// A stored count far past any buffer's size gives the same clipped result as the full product.
int64_t ClampedFactor(int32_t value)
{
    // Two unclamped 32-bit factors times 16 could reach 2^66 and overflow; clamped to 2^20 each,
    // the product is at most 2^44. Even 4 * 2^20 is still far beyond the 64 KiB a buffer may have,
    // so clipping gives the same result.
    constexpr int64_t kFar = int64_t(1) << 20;
    return value < -kFar ? -kFar : (value > kFar ? kFar : int64_t(value));
}
} // namespace

void ComputeShader::BuildValueSlots(const ComputeShaderVariant& variant)
{
    m_ValueTable.clear();
    // A shift by 64 would be undefined, but FindValueSlot returns before shifting when the table
    // is empty.
    m_ValueIndexShift = 64;
    // Without an image no value is written into a buffer.
    if (m_CBImage == nullptr)
        return;
    size_t total = 0;
    for (uint32_t i = 0; i < m_CBBoundCount; ++i)
        total += variant.constantBuffers[i].params.size();
    if (total == 0)
        return;
    // Finds the smallest power of two that is at least twice the parameter count: 5 parameters
    // give 16 entries and a shift of 60. At least half of the entries stay empty, which is what
    // ends the probe loops here and in FindValueSlot.
    uint32_t bits = 1;
    while ((size_t(1) << bits) < total * 2)
        ++bits;
    // Without the table every value goes to the loose uniforms.
    if (!m_ValueTable.resize_initialized(size_t(1) << bits, ComputeValueSlot()))
    {
        m_ValueTable.clear();
        return;
    }
    m_ValueIndexShift = 64 - bits;
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t i = 0; i < m_CBBoundCount; ++i)
    {
        for (const ComputeShaderParam& param : variant.constantBuffers[i].params)
        {
            uint32_t at = ValueIndexEntry(param.name.index, m_ValueIndexShift);
            // Linear probing that wraps at the end of the table. It must use the same start and
            // step as FindValueSlot, or stored names would not be found.
            while (m_ValueTable[at].occupied != 0 && m_ValueTable[at].name != param.name.index)
                at = (at + 1) & mask;
            // The earlier entry wins even if its layout was unusable and its dirtyBit is 0; a
            // value of that name is then dropped, not sent to the later parameter or the loose
            // uniforms.
            if (m_ValueTable[at].occupied != 0)
                continue; // an earlier buffer or parameter of that name takes the value
            // The most a value of this layout fills: whole 16-byte rows of a matrix or an array,
            // else its columns of 4 bytes; never past the end of its buffer.
            const int64_t columns = ClampedFactor(param.colCount);
            const int64_t count = param.arraySize > 0 ? ClampedFactor(param.arraySize) : 1;
            int64_t largest;
            // A 4-column matrix takes 16 * 4 = 64 bytes, an array of three of them 192, a plain
            // array of five 80, and a single 3-column vector 12.
            if (param.rowCount >= 2)
                largest = 16 * columns * count;
            else if (param.arraySize > 0)
                largest = 16 * count;
            else
                largest = 4 * columns;
            ComputeValueSlot& slot = m_ValueTable[at];
            slot.name = param.name.index;
            slot.occupied = 1;
            // A negative size or offset leaves the slot occupied with dirtyBit 0, which
            // SetValueParam takes as a sign to write nothing.
            if (largest >= 0 && param.offset >= 0)
            {
                const int64_t room = int64_t(m_CBSizes[i]) - int64_t(param.offset);
                // A 64-byte matrix at offset 32 of an 80-byte buffer has room for 48, so its
                // capacity is 48. An offset past the end gives negative room and capacity 0, and
                // the imageOffset is then never written through.
                const int64_t capacity = largest < room ? largest : (room > 0 ? room : 0);
                slot.imageOffset = m_CBOffsets[i] + uint32_t(param.offset);
                slot.capacity = uint32_t(capacity);
                slot.dirtyBit = 1u << i;
            }
        }
    }
}


void ComputeShader::DestroyRuntimeDataMainThread()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int i = 0; i < m_KernelCount; ++i)
    {
        device.DestroyComputeProgram(m_Kernels[i].program);
        m_Kernels[i].uniforms.clear();
    }
    // As many as were made: a variant without kernels or with empty buffers still has handles, and
    // the device nulls each one it releases.
    if (m_CBHandleCount == 0)
        return;
    // Uses the count recorded by the build, not m_CBBoundCount, and zeroes it afterwards so that a
    // second teardown does not release the handles again.
    device.DestroyComputeConstantBuffers(m_CBHandleCount, m_CBHandles);
    m_CBHandleCount = 0;
}

// Touches no device. m_CBHandleCount is left alone because it belongs to the device half.
void ComputeShader::DestroyRuntimeDataWorkerThread()
{
    m_Kernels.clear();
    m_KernelCount = 0;
    m_CBImageStorage.clear();
    m_CBImage = nullptr;
    m_CBImageSize = 0;
    m_DirtyMask = 0;
    m_CBBoundCount = 0;
    m_ValueTable.clear();
}

void ComputeShader::DestroyRuntimeData()
{
    DestroyRuntimeDataMainThread();
    DestroyRuntimeDataWorkerThread();
}

// The index found in the stored list is also the index into m_Kernels, since the build fills that
// table in the same order.
int ComputeShader::FindKernel(FastPropertyName name)
{
    const dynamic_array<ComputeShaderKernel>& kernels = GetKernels(kComputeRunningRenderer, 0);
    for (size_t i = 0; i < kernels.size(); ++i)
        if (kernels[i].name == name)
            return int(i);
    ErrorStringObject(Format("Kernel '%s' not found", name.GetName()).c_str(), GetInstanceID());
    return -1;
}

// Unlike FindKernel, a missing name is an ordinary answer here and logs nothing.
bool ComputeShader::HasKernel(FastPropertyName name)
{
    for (const ComputeShaderKernel& kernel : GetKernels(kComputeRunningRenderer, 0))
        if (kernel.name == name)
            return true;
    return false;
}

// Reads the stored kernels, so it does not depend on built tables. On failure sizes is left
// untouched.
bool ComputeShader::GetKernelThreadGroupSizes(unsigned kernel, unsigned sizes[3])
{
    const dynamic_array<ComputeShaderKernel>& kernels = GetKernels(kComputeRunningRenderer, 0);
    if (kernel >= kernels.size())
        return false;
    for (int i = 0; i < 3; ++i)
        sizes[i] = kernels[kernel].threadGroupSize[i];
    return true;
}

// Copies the smaller of the value and the slot: 64 bytes into a capacity of 48 writes 48, while 12
// bytes into 16 leave the last 4 as they were. SetValueParam has already ruled out a negative
// count and a null source.
void ComputeShader::CopyValueParam(const ComputeValueSlot& slot, uint32_t byteCount, const void* bytes)
{
    const uint32_t n = byteCount < slot.capacity ? byteCount : slot.capacity;
    if (n > 0)
        memcpy(m_CBImage + slot.imageOffset, bytes, n);
}

bool ComputeShader::SetLooseValueParam(FastPropertyName name, int byteCount, const void* bytes)
{
    // A negative count would turn into an enormous size_t in the call below.
    if (byteCount < 0 || !IsGfxDevice())
        return true;
    GfxDevice& device = GetGfxDevice();
    // Loose uniforms belong to a program, so the value goes to each kernel that has the name,
    // straight to the device and without a dirty bit.
    for (int k = 0; k < m_KernelCount; ++k)
        for (ComputeShaderParam& uniform : m_Kernels[k].uniforms)
            if (uniform.name == name)
                device.SetComputeUniform(m_Kernels[k].program, uniform, size_t(byteCount), bytes);
    return true;
}

bool ComputeShader::SetTextureParam(unsigned kernel, FastPropertyName name, TextureID texture, int dimension)
{
    const dynamic_array<ComputeShaderKernel>& kernels = GetKernels(kComputeRunningRenderer, 0);
    // Two lists are indexed with this number: m_KernelCount bounds the built tables, and
    // kernels.size() bounds the stored names. Failure is silent here, while SetBufferParam logs
    // it.
    if (kernel >= unsigned(m_KernelCount) || kernel >= kernels.size())
        return false;
    const ComputeShaderKernel& stored = kernels[kernel];
    ComputeKernelBindings& table = m_Kernels[kernel];
    // There is no break, so a texture listed more than once under a name is set at each of its
    // bind points; among the outputs only the first match is set.
    for (uint32_t k = 0; k < table.textureCount; ++k)
    {
        if (stored.textures[k].name == name)
        {
            table.textures[k] = texture;
            table.textureDimensions[k] = dimension;
        }
    }
    for (uint32_t k = 0; k < table.outCount; ++k)
    {
        if (stored.outBuffers[k].name == name)
        {
            table.outTextures[k] = texture;
            table.outTextureDimensions[k] = dimension;
            // Bind point 3 becomes 0x80000003. An earlier buffer stays in outBuffers, and this bit
            // tells which of the two is meant.
            table.outBindPoints[k] |= kComputeOutputIsTexture;
            break;
        }
    }
    return true;
}

bool ComputeShader::SetBufferParam(unsigned kernel, FastPropertyName name, ComputeBufferID buffer)
{
    const dynamic_array<ComputeShaderKernel>& kernels = GetKernels(kComputeRunningRenderer, 0);
    if (kernel >= unsigned(m_KernelCount) || kernel >= kernels.size())
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", int(kernel)).c_str(), GetInstanceID());
        return false;
    }
    const ComputeShaderKernel& stored = kernels[kernel];
    ComputeKernelBindings& table = m_Kernels[kernel];
    for (uint32_t k = 0; k < table.inCount; ++k)
    {
        if (stored.inBuffers[k].name == name)
        {
            table.inBuffers[k] = buffer;
            break;
        }
    }
    // The search goes on after an input match, so a name that is both input and output gets the
    // buffer in both places.
    for (uint32_t k = 0; k < table.outCount; ++k)
    {
        if (stored.outBuffers[k].name == name)
        {
            table.outBuffers[k] = buffer;
            table.outBindPoints[k] &= ~kComputeOutputIsTexture;
            break;
        }
    }
    return true;
}

// The checks all come before the first device call, so a refused dispatch changes no device state.
bool ComputeShader::BeforeDispatch(unsigned kernel)
{
    if (!GetGraphicsCaps().hasComputeShaders)
    {
        ErrorStringObject("Platform does not support compute shaders", GetInstanceID());
        return false;
    }
    if (kernel >= unsigned(m_KernelCount))
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", int(kernel)).c_str(), GetInstanceID());
        return false;
    }
    ComputeKernelBindings& table = m_Kernels[kernel];
    if (!table.program.IsValid())
    {
        ErrorStringObject(Format("Kernel at index (%i) is invalid", int(kernel)).c_str(), GetInstanceID());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(table.program);
    // The whole image goes along with the mask and this kernel's bind points. The mask is not
    // cleared here; a caller that issues its own dispatch must call AfterDispatch itself.
    device.UpdateComputeConstantBuffers(m_CBBoundCount, m_CBHandles, m_DirtyMask, m_CBImageSize, m_CBImage, m_CBSizes,
                                        m_CBOffsets, table.cbBindPoints);
    device.UpdateComputeResources(
        table.textureCount, table.textures, table.textureDimensions, table.textureBindPoints, table.samplerCount,
        table.builtinSamplers, table.inCount, table.inBuffers, table.inBindPoints, table.inCounters, table.outCount,
        table.outBuffers, table.outTextures, table.outTextureDimensions, table.outBindPoints, table.outCounters);
    return true;
}

bool ComputeShader::DispatchComputeShader(unsigned kernel, int x, int y, int z)
{
    if (!BeforeDispatch(kernel))
        return false;
    GetGfxDevice().DispatchComputeProgram(m_Kernels[kernel].program, uint32_t(x), uint32_t(y), uint32_t(z));
    AfterDispatch(kernel);
    return true;
}

// Same sequence as the other overload, but the device gets a buffer and an offset into it in place
// of three numbers.
bool ComputeShader::DispatchComputeShader(unsigned kernel, ComputeBufferID argumentBuffer, unsigned offset)
{
    if (!BeforeDispatch(kernel))
        return false;
    GetGfxDevice().DispatchComputeProgram(m_Kernels[kernel].program, argumentBuffer, offset);
    AfterDispatch(kernel);
    return true;
}

void ComputeShader::AfterDispatch(unsigned kernel)
{
    if (kernel >= unsigned(m_KernelCount))
        return;
    // With mask 101 in binary and a kernel that binds buffers 0 and 1, the mask becomes 100:
    // buffer 2 stays marked until a kernel that binds it is dispatched. Clearing the whole mask
    // would lose that pending change.
    for (uint32_t i = 0; i < m_CBBoundCount; ++i)
        if (m_Kernels[kernel].cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
}
