/*
 * Pins down the byte layout that GpuProgramParameters writes and how it is patched and bound
 * afterwards. A prepared part holds value entries for the top level, then for each constant
 * buffer, every such section closed by 0xFFFF; next come a texture count with three-word records,
 * and two-word buffer records closed by 0xFFFFFFFF. Tests usually add parameters, call
 * UpdateParamBufferSize, run PrepareValues on a local and a global sheet and compare words. Others
 * follow that data through patches, replay and texture binding, or check which program types are
 * accepted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"

using Lumivex::FastPropertyName;

namespace
{
// Floats are compared as raw bit patterns beside the integer headers and markers, so the match is
// exact: 0 and -0 would differ.
uint32_t GppBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Copies from byte offset from into aligned words; from may be odd, as with the 3 held bytes in
// the growth test. The division drops up to three bytes left at the end. from must not exceed the
// buffer's size, or the unsigned subtraction would wrap.
std::vector<uint32_t> GppWords(const dynamic_array<uint8_t>& buffer, size_t from = 0)
{
    std::vector<uint32_t> words((buffer.size() - from) / 4);
    std::memcpy(words.data(), buffer.data() + from, words.size() * 4);
    return words;
}

// Appends a header and elements of 4-float vectors (or, with one float each, scalars).
void GppEntry(std::vector<uint32_t>& out, uint32_t position, std::initializer_list<std::vector<float>> elements)
{
    // The element count takes the high half and the parameter's place in its sorted list the low
    // half: 4 elements at place 3 give 0x00040003.
    out.push_back(uint32_t(elements.size()) << 16 | position);
    for (const std::vector<float>& element : elements)
        for (float f : element)
            out.push_back(GppBits(f));
}

// Stands for a vector element without a source. Vectors two or three wide are written with all
// four floats too.
const std::vector<float> kGppZero4 = {0, 0, 0, 0};
const std::vector<float> kGppIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Gives each test a null device and empty sheets, and puts back the process-wide device pointers
// and caps afterwards, since tests replace both.
class GpuProgramParametersTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        m_SavedDevice = GetUncheckedGfxDevice();
        // Read before the fixture's device is set: with no real device the query answers the main one.
        m_SavedReal = GetUncheckedRealGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The saved pointers go back before m_Device is destroyed, so neither global is left
        // pointing into the fixture.
        SetGfxDevice(m_SavedDevice);
        SetRealGfxDevice(m_SavedReal);
        GetGraphicsCaps() = m_Caps;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedReal = nullptr;
    GraphicsCaps m_Caps;
    // Asked before m_Global. What is found here gets no patch record, because a replay brings new
    // globals only.
    ShaderPropertySheet m_Local{kMemShader};
    ShaderPropertySheet m_Global{kMemShader};
};

TEST_F(GpuProgramParametersTest, AProgramWithoutParametersWritesOnlyItsMarkers)
{
    GpuProgramParameters params;
    // Two empty constant buffers and the top level make three value sections, hence the three
    // 0xFFFF markers expected below.
    params.GetConstantBuffers().resize(2);
    params.UpdateParamBufferSize();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.push_back(0xAB); // what the buffer already holds stays in front
    params.PrepareValues(m_Local, m_Global, buffer, 0, nullptr, nullptr);
    ASSERT_EQ(0xAB, buffer[0]);
    // Three section ends, a texture count of 0 and the end of the buffer list: 20 bytes, which is
    // also what GetValuesSize must report.
    const std::vector<uint32_t> expected = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFFFFFF};
    dynamic_array<uint8_t> rest(kMemTempAlloc);
    rest.assign(buffer.data() + 1, buffer.data() + buffer.size());
    EXPECT_EQ(expected, GppWords(rest));
    EXPECT_EQ(buffer.size() - 1, params.GetValuesSize());
}

TEST_F(GpuProgramParametersTest, ValuesComeFromLocalGlobalOrDefaultsAndOnlyNonLocalOnesArePatched)
{
    const float floats[3] = {1, 2, 3};
    // The last two arguments are the element size and the count: three floats of 4 bytes here, two
    // vectors of 16 bytes below.
    m_Local.SetArrayProperty(FastPropertyName("gpp_F"), ShaderPropertySheet::kFloat, floats, 4, 3);
    const Vector4f vectors[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    m_Global.SetFloat(FastPropertyName("gpp_Other"), 9); // other runs do not shift the vector index
    m_Global.SetArrayProperty(FastPropertyName("gpp_V"), ShaderPropertySheet::kVector, vectors, 16, 2);

    GpuProgramParameters params;
    // Added widest first on purpose of the check: the places in the expected words come from
    // sorting by shape, not from the order of these calls.
    params.AddMatrixParam("gpp_M", 0, 0, 0, 4, 4, -1, nullptr);
    // Asks for 4 elements where the global sheet holds 2; the other two are written as zeros.
    params.AddVectorParam("gpp_V", 0, 4, 0, 4, -1, nullptr);
    params.AddVectorParam(nullptr, 0, 0, 0, 3, -1, nullptr);
    params.AddVectorParam("gpp_Missing", 0, 0, 0, 2, -1, nullptr);
    params.AddVectorParam("gpp_F", 0, 0, 0, 1, -1, nullptr);
    params.UpdateParamBufferSize();

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    GfxPatchInfo patches;
    // Starts as true, so the false expected below shows that PrepareValues wrote it. Zero and
    // identity defaults for plain values do not raise it.
    bool usedDefault = true;
    params.PrepareValues(m_Local, m_Global, buffer, 100, &patches, &usedDefault);

    // Sorted: F (p0), Missing (2 wide, p1), unnamed (3 wide, p2), V (p3), M (p4).
    std::vector<uint32_t> expected;
    GppEntry(expected, 0, {{1}}); // an array property feeds a plain parameter its first element
    GppEntry(expected, 1, {kGppZero4});
    GppEntry(expected, 2, {kGppZero4});
    GppEntry(expected, 3, {{1, 2, 3, 4}, {5, 6, 7, 8}, kGppZero4, kGppZero4});
    GppEntry(expected, 4, {kGppIdentity});
    expected.insert(expected.end(), {0xFFFF, 0, 0xFFFFFFFF});
    EXPECT_EQ(expected, GppWords(buffer));
    EXPECT_LE(buffer.size(), params.GetValuesSize());
    EXPECT_FALSE(usedDefault);

    // Missing at data offset 12, V at 52, M at 120; the unnamed and the local value get none.
    ASSERT_EQ(0u, patches.patches[GfxPatchInfo::kFloat].size());
    ASSERT_EQ(2u, patches.patches[GfxPatchInfo::kVector].size());
    ASSERT_EQ(1u, patches.patches[GfxPatchInfo::kMatrix].size());
    const GfxPatch& missing = patches.patches[GfxPatchInfo::kVector][0];
    // -1 marks a name that was in neither sheet. It still gets a patch, which keeps the name's
    // index.
    EXPECT_EQ(-1, missing.sheetReference);
    EXPECT_EQ(FastPropertyName("gpp_Missing").index, missing.name);
    // The base of 100 is added to the offset within the part: gpp_F's entry of 8 bytes and a
    // 4-byte header make 12, so 112.
    EXPECT_EQ(112, missing.dataOffset);
    EXPECT_EQ(1, missing.arraySize);
    const GfxPatch& global = patches.patches[GfxPatchInfo::kVector][1];
    // The position within the global sheet's vectors; the float set before it does not count.
    EXPECT_EQ(0, global.sheetReference);
    // Two entries of 20 bytes and one more header lie beyond gpp_F's: 8 + 20 + 20 + 4 = 52, plus
    // the base.
    EXPECT_EQ(152, global.dataOffset);
    // This is the parameter's size, not the sheet's two elements, so the patch covers all the room
    // the entry takes.
    EXPECT_EQ(4, global.arraySize);
    EXPECT_EQ(-1, patches.patches[GfxPatchInfo::kMatrix][0].sheetReference);
    EXPECT_EQ(220, patches.patches[GfxPatchInfo::kMatrix][0].dataOffset);
    // Totals count elements, not patches: 1 for gpp_Missing and 4 for gpp_V.
    EXPECT_EQ(5, patches.totals[GfxPatchInfo::kVector]);
    EXPECT_EQ(1, patches.totals[GfxPatchInfo::kMatrix]);
}

TEST_F(GpuProgramParametersTest, ShapesSortIntoRunsAndSizeTheBufferPart)
{
    GpuProgramParameters params;
    // Two elements make 4 + 2·64 = 132 bytes. A matrix is sized at 64 bytes per element whatever
    // its shape, so gpp_M14 and gpp_M34 need 68 each.
    params.AddMatrixParam("gpp_M44", 0, 2, 0, 4, 4, -1, nullptr);
    params.AddMatrixParam("gpp_M14", 0, 0, 0, 1, 4, -1, nullptr);
    params.AddVectorParam("gpp_V4", 0, 0, 0, 4, -1, nullptr);
    params.AddMatrixParam("gpp_M34", 0, 0, 0, 3, 4, -1, nullptr);
    params.AddVectorParam("gpp_V2", 0, 0, 0, 2, -1, nullptr);
    params.AddVectorParam("gpp_F", 0, 3, 0, 1, -1, nullptr);
    params.AddVectorParam("gpp_V3", 0, 0, 0, 3, -1, nullptr);
    params.AddTextureParam("gpp_T", 0, -1, kTexDim2D, nullptr);
    params.AddBufferParam("gpp_B", 0, nullptr, -1, -1);
    params.UpdateParamBufferSize();

    // Smaller shapes come first and a vector counts as one row, so gpp_M14 lands right after
    // gpp_V4 and before the taller matrices.
    const char* order[] = {"gpp_F", "gpp_V2", "gpp_V3", "gpp_V4", "gpp_M14", "gpp_M34", "gpp_M44"};
    ASSERT_EQ(std::size(order), params.GetValueParams().size());
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(FastPropertyName(order[i]), params.GetValueParams()[i].m_Name) << i;
    // A matrix one row high sorts among the vectors and ends their run.
    EXPECT_EQ(1u, params.GetFloatCount());
    EXPECT_EQ(3u, params.GetVectorCount());
    EXPECT_EQ(3u, params.GetMatrixCount());
    // 4 + (4 + 4·3) + 3·(4 + 16) + 2·(4 + 64) + (4 + 128), then 12 + 20 + 8.
    EXPECT_EQ(4u + 16 + 60 + 136 + 132 + 40, params.GetValuesSize());
}

TEST_F(GpuProgramParametersTest, ConstantBuffersFillByKindAndOverridesCarryOnlyTheSheetsValues)
{
    GpuProgramParameters params;
    params.GetConstantBuffers().resize(3);
    // The kind decides what a full preparation writes: buffer 0 keeps the default kind and gets
    // its values, while the other two get only an end marker.
    params.GetConstantBuffers()[1].m_Kind = GpuProgramParameters::kCBInstancing;
    params.GetConstantBuffers()[2].m_Kind = GpuProgramParameters::kCBFilledByDevice;
    params.AddVectorParam("gpp_Top", 0, 4, 0, 4, -1, nullptr);
    // Added after the vector array but one float wide, so it sorts to place 0 and moves gpp_Top to
    // place 1.
    params.AddVectorParam("gpp_Absent", 0, 0, 0, 1, -1, nullptr);
    for (int cb = 0; cb < 3; ++cb)
        params.AddVectorParam("gpp_InCB", 0, 0, 0, 1, cb, nullptr);
    // Index 3 is one past the last of three buffers. The parameter is refused with a log line and
    // appears in neither output.
    params.AddVectorParam("gpp_NoSuchBuffer", 0, 0, 0, 1, 3, nullptr);
    params.AddTextureParam("gpp_Tex", 3, 5, kTexDim2D, nullptr);
    params.AddTextureParam("gpp_Cube", 4, -1, kTexDimCUBE, nullptr);
    params.AddTextureParam("gpp_Unset", 6, -1, kTexDimAny, nullptr);
    params.AddBufferParam("gpp_Missing", 0, nullptr, -1, -1);
    params.AddBufferParam("gpp_Buf", 1, nullptr, -1, -1);
    params.UpdateParamBufferSize();
    EXPECT_NE(std::string::npos, m_Log.Text().find("constant buffer 3 of 3")) << m_Log.Text();

    const Vector4f top[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    m_Local.SetArrayProperty(FastPropertyName("gpp_Top"), ShaderPropertySheet::kVector, top, 16, 2);
    m_Local.SetFloat(FastPropertyName("gpp_InCB"), 7);
    m_Local.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_Tex"), TextureID(11), kTexDim2D, 0);
    // A 2D texture under a name whose parameter wants a cube map is treated like a missing one:
    // texture 0 in the full part, nothing in the overriding one.
    m_Local.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_Cube"), TextureID(12), kTexDim2D, 0);
    m_Local.SetComputeBuffer(FastPropertyName("gpp_Buf"), ComputeBufferID(21));

    dynamic_array<uint8_t> full(kMemTempAlloc), overriding(kMemTempAlloc);
    params.PrepareValues(m_Local, m_Global, full, 0, nullptr, nullptr);
    // Built from one sheet alone and without defaults, so whatever the sheet lacks is left out
    // instead of being written as zero.
    params.PrepareOverridingValues(m_Local, overriding);

    std::vector<uint32_t> expectedFull;
    GppEntry(expectedFull, 0, {{0}}); // gpp_Absent: the float default
    GppEntry(expectedFull, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}, kGppZero4, kGppZero4});
    expectedFull.push_back(0xFFFF);
    GppEntry(expectedFull, 0, {{7}});
    // The instancing and the device's buffers: end markers only.
    expectedFull.insert(expectedFull.end(), {0xFFFF, 0xFFFF, 0xFFFF});
    // Every texture is bound, a missing or mismatched one to the default (texture 0).
    expectedFull.insert(expectedFull.end(), {3, 3, 5, 11, 4, uint32_t(-1), 0, 6, uint32_t(-1), 0});
    // Each buffer record is an index and an id: gpp_Missing gives 0 and 0, gpp_Buf gives 1 and 21.
    expectedFull.insert(expectedFull.end(), {0, 0, 1, 21, 0xFFFFFFFF});
    EXPECT_EQ(expectedFull, GppWords(full));

    std::vector<uint32_t> expectedOverriding;
    // gpp_Top keeps place 1 although place 0 is left out, because places refer to the full sorted
    // list.
    GppEntry(expectedOverriding, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}}); // no zero fill
    expectedOverriding.push_back(0xFFFF);
    GppEntry(expectedOverriding, 0, {{7}});
    expectedOverriding.push_back(0xFFFF);
    GppEntry(expectedOverriding, 0, {{7}}); // an instancing buffer is overridden too
    // One marker ends the instancing buffer and one stands for the device-filled buffer, which
    // stays empty even though the sheet holds gpp_InCB.
    expectedOverriding.insert(expectedOverriding.end(), {0xFFFF, 0xFFFF});
    // The texture count is 1, not 3, as it covers only the records written. The single buffer
    // record 1, 21 and the end marker follow.
    expectedOverriding.insert(expectedOverriding.end(), {1, 3, 5, 11, 1, 21, 0xFFFFFFFF});
    EXPECT_EQ(expectedOverriding, GppWords(overriding));
}

TEST_F(GpuProgramParametersTest, TexturesAndBuffersOutsideTheLocalSheetArePatched)
{
    GpuProgramParameters params;
    params.AddTextureParam("gpp_LocalTex", 0, -1, kTexDim2D, nullptr);
    params.AddTextureParam("gpp_GlobalTex", 1, 2, kTexDim2D, nullptr);
    // Set in neither sheet. It is bound to the default and raises usedDefault when patches are
    // asked for, but gets no patch record itself.
    params.AddTextureParam("gpp_NoTex", 2, -1, kTexDim2D, nullptr);
    params.AddBufferParam("gpp_GlobalBuf", 0, nullptr, -1, -1);
    params.UpdateParamBufferSize();
    m_Local.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_LocalTex"), TextureID(5), kTexDim2D, 0);
    m_Global.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_GlobalTex"), TextureID(6), kTexDim2D, 0);
    m_Global.SetComputeBuffer(FastPropertyName("gpp_GlobalBuf"), ComputeBufferID(8));

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    bool usedDefault = false;
    params.PrepareValues(m_Local, m_Global, buffer, 0, nullptr, &usedDefault);
    EXPECT_FALSE(usedDefault) << "without patches the flag stays clear";

    // A part is written behind what the buffer already holds, so it is emptied to let the offsets
    // below count straight from the base of 1000.
    buffer.clear();
    GfxPatchInfo patches;
    params.PrepareValues(m_Local, m_Global, buffer, 1000, &patches, &usedDefault);
    EXPECT_TRUE(usedDefault);
    ASSERT_EQ(1u, patches.patches[GfxPatchInfo::kTexture].size());
    const GfxPatch& texture = patches.patches[GfxPatchInfo::kTexture][0];
    EXPECT_EQ(FastPropertyName("gpp_GlobalTex").index, texture.name);
    // A texture patch points at the start of its record, here 1020, whereas a buffer patch points
    // past the index at the id.
    EXPECT_EQ(1000 + 4 + 4 + 12, texture.dataOffset); // the second record, after the end marker and the count
    // The patch also carries the texture unit and the sampler, 1 and 2, as its two arguments.
    EXPECT_EQ(1, texture.textureArg1);
    EXPECT_EQ(2, texture.textureArg2);
    ASSERT_EQ(1u, patches.patches[GfxPatchInfo::kBuffer].size());
    // Marker, texture count, three records of 12 bytes and the buffer's index word come before the
    // id, which gives 1048.
    EXPECT_EQ(1000 + 4 + 4 + 36 + 4, patches.patches[GfxPatchInfo::kBuffer][0].dataOffset); // the id word
    EXPECT_EQ(1, patches.totals[GfxPatchInfo::kBuffer]);
    EXPECT_EQ(1, patches.totals[GfxPatchInfo::kTexture]);
}

// The parameter writer and the display-list replay each declared their own patch record; a replay
// with new globals must write what a fresh preparation from them writes.
TEST_F(GpuProgramParametersTest, ARecordedBufferPatchedWithNewGlobalsEqualsOnePreparedFromThem)
{
    GpuProgramParameters params;
    // Enough vectors that their patch list fills room it already had, not only room it grew.
    const char* const vectorNames[] = {"gpp_ReplayVec", "gpp_ReplayVec1", "gpp_ReplayVec2", "gpp_ReplayVec3",
                                       "gpp_ReplayVec4", "gpp_ReplayVec5", "gpp_ReplayVec6"};
    for (const char* name : vectorNames)
        params.AddVectorParam(name, 0, 0, 0, 4, -1, nullptr);
    params.AddMatrixParam("gpp_ReplayMat", 16, 0, 0, 4, 4, -1, nullptr);
    params.AddTextureParam("gpp_ReplayTexA", 0, 1, kTexDim2D, nullptr);
    params.AddTextureParam("gpp_ReplayTexB", 1, 3, kTexDim2D, nullptr);
    params.AddBufferParam("gpp_ReplayBufA", 0, nullptr, -1, -1);
    params.AddBufferParam("gpp_ReplayBufB", 1, nullptr, -1, -1);
    params.UpdateParamBufferSize();

    // Several globals of each kind, so that a position and a value offset differ.
    auto setGlobals = [&vectorNames](ShaderPropertySheet& sheet, int base) {
        // base enters the first component of every vector, one matrix element and all texture and
        // buffer ids, so a value left over from base 10 cannot pass for one from base 50.
        for (int i = 0; i < int(std::size(vectorNames)); ++i)
            sheet.SetVector(FastPropertyName(vectorNames[i]), Vector4f(float(base), float(i), 3, 4));
        Matrix4x4f matrix;
        matrix.SetIdentity();
        matrix.Get(0, 3) = float(base);
        sheet.SetMatrix(FastPropertyName("gpp_ReplayMat"), matrix);
        sheet.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_ReplayTexA"), TextureID(base + 1), kTexDim2D, 0);
        sheet.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_ReplayTexB"), TextureID(base + 2), kTexDim2D, 0);
        sheet.SetComputeBuffer(FastPropertyName("gpp_ReplayBufA"), ComputeBufferID(base + 3));
        sheet.SetComputeBuffer(FastPropertyName("gpp_ReplayBufB"), ComputeBufferID(base + 4));
    };
    setGlobals(m_Global, 10);

    dynamic_array<uint8_t> recorded(kMemTempAlloc);
    GfxPatchInfo patches;
    // With a base of 0 each dataOffset counts from the start of recorded. m_Local is empty, so all
    // the parameters take their values from the globals and are patched.
    params.PrepareValues(m_Local, m_Global, recorded, 0, &patches, nullptr);
    ASSERT_EQ(std::size(vectorNames), patches.patches[GfxPatchInfo::kVector].size());
    ASSERT_EQ(2u, patches.patches[GfxPatchInfo::kTexture].size());
    ASSERT_EQ(2u, patches.patches[GfxPatchInfo::kBuffer].size());

    ShaderPropertySheet later(kMemShader);
    setGlobals(later, 50);
    ThreadedDisplayList::PatchableData replay(recorded.data(), recorded.size(), patches);
    // The new globals reach the recorded words through the patch records alone, while the fresh
    // part below looks every parameter up again. Equal words mean that no record was lost or
    // misplaced.
    replay.PatchImmediate(later);

    dynamic_array<uint8_t> fresh(kMemTempAlloc);
    params.PrepareValues(m_Local, later, fresh, 0, nullptr, nullptr);
    ASSERT_EQ(fresh.size(), replay.size);
    dynamic_array<uint8_t> replayed(kMemTempAlloc);
    replayed.resize_uninitialized(replay.size);
    std::memcpy(replayed.data(), replay.data, replay.size);
    EXPECT_EQ(GppWords(fresh), GppWords(replayed));
}

// Parameters added after the part was sized make it longer than the room made for it up front: the
// buffer grows mid-part and keeps what it held, what was written before the growth and every offset.
TEST_F(GpuProgramParametersTest, APartLongerThanItsSizedRoomGrowsTheBufferAndKeepsEveryByteAndOffset)
{
    GpuProgramParameters params;
    params.AddVectorParam("gpp_GrowF", 0, 0, 0, 1, -1, nullptr);
    params.AddVectorParam("gpp_GrowV", 0, 3, 0, 4, -1, nullptr);
    // Sized while only two vectors exist: entries of 8 and 52 bytes, 4 for the marker and 8 for
    // the empty texture and buffer lists, 72 in all. The part written later takes 104.
    params.UpdateParamBufferSize();
    params.AddTextureParam("gpp_GrowLocalTex", 3, 4, kTexDim2D, nullptr);
    params.AddTextureParam("gpp_GrowGlobalTex", 1, -1, kTexDim2D, nullptr);
    params.AddBufferParam("gpp_GrowBuf", 0, nullptr, -1, -1);
    m_Local.SetFloat(FastPropertyName("gpp_GrowF"), 2.5f);
    const Vector4f vectors[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    m_Global.SetArrayProperty(FastPropertyName("gpp_GrowV"), ShaderPropertySheet::kVector, vectors, 16, 2);
    m_Local.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_GrowLocalTex"), TextureID(41), kTexDim2D, 0);
    m_Global.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_GrowGlobalTex"), TextureID(42), kTexDim2D, 0);
    m_Global.SetComputeBuffer(FastPropertyName("gpp_GrowBuf"), ComputeBufferID(9));

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Three held bytes give the part an unaligned start, and growing the buffer must carry them
    // over along with everything written so far.
    for (int i = 0; i < 3; ++i)
        buffer.push_back(uint8_t(0xC0 + i));
    GfxPatchInfo patches;
    params.PrepareValues(m_Local, m_Global, buffer, 1000, &patches, nullptr);
    ASSERT_GT(buffer.size(), 3 + params.GetValuesSize()) << "the part must outgrow the room sized for it";

    EXPECT_EQ(0xC0, buffer[0]);
    EXPECT_EQ(0xC1, buffer[1]);
    EXPECT_EQ(0xC2, buffer[2]);
    std::vector<uint32_t> expected;
    GppEntry(expected, 0, {{2.5f}});
    // Three elements are asked for and the sheet has two, so the last one is zero.
    GppEntry(expected, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}, kGppZero4});
    // After the marker come two textures, 3/4/41 and 1/-1/42, then buffer 0 with id 9 and the end.
    // They keep the order in which they were added.
    expected.insert(expected.end(), {0xFFFF, 2, 3, 4, 41, 1, 0xFFFFFFFF, 42, 0, 9, 0xFFFFFFFF});
    EXPECT_EQ(expected, GppWords(buffer, 3));

    // The global vector's elements, the global texture's record and the buffer's id word, counted
    // from the buffer's start (three bytes held before the part) plus the base.
    ASSERT_EQ(1u, patches.patches[GfxPatchInfo::kVector].size());
    // Base, held bytes, gpp_GrowF's entry and the vector's own header add up to 1015.
    EXPECT_EQ(1000 + 3 + 8 + 4, patches.patches[GfxPatchInfo::kVector][0].dataOffset);
    EXPECT_EQ(3, patches.patches[GfxPatchInfo::kVector][0].arraySize);
    ASSERT_EQ(1u, patches.patches[GfxPatchInfo::kTexture].size());
    // 64 is the whole value section, 8 + 52 + 4. The count and the local texture's record follow,
    // which puts the global one at 1083.
    EXPECT_EQ(1000 + 3 + 64 + 4 + 12, patches.patches[GfxPatchInfo::kTexture][0].dataOffset);
    ASSERT_EQ(1u, patches.patches[GfxPatchInfo::kBuffer].size());
    EXPECT_EQ(1000 + 3 + 64 + 4 + 24 + 4, patches.patches[GfxPatchInfo::kBuffer][0].dataOffset);
}

TEST_F(GpuProgramParametersTest, PerInstanceMatricesAndBuiltinNamesStayOutOfTheListsTheyDoNotBelongTo)
{
    GpuProgramParameters params;
    Lumivex::PropertyNamesSet names;
    params.GetConstantBuffers().resize(1);
    params.GetConstantBuffers()[0].m_Name = FastPropertyName("gpp_CB");
    params.GetConstantBuffers()[0].m_Size = 64;
    // A per-instance matrix is recognised by name and goes to the builtin parameter table, not to
    // the value list of constant buffer 0.
    params.AddMatrixParam("tavlo_ObjectToWorld", 16, 0, 0, 4, 4, 0, &names);
    params.AddMatrixParamWithFlags("glstate_matrix_mvp", 3, 0, 0, 4, 3, -1, 3, &names);
    params.AddMatrixParam("gpp_OwnMatrix", 0, 0, 0, 4, 4, -1, &names);
    // A builtin vector stays an ordinary value parameter; only its name is kept out of names.
    params.AddVectorParam(GetBuiltinVectorParamName(0), 0, 0, 0, 4, -1, &names);
    params.AddVectorParam(nullptr, 0, 0, 0, 4, -1, &names);
    params.AddTextureParam("gpp_NamedTex", 0, -1, kTexDim2D, &names);
    params.UpdateParamBufferSize();

    // gpp_OwnMatrix, the builtin vector and the unnamed vector remain; both per-instance matrices
    // are absent.
    ASSERT_EQ(3u, params.GetValueParams().size());
    EXPECT_TRUE(params.GetConstantBuffers()[0].m_ValueParams.empty());
    int objectToWorld = -1, mvp = -1;
    ASSERT_TRUE(IsShaderInstanceMatrixParam("tavlo_ObjectToWorld", &objectToWorld));
    ASSERT_TRUE(IsShaderInstanceMatrixParam("glstate_matrix_mvp", &mvp));
    const auto& inCB = params.GetBuiltinParams().mat[objectToWorld];
    EXPECT_EQ(16, inCB.gpuIndex);
    // The key joins the constant buffer's size, shifted up by 16, with its name index, so it
    // depends on both being set. A matrix outside any constant buffer has key 0, as checked below.
    EXPECT_EQ(int(64u << 16 | uint32_t(FastPropertyName("gpp_CB").index)), inCB.cbKey);
    EXPECT_FALSE(inCB.isVectorized);
    const auto& top = params.GetBuiltinParams().mat[mvp];
    EXPECT_EQ(3, top.gpuIndex);
    EXPECT_EQ(3, top.cols);
    EXPECT_EQ(0, top.cbKey);
    EXPECT_TRUE(top.isVectorized);

    // Only the shader's own names (and the unnamed id) are recorded, once each, in order.
    std::vector<int> expected = {-1, FastPropertyName("gpp_OwnMatrix").index, FastPropertyName("gpp_NamedTex").index};
    // Name indices depend on what was registered earlier in the process, so the expected list has
    // to be sorted at run time.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names.names);
}

// Lets a test pose as another renderer, since the check of program types goes by the device's
// renderer.
class ProgramTypeDevice : public NullGfxDevice
{
public:
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

TEST_F(GpuProgramParametersTest, ProgramTypesAreUsableByRendererAndTheContextsList)
{
    ProgramTypeDevice device;
    SetGfxDevice(&device);
    // The context's list holds types 6 and 7 only, which is why type 8 is turned down for OpenGL
    // core below.
    GetGraphicsCaps().gles.supportedProgramTypeCount = 2;
    GetGraphicsCaps().gles.supportedProgramTypes[0] = 6;
    GetGraphicsCaps().gles.supportedProgramTypes[1] = 7;
    // An expected 1 means that the renderer cannot use the type: OpenGL core gives 0 for listed 6
    // and 1 for unlisted 8. Types 0, 26 and -3 also give 0, as does the null renderer for 8 and 9,
    // so a 0 alone does not show that a type can run.
    const struct
    {
        GfxDeviceRenderer renderer;
        int type;
        int expected;
    } cases[] = {
        {kGfxRendererOpenGLCore, 6, 0},  {kGfxRendererOpenGLCore, 8, 1},  {kGfxRendererOpenGLES3x, 7, 0},
        {kGfxRendererOpenGLES20, 6, 0},  {kGfxRendererD3D11, 6, 1},       {kGfxRendererOpenGLCore, 1, 1},
        {kGfxRendererOpenGLCore, 9, 1},  {kGfxRendererOpenGLCore, 23, 1}, {kGfxRendererMetal, 24, 0},
        {kGfxRendererMetal, 6, 1},       {kGfxRendererOpenGLCore, 25, 1}, {kGfxRendererOpenGLCore, 0, 0},
        {kGfxRendererOpenGLCore, 26, 0}, {kGfxRendererOpenGLCore, -3, 0}, {kGfxRendererNull, 9, 0},
        {kGfxRendererNull, 8, 0},
    };
    for (const auto& c : cases)
    {
        device.SetRenderer(c.renderer);
        EXPECT_EQ(c.expected, Lumivex::CheckGpuProgramUsable(c.type)) << c.renderer << " " << c.type;
    }
    // device is local to this test, so the fixture's own goes back before it disappears.
    SetGfxDevice(&m_Device);
}

TEST_F(GpuProgramParametersTest, OnlyTypesThisSystemDoesNotKnowAreReportedWhenNothingIsCreated)
{
    const char* const kUnrecognised = "GpuProgram creation error: shader program type is unrecognised. You might "
                                      "have a precompiled shader asset from an old Tavlo version.";
    ProgramTypeDevice device;
    device.SetRenderer(kGfxRendererOpenGLCore);
    SetRealGfxDevice(&device);
    GetGraphicsCaps().gles.supportedProgramTypeCount = 0; // no GL program can be built here
    // Types 0, 30 and -1 are unknown and cause a warning. The others are known but cannot be built
    // in this setup, and give null without a log line.
    const struct
    {
        int type;
        bool reported;
    } cases[] = {{0, true}, {30, true}, {-1, true}, {1, false}, {25, false}, {9, false}, {6, false}, {23, false}};
    for (const auto& c : cases)
    {
        // Each case must see only its own lines, or a warning from the one before would be counted
        // again.
        m_Log.Clear();
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        CreateGpuProgramOutput output;
        EXPECT_EQ(nullptr, Lumivex::CreateGpuProgram(c.type, blob, output)) << c.type;
        const std::vector<LogCapture::Line> lines = m_Log.Lines();
        if (c.reported)
        {
            ASSERT_EQ(1u, lines.size()) << c.type;
            // rfind limited to position 0 matches only at the very start, so the text must begin
            // with the message and a line break; what follows is left open.
            EXPECT_EQ(0u, lines[0].text.rfind(std::string(kUnrecognised) + "\n", 0)) << lines[0].text;
            EXPECT_EQ(kLogTypeWarning, lines[0].type);
        }
        else
            EXPECT_TRUE(lines.empty()) << c.type << ": " << m_Log.Text();
    }
    SetRealGfxDevice(m_SavedReal);
}

class TextureBindingDevice : public NullGfxDevice
{
public:
    // Copies the parameters of each call, so the test can examine them after
    // ApplyTextureParameters has returned.
    void SetTextures(int stage, int count, const GfxTextureParam* textures) override
    {
        calls.push_back({stage, std::vector<GfxTextureParam>(textures, textures + count)});
    }
    std::vector<std::pair<int, std::vector<GfxTextureParam>>> calls;
};

TEST_F(GpuProgramParametersTest, ATextureSectionIsBoundToItsStageAndSkipped)
{
    GpuProgramParameters params;
    params.AddTextureParam("gpp_A", 2, 7, kTexDim2D, nullptr);
    params.AddTextureParam("gpp_B", 5, -1, kTexDim2D, nullptr);
    params.UpdateParamBufferSize();
    m_Local.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_A"), TextureID(31), kTexDim2D, 0);
    m_Local.SetTextureWithNoAuxiliaryProperties(FastPropertyName("gpp_B"), TextureID(32), kTexDim2D, 0);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    params.PrepareValues(m_Local, m_Global, buffer, 0, nullptr, nullptr);

    TextureBindingDevice device;
    const uint8_t* section = buffer.data() + 4; // past the empty value section
    // The returned pointer is where the buffer records begin: past the count word and two records
    // of 12 bytes.
    EXPECT_EQ(section + 4 + 24, GpuProgram::ApplyTextureParameters(section, device, 2));
    ASSERT_EQ(1u, device.calls.size());
    // The stage comes from the argument, and both textures arrive in one call.
    EXPECT_EQ(2, device.calls[0].first);
    ASSERT_EQ(2u, device.calls[0].second.size());
    EXPECT_EQ(2, device.calls[0].second[0].textureUnit);
    EXPECT_EQ(7, device.calls[0].second[0].samplerUnit);
    EXPECT_EQ(31u, device.calls[0].second[0].textureID);
    EXPECT_EQ(32u, device.calls[0].second[1].textureID);

    // No textures: nothing bound, the count word skipped.
    const uint8_t empty[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The 0xFF bytes end the buffer list and belong to whoever reads that next, so the result must
    // stop in front of them.
    EXPECT_EQ(empty + 4, GpuProgram::ApplyTextureParameters(empty, device, 1));
    EXPECT_EQ(1u, device.calls.size());
}

TEST_F(GpuProgramParametersTest, AnArraySizeBeyondAnEntrysCountIsRefusedBeforeAnythingIsSized)
{
    // A stored array size of millions sized a parameter buffer of gigabytes, and its count wrapped
    // in the entry header.
    GpuProgramParameters params;
    // An entry header has 16 bits for the count, so 65536 would be stored as 0; 65535 is the
    // largest that fits.
    params.AddVectorParam("gpp_Huge", 0, 0x10000, 0, 4, -1, nullptr);
    params.AddMatrixParam("gpp_HugeMatrix", 0, 50000000, 0, 4, 4, -1, nullptr);
    params.AddVectorParam("gpp_Largest", 0, 0xFFFF, 0, 1, -1, nullptr);
    params.AddVectorParam("gpp_Negative", 0, -7, 0, 1, -1, nullptr);
    params.UpdateParamBufferSize();
    // Only gpp_Largest and gpp_Negative are kept; the two refused parameters take up no room in
    // the part.
    ASSERT_EQ(2u, params.GetValueParams().size());
    EXPECT_NE(std::string::npos,
              m_Log.Text().find("GPU program parameter 'gpp_Huge' has 65536 elements, more than the 65535"))
        << m_Log.Text();
    EXPECT_NE(std::string::npos, m_Log.Text().find("'gpp_HugeMatrix' has 50000000 elements"));
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    params.PrepareValues(m_Local, m_Global, buffer, 0, nullptr, nullptr);
    // The negative size counts as one element; the largest keeps every element.
    EXPECT_EQ((4u + 4 * 0xFFFF) + (4 + 4) + 4 + 8, buffer.size());
    // Both come to 262164 bytes: 262144 for the largest entry, 8 for the one-element entry, 4 for
    // the marker and 8 for the empty lists.
    EXPECT_EQ(buffer.size(), params.GetValuesSize());
}
} // namespace
