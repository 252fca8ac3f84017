/*
 * Exercises a Shader from stored bytes to a built, drawable object, and the shared error shader it
 * falls back to. A test fills a StoredShader, packs LZ4-compressed program tables into it, writes
 * it to a stream and lets the fixture's Load read it and, if asked, awaken it. Reading leaves a
 * parsed form and one decoded table on the Shader; building consumes both and yields the form
 * returned by GetLumivexShader. The later tests depend on process-wide state, namely the script
 * mapper, the built-in resource table, gDefaultLumivexShader, the global LOD limit and the
 * graphics device, so what a test changes there has to be put back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/GpuProgramManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Shaders/Tests/MaterialResetProbe.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace Lumivex
{
namespace
{
// A shader as stored: the object name, the parsed form, the platform tables and the rest.
struct StoredShader
{
    core::string m_Name;
    SerializedShader parsed;
    // Parallel arrays: entry i of each describes one platform, giving its number, where its
    // compressed table starts in compressedBlob, how many bytes it takes there and how many it
    // decodes to. Tests that lie about a table change one of these and leave the rest.
    std::vector<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    std::vector<uint8_t> compressedBlob;
    std::vector<int32_t> dependencies; // always empty here: a count of 0 like an empty reference list
    bool baked = true;

    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The streamed readers take the fields purely by position, while SafeBinaryRead matches
        // them through the type tree built from these names. Both the order and the names must
        // therefore agree with what Shader transfers.
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(parsed, "m_ParsedForm");
        transfer.Transfer(platforms, "platforms");
        transfer.Transfer(offsets, "offsets");
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Transfer(compressedBlob, "compressedBlob");
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(baked, "m_ShaderIsBaked");
        // The bool takes one byte, so this pads the stream to a multiple of 4. The test that
        // overwrites the stream word by word asserts that its length divides evenly.
        transfer.Align();
    }
};

std::vector<uint8_t> Lz4(const std::vector<uint8_t>& bytes)
{
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    // The buffer starts at the compressor's upper bound for this input. CompressMemory takes size
    // as the capacity and leaves the bytes actually produced in it, and the vector is then cut to
    // that length.
    std::vector<uint8_t> out(compressor->CalculateCompressedBufferSize(bytes.size()));
    size_t size = out.size();
    EXPECT_TRUE(compressor->CompressMemory(bytes.data(), bytes.size(), out.data(), size, kCompressionLevelMaximum));
    out.resize(size);
    TAVLO_DELETE(compressor, kMemTempAlloc);
    return out;
}

std::vector<uint8_t> MinimalBlob(uint32_t type)
{
    std::vector<uint8_t> blob;
    // Twelve words, the magic, the type and ten zeros, make 48 bytes. The tests rely on that size
    // when they compute offsets into a table.
    for (uint32_t word : {kGpuProgramDataMagic, type, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        AppendWord(blob, word);
    return blob;
}

// A program table: N, then (offset, length) per entry, then the entries.
std::vector<uint8_t> Table(const std::vector<std::vector<uint8_t>>& entries)
{
    std::vector<uint8_t> table;
    AppendWord(table, uint32_t(entries.size()));
    // Offsets count from the start of the table, so the first entry begins right after the header.
    // Two 48-byte entries give a header of 4 + 8 * 2 = 20 bytes, offsets 20 and 68, and a table of
    // 116 bytes.
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const auto& entry : entries)
    {
        AppendWord(table, offset);
        AppendWord(table, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const auto& entry : entries)
        table.insert(table.end(), entry.begin(), entry.end());
    return table;
}

// One platform table per given table, packed one after another.
void Pack(StoredShader& stored, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& tables)
{
    for (const auto& [platform, table] : tables)
    {
        const std::vector<uint8_t> packed = Lz4(table);
        stored.platforms.push_back(platform);
        // The offset is the blob's size before this table is appended, so it must be taken ahead
        // of the insert below. The first table starts at 0 and the next one where the first ends,
        // with no padding between them.
        stored.offsets.push_back(uint32_t(stored.compressedBlob.size()));
        stored.compressedLengths.push_back(uint32_t(packed.size()));
        stored.decompressedLengths.push_back(uint32_t(table.size()));
        stored.compressedBlob.insert(stored.compressedBlob.end(), packed.begin(), packed.end());
    }
}

SerializedSubShader SubShaderWithPasses(int lod, int passes, const char* lightMode = nullptr)
{
    SerializedSubShader subShader;
    subShader.m_LOD = lod;
    for (int i = 0; i < passes; ++i)
    {
        SerializedPass pass;
        // Bits 1 and 2 give a mask of 6, matching the two program slots that receive one
        // sub-program each below. Build tests count on these passes being kept, in contrast to
        // sub-shaders with no passes at all.
        pass.m_ProgramMask = (1u << 1) | (1u << 2); // a pass runs only with both programs
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        // The light mode goes on the last pass only, so a sub-shader made with 3 passes and
        // "ShadowCaster" has its shadow caster at index 2. With zero passes the argument has no
        // effect.
        if (lightMode != nullptr && i == passes - 1)
            pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] = shadertag::GetShaderTagID(lightMode);
        subShader.m_Passes.push_back(pass);
    }
    return subShader;
}

class ShaderAssetTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // Each test gets a script mapper of its own, and the one found in the manager context is
        // kept aside for TearDown. Shaders registered by name in a test therefore do not end up in
        // a mapper shared with other tests.
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        // Remembers whether the built-in resources were already set up before the test. TearDown
        // resets them only if the test itself caused the setup.
        m_ResourcesWereInitialized = BuiltinResourceManager::AreResourcesInitialized();
    }
    void TearDown() override
    {
        // The saved mapper goes back into the context before the test's own is destroyed, so the
        // context does not hold a pointer to a destroyed object in between.
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        DestroySingleObject(m_Mapper);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        Shader::DeleteDefaultLumivexShader();
        CleanupLumivex();
        // The built-in table would name the destroyed shaders: a later test asking for one was told
        // it could not be loaded. It goes back to a manager that has not read it.
        if (!m_ResourcesWereInitialized && BuiltinResourceManager::AreResourcesInitialized())
        {
            BuiltinResourceManager::StaticDestroy(nullptr);
            BuiltinResourceManager::StaticInitialize(nullptr);
        }
    }

    // Every shader made here is recorded for destruction in TearDown. The default mode is the one
    // for objects created off the main thread, which fits the threaded read that Load imitates.
    Shader* NewShader(ObjectCreationMode mode = kCreateObjectFromNonMainThread)
    {
        // Produce gives the object its instance identifier.
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, mode));
        m_Shaders.push_back(shader);
        return shader;
    }

    // Reads as the loading thread does; with build, then awakens as the main thread does.
    Shader* Load(StoredShader& stored, bool build = true)
    {
        Shader* shader = NewShader();
        Read(*shader, WriteStreamed<false>(stored));
        if (build)
        {
            // The threaded step has to come before the main-thread step. After both, the parsed
            // form and the decoded table are gone, so tests that want to inspect them pass build =
            // false and stop after the read.
            shader->AwakeFromLoadThreaded();
            shader->AwakeFromLoad(0);
        }
        return shader;
    }

    static void Read(Shader& shader, const std::vector<uint8_t>& bytes)
    {
        // The bytes are served to the reader through a cacher instead of one plain array. The
        // check at the end demands that the shader consumed exactly what was written, which
        // catches a field missing from either side or read at another width.
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        shader.VirtualRedirectTransfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }

    // The built-in error shader, registered as the resource manager serves it, and built.
    Shader* MakeErrorShader()
    {
        // The resources must be initialized before the identifier can be looked up. The shader is
        // then produced under that very identifier, so that a lookup of the built-in error shader
        // arrives at this object.
        BuiltinResourceManager::InitializeAllResources();
        const int id =
            GetBuiltinResourceManager()->GetResourceInstanceID(TypeOf<Shader>(), "Internal-ErrorShader.shader");
        EXPECT_NE(0, id);
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), id, kMemShader, kCreateObjectDefault));
        m_Shaders.push_back(shader);
        shader->GetParsedForm()->m_Name = "Hidden/InternalErrorShader";
        shader->GetParsedForm()->m_SubShaders.push_back(SubShaderWithPasses(0, 1));
        shader->CreateAndPostLoad();
        // Runs after the build because it publishes the shader's built form: the checks below
        // expect gDefaultLumivexShader to be the form this shader already holds.
        Shader::LoadDefaultShaders();
        EXPECT_EQ(shader, Shader::GetDefault());
        EXPECT_EQ(shader->GetLumivexShader(), gDefaultLumivexShader);
        return shader;
    }

    // Shaders that TearDown will destroy. A test that destroys one of them itself must also erase
    // it from this list, or it would be destroyed a second time.
    std::vector<Shader*> m_Shaders;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    bool m_ResourcesWereInitialized = false;
};

TEST_F(ShaderAssetTest, ReadKeepsOnlyTheRunningPlatformsTableDecoded)
{
    StoredShader stored;
    // The two entries differ only in their type, 3 and 4, so reading type 4 back from index 1
    // proves that the right entry was found and not merely one of the right size.
    const std::vector<uint8_t> first = Table({MinimalBlob(3), MinimalBlob(4)});
    Pack(stored, {{5, first}, {15, Table({MinimalBlob(9)})}});
    Shader* shader = Load(stored, false);
    // Without a device the programs are never made, and the first table is the one kept.
    ASSERT_EQ(first.size(), shader->GetDecompressedBlob().size());
    EXPECT_EQ(0, memcmp(first.data(), shader->GetDecompressedBlob().data(), first.size()));
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // On success data points at the entry and size is its stored length. On failure both are
    // reset, as the call with index 2 shows: they still held the values of the successful call
    // before it.
    ASSERT_TRUE(shader->GetBlobData(1, data, size));
    EXPECT_EQ(48u, size);
    EXPECT_EQ(4, GetGpuProgramTypeFromData(data, data + size));
    EXPECT_FALSE(shader->GetBlobData(2, data, size)) << "an index equal to N";
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);
    // Picking the first table without a device is not reported as a problem: the log stays empty.
    EXPECT_EQ("", m_Log.Text());
}

TEST_F(ShaderAssetTest, ReadsAlikeInEveryTransferAndDeclaresItsLayout)
{
    StoredShader stored;
    stored.m_Name = "obj";
    stored.parsed.m_Name = "G10/Every";
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(10, 1));
    const std::vector<uint8_t> table = Table({MinimalBlob(3)});
    Pack(stored, {{9, table}});

    Shader* swapped = NewShader();
    {
        const std::vector<uint8_t> bytes = WriteStreamed<true>(stored);
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<true> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        swapped->VirtualRedirectTransfer(reader);
    }
    Shader* safe = NewShader();
    {
        // SafeBinaryRead is driven by a description of the stored layout, built here from
        // StoredShader, and not by the layout Shader itself would declare. The two layouts are
        // compared further down.
        const TypeTree tree = StoredLayoutOf(stored);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        safe->VirtualRedirectTransfer(reader);
    }
    for (Shader* shader : {swapped, safe})
    {
        ASSERT_NE(nullptr, shader->GetParsedForm());
        EXPECT_EQ("G10/Every", shader->GetParsedForm()->m_Name);
        ASSERT_EQ(1u, shader->GetParsedForm()->m_SubShaders.size());
        EXPECT_EQ(10, shader->GetParsedForm()->m_SubShaders[0].m_LOD);
        // The table is opaque bytes to the transfer, so it must come out identical even from the
        // byte-swapped stream. Only the numbers around it change their byte order.
        ASSERT_EQ(table.size(), shader->GetDecompressedBlob().size());
        EXPECT_EQ(0, memcmp(table.data(), shader->GetDecompressedBlob().data(), table.size()));
        EXPECT_TRUE(shader->GetShaderIsBaked());
    }

    TypeTree tree;
    // Here the tree comes from the Shader itself. Its top-level names and types have to follow the
    // same order as StoredShader::Transfer, since the streamed tests depend on both sides listing
    // the fields alike.
    GenerateTypeTree(*safe, tree, kNoTransferInstructionFlags);
    std::string names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names += std::string(child.Name()) + ":" + child.Type() + " ";
    EXPECT_EQ("m_Name:string m_ParsedForm:SerializedShader platforms:vector offsets:vector compressedLengths:vector "
              "decompressedLengths:vector compressedBlob:vector m_Dependencies:vector m_ShaderIsBaked:bool ",
              names);
}

TEST_F(ShaderAssetTest, CompressedRangeOutsideTheBlobOrShortDecodeGivesNoTable)
{
    // The decoder's result was ignored and only the offset was checked against the blob: a range
    // running past the blob decoded from outside it, and a short decode left a table of garbage.
    const std::vector<uint8_t> table = Table({MinimalBlob(3)});
    struct Case
    {
        const char* what;
        int64_t offsetDelta, compressedDelta, decompressedDelta;
    };
    // The table is 4 + 8 + 48 = 60 bytes. Adding 9 to the compressed length, or 3 to the offset,
    // ends the range past the blob although the offset itself still lies inside it. The decoded
    // lengths become 68, 52 and 0xFFFFFF00, none of which matches what the data yields.
    const Case cases[] = {{"compressed length past the blob", 0, 9, 0},
                          {"offset inside, range past the blob", 3, 0, 0},
                          {"decoded length longer than the data", 0, 0, 8},
                          {"decoded length shorter than the data", 0, 0, -8},
                          {"decoded length of gigabytes", 0, 0, 0xFFFFFF00ll - int64_t(table.size())}};
    for (const Case& c : cases)
    {
        StoredShader stored;
        Pack(stored, {{5, table}});
        // The sums are done in 64 bits because the deltas can be negative or close to the 32-bit
        // limit. For the last case 60 + (0xFFFFFF00 - 60) comes out as 0xFFFFFF00 and still fits
        // the stored 32-bit field.
        stored.offsets[0] = uint32_t(int64_t(stored.offsets[0]) + c.offsetDelta);
        stored.compressedLengths[0] = uint32_t(int64_t(stored.compressedLengths[0]) + c.compressedDelta);
        stored.decompressedLengths[0] = uint32_t(int64_t(stored.decompressedLengths[0]) + c.decompressedDelta);
        Shader* shader = Load(stored, false);
        EXPECT_TRUE(shader->GetDecompressedBlob().empty()) << c.what;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_FALSE(shader->GetBlobData(0, data, size)) << c.what;
    }
    // The unmodified shader must keep its table. Without this control a reader that rejected every
    // table would pass all the cases above.
    StoredShader intact;
    Pack(intact, {{5, table}});
    EXPECT_EQ(table.size(), Load(intact, false)->GetDecompressedBlob().size());
}

// Each word of a stored shader in turn becomes a huge, a negative and a large count, length or
// offset: neither reader reserves by it, so both finish inside a small address-space ceiling, and
// a kept table is one the blob's bytes could decode to.
TEST_F(ShaderAssetTest, EveryLyingWordOfAStoredShaderIsReadWithinTheBytes)
{
    StoredShader stored;
    stored.m_Name = "obj";
    stored.parsed.m_Name = "G10/Lies";
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(10, 2));
    Pack(stored, {{5, Table({MinimalBlob(3), MinimalBlob(4)})}, {15, Table({MinimalBlob(9)})}});
    const std::vector<uint8_t> good = WriteStreamed<false>(stored);
    const TypeTree tree = StoredLayoutOf(stored);
    ASSERT_EQ(0u, good.size() % 4);
    // The lambda runs under a limit of 64 MiB and reports 0 if each read stayed bounded, or 1 at
    // the first one that did not. A result of -1 means no ceiling could be set, and the test is
    // skipped, not passed.
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            // Captures what the many damaged reads log, separately from the fixture's own capture.
            LogCapture quiet;
            // As signed numbers these are the largest positive value, -1, and 1048576. The last is
            // modest enough to pass a plain sanity check on its sign or magnitude, yet is still
            // far more than the stream can hold.
            const uint32_t lies[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 0x00100000u};
            for (size_t word = 0; word < good.size() / 4; ++word)
                for (const uint32_t lie : lies)
                {
                    // Starts from a fresh copy of the good stream, so exactly one word is wrong at
                    // a time. Together with the two readers this gives six reads per word.
                    std::vector<uint8_t> bytes = good;
                    memcpy(bytes.data() + word * 4, &lie, 4);
                    for (const bool safe : {false, true})
                    {
                        // Produced directly and destroyed at the end of the round, not made
                        // through NewShader, which would keep each one alive until TearDown and
                        // use up the limited address space.
                        Shader* shader = static_cast<Shader*>(
                            Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectFromNonMainThread));
                        BlockedBytes blocks(bytes);
                        if (safe)
                        {
                            SafeBinaryRead reader;
                            reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
                                .InitRead(blocks.Cacher(), 0, blocks.Length());
                            shader->VirtualRedirectTransfer(reader);
                        }
                        else
                        {
                            StreamedBinaryRead<false> reader;
                            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
                            shader->VirtualRedirectTransfer(reader);
                        }
                        // One LZ4 length byte can stand for at most 255 output bytes, so 256 times
                        // the whole stream is a bound a genuine decode cannot exceed. A sub-shader
                        // takes at least one byte, hence the bound on their number. A null parsed
                        // form counts as bounded.
                        const bool bounded = shader->GetDecompressedBlob().size() <= 256 * bytes.size() &&
                                             (shader->GetParsedForm() == nullptr ||
                                              shader->GetParsedForm()->m_SubShaders.size() <= bytes.size());
                        DestroySingleObject(shader);
                        if (!bounded)
                            return 1;
                    }
                }
            return 0;
        });
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result);
}

TEST_F(ShaderAssetTest, BlobTableWithLyingCountOrEntriesGivesNoData)
{
    // The table's stored entry count and entries were trusted: an index below a lying count, or an
    // entry pointing past the table, read outside the decoded table.
    std::vector<uint8_t> lyingCount = Table({MinimalBlob(1)});
    const uint32_t huge = 1000;
    memcpy(lyingCount.data(), &huge, 4);
    std::vector<uint8_t> pastEnd = Table({MinimalBlob(1)});
    // In a table with one entry the offset is at byte 4, the length at byte 8 and the data at byte
    // 12, with 60 bytes in all. A length of 49 ends at 61, just one byte too far.
    const uint32_t length = 49;
    memcpy(pastEnd.data() + 8, &length, 4);
    std::vector<uint8_t> offsetPast = Table({MinimalBlob(1)});
    // Chosen so that the end wraps around: 0xFFFFFFF0 + 48 is 32 in 32-bit arithmetic, which looks
    // like a place inside the 60-byte table. A bounds check has to compare without that overflow.
    const uint32_t offset = 0xFFFFFFF0u;
    memcpy(offsetPast.data() + 4, &offset, 4);
    for (const std::vector<uint8_t>* table : {&lyingCount, &pastEnd, &offsetPast})
    {
        StoredShader stored;
        Pack(stored, {{5, *table}});
        Shader* shader = Load(stored, false);
        ASSERT_FALSE(shader->GetDecompressedBlob().empty());
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        // Index 500 is below the claimed count of 1000, but its header record would start at byte
        // 4 + 8 * 500 = 4004 of a 60-byte table. The other two tables have a true count, so their
        // damaged entry 0 is the one to ask for.
        EXPECT_FALSE(shader->GetBlobData(table == &lyingCount ? 500 : 0, data, size));
        EXPECT_EQ(nullptr, data);
    }
    StoredShader empty;
    EXPECT_TRUE(Load(empty, false)->GetDecompressedBlob().empty());
}

TEST_F(ShaderAssetTest, RendererChoosesItsCompilerPlatform)
{
    dynamic_array<uint32_t> platforms(kMemTempAlloc);
    platforms.push_back(5);
    platforms.push_back(15);
    // The result is a position in the list, not a platform number. Renderer 17 wants platform 15,
    // found at position 1, and renderer 8 wants platform 5, found at position 0.
    EXPECT_EQ(1u, Shader::GetShaderCompilerPlatformForRenderer(17, platforms));
    EXPECT_EQ(0u, Shader::GetShaderCompilerPlatformForRenderer(8, platforms));
    // Renderer 4 is absent from the table of renderers below. It gets position 0, and the empty
    // log checked next shows that this happens without a message.
    EXPECT_EQ(0u, Shader::GetShaderCompilerPlatformForRenderer(4, platforms));
    EXPECT_EQ("", m_Log.Text());
    // The list becomes 5 and 9. Renderer 17 now misses platform 15 and falls back to position 0,
    // the same value as a hit at the front, so only the log tells the two apart.
    platforms.pop_back();
    platforms.push_back(9);
    EXPECT_EQ(1u, Shader::GetShaderCompilerPlatformForRenderer(11, platforms));
    EXPECT_EQ(0u, Shader::GetShaderCompilerPlatformForRenderer(17, platforms));
    EXPECT_NE(std::string::npos,
              m_Log.Text().find("Desired shader compiler platform 15 is not available in shader blob"))
        << m_Log.Text();
    m_Log.Clear();
    EXPECT_EQ(0u, Shader::GetShaderCompilerPlatformForRenderer(0, platforms));
    EXPECT_NE(std::string::npos, m_Log.Text().find("platform 19 is not available"));

    // Every renderer's platform, found behind another one.
    const std::pair<int, uint32_t> renderers[] = {{0, 19},  {1, 1},   {2, 4},   {3, 19},  {5, 19},  {8, 5},
                                                  {11, 9},  {12, 10}, {13, 11}, {14, 12}, {15, 13}, {16, 14},
                                                  {17, 15}, {18, 4},  {19, 16}, {20, 17}, {21, 18}};
    for (const auto& [renderer, platform] : renderers)
    {
        dynamic_array<uint32_t> list(kMemTempAlloc);
        // The filler 99 takes position 0, which is also the fallback. An answer of 1 can therefore
        // only mean that the platform was really found.
        list.push_back(99);
        list.push_back(platform);
        EXPECT_EQ(1u, Shader::GetShaderCompilerPlatformForRenderer(renderer, list)) << renderer;
    }
}

TEST_F(ShaderAssetTest, WriterStoresNoTablesAndMarksBaked)
{
    StoredShader stored;
    stored.m_Name = "Obj";
    stored.baked = false;
    stored.parsed.m_Name = "G10/Written";
    Pack(stored, {{5, Table({MinimalBlob(1)})}});
    Shader* shader = Load(stored, false);
    EXPECT_FALSE(shader->GetShaderIsBaked());
    // The shader was read with a table and with the baked flag off. What it writes has all five
    // table arrays empty and the flag on, so a written shader is not a copy of the one that was
    // read.
    const std::vector<uint8_t> written = WriteStreamed<false>(*shader);
    StoredShader back;
    // Cleared because StoredShader starts out with the flag set. Otherwise the final check would
    // hold even if the stream stored false.
    back.baked = false;
    ReadStreamedInto<false>(back, written);
    EXPECT_EQ("Obj", back.m_Name);
    EXPECT_EQ("G10/Written", back.parsed.m_Name);
    EXPECT_TRUE(back.platforms.empty() && back.offsets.empty() && back.compressedLengths.empty() &&
                back.decompressedLengths.empty() && back.compressedBlob.empty());
    EXPECT_TRUE(back.baked);
}

TEST_F(ShaderAssetTest, SecondReadAfterBuildHasAParsedFormToFill)
{
    // A shader read again after its build met a null parsed form.
    StoredShader stored;
    stored.parsed.m_Name = "G10/Twice";
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 1));
    Shader* shader = Load(stored);
    // The build hands the content over to the form behind GetLumivexShader and releases the parsed
    // form. The second read must then create a new one, and the checks after it look for its
    // content.
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    ASSERT_NE(nullptr, shader->GetLumivexShader());
    Read(*shader, WriteStreamed<false>(stored));
    ASSERT_NE(nullptr, shader->GetParsedForm());
    EXPECT_EQ(1u, shader->GetParsedForm()->m_SubShaders.size());
    shader->AwakeFromLoadThreaded();
    // Called directly here in place of the main-thread awakening, so this second build covers only
    // the step that turns the parsed form into a built one and drops it.
    shader->CreateFromParsedForm();
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    // Written after the build, it stores an empty parsed form.
    StoredShader back;
    ReadStreamedInto<false>(back, WriteStreamed<false>(*shader));
    EXPECT_TRUE(back.parsed.m_SubShaders.empty());
}

TEST_F(ShaderAssetTest, BuildNamesTheShaderAndDropsParsedFormAndTable)
{
    StoredShader stored;
    stored.m_Name = "object name";
    stored.parsed.m_Name = "G10/Built";
    // Two passes put the shadow caster at index 1. The LOD values 300, 100 and 50 are there for
    // the limits tried below, where the sub-shader with LOD 50 no longer counts because it was
    // dropped.
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(300, 2, "ShadowCaster"));
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(100, 1));
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(50, 0)); // no passes: not kept
    Pack(stored, {{5, Table({MinimalBlob(1)})}});
    Shader* shader = Load(stored);
    // GetName gives the name from the parsed form, while the report name and the output file name
    // use the stored object name. With no shader at all the report name is a fixed text.
    EXPECT_STREQ("G10/Built", shader->GetName());
    EXPECT_STREQ("object name", Shader::GetReportName(shader));
    EXPECT_STREQ("<unknown shader>", Shader::GetReportName(nullptr));
    EXPECT_EQ("object name", shader->GetOutputFilename());
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    EXPECT_TRUE(shader->GetDecompressedBlob().empty());
    ASSERT_EQ(2, shader->GetLumivexShader()->GetSubShaderCount());
    EXPECT_NE(nullptr, shader->GetShadowCasterPass());
    EXPECT_EQ(1, shader->GetShadowCasterPassIndex());
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex());

    // A lower global limit reruns every shader's post-load step.
    Shader::SetGlobalMaximumShaderLOD(200);
    EXPECT_EQ(1, shader->GetActiveSubShaderIndex());
    // The remaining sub-shaders have LOD 300 and 100, so neither meets a limit of 50 and the
    // choice falls back to the first, not to the one closest to the limit.
    Shader::SetGlobalMaximumShaderLOD(50);
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex()) << "none within the limit: the first";
    Shader::SetGlobalMaximumShaderLOD(200);
    // The shader's own maximum of 400 takes precedence over the global 200: sub-shader 0 with LOD
    // 300 becomes active again, which the global limit alone would rule out.
    shader->SetMaximumShaderLOD(400);
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex());
    // The limit is global and outlives this test, so it is raised to the largest int again before
    // other shaders are loaded.
    Shader::SetGlobalMaximumShaderLOD(2147483647);

    // An empty parsed name leaves the shader's name alone.
    StoredShader unnamed;
    unnamed.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 1));
    Shader* other = Load(unnamed);
    other->SetName("kept/name");
    other->AwakeFromLoadThreaded();
    EXPECT_STREQ("kept/name", other->GetName());
    // No object name was stored here, so the file name is derived from the shader's name, with the
    // slash turned into a dash.
    EXPECT_EQ("kept-name", other->GetOutputFilename());
}

TEST_F(ShaderAssetTest, ShadowCasterPassPerSubShaderAndDependencies)
{
    StoredShader stored;
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 1));                 // borrows the shader's
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 3, "ShadowCaster")); // its own, at 2
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 2, "ShadowCaster"));
    stored.parsed.m_SubShaders.back().m_Tags.tags[shadertag::GetShaderTagID("ForceNoShadowCasting")] =
        shadertag::GetShaderTagID("True");
    stored.parsed.m_Dependencies.push_back({"BaseMapShader", "G10/Dependency"});
    stored.parsed.m_Dependencies.push_back({"Empty", ""});
    Shader* shader = Load(stored);
    int index = -1;
    // Sub-shader 0 has no shadow caster of its own and gets the shader-wide one, which comes from
    // sub-shader 1. The index returned belongs to that pass, so it is 2 although sub-shader 0 has
    // a single pass.
    EXPECT_EQ(shader->GetShadowCasterPass(), shader->GetShadowCasterPassToUse(0, index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(shader->GetLumivexShader()->GetSubShader(1).GetPass(2), shader->GetShadowCasterPassToUse(1, index));
    EXPECT_EQ(2, index);
    // The ForceNoShadowCasting tag wins even though this sub-shader has a ShadowCaster pass at
    // index 1. The index is reset to 0 along with the null pass, not left at the 2 from the
    // previous call.
    EXPECT_EQ(nullptr, shader->GetShadowCasterPassToUse(2, index)) << "casts no shadows";
    EXPECT_EQ(0, index);

    StoredShader other;
    other.parsed.m_Name = "G10/Dependency";
    other.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 1));
    Shader* dependency = Load(other);
    // The mapper can now find the dependency by name, and the lookup below still fails. It
    // succeeds only after the shader is put on the list from GetDependencies.
    m_Mapper->AddShader(*dependency);
    EXPECT_EQ(nullptr, shader->GetDependency("BaseMapShader")) << "a baked shader searches only its list";
    shader->GetDependencies().push_back(PPtr<Shader>(dependency));
    EXPECT_EQ(dependency, shader->GetDependency("BaseMapShader"));
    // "Empty" is declared but names no shader, while "Missing" is not declared at all. Both give
    // null.
    EXPECT_EQ(nullptr, shader->GetDependency("Empty"));
    EXPECT_EQ(nullptr, shader->GetDependency("Missing"));
    m_Mapper->RemoveShader(dependency);
}

TEST_F(ShaderAssetTest, UnbuildableShaderFallsBackToTheErrorShader)
{
    Shader* error = MakeErrorShader();
    EXPECT_FALSE(error->IsSupported()) << "the error shader reports itself unsupported";
    // Drops whatever building the error shader logged, because the log is compared as a whole
    // below.
    m_Log.Clear();
    StoredShader stored;
    stored.parsed.m_Name = "G10/Broken";
    // The only sub-shader has no passes, so it is removed and nothing is left to build. That takes
    // the shader through the three messages and onto the shared form, while it keeps its own name.
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 0));
    Shader* shader = Load(stored);
    EXPECT_EQ("WARNING: Shader Unsupported: 'G10/Broken' - All passes removed\n"
              "ERROR: Shader 'G10/Broken' - Shader is not supported on this GPU (none of subshaders/fallbacks are "
              "suitable)\n"
              "WARNING: Shader Unsupported: 'G10/Broken' - Setting to default shader.\n",
              m_Log.Text());
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(gDefaultLumivexShader, shader->GetLumivexShader());
    EXPECT_STREQ("G10/Broken", shader->GetName());
    // Destroying it leaves the shared form alone (the sanitizer sees a double free otherwise).
    DestroySingleObject(shader);
    // TearDown would otherwise destroy the shader again. The search compares only the pointer's
    // value and does not touch the destroyed object.
    m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), shader));
    EXPECT_EQ(error->GetLumivexShader(), gDefaultLumivexShader);
}

TEST_F(ShaderAssetTest, TheNoSubShaderErrorIsALineOfItsOwnThatNamesTheShader)
{
    // The error for a shader left without sub-shaders read "Shader Shader is not supported" without
    // saying which shader, and ran on into the next console line.
    MakeErrorShader();
    const struct
    {
        const char* objectName;
        const char* parsedName;
        bool suppressed;
        const char* expected;
    } cases[] = {
        {"", "G10/Unsuitable", false,
         "ERROR: Shader 'G10/Unsuitable' - Shader is not supported on this GPU (none of subshaders/fallbacks are "
         "suitable)\n"},
        // Without a name in the parsed form, the object's own.
        {"Unsuitable Object", "", false,
         "ERROR: Shader 'Unsuitable Object' - Shader is not supported on this GPU (none of subshaders/fallbacks are "
         "suitable)\n"},
        {"", "G10/Quiet", true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.objectName[0] != 0 ? c.objectName : c.parsedName);
        m_Log.Clear();
        StoredShader stored;
        stored.m_Name = c.objectName;
        stored.parsed.m_Name = c.parsedName;
        stored.parsed.m_DisableNoSubshadersMessage = c.suppressed;
        stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 0));
        Load(stored);
        const std::string log = m_Log.Text();
        // Other lines come before the error, such as the warning about removed passes, so it is
        // located by its prefix. In the suppressed case the search must find nothing.
        const size_t error = log.find("ERROR: Shader ");
        if (c.expected == nullptr)
        {
            EXPECT_EQ(std::string::npos, error) << log;
            continue;
        }
        ASSERT_NE(std::string::npos, error) << log;
        // Compares exactly as many characters as expected, including the closing line break. The
        // check after it starts at the next character, so text running on after the message would
        // fail there.
        EXPECT_EQ(c.expected, log.substr(error, strlen(c.expected))) << log;
        // The warning after it starts a line of its own.
        EXPECT_EQ(0u, log.compare(error + strlen(c.expected), 17, "WARNING: Shader U")) << log;
    }
}

TEST_F(ShaderAssetTest, ShadersStillOnTheSharedFormAtCleanupLetGoOfIt)
{
    // Cleaning up the shared error form left other shaders pointing at the freed form; destroying
    // one afterwards took it for its own and freed it a second time.
    MakeErrorShader();
    StoredShader stored;
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 0));
    Shader* fallen = Load(stored);
    // Makes sure the shader really shares the error form. Without that the cleanup below would
    // have nothing to detach and the test would prove nothing.
    ASSERT_EQ(gDefaultLumivexShader, fallen->GetLumivexShader());
    CleanupShaders();
    EXPECT_EQ(nullptr, gDefaultLumivexShader);
    EXPECT_EQ(nullptr, fallen->GetLumivexShader());
    // The default shader object itself survives the cleanup; only its built form is gone. That is
    // why GetDefault can still be dereferenced here.
    EXPECT_EQ(nullptr, Shader::GetDefault()->GetLumivexShader());
    DestroySingleObject(fallen);
    m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), fallen));
}

TEST_F(ShaderAssetTest, ShadersMarkedFromManyThreadsAreRepairedOnceOnTheMainThread)
{
    MakeErrorShader();
    StoredShader stored;
    stored.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 1));
    std::vector<Shader*> shaders;
    for (int i = 0; i < 8; ++i)
        shaders.push_back(Load(stored));

    MaterialResetProbe probe;
    // Run once with an empty queue first. It shows that the reset seen later comes from the marked
    // shaders and not from the call itself.
    Shader::HandleShadersWithErrors();
    EXPECT_FALSE(probe.WasReset()) << "nothing queued: no reset";

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&shaders, t]
            {
                Shader::MarkShaderHasErrors(shaders[size_t(2 * t)]);
                Shader::MarkShaderHasErrors(shaders[size_t(2 * t)]); // twice: the second finds it repaired
                Shader::MarkShaderHasErrors(nullptr);
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 8; i += 2)
        EXPECT_TRUE(shaders[size_t(i)]->IsSupported()) << "nothing changes before the main thread's turn";
    Shader::HandleShadersWithErrors();
    // The odd shaders were never marked and must stay supported, so the repair is shown to reach
    // the queued shaders and no others.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(i % 2 != 0, shaders[size_t(i)]->IsSupported()) << i;
    EXPECT_TRUE(probe.WasReset());
    // Sets the probe up again after its materials were reset. The second call then shows that the
    // queue was emptied by the first.
    probe.Rearm();
    Shader::HandleShadersWithErrors();
    EXPECT_FALSE(probe.WasReset()) << "repaired once";
}

TEST_F(ShaderAssetTest, UnsupportedStatesTrimSubShadersFirst)
{
    MakeErrorShader();
    StoredShader two;
    two.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 1));
    two.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 1));
    StoredShader one;
    one.parsed.m_SubShaders.push_back(SubShaderWithPasses(0, 1));
    Shader* trimmed = Load(two);
    Shader* emptied = Load(one);
    // Marks the sub-shader itself as unsupported before the shader is queued. The handler then
    // removes such sub-shaders: the first shader goes from two to one and stays usable, the second
    // goes from one to none.
    trimmed->GetLumivexShader()->GetSubShader(0).SetSupported(false);
    emptied->GetLumivexShader()->GetSubShader(0).SetSupported(false);
    Shader::MarkShaderStateNotSupported(trimmed);
    Shader::MarkShaderStateNotSupported(emptied);
    Shader::HandleShadersWithErrors();
    EXPECT_TRUE(trimmed->IsSupported());
    EXPECT_EQ(1, trimmed->GetLumivexShader()->GetSubShaderCount());
    EXPECT_FALSE(emptied->IsSupported()) << "with no sub-shader left it joins the shaders with errors";
}
} // namespace

namespace
{
// Counts the immediate-mode draws a clear by quad makes, with their shape and channel binding.
class ClearQuadCountingDevice : public NullGfxDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override
    {
        lastType = type;
        // A draw without channels records 0. The maps expected below have bit 0 set, so a missing
        // binding cannot be mistaken for a correct one.
        lastSourceMap = channels != nullptr ? channels->GetSourceMap() : 0;
    }
    void ImmediateVertex(float, float, float) override { ++vertices; }
    void ImmediateEnd() override { ++draws; }

    int draws = 0;
    int vertices = 0;
    int lastType = -1;
    uint32_t lastSourceMap = 0;
};
} // namespace

// A clear by quad drew nothing in the player: no one handed the screen-clear shader to the device layer.
TEST_F(ShaderAssetTest, ShaderSystemStartLetsAClearByQuadDrawWithTheEightPassClearShader)
{
    // The order matters: the identifier exists only once the resources are initialized, and the
    // counting device must be set before InitLumivex runs. The cleanup in front of InitLumivex
    // lets it start from an empty state, whatever ran earlier.
    BuiltinResourceManager::InitializeAllResources();
    const int id = GetBuiltinResourceManager()->GetResourceInstanceID(TypeOf<Shader>(), "Internal-Clear.shader");
    ASSERT_NE(0, id);
    ClearQuadCountingDevice device;
    SetGfxDevice(&device);
    CleanupLumivex();
    InitLumivex(); // as the graphics start does

    // The built-in clear shader has one pass per combination of the colour, depth and stencil bits.
    // Each pass's vertex program reads the position and a texture coordinate of its own, so the
    // binding the quad is drawn with tells which pass was applied.
    const auto passSourceMap = [](int pass) { return 1u | (1u << (kShaderChannelTexCoord0 + pass)); };
    // The first round uses the expected eight passes, the second a shader that lacks the last one.
    for (const int passes : {8, 7})
    {
        // Produced under the built-in identifier after InitLumivex has already run, and again in
        // the second round. GetScreenClearShader must therefore arrive at the object currently
        // living under that identifier.
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), id, kMemShader, kCreateObjectDefault));
        shader->GetParsedForm()->m_Name = "Hidden/InternalClear";
        SerializedSubShader subShader = SubShaderWithPasses(0, passes);
        for (int i = 0; i < passes; ++i)
            subShader.m_Passes[size_t(i)].m_Programs[1].m_SubPrograms[0].m_Channels.m_SourceMap = passSourceMap(i);
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->CreateAndPostLoad();
        ASSERT_EQ(shader, Shader::GetScreenClearShader());
        // Clear flags pick pass flags & 7; higher bits do not select a pass.
        for (const uint32_t flags : {7u, 2u, 0u, 8u | 5u})
        {
            // Cleared before each clear, so the counts expected below are those of a single quad:
            // one draw with four vertices.
            device.draws = 0;
            device.vertices = 0;
            device.lastSourceMap = 0;
            ClearByDrawingQuad(flags, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, GetDefaultPassContext());
            if (passes == 8)
            {
                EXPECT_EQ(1, device.draws) << flags;
                EXPECT_EQ(4, device.vertices) << flags;
                EXPECT_EQ(int(kPrimitiveQuads), device.lastType) << flags;
                EXPECT_EQ(passSourceMap(int(flags & 7)), device.lastSourceMap) << flags;
            }
            else
            {
                // This holds for all the flags tried, including 2 and 0, whose passes do exist
                // among the seven. The shape of the whole shader decides, not whether the selected
                // pass is present.
                EXPECT_EQ(0, device.draws) << "a clear shader of another shape draws nothing";
            }
        }
        // This shader was not added to m_Shaders, so it is destroyed here. That also frees the
        // identifier for the shader of the next round.
        DestroySingleObject(shader);
    }

    // The device is a local object, so the global pointer to it must be cleared before it goes out
    // of scope; TearDown still runs its cleanup afterwards.
    SetGfxDevice(nullptr);
}
} // namespace Lumivex
