/*
 * Exercises compute shaders and compute buffers without a GPU: stored bytes and their readers, the
 * choice of variant, constant values, bindings, dispatch, and the release and reload of device
 * objects. A recording device turns calls into lines of text, which the tests compare with the
 * lines they expect. The fixture installs that device before a shader is made and destroys the
 * shaders before putting the old device back, since both loading and destroying a shader call it.
 * Most tests build variants from small helpers, load them through NewShader, and then look at the
 * constant image, the dirty mask, the log or the recorded calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Lumivex::FastPropertyName;

// Records the compute calls a shader and its buffers make, with the bytes they hand over.
class ComputeRecordingDevice : public NullGfxDevice
{
public:
    // Lets a test pose as another graphics API, which changes the variant a shader chooses when it
    // loads.
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    // The handle is the program's one-based position in the list, so the first program appears as
    // 1 in recorded calls and no real program gets a null handle. Empty code gives the null
    // handle, which the dispatch failure test relies on.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        if (size == 0)
            return ComputeProgramHandle();
        programs.push_back(std::string(reinterpret_cast<const char*>(code), size));
        return ComputeProgramHandle(reinterpret_cast<void*>(uintptr_t(programs.size())));
    }
    // Handle values start at 0x1000 in each call and so repeat between builds. That is enough
    // here, because the tests follow the number of live buffers and not which ones they are.
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t*, ConstantBufferHandle* handles) override
    {
        for (uint32_t i = 0; i < count; ++i, ++liveConstantBuffers)
            handles[i] = ConstantBufferHandle(reinterpret_cast<void*>(uintptr_t(0x1000 + i)));
    }
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override
    {
        // Null handles are not counted, and a destroyed one is reset, so handing the same array in
        // twice lowers the count once.
        for (uint32_t i = 0; i < count; ++i)
            if (handles[i].IsValid())
            {
                --liveConstantBuffers;
                handles[i].Reset();
            }
    }
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override
    {
        calls.push_back(Format("CreateComputeBuffer %u %zu %zu %u", id, count, stride, flags));
    }
    void DestroyComputeBuffer(ComputeBufferID id) override { calls.push_back(Format("DestroyComputeBuffer %u", id)); }
    void SetComputeBufferData(ComputeBufferID id, const void*, size_t size) override
    {
        calls.push_back(Format("SetComputeBufferData %u %zu", id, size));
    }
    void GetComputeBufferData(ComputeBufferID id, void*, size_t size) override
    {
        calls.push_back(Format("GetComputeBufferData %u %zu", id, size));
    }
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override
    {
        calls.push_back(Format("SetComputeBufferCounterValue %u %u", id, value));
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        calls.push_back(Format("CopyComputeBufferCount %u %u %u", source, destination, offset));
    }
    // Records the program number, the uniform's name and the byte count. The value itself is not
    // kept.
    void SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size, const void*) override
    {
        calls.push_back(
            Format("SetComputeUniform %zu %s %zu", size_t(uintptr_t(program.object)), param.name.GetName(), size));
    }
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle*, uint32_t dirty, size_t size,
                                      const uint8_t* image, const uint32_t*, const uint32_t*, const int*) override
    {
        calls.push_back(Format("UpdateComputeConstantBuffers %u %u %zu", count, dirty, size));
        // Copied, so a test can still read the uploaded bytes after the shader has changed its own
        // image.
        lastImage.assign(image, image + size);
    }
    // Puts the counts first, then the bound entries in table order. An output shows buffer,
    // texture and bind point together, as in out=22/9/00000001, because one slot can hold both and
    // the bind point tells which is in force.
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int*, const int*,
                                uint32_t samplerCount, const uint32_t* samplers, uint32_t inCount,
                                const ComputeBufferID* inBuffers, const int*, const ComputeBufferCounter*,
                                uint32_t outCount, const ComputeBufferID* outBuffers, const TextureID* outTextures,
                                const int*, const uint32_t* outBindPoints, const ComputeBufferCounter*) override
    {
        std::string text =
            Format("UpdateComputeResources t%u s%u i%u o%u", textureCount, samplerCount, inCount, outCount);
        for (uint32_t i = 0; i < textureCount; ++i)
            text += Format(" tex=%u", textures[i].m_ID);
        for (uint32_t i = 0; i < samplerCount; ++i)
            text += Format(" smp=%08x", samplers[i]);
        for (uint32_t i = 0; i < inCount; ++i)
            text += Format(" in=%u", inBuffers[i]);
        for (uint32_t i = 0; i < outCount; ++i)
            text += Format(" out=%u/%u/%08x", outBuffers[i], outTextures[i].m_ID, outBindPoints[i]);
        calls.push_back(text);
    }
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override
    {
        calls.push_back(Format("Dispatch %zu %u %u %u", size_t(uintptr_t(program.object)), x, y, z));
    }

    std::vector<std::string> programs;
    std::vector<std::string> calls;
    // Goes up with each buffer made and down with each valid handle destroyed, so 0 after a shader
    // is gone means nothing leaked.
    int liveConstantBuffers = 0;
    std::vector<uint8_t> lastImage;
};

// Leaves the generated name and the counter at their defaults. Tests that need them set them
// afterwards.
ComputeShaderResource Resource(const char* name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name = FastPropertyName(name);
    resource.bindPoint = bindPoint;
    return resource;
}

// An array size of 0 means a single value. A 4 by 4 parameter of array size 2 stands for two
// matrices.
ComputeShaderParam ComputeParam(const char* name, int offset, int rows, int cols, int arraySize)
{
    ComputeShaderParam param;
    param.name = FastPropertyName(name);
    param.offset = offset;
    param.rowCount = rows;
    param.colCount = cols;
    param.arraySize = arraySize;
    return param;
}

// The code is stored without its terminating zero, so "" gives a kernel with no code at all. The
// three group sizes differ from each other, which makes a swapped order show.
ComputeShaderKernel Kernel(const char* name, const char* code)
{
    ComputeShaderKernel kernel;
    kernel.name = FastPropertyName(name);
    kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + strlen(code));
    kernel.threadGroupSize[0] = 8;
    kernel.threadGroupSize[1] = 4;
    kernel.threadGroupSize[2] = 1;
    return kernel;
}

// Starts with no kernels and no constant buffers, which is also how a variant appended for lack of
// a match looks.
ComputeShaderVariant Variant(int renderer, int level)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = renderer;
    variant.targetLevel = level;
    return variant;
}

// A variant in which every list and field holds something other than its default.
ComputeShaderVariant FullVariant()
{
    ComputeShaderVariant variant = Variant(kGfxRendererMetal, 3);
    ComputeShaderKernel kernel = Kernel("CSFull", "kernel text");
    kernel.cbs.push_back(Resource("CSFullCB", 2));
    kernel.textures.push_back(Resource("CSFullTex", 5));
    // The one place in these tests where a generated name is set, so the round trip would miss its
    // loss without this line.
    kernel.textures[0].generatedName = FastPropertyName("CSFullTexGen");
    kernel.builtinSamplers.push_back(ComputeShaderBuiltinSampler{7, 9});
    kernel.inBuffers.push_back(Resource("CSFullIn", 1));
    kernel.outBuffers.push_back(Resource("CSFullOut", 3));
    kernel.outBuffers[0].counter = ComputeBufferCounter{4, 12};
    variant.kernels.push_back(kernel);
    ComputeShaderCB cb;
    cb.name = FastPropertyName("CSFullCB");
    cb.byteSize = 80;
    cb.params.push_back(ComputeParam("CSFullValue", 16, 4, 4, 0));
    cb.params[0].type = 1;
    variant.constantBuffers.push_back(cb);
    variant.resourcesResolved = true;
    return variant;
}

// Compares field by field, as do the helpers below. A field newly added to the stored form has to
// be added here too, or a reader that drops it would still pass.
bool SameResource(const ComputeShaderResource& a, const ComputeShaderResource& b)
{
    return a.name == b.name && a.generatedName == b.generatedName && a.bindPoint == b.bindPoint &&
           a.counter.bindpoint == b.counter.bindpoint && a.counter.offset == b.counter.offset;
}

template<class List, class Same>
bool SameList(const List& a, const List& b, Same same)
{
    // The sizes must match first, since the loop indexes both lists by the length of a.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

// The code is compared through plain byte vectors, so its length counts as well as its content.
bool SameKernel(const ComputeShaderKernel& a, const ComputeShaderKernel& b)
{
    auto sampler = [](const ComputeShaderBuiltinSampler& x, const ComputeShaderBuiltinSampler& y)
    { return x.sampler == y.sampler && x.bindPoint == y.bindPoint; };
    return a.name == b.name && SameList(a.cbs, b.cbs, SameResource) && SameList(a.textures, b.textures, SameResource) &&
           SameList(a.builtinSamplers, b.builtinSamplers, sampler) &&
           SameList(a.inBuffers, b.inBuffers, SameResource) && SameList(a.outBuffers, b.outBuffers, SameResource) &&
           std::vector<uint8_t>(a.code.begin(), a.code.end()) == std::vector<uint8_t>(b.code.begin(), b.code.end()) &&
           a.threadGroupSize[0] == b.threadGroupSize[0] && a.threadGroupSize[1] == b.threadGroupSize[1] &&
           a.threadGroupSize[2] == b.threadGroupSize[2];
}

// Order matters in the lists of kernels, buffers and parameters: the same entries in another order
// count as different.
bool SameVariant(const ComputeShaderVariant& a, const ComputeShaderVariant& b)
{
    auto param = [](const ComputeShaderParam& x, const ComputeShaderParam& y)
    {
        return x.name == y.name && x.type == y.type && x.offset == y.offset && x.arraySize == y.arraySize &&
               x.rowCount == y.rowCount && x.colCount == y.colCount;
    };
    auto cb = [&](const ComputeShaderCB& x, const ComputeShaderCB& y)
    { return x.name == y.name && x.byteSize == y.byteSize && SameList(x.params, y.params, param); };
    return a.targetRenderer == b.targetRenderer && a.targetLevel == b.targetLevel &&
           SameList(a.kernels, b.kernels, SameKernel) && SameList(a.constantBuffers, b.constantBuffers, cb) &&
           a.resourcesResolved == b.resourcesResolved;
}

// The stored list of variants alone, as the asset stores it after its name.
struct StoredComputeVariants
{
    dynamic_array<ComputeShaderVariant> variants;
    static const char* GetTypeString() { return "ComputeShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(variants, "variants");
    }
};

TEST(ComputeShaderStoredForm, EveryReaderGivesTheWrittenVariantsBack)
{
    StoredComputeVariants written;
    written.variants.push_back(FullVariant());
    written.variants.push_back(Variant(kGfxRendererOpenGLCore, 10));
    written.variants.push_back(FullVariant());
    // A kernel with empty code after a full one shows that the readers neither stop at a zero
    // length nor carry over the earlier bytes.
    written.variants[2].kernels[0].code.clear();

    StoredComputeVariants streamed, swapped, safe;
    // Three paths are checked against one source: the plain stream, the stream with swapped byte
    // order, and the reader that goes by a stored layout.
    ReadStreamedInto<false>(streamed, WriteStreamed<false>(written));
    ReadStreamedInto<true>(swapped, WriteStreamed<true>(written));
    SafeReadAs(written, safe);
    for (const StoredComputeVariants* read : {&streamed, &swapped, &safe})
    {
        ASSERT_EQ(3u, read->variants.size());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(SameVariant(written.variants[i], read->variants[i])) << i;
    }
}

TEST(ComputeShaderStoredForm, LayoutPadsAfterTheResolvedFlagAndNamesTheCounterPointInLowerCase)
{
    StoredComputeVariants written;
    written.variants.push_back(Variant(kGfxRendererMetal, 0));
    written.variants[0].resourcesResolved = true;
    written.variants.push_back(Variant(kGfxRendererOpenGLCore, 7));
    const std::vector<uint8_t> bytes = WriteStreamed<false>(written);
    // Count, then per variant: renderer, level, two empty lists, the flag padded to four bytes.
    std::vector<uint8_t> expected;
    // Eleven words: the count 2, then five for each variant. The first reads renderer 16, level 0,
    // no kernels, no buffers, flag 1; the second reads 17, 7 and three zeros. The flag fills a
    // whole word, so the second variant starts on a four-byte boundary.
    for (uint32_t word : {2u, 16u, 0u, 0u, 0u, 1u, 17u, 7u, 0u, 0u, 0u})
        AppendWord(expected, word);
    EXPECT_EQ(expected, bytes);

    ComputeShaderKernel kernel = Kernel("CSLayout", "abcde");
    kernel.inBuffers.push_back(Resource("CSLayoutIn", 1));
    TypeTree tree = StoredLayoutOf(kernel);
    core::string dump;
    tree.Root().DebugPrint(dump, 0);
    const std::string text(dump.c_str());
    // The search is case sensitive, so both spellings have to be in the layout: the counter's in
    // lower case and the resource's with a capital P. Stored data is matched by these names, so a
    // change of spelling would lose the value.
    EXPECT_NE(std::string::npos, text.find("bindpoint")) << text;
    EXPECT_NE(std::string::npos, text.find("bindPoint")) << text;
    EXPECT_NE(std::string::npos, text.find("staticvector")) << text;
}

// A stored thread-group size longer than three wrote past the three values it is read into.
TEST(ComputeShaderStoredForm, AThreadGroupSizeOfFiveValuesKeepsTheFirstThreeInEveryReader)
{
    ComputeShaderKernel kernel = Kernel("CSFive", "xyz");
    const TypeTree tree = StoredLayoutOf(kernel);
    std::vector<uint8_t> bytes = WriteStreamed<false>(kernel);
    // The group sizes come last in a kernel, as a count and three values, which makes four words
    // or 16 bytes. Cutting them off leaves room for a count of 5 with five values.
    bytes.resize(bytes.size() - 16);
    for (uint32_t word : {5u, 11u, 12u, 13u, 14u, 15u})
        AppendWord(bytes, word);

    // The kernel is followed by a sentinel value to show that nothing past the three was kept.
    struct KernelAndGuard
    {
        ComputeShaderKernel kernel;
        uint32_t guard = 0xABCDu;
    };
    KernelAndGuard streamed;
    ReadStreamedInto<false>(streamed.kernel, bytes);
    KernelAndGuard safe;
    // The layout tree comes from the unaltered kernel. It describes a counted list, so it fits the
    // longer bytes as well.
    BlockedBytes blocks(bytes);
    SafeBinaryRead reader;
    SafeReadInto(safe.kernel, blocks, tree, kNoTransferInstructionFlags, reader);
    for (const KernelAndGuard* read : {&streamed, &safe})
    {
        EXPECT_EQ(11u, read->kernel.threadGroupSize[0]);
        EXPECT_EQ(12u, read->kernel.threadGroupSize[1]);
        EXPECT_EQ(13u, read->kernel.threadGroupSize[2]);
        EXPECT_EQ(0xABCDu, read->guard);
        // The code is stored before the group sizes, so this shows that the long list did not
        // disturb what had been read already.
        EXPECT_EQ("xyz", std::string(read->kernel.code.begin(), read->kernel.code.end()));
    }
}

TEST(ComputeShaderStoredForm, LyingCountsAreRefusedWithoutReservingMemoryForThem)
{
    StoredComputeVariants written;
    written.variants.push_back(FullVariant());
    const TypeTree tree = StoredLayoutOf(written);
    const std::vector<uint8_t> good = WriteStreamed<false>(written);
    // Word positions of counts in the written bytes: the variant count, then the kernel count, the
    // first kernel's name length and its "cbs" count; and the code byte count.
    struct Lie
    {
        const char* what;
        size_t word;
        uint32_t value;
    };
    // The position is searched for, because it depends on the lengths of the names and lists
    // stored before the code.
    const size_t codeCountWord = [&]
    {
        // The code count is the word holding 11 ("kernel text") right before those bytes.
        for (size_t w = 0; w + 1 < good.size() / 4; ++w)
        {
            uint32_t value;
            memcpy(&value, good.data() + w * 4, 4);
            if (value == 11 && memcmp(good.data() + w * 4 + 4, "kernel text", 11) == 0)
                return w;
        }
        // Word 0 is the variant count and can never be the code count, so it serves as the
        // not-found answer that the assertion below refuses.
        return size_t(0);
    }();
    ASSERT_NE(0u, codeCountWord);
    // Positions follow from the layout: word 0 is the variant count, 1 and 2 the renderer and
    // level, 3 the kernel count, 4 the name length. "CSFull" takes 6 bytes, padded to words 5 and
    // 6, so the "cbs" count is word 7. The last entry sets just the top bit of the kernel count,
    // which is negative when taken as signed.
    const Lie lies[] = {
        {"variants", 0, 0x7FFFFFFFu}, {"kernels", 3, 0x40000000u},          {"name", 4, 0x7FFFFFF0u},
        {"cbs", 7, 0x10000000u},      {"code", codeCountWord, 0x7FFFFFFFu}, {"negative", 3, 0x80000000u}};
    // Every cut of the form reads within its bytes (the sanitizer build sees a read past them).
    for (size_t length = 0; length < good.size(); ++length)
    {
        // Each cut gets its own vector of exactly that length, so a read past the cut is also a
        // read past the allocation.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + length);
        StoredComputeVariants streamed, safe;
        BlockedBytes streamBlocks(cut);
        StreamedBinaryRead<false> streamReader;
        streamReader.GetCachedReader().InitRead(streamBlocks.Cacher(), 0, streamBlocks.Length());
        streamed.Transfer(streamReader);
        BlockedBytes safeBlocks(cut);
        SafeBinaryRead safeReader;
        SafeReadInto(safe, safeBlocks, tree, kNoTransferInstructionFlags, safeReader);
        // One variant was written, so a cut form can give back that one, perhaps in part, or none.
        EXPECT_LE(streamed.variants.size(), 1u) << length;
        EXPECT_LE(safe.variants.size(), 1u) << length;
    }
    for (const Lie& lie : lies)
    {
        std::vector<uint8_t> bytes = good;
        // One count is overwritten in a fresh copy, so each lie is tested alone against otherwise
        // correct bytes.
        memcpy(bytes.data() + lie.word * 4, &lie.value, 4);
        // The ceiling is 64 << 20 bytes, or 64 MiB. A reader that reserved memory for a claimed
        // 0x7FFFFFFF elements would not fit under it. The function gives 0 on success, 2 for too
        // many variants and 3 for an oversized kernel list.
        const int result = RunUnderAddressSpaceCeiling(
            64u << 20,
            [&]
            {
                StoredComputeVariants streamed, safe;
                BlockedBytes streamBlocks(bytes);
                StreamedBinaryRead<false> streamReader;
                streamReader.GetCachedReader().InitRead(streamBlocks.Cacher(), 0, streamBlocks.Length());
                streamed.Transfer(streamReader);
                BlockedBytes safeBlocks(bytes);
                SafeBinaryRead safeReader;
                SafeReadInto(safe, safeBlocks, tree, kNoTransferInstructionFlags, safeReader);
                // Whatever was kept, no list is longer than the bytes could hold.
                for (const StoredComputeVariants* read : {&streamed, &safe})
                {
                    // A loose bound that needs no knowledge of the layout: a stored element takes
                    // at least one byte, so a list cannot have more elements than there are bytes.
                    if (read->variants.size() > bytes.size())
                        return 2;
                    for (const ComputeShaderVariant& variant : read->variants)
                        for (const ComputeShaderKernel& kernel : variant.kernels)
                            if (kernel.code.size() > bytes.size() || kernel.cbs.size() > bytes.size())
                                return 3;
                }
                return 0;
            });
        // Where no ceiling can be set the result says nothing about reserved memory, so the test
        // is skipped and not passed.
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result) << lie.what;
    }
}

// Gives each test a recording device, compute support switched on, and shaders that are destroyed
// at the end. A test that destroys a shader itself must also take it out of m_Shaders, or TearDown
// would destroy it again.
class ComputeShaderTest : public LogCaptureTest
{
protected:
    // The message of each logged entry, without the location lines that follow it.
    std::string Messages() const
    {
        std::string text;
        // Keeps each entry up to and including its first line break. In an entry without one, find
        // gives npos and adding 1 wraps to 0, so that entry contributes nothing.
        for (const LogCapture::Line& line : m_Log.Lines())
            text += line.text.substr(0, line.text.find('\n') + 1);
        return text;
    }
    void SetUp() override
    {
        // The old capabilities and devices are saved before anything is replaced, since TearDown
        // puts back exactly these.
        m_SavedCaps = GetGraphicsCaps();
        m_SavedDevice = GetUncheckedGfxDevice();
        m_SavedReal = GetUncheckedRealGfxDevice();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        // Without this flag a dispatch is refused with a logged message, and the tests of recorded
        // dispatches would see no calls.
        GetGraphicsCaps().hasComputeShaders = true;
    }
    void TearDown() override
    {
        // The shaders go first, while the recording device is still installed, because their
        // destruction releases constant buffers through it.
        for (ComputeShader* shader : m_Shaders)
            DestroySingleObject(shader);
        SetGfxDevice(m_SavedDevice);
        SetRealGfxDevice(m_SavedReal);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Goes through the same steps as a loaded asset: the object is made, its variants are filled
    // in, and AwakeFromLoad then chooses a variant and builds the tables. Variants added after
    // that call are not part of the build. With no fitting variant, loading appends an empty one,
    // so the list may end up longer than what was passed.
    ComputeShader* NewShader(std::vector<ComputeShaderVariant> variants)
    {
        ComputeShader* shader = static_cast<ComputeShader*>(
            Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Shaders.push_back(shader);
        for (ComputeShaderVariant& variant : variants)
            shader->GetVariants().push_back(variant);
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }
    // Two kernels over two constant buffers: A binds only buffer 0, B binds both.
    ComputeShader* TwoKernelShader()
    {
        // The variant targets the null renderer, which the recording device reports unless a test
        // changes it, so loading chooses this one. The two buffers lie one after the other in the
        // image: 16 bytes at 0 and 200 bytes at 16, 216 in all.
        ComputeShaderVariant variant = Variant(kGfxRendererNull, 0);
        ComputeShaderKernel a = Kernel("CSKernelA", "a");
        a.cbs.push_back(Resource("CSBuf0", 0));
        ComputeShaderKernel b = Kernel("CSKernelB", "b");
        b.cbs.push_back(Resource("CSBuf0", 0));
        b.cbs.push_back(Resource("CSBuf1", 1));
        variant.kernels.push_back(a);
        variant.kernels.push_back(b);
        ComputeShaderCB cb0, cb1;
        cb0.name = FastPropertyName("CSBuf0");
        cb0.byteSize = 16;
        cb0.params.push_back(ComputeParam("CSValue0", 0, 1, 4, 0));
        cb0.params.push_back(ComputeParam("CSTail", 8, 1, 4, 0)); // half of it lies past the buffer
        cb1.name = FastPropertyName("CSBuf1");
        cb1.byteSize = 200;
        cb1.params.push_back(ComputeParam("CSMatrix", 0, 4, 4, 0));
        cb1.params.push_back(ComputeParam("CSScalar", 64, 1, 1, 0));
        // Three scalars in an array each take a 16-byte row, so the array spans 48 bytes from
        // offset 68.
        cb1.params.push_back(ComputeParam("CSScalars", 68, 1, 1, 3));
        // Overlaps the single matrix at offset 0 on purpose. Each test case compares with the
        // image as it was just before, so the overlap does no harm.
        cb1.params.push_back(ComputeParam("CSMatrices", 0, 4, 4, 2));
        cb1.params.push_back(ComputeParam("CSValue0", 190, 1, 4, 0)); // shadowed by buffer 0
        // A 16-byte value at 190 would end at 206, so 10 of its bytes fit into the 200-byte
        // buffer.
        cb1.params.push_back(ComputeParam("CSEnd", 190, 1, 4, 0));
        cb1.params.push_back(ComputeParam("CSNegative", -4, 1, 4, 0));
        variant.constantBuffers.push_back(cb0);
        variant.constantBuffers.push_back(cb1);
        return NewShader({variant});
    }

    ComputeRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedReal = nullptr;
    std::vector<ComputeShader*> m_Shaders;
};

// An object's stored form through its own transfer entries.
struct CSObjectTransfer
{
    // Held by reference, so the object has to outlive this wrapper.
    Object& object;
    static const char* GetTypeString() { return "Object"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        object.VirtualRedirectTransfer(transfer);
    }
};

TEST_F(ComputeShaderTest, TheAssetStoresItsNameThenItsVariantsUnderItsOwnRoot)
{
    ComputeShader* shader = NewShader({});
    // Loading with no variants has already appended an empty one for the running device. It is
    // removed so that the stored list holds just the full variant.
    shader->GetVariants().clear();
    shader->GetVariants().push_back(FullVariant());
    shader->SetName("CSAsset");
    StoredComputeVariants variants;
    variants.variants.push_back(FullVariant());
    std::vector<uint8_t> expected;
    // The name is stored as its length 7 and then 8 bytes: seven letters and one zero that pads to
    // the next word.
    AppendWord(expected, 7);
    for (char c : std::string("CSAsset\0", 8))
        expected.push_back(uint8_t(c));
    const std::vector<uint8_t> tail = WriteStreamed<false>(variants);
    expected.insert(expected.end(), tail.begin(), tail.end());
    CSObjectTransfer whole{*shader};
    EXPECT_EQ(expected, WriteStreamed<false>(whole));

    TypeTree tree;
    GenerateTypeTree(*static_cast<Object*>(shader), tree, kNoTransferInstructionFlags);
    // The layout has to carry the asset's own type name at its root, with the name and the
    // variants as its first two children in that order.
    EXPECT_STREQ("ComputeShader", tree.Root().Type());
    EXPECT_STREQ("m_Name", tree.Root().Children().Name());
    EXPECT_STREQ("variants", tree.Root().Children().Next().Name());
}

TEST_F(ComputeShaderTest, TheRunningGLDeviceTakesAnExactLevelElseTheHighestBelowItInItsFamily)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int deviceLevel;
        std::vector<int> stored;
        int chosen; // index into stored, -1 for an appended empty variant
    };
    // On a GL device at level 8, stored levels 5, 7, 10 give 7, the highest that is not above 8.
    // Levels 7, 7 give the first of the two, and 8, 5, 8 the first exact match. A lone 10 is too
    // high, so an empty variant is appended. Metal ignores levels and takes the first stored
    // variant.
    const Case cases[] = {
        {kGfxRendererOpenGLCore, 8, {5, 7, 10}, 1}, {kGfxRendererOpenGLCore, 8, {7, 7}, 0},
        {kGfxRendererOpenGLCore, 8, {7, 8}, 1},     {kGfxRendererOpenGLCore, 8, {10}, -1},
        {kGfxRendererOpenGLCore, 8, {8, 5, 8}, 0},  {kGfxRendererOpenGLES3x, 2, {3, 5}, -1},
        {kGfxRendererOpenGLES3x, 3, {1, 2, 2}, 1},  {kGfxRendererMetal, 0, {4, 2}, 0},
    };
    for (const Case& c : cases)
    {
        m_Device.SetRenderer(c.renderer);
        // Has to be set before NewShader, because loading already chooses by this level.
        GetGraphicsCaps().gles.featureLevel = c.deviceLevel;
        std::vector<ComputeShaderVariant> stored;
        for (size_t i = 0; i < c.stored.size(); ++i)
        {
            stored.push_back(Variant(c.renderer, c.stored[i]));
            stored.back().kernels.push_back(Kernel(Format("CSChoice%zu", i).c_str(), "k"));
        }
        // Taken before loading, which may append a variant of its own.
        const size_t storedCount = stored.size();
        // Loading made the choice once already; asking again finds the same variant.
        ComputeShader* shader = NewShader(stored);
        ComputeShaderVariant& chosen = shader->GetCompatibleVariant(kComputeRunningRenderer, 0);
        if (c.chosen < 0)
        {
            // Exactly one more than was stored: the second request finds the variant appended
            // while loading and adds no other.
            EXPECT_EQ(storedCount + 1, shader->GetVariants().size()) << c.deviceLevel;
            EXPECT_EQ(0u, chosen.kernels.size());
            EXPECT_EQ(int(c.renderer), chosen.targetRenderer);
            EXPECT_EQ(c.renderer == kGfxRendererMetal ? 0 : c.deviceLevel, chosen.targetLevel);
        }
        else
        {
            // Compares addresses, because equal levels such as 7, 7 could not be told apart by
            // their content.
            EXPECT_EQ(&shader->GetVariants()[size_t(c.chosen)], &chosen) << c.deviceLevel;
        }
    }
    // An explicit GL renderer needs the exact level; the appended variant is found again.
    ComputeShader* shader = NewShader({Variant(kGfxRendererOpenGLCore, 7)});
    // The device still poses as Metal from the last case, so loading appended an empty Metal
    // variant as the second entry. Level 7 is stored, but an explicit request for 9 does not fall
    // back to it, and a third entry is added.
    shader->GetCompatibleVariant(kGfxRendererOpenGLCore, 9);
    ASSERT_EQ(3u, shader->GetVariants().size()); // the running device's empty one, then this one
    EXPECT_EQ(9, shader->GetVariants()[2].targetLevel);
    shader->GetCompatibleVariant(kGfxRendererOpenGLCore, 9);
    EXPECT_EQ(3u, shader->GetVariants().size());
}

// A value whose stored offset (or a negative one) lay outside its buffer's image was copied past it,
// into the neighbouring buffer.
TEST_F(ComputeShaderTest, ValuesAreCopiedUpToTheirLayoutsSizeAndNeverPastTheirBuffer)
{
    ComputeShader* shader = TwoKernelShader();
    ASSERT_EQ(216u, shader->GetConstantBufferImageSize());
    ASSERT_EQ(16u, shader->GetConstantBufferOffset(1));
    // As long as the largest size any case offers, 300 bytes. Neighbouring bytes differ, so a copy
    // that starts at the wrong place shows.
    std::vector<uint8_t> source(300);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    struct Case
    {
        const char* name;
        int given;
        int offsetInImage;
        int copied;
    };
    // A matrix takes 64 of the 100 bytes offered, and two matrices take 128 of 300. CSScalars
    // takes 3 rows of 16, or 48. CSTail stops after 8 bytes at the end of buffer 0, and CSEnd
    // after 10 at the end of buffer 1. A negative offset or size copies nothing.
    const Case cases[] = {
        {"CSMatrix", 100, 16, 64},    {"CSScalar", 100, 16 + 64, 4}, {"CSScalars", 100, 16 + 68, 48},
        {"CSMatrices", 300, 16, 128}, {"CSValue0", 100, 0, 16},      {"CSTail", 16, 8, 8},
        {"CSEnd", 16, 16 + 190, 10},  {"CSNegative", 16, 0, 0},      {"CSScalars", -5, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Taken anew for each case, since the bytes of earlier cases stay in the image.
        std::vector<uint8_t> before(shader->GetConstantBufferImage(),
                                    shader->GetConstantBufferImage() + shader->GetConstantBufferImageSize());
        // The result is true even when nothing is copied, so callers cannot tell from it whether
        // the value landed.
        EXPECT_TRUE(shader->SetValueParam(FastPropertyName(c.name), c.given, source.data()));
        const uint8_t* image = shader->GetConstantBufferImage();
        for (size_t i = 0; i < before.size(); ++i)
        {
            // Bytes inside the expected range must be the source from its beginning, and bytes
            // outside must be unchanged. The second half is what catches a spill into the
            // neighbouring buffer.
            const bool inside = int(i) >= c.offsetInImage && int(i) < c.offsetInImage + c.copied;
            const uint8_t expected = inside ? source[i - size_t(c.offsetInImage)] : before[i];
            ASSERT_EQ(expected, image[i]) << c.name << " at " << i;
        }
    }
}

TEST_F(ComputeShaderTest, DirtyBuffersUploadOnlyWithAKernelThatBindsThem)
{
    ComputeShader* shader = TwoKernelShader();
    EXPECT_EQ(0u, shader->GetDirtyMask());
    const float values[4] = {1, 2, 3, 4};
    // The scalar is in buffer 1 and sets bit 1, the next value is in buffer 0 and sets bit 0,
    // which together give mask 3.
    shader->SetValueParam(FastPropertyName("CSScalar"), 4, values);
    shader->SetValueParam(FastPropertyName("CSValue0"), 16, values);
    EXPECT_EQ(3u, shader->GetDirtyMask());
    const int a = shader->FindKernel(FastPropertyName("CSKernelA"));
    const int b = shader->FindKernel(FastPropertyName("CSKernelB"));
    ASSERT_EQ(0, a);
    ASSERT_EQ(1, b);
    // Drops what was recorded while loading, so the list below starts at the first dispatch.
    m_Device.calls.clear();
    ASSERT_TRUE(shader->DispatchComputeShader(unsigned(a), 4, 1, 1));
    EXPECT_EQ(2u, shader->GetDirtyMask()); // A does not bind buffer 1
    ASSERT_TRUE(shader->DispatchComputeShader(unsigned(b), 2, 3, 4));
    EXPECT_EQ(0u, shader->GetDirtyMask());
    // Kernel A hands over the whole mask, 3, and the whole image of 216 bytes, but afterwards just
    // bit 0 is cleared, because buffer 1 is not among its own. Kernel B then uploads with mask 2.
    // Programs 1 and 2 are the kernels in stored order.
    const std::vector<std::string> expected = {
        "UpdateComputeConstantBuffers 2 3 216", "UpdateComputeResources t0 s0 i0 o0", "Dispatch 1 4 1 1",
        "UpdateComputeConstantBuffers 2 2 216", "UpdateComputeResources t0 s0 i0 o0", "Dispatch 2 2 3 4"};
    EXPECT_EQ(expected, m_Device.calls);
    float uploaded;
    // CSScalar lies 64 bytes into buffer 1, which starts at 16, so byte 80 of the uploaded image
    // holds its value 1.
    memcpy(&uploaded, m_Device.lastImage.data() + 16 + 64, 4);
    EXPECT_EQ(1.0f, uploaded);
}

// A value marks the first buffer that holds its name, and only when something may be copied.
TEST_F(ComputeShaderTest, AValueDirtiesOnlyTheFirstBufferHoldingItsNameAndARefusedOneNone)
{
    const float values[4] = {1, 2, 3, 4};
    struct Case
    {
        const char* name;
        int given;
        const void* bytes;
        uint32_t dirty;
    };
    // CSValue0 is in both buffers but marks just the first. CSEnd and CSTail fit in part, and that
    // is enough to mark their buffers. A size of 0 still marks the matrix's buffer, while a
    // negative size, a negative offset, null bytes or an unknown name mark none.
    const Case cases[] = {
        {"CSValue0", 16, values, 1u},   {"CSEnd", 16, values, 2u},      {"CSTail", 16, values, 1u},
        {"CSNegative", 16, values, 0u}, {"CSScalars", -5, values, 0u},  {"CSScalar", 4, nullptr, 0u},
        {"CSNobody", 4, values, 0u},    {"CSMatrix", 0, values, 2u},
    };
    for (const Case& c : cases)
    {
        // A new shader for each case, because nothing here dispatches and the bits of one case
        // would stay set for the next.
        ComputeShader* shader = TwoKernelShader();
        EXPECT_TRUE(shader->SetValueParam(FastPropertyName(c.name), c.given, c.bytes));
        EXPECT_EQ(c.dirty, shader->GetDirtyMask()) << c.name;
    }

    // Many names in one buffer: each lands at its own place, however their look-ups collide.
    ComputeShaderVariant variant = Variant(kGfxRendererNull, 0);
    variant.kernels.push_back(Kernel("CSWide", "k"));
    ComputeShaderCB cb;
    cb.name = FastPropertyName("CSWideCB");
    // 300 scalars of 4 bytes make a buffer of 1200 bytes, with number i at byte i * 4.
    constexpr int kNames = 300;
    cb.byteSize = kNames * 4;
    for (int i = 0; i < kNames; ++i)
        cb.params.push_back(ComputeParam(Format("CSWide%d", i).c_str(), i * 4, 1, 1, 0));
    variant.constantBuffers.push_back(cb);
    ComputeShader* shader = NewShader({variant});
    ASSERT_EQ(uint32_t(kNames * 4), shader->GetConstantBufferImageSize());
    // Set in the reverse of their stored order, so a look-up that merely stepped forward from the
    // last hit would not pass.
    for (int i = kNames - 1; i >= 0; --i)
    {
        // The half keeps number 0 from being zero, and these values are exact as floats, so they
        // can be compared for equality.
        const float value = float(i) + 0.5f;
        shader->SetValueParam(FastPropertyName(Format("CSWide%d", i).c_str()), 4, &value);
    }
    // Read back after all values have been set, so one that overwrote another's place is seen.
    for (int i = 0; i < kNames; ++i)
    {
        float stored;
        memcpy(&stored, shader->GetConstantBufferImage() + i * 4, 4);
        ASSERT_EQ(float(i) + 0.5f, stored) << i;
    }
}

TEST_F(ComputeShaderTest, KernelLookupsAndDispatchFailuresReportInTheirOwnWords)
{
    ComputeShader* shader = TwoKernelShader();
    // FindKernel logs the missing name while HasKernel stays silent, which is why the message
    // appears once below.
    EXPECT_EQ(-1, shader->FindKernel(FastPropertyName("nope")));
    EXPECT_FALSE(shader->HasKernel(FastPropertyName("nope")));
    EXPECT_TRUE(shader->HasKernel(FastPropertyName("CSKernelB")));
    unsigned sizes[3] = {};
    EXPECT_TRUE(shader->GetKernelThreadGroupSizes(1, sizes));
    EXPECT_EQ(8u, sizes[0]);
    EXPECT_EQ(4u, sizes[1]);
    // The shader has kernels 0 and 1, so index 2 is the first one out of range. This call and the
    // texture one below refuse it without a message, unlike the buffer and dispatch calls further
    // down.
    EXPECT_FALSE(shader->GetKernelThreadGroupSizes(2, sizes));
    EXPECT_FALSE(shader->SetTextureParam(2, FastPropertyName("x"), TextureID(1), 2));
    EXPECT_EQ("Kernel 'nope' not found\n", Messages());
    m_Log.Clear();
    EXPECT_FALSE(shader->SetBufferParam(2, FastPropertyName("x"), 1));
    EXPECT_FALSE(shader->DispatchComputeShader(5, 1, 1, 1));
    // Kernel 0 is valid, so the refusal that follows can come from the missing capability alone.
    GetGraphicsCaps().hasComputeShaders = false;
    EXPECT_FALSE(shader->DispatchComputeShader(0, 1, 1, 1));
    GetGraphicsCaps().hasComputeShaders = true;
    // A kernel whose device program is null (no code) is reported at dispatch.
    ComputeShaderVariant variant = Variant(kGfxRendererNull, 0);
    // Empty code makes the recording device return a null program. Loading goes through, and the
    // failure is reported when the kernel is dispatched.
    variant.kernels.push_back(Kernel("CSEmpty", ""));
    ComputeShader* empty = NewShader({variant});
    EXPECT_FALSE(empty->DispatchComputeShader(0, 1, 1, 1));
    // The messages have to come in the order of the four failing calls: buffer index 2, dispatch
    // index 5, no compute support, and the null program.
    EXPECT_EQ(
        "Kernel index (2) out of range\nKernel index (5) out of range\nPlatform does not support compute shaders\n"
        "Kernel at index (0) is invalid\n",
        Messages());
}

TEST_F(ComputeShaderTest, TexturesAndBuffersAreBoundByNameAndAnOutputEndsAsWhatWasSetLast)
{
    ComputeShaderVariant variant = Variant(kGfxRendererNull, 0);
    ComputeShaderKernel kernel = Kernel("CSBind", "k");
    // The same name at two bind points: one call has to fill both entries, seen below as tex=7
    // twice.
    kernel.textures.push_back(Resource("CSTex", 0));
    kernel.textures.push_back(Resource("CSTex", 1));
    kernel.inBuffers.push_back(Resource("CSData", 0));
    // This name is an input and an output as well, so setting a buffer has to reach both tables.
    kernel.outBuffers.push_back(Resource("CSData", 1));
    kernel.outBuffers.push_back(Resource("CSResult", 2));
    kernel.builtinSamplers.push_back(ComputeShaderBuiltinSampler{3, 4});
    variant.kernels.push_back(kernel);
    // The kernel is stored twice to show that binding to kernel 0 leaves the tables of kernel 1 as
    // they were.
    variant.kernels.push_back(kernel);
    ComputeShader* shader = NewShader({variant});
    EXPECT_TRUE(shader->SetTextureParam(0, FastPropertyName("CSTex"), TextureID(7), 3));
    EXPECT_TRUE(shader->SetTextureParam(0, FastPropertyName("CSResult"), TextureID(8), 2));
    EXPECT_TRUE(shader->SetBufferParam(0, FastPropertyName("CSData"), 21));
    EXPECT_TRUE(shader->SetTextureParam(0, FastPropertyName("CSData"), TextureID(9), 2));
    EXPECT_TRUE(shader->SetBufferParam(0, FastPropertyName("CSData"), 22));
    // A name the kernel does not use is accepted and binds nothing.
    EXPECT_TRUE(shader->SetTextureParam(0, FastPropertyName("CSNothing"), TextureID(9), 2));
    m_Device.calls.clear();
    ASSERT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1));
    ASSERT_TRUE(shader->DispatchComputeShader(1, 1, 1, 1));
    // Each dispatch records three calls: constants, resources, dispatch. The resource lines are
    // therefore at 1 and 4.
    ASSERT_EQ(6u, m_Device.calls.size());
    // CSData was set to buffer 21, texture 9 and buffer 22. The output keeps both 22 and 9, and
    // the clear top bit of its bind point says that the buffer was last. CSResult got a texture,
    // so its bind point 2 shows as 80000002. The sampler pair 3 and 4 is packed into one word,
    // 00030004.
    EXPECT_EQ("UpdateComputeResources t2 s1 i1 o2 tex=7 tex=7 smp=00030004 in=22 out=22/9/00000001 out=0/8/80000002",
              m_Device.calls[1]);
    // The other kernel's tables are untouched.
    EXPECT_EQ("UpdateComputeResources t2 s1 i1 o2 tex=0 tex=0 smp=00030004 in=0 out=0/0/00000001 out=0/0/00000002",
              m_Device.calls[4]);
}

// Stored lists longer than the 16-entry tables, and samplers beyond 16 bits, wrote past the tables
// or corrupted a neighbouring word.
TEST_F(ComputeShaderTest, StoredListsBeyondTheTablesBindTheFirstSixteenAndLogOnce)
{
    ComputeShaderVariant variant = Variant(kGfxRendererNull, 0);
    ComputeShaderKernel kernel = Kernel("CSMany", "k");
    // Twenty entries of each kind, four more than a table holds, each under its own name.
    for (int i = 0; i < 20; ++i)
    {
        kernel.textures.push_back(Resource(Format("CSManyTex%d", i).c_str(), i));
        kernel.inBuffers.push_back(Resource(Format("CSManyIn%d", i).c_str(), i));
        kernel.outBuffers.push_back(Resource(Format("CSManyOut%d", i).c_str(), i));
        kernel.cbs.push_back(Resource(Format("CSManyCB%d", i).c_str(), i));
        ComputeShaderCB cb;
        cb.name = FastPropertyName(Format("CSManyCB%d", i).c_str());
        cb.byteSize = 16;
        cb.params.push_back(ComputeParam(Format("CSManyValue%d", i).c_str(), 0, 1, 4, 0));
        variant.constantBuffers.push_back(cb);
    }
    for (int i = 0; i < 17; ++i)
        kernel.builtinSamplers.push_back(ComputeShaderBuiltinSampler{i, i});
    // 0x10000 needs 17 bits and the bind point of -1 below is negative, so neither fits in its
    // half of the packed word.
    kernel.builtinSamplers[1] = ComputeShaderBuiltinSampler{0x10000, 1};
    kernel.builtinSamplers[2] = ComputeShaderBuiltinSampler{2, -1};
    variant.kernels.push_back(kernel);
    ComputeShader* shader = NewShader({variant});
    const ComputeKernelBindings* table = shader->GetKernelBindings(0);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(16u, table->textureCount);
    EXPECT_EQ(16u, table->inCount);
    EXPECT_EQ(16u, table->outCount);
    EXPECT_EQ(14u, table->samplerCount); // of the first 16, the two that do not fit are left out
    // Samplers 1 and 2 were left out and the rest moved up, so slot 1 holds sampler 3 at bind
    // point 3.
    EXPECT_EQ(0x00030003u, table->builtinSamplers[1]);
    // The image holds the first 16 buffers of 16 bytes each, 256 bytes, and not all 20.
    EXPECT_EQ(16u * 16u, shader->GetConstantBufferImageSize());
    // A value in buffer 18 is not in the image: nothing is written, no bit is set.
    const float values[4] = {1, 2, 3, 4};
    shader->SetValueParam(FastPropertyName("CSManyValue18"), 16, values);
    shader->SetValueParam(FastPropertyName("CSManyValue15"), 16, values);
    // Buffer 15 is the last one in the image and sets the highest bit in use. Buffer 18 adds
    // nothing to the mask.
    EXPECT_EQ(1u << 15, shader->GetDirtyMask());
    // Copied before the tables are built again, so any message repeated by the second build would
    // make the texts differ.
    const std::string log = m_Log.Text();
    // Once per message, however often the tables are built.
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(log, m_Log.Text());
    EXPECT_NE(std::string::npos, log.find("only the first 16 are bound")) << log;
    EXPECT_NE(std::string::npos, log.find("does not fit in 16 bits")) << log;
}

// The device's constant buffers of a variant without kernels whose buffers were empty were never
// released: tear-down looked at the kernels and the image, not at what had been made.
TEST_F(ComputeShaderTest, EveryConstantBufferMadeByABuildIsReleased)
{
    const struct
    {
        int kernels;
        // The pairs cover no kernels with an empty, a negative and a real buffer size, one kernel
        // with an empty buffer, and two kernels with real ones. Buffers are made in each case, so
        // they must be released in each.
        int byteSize;
    } cases[] = {{0, 0}, {0, -8}, {0, 16}, {1, 0}, {2, 32}};
    for (const auto& c : cases)
    {
        ComputeShaderVariant variant = Variant(kGfxRendererNull, 0);
        for (int k = 0; k < c.kernels; ++k)
            variant.kernels.push_back(Kernel(Format("CSRelease%d", k).c_str(), "k"));
        ComputeShaderCB cb;
        cb.name = FastPropertyName("CSReleaseCB");
        cb.byteSize = c.byteSize;
        variant.constantBuffers.push_back(cb);
        variant.constantBuffers.push_back(cb);
        ComputeShader* shader = NewShader({variant});
        // The same buffer is stored twice, so a build makes two. A rebuild that kept the old ones
        // would raise the count to 4.
        EXPECT_EQ(2, m_Device.liveConstantBuffers);
        shader->AwakeFromLoad(kDefaultAwakeFromLoad); // a rebuild releases the first build's
        EXPECT_EQ(2, m_Device.liveConstantBuffers);
        DestroySingleObject(shader);
        // The shader was destroyed by hand and is the last in the list, so its entry goes now and
        // TearDown does not destroy it a second time.
        m_Shaders.pop_back();
        EXPECT_EQ(0, m_Device.liveConstantBuffers) << c.kernels << " kernels, " << c.byteSize << " bytes";
        // Keeps a failure in one case from upsetting the counts of those after it.
        m_Device.liveConstantBuffers = 0;
    }
}

TEST_F(ComputeShaderTest, ValuesOutsideConstantBuffersGoToEveryKernelsUniformsOfThatName)
{
    // A device that resolves like the GL device: loose uniforms per kernel.
    class UniformDevice : public ComputeRecordingDevice
    {
    public:
        void ResolveComputeProgramResources(ComputeProgramHandle, ComputeShaderKernel& kernel,
                                            dynamic_array<ComputeShaderCB, 8>&,
                                            dynamic_array<ComputeShaderParam, 4>& uniforms, bool) override
        {
            // Each kernel gets CSLoose, and the second one also CSOnlyOne, so one name reaches two
            // programs and the other reaches one.
            uniforms.push_back(ComputeParam("CSLoose", 3, 1, 1, 0));
            if (kernel.name == FastPropertyName("CSU1"))
                uniforms.push_back(ComputeParam("CSOnlyOne", 4, 1, 1, 0));
        }
    } device;
    // Installed before the shader is made, because loading is when the device adds its uniforms.
    SetGfxDevice(&device);
    ComputeShaderVariant variant = Variant(kGfxRendererNull, 0);
    variant.kernels.push_back(Kernel("CSU0", "a"));
    variant.kernels.push_back(Kernel("CSU1", "b"));
    ComputeShader* shader = NewShader({variant});
    const float value = 2;
    shader->SetValueParam(FastPropertyName("CSLoose"), 4, &value);
    shader->SetValueParam(FastPropertyName("CSOnlyOne"), 8, &value);
    shader->SetValueParam(FastPropertyName("CSNobody"), 4, &value);
    // One call for each program that has the name, in kernel order, and none for the unknown name.
    // The size is passed on as given: CSOnlyOne is a single scalar, yet 8 bytes are reported.
    const std::vector<std::string> expected = {"SetComputeUniform 1 CSLoose 4", "SetComputeUniform 2 CSLoose 4",
                                               "SetComputeUniform 2 CSOnlyOne 8"};
    EXPECT_EQ(expected, device.calls);
    // Destroyed here and taken off the list, because the local device ends with this test, before
    // TearDown would destroy the shader.
    DestroySingleObject(shader);
    m_Shaders.clear();
    SetGfxDevice(&m_Device);
}

TEST_F(ComputeShaderTest, ComputeBuffersMoveWholeElementsAndCallCountersOnlyForCounterKinds)
{
    // Ten elements of 12 bytes, 120 in all, with the flag value 2 that takes part in counter
    // calls. The second buffer has flag value 1, which does not, and the third has elements of
    // size 0.
    ComputeBuffer buffer(10, 12, 2);
    ComputeBuffer plain(4, 4, 1);
    ComputeBuffer empty(4, 0, 1);
    const ComputeBufferID id = buffer.GetBufferHandle();
    const ComputeBufferID plainID = plain.GetBufferHandle();
    ASSERT_NE(0u, id);
    m_Device.calls.clear();
    std::vector<uint8_t> bytes(500);
    // Sizes are rounded down to whole elements: 50 bytes hold 4 elements of 12, or 48. The 500
    // bytes offered next are cut to the buffer's 120, and reading 23 bytes gives one element, 12.
    EXPECT_EQ(48u, buffer.SetData(bytes.data(), 50));
    EXPECT_EQ(120u, buffer.SetData(bytes.data(), 500));
    EXPECT_EQ(0u, empty.SetData(bytes.data(), 500));
    EXPECT_EQ(12u, buffer.GetData(bytes.data(), 23));
    buffer.SetCounterValue(5);
    plain.SetCounterValue(6);
    // The first argument is the source, and its kind decides: copying from the plain buffer makes
    // no call, while copying from the counter buffer into the plain one does.
    ComputeBuffer::CopyCount(&plain, &buffer, 0);
    ComputeBuffer::CopyCount(&buffer, &plain, 8);
    // The zero-size buffer and both refused counter operations leave no line, which makes five
    // calls out of eight.
    const std::vector<std::string> expected = {
        Format("SetComputeBufferData %u 48", id), Format("SetComputeBufferData %u 120", id),
        Format("GetComputeBufferData %u 12", id), Format("SetComputeBufferCounterValue %u 5", id),
        Format("CopyComputeBufferCount %u %u 8", id, plainID)};
    EXPECT_EQ(expected, m_Device.calls);
}

TEST_F(ComputeShaderTest, BuffersAreRecreatedInCreationOrderUnderNewIdentifiers)
{
    ComputeBuffer first(1, 4, 0);
    // On the heap so that it can be destroyed between the others, which takes it out of the middle
    // of the list of buffers.
    ComputeBuffer* middle = new ComputeBuffer(2, 4, 0);
    ComputeBuffer last(3, 4, 0);
    delete middle;
    ComputeBuffer newest(4, 4, 0);
    // The newest identifier handed out before unloading. The identifiers given on reload have to
    // be above it, so an old one never names a new buffer.
    const ComputeBufferID highest = newest.GetBufferHandle();
    ComputeBuffer::UnloadAllFromGfxDevice();
    EXPECT_EQ(0u, first.GetBufferHandle());
    EXPECT_EQ(0u, newest.GetBufferHandle());
    std::vector<uint8_t> bytes(16);
    m_Device.calls.clear();
    EXPECT_EQ(4u, first.SetData(bytes.data(), 4)); // counted, but nothing reaches a device
    EXPECT_TRUE(m_Device.calls.empty());
    ComputeBuffer::ReloadAllToGfxDevice();
    std::vector<uint64_t> counts;
    ComputeBufferID previous = highest;
    // The list is walked from the oldest buffer on. Each identifier must exceed the one before,
    // which shows that the reload went in the same order.
    for (ComputeBuffer* buffer = ComputeBuffer::GetFirst(); buffer != nullptr; buffer = buffer->GetNext())
    {
        counts.push_back(buffer->GetCount());
        EXPECT_GT(buffer->GetBufferHandle(), previous);
        previous = buffer->GetBufferHandle();
    }
    // The element counts 1, 3, 4 identify the three buffers, and the missing 2 is the one deleted
    // above.
    EXPECT_EQ((std::vector<uint64_t>{1, 3, 4}), counts);
    EXPECT_EQ(Format("CreateComputeBuffer %u 1 4 0", first.GetBufferHandle()), m_Device.calls.front());
}
} // namespace
