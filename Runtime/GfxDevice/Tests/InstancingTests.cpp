// Instanced draws: chunks, fill ranges and draw groups of a run, the stored level-of-detail fade
// and the chunk length of a layout.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/GfxDevice/Instancing.h"

namespace
{
// Partitions one run on construction and keeps the inputs beside the results, so a test can
// compare whole rows or index back into the keys. Both input vectors must have the same length,
// since the loop counts by layouts and indexes meshIDs with it.
struct InstancingRun
{
    std::vector<InstancingPropertyKey> properties;
    std::vector<InstancingMeshKey> meshes;
    dynamic_array<InstancingFillRange> fills{kMemTempAlloc};
    dynamic_array<InstancingDrawGroup> draws{kMemTempAlloc};

    // layouts[i] and meshIDs[i] give instance i's property layout hash and mesh (sub-mesh 0).
    InstancingRun(const std::vector<uint32_t>& layouts, const std::vector<uint32_t>& meshIDs, uint32_t maxInstances)
    {
        for (size_t i = 0; i < layouts.size(); ++i)
        {
            // The second value depends on the hash alone, so two instances with equal hashes get
            // equal keys and only a hash change can split a fill range.
            properties.push_back({layouts[i], layouts[i] == 0 ? 0u : 64u});
            meshes.push_back({meshIDs[i], 0});
        }
        PartitionInstances(properties.data(), meshes.data(), uint32_t(layouts.size()), maxInstances, fills, draws);
    }
    // Rows are start, count, baseSlot and extractMesh as 1 or 0, which lets vector equality check
    // the number of draws and their order too.
    std::vector<std::vector<uint32_t>> Draws() const
    {
        std::vector<std::vector<uint32_t>> out;
        for (const InstancingDrawGroup& g : draws)
            out.push_back({g.start, g.count, g.baseSlot, g.extractMesh ? 1u : 0u});
        return out;
    }
    // Rows are start, count and slotOffset; the start counts through the whole run, the offset
    // only within its chunk.
    std::vector<std::vector<uint32_t>> Fills() const
    {
        std::vector<std::vector<uint32_t>> out;
        for (const InstancingFillRange& f : fills)
            out.push_back({f.start, f.count, f.slotOffset});
        return out;
    }
};
} // namespace

TEST(Instancing, RunsSplitIntoChunksFillRangesAndDrawGroups)
{
    // Twice a chunk and one more: three draws from slot 0, the mesh taken once.
    InstancingRun full(std::vector<uint32_t>(9, 7), std::vector<uint32_t>(9, 1), 4);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 4, 0, 1}, {4, 4, 0, 0}, {8, 1, 0, 0}}), full.Draws());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 4, 0}, {4, 4, 0}, {8, 1, 0}}), full.Fills());

    // Alternating meshes inside one chunk: a draw per change, bases counting up.
    InstancingRun alternating({7, 7, 7, 7, 7}, {1, 2, 1, 2, 1}, 8);
    EXPECT_EQ(
        (std::vector<std::vector<uint32_t>>{{0, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {3, 1, 3, 1}, {4, 1, 4, 1}}),
        alternating.Draws());
    // A mesh change does not touch the property data, so the five draws share one fill.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 5, 0}}), alternating.Fills());

    // Two layouts of one mesh: two fill ranges, one draw.
    InstancingRun layouts({7, 7, 9, 9}, {1, 1, 1, 1}, 8);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 4, 0, 1}}), layouts.Draws());
    // The second layout starts at instance 2 and goes on at slot 2 of the same chunk, while the
    // draw runs across the change because the mesh stays the same.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 2, 0}, {2, 2, 2}}), layouts.Fills());

    // A layout change and a full chunk together; the next chunk keeps the mesh already taken.
    InstancingRun mixed({7, 7, 9, 9, 9}, {1, 1, 1, 1, 1}, 3);
    // With 3 per chunk, instances 0 to 2 and 3 to 4 form the chunks. The layout change at 2 cuts
    // the first chunk into slots 0-1 and slot 2; the chunk end at 3 cuts again though the layout
    // stays 9, and the slot returns to 0.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 2, 0}, {2, 1, 2}, {3, 2, 0}}), mixed.Fills());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 3, 0, 1}, {3, 2, 0, 0}}), mixed.Draws());

    // The shortest run, with a layout hash of 0: it still yields a fill range as well as a draw.
    InstancingRun single({0}, {5}, 1023);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 1, 0, 1}}), single.Draws());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 1, 0}}), single.Fills());
}

// Compares both partitions with the arithmetic rule for chunk and slot over random runs, instead
// of with listed rows.
TEST(Instancing, EverySlotOfEveryChunkIsFilledOnceAndDrawnOnce)
{
    // The fixed seed gives the same 200 runs each time, so a trial number printed by a failure can
    // be reproduced.
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial)
    {
        // Lengths run from 1 to 40 and chunks from 1 to 9, so chunks of a single instance and runs
        // shorter than a chunk are both possible. An empty run is not produced.
        const uint32_t count = 1 + random() % 40;
        const uint32_t maxInstances = 1 + random() % 9;
        std::vector<uint32_t> layouts(count), meshes(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Only three values, so neighbours are often equal and ranges have to merge as well as
            // split.
            layouts[i] = random() % 3;
            meshes[i] = random() % 3;
        }
        InstancingRun run(layouts, meshes, maxInstances);
        // Instance i lies in chunk i / maxInstances at slot i % maxInstances, in both partitions.
        std::vector<int> filled(count, 0), drawn(count, 0);
        for (const InstancingFillRange& f : run.fills)
            for (uint32_t k = 0; k < f.count; ++k)
            {
                const uint32_t i = f.start + k;
                // Stops the test before an index past the end reaches layouts or filled.
                ASSERT_LT(i, count);
                // Also catches a range that crosses a chunk end: with 4 per chunk, a range from
                // instance 2 at slot 2 would reach slot 4 at instance 4, whose slot is 0.
                EXPECT_EQ(i % maxInstances, f.slotOffset + k);
                EXPECT_EQ(layouts[f.start], layouts[i]);
                ++filled[i];
            }
        for (const InstancingDrawGroup& g : run.draws)
            for (uint32_t k = 0; k < g.count; ++k)
            {
                const uint32_t i = g.start + k;
                ASSERT_LT(i, count);
                EXPECT_EQ(i % maxInstances, g.baseSlot + k);
                EXPECT_EQ(meshes[g.start], meshes[i]);
                ++drawn[i];
            }
        // A 0 here would be a gap and a 2 an overlap; the range checks above see neither, as they
        // look at one range at a time.
        EXPECT_EQ(std::vector<int>(count, 1), filled) << "trial " << trial;
        EXPECT_EQ(std::vector<int>(count, 1), drawn) << "trial " << trial;
        // The mesh is taken again exactly when it differs from the previous draw's, even across a
        // chunk end. Starting at 1 leaves out the first draw, which has no predecessor; the fixed
        // runs above expect its flag set.
        for (size_t d = 1; d < run.draws.size(); ++d)
            EXPECT_EQ(meshes[run.draws[d].start] != meshes[run.draws[d - 1].start], run.draws[d].extractMesh);
    }
}

TEST(Instancing, StoredLODFadeAndChunkLength)
{
    struct Case
    {
        float fade;
        float stored;
    };
    // The sign is dropped and the fade cut down to sixteenths, with 15/16 as the top. So 0.99 * 16
    // = 15.84 gives 15/16 = 0.9375, 0.06 * 16 = 0.96 gives 0, and 1.0 and 7.0 stop at 0.9375. The
    // stored values are exact in binary, which is why plain equality works.
    const Case cases[] = {{0.5F, 0.5F}, {0.99F, 0.9375F}, {-0.25F, 0.25F},    {1.0F, 0.9375F},
                          {0.0F, 0.0F}, {0.06F, 0.0F},    {0.0625F, 0.0625F}, {7.0F, 0.9375F}};
    for (const Case& c : cases)
        EXPECT_EQ(c.stored, QuantizeLODFade(c.fade)) << c.fade;

    // A layout whose smallest array was longer than a sheet array let chunks write past their arrays.
    EXPECT_EQ(500u, ClampMaxInstances(500));
    EXPECT_EQ(1023u, ClampMaxInstances(1023));
    EXPECT_EQ(1023u, ClampMaxInstances(1024));
    EXPECT_EQ(1023u, ClampMaxInstances(4096));
    // 2100 instances at the clamped 1023 need chunks of 1023, 1023 and 54.
    InstancingRun longLayout(std::vector<uint32_t>(2100, 1), std::vector<uint32_t>(2100, 1), ClampMaxInstances(4096));
    for (const InstancingDrawGroup& g : longLayout.draws)
        EXPECT_LE(g.baseSlot + g.count, kMaxInstancesPerChunk);
}

// ---- layouts and drawing a prepared sheet

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using PropName = Lumivex::FastPropertyName;

// Describes one shader value for a constant buffer. An array size of 0 stands for a single value,
// and the column count tells a vector (4) from a float (1); matrices have four rows, other values
// one.
GpuProgramParameters::ValueParameter InstancingValue(const char* name, int arraySize, bool matrix, int columns)
{
    GpuProgramParameters::ValueParameter value;
    value.m_Name = PropName(name);
    value.m_ArraySize = arraySize;
    value.m_Flags = matrix ? GpuProgramParameters::kValueMatrix : 0;
    value.m_ColCount = uint8_t(columns);
    value.m_RowCount = matrix ? 4 : 1;
    return value;
}

// What the device was handed: for each shared sheet, whether it was the caller's source, its
// vector array "_Tint" and whether it held an inverse array; and each draw's instance count.
class InstancingRecordingDevice : public NullGfxDevice
{
public:
    // A snapshot taken during the call. The pointer serves for comparing addresses; what the tests
    // read later is copied out, so it does not depend on how long the sheet lives or whether it is
    // refilled.
    struct Shared
    {
        const ShaderPropertySheet* sheet;
        std::vector<Vector4f> tint;
        int inverseCount;
    };
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        // An inverse count of -1 means the sheet had no such array, which keeps that apart from an
        // array of length 0.
        Shared shared{&sheet, {}, -1};
        const int tint = sheet.FindProperty(PropName("_Tint"), ShaderPropertySheet::kVector);
        if (tint >= 0)
        {
            const ShaderPropertySheet::ArrayView<const Vector4f> view = sheet.GetVectorArray(tint);
            // The view points at elements outside the record, so they are copied.
            shared.tint.assign(view.data, view.data + view.size);
        }
        const int inverse = sheet.FindProperty(PropName("tavlo_WorldToObjectArray"), ShaderPropertySheet::kMatrix);
        if (inverse >= 0)
            shared.inverseCount = sheet.GetMatrixArray(inverse).size;
        m_Shared.push_back(shared);
    }
    // Notes the base instance ID of sheets that carry one; other sheets leave no entry, so the
    // list can be shorter than the number of calls.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        const int base = sheet.FindProperty(PropName("tavlo_BaseInstanceID"), ShaderPropertySheet::kFloat);
        if (base >= 0)
            m_BaseInstanceIDs.push_back(*sheet.GetFloatValue(base));
    }
    // Adds one entry per range, in draw order, and ignores the buffers and channels, so tests can
    // pass default-made ones.
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int count,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        for (int i = 0; i < count; ++i)
            m_InstanceCounts.push_back(ranges[i].instanceCount);
    }
    std::vector<Shared> m_Shared;
    std::vector<float> m_BaseInstanceIDs;
    std::vector<uint32_t> m_InstanceCounts;
};

// Makes the recording device the current one for the length of a test, so what RenderInstances
// sends can be read back from m_Device.
class InstancedPropInfoTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the device saved next is the one in place after startup.
        RuntimeStartupTest::SetUp();
        m_Saved = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The saved device goes back before the base tears down, and before m_Device is destroyed
        // with the fixture; otherwise the global would point at a dead object.
        SetGfxDevice(m_Saved);
        RuntimeStartupTest::TearDown();
    }
    // A vertex stage whose instancing buffer holds world matrices (and inverses), a tint vector
    // array and a fade array, all of arrayLength; "_Color" is a plain parameter.
    void MakeLayout(int arrayLength, bool inverses)
    {
        GpuProgramParameters::ConstantBuffer buffer;
        buffer.m_Name = PropName("TavloInstancing_Props");
        buffer.m_Kind = GpuProgramParameters::kCBInstancing;
        buffer.m_ValueParams.push_back(InstancingValue("tavlo_ObjectToWorldArray", arrayLength, true, 4));
        if (inverses)
            buffer.m_ValueParams.push_back(InstancingValue("tavlo_WorldToObjectArray", arrayLength, true, 4));
        buffer.m_ValueParams.push_back(InstancingValue("_Tint", arrayLength, false, 4));
        buffer.m_ValueParams.push_back(InstancingValue("tavlo_LODFadeArray", arrayLength, false, 1));
        // Array size 0 makes this a single value in the same buffer, so it adds neither to
        // propertyCount nor to bytesPerInstance.
        buffer.m_ValueParams.push_back(InstancingValue("tavlo_BaseInstanceID", 0, false, 1));
        // The buffer is appended to m_Params, so a second MakeLayout in one test would leave two
        // instancing buffers. Each test calls it once, on a fresh fixture.
        m_Params.GetConstantBuffers().push_back(buffer);
        // Lies outside the instancing buffer, which makes it a value the whole draw shares.
        m_Params.AddVectorParam("_Color", 0, 0, 0, 4, -1, nullptr);
        const GpuProgramParameters* stages[6] = {nullptr, &m_Params, nullptr, nullptr, nullptr, nullptr};
        m_Info.BuildFrom(stages, 6);
    }

    InstancingRecordingDevice m_Device;
    GfxDevice* m_Saved = nullptr;
    GpuProgramParameters m_Params;
    InstancedPropInfo m_Info;
};
} // namespace

TEST_F(InstancedPropInfoTest, LayoutsFromTheInstancingBuffers)
{
    MakeLayout(500, true);
    EXPECT_EQ(500u, m_Info.maxInstances);
    EXPECT_TRUE(m_Info.hasObjectToWorld);
    EXPECT_TRUE(m_Info.hasWorldToObject);
    EXPECT_TRUE(m_Info.hasLODFade);
    // The tint array, then the three built-in arrays.
    EXPECT_EQ(4u, m_Info.propertyCount);
    // Tint of 4 floats, two matrices of 16 floats and one fade float: 16 + 64 + 64 + 4 = 148
    // bytes.
    EXPECT_EQ(16u + 64 + 64 + 4, m_Info.bytesPerInstance);

    // Which custom sheets may draw instanced.
    ShaderPropertySheet tint(kMemShader);
    tint.SetVector(PropName("_Tint"), Vector4f(1, 0, 0, 1));
    // A name the shader does not use does no harm: the sheet stays instanceable.
    tint.SetFloat(PropName("_Unrelated"), 2.0F);
    EXPECT_TRUE(m_Info.IsInstanceable(tint));
    ShaderPropertySheet plain(kMemShader);
    plain.SetVector(PropName("_Color"), Vector4f(1, 0, 0, 1));
    // One draw has one "_Color" for all its instances, so a sheet that sets it cannot share the
    // draw.
    EXPECT_FALSE(m_Info.IsInstanceable(plain));
    ShaderPropertySheet wrongKind(kMemShader);
    // The name matches but the type does not: the layout holds a vector array, and a float cannot
    // fill its elements.
    wrongKind.SetFloat(PropName("_Tint"), 1.0F);
    EXPECT_FALSE(m_Info.IsInstanceable(wrongKind));
    ShaderPropertySheet array(kMemShader);
    const Vector4f values[2] = {};
    // An array property rules the sheet out even under a name the shader does not have. 16 is the
    // size of an element in bytes, 2 the element count.
    array.SetArrayProperty(PropName("_Other"), ShaderPropertySheet::kVector, values, 16, 2);
    EXPECT_FALSE(m_Info.IsInstanceable(array));
    EXPECT_TRUE(m_Info.IsInstanceable(ShaderPropertySheet(kMemShader)));

    // Chunk sheets: every array of the asked length, inverses right after the world matrices.
    ShaderPropertySheet* data = m_Info.AllocateInstanceData(7);
    const int world = data->FindProperty(PropName("tavlo_ObjectToWorldArray"), ShaderPropertySheet::kMatrix);
    ASSERT_GE(world, 0);
    // The order in the sheet is part of the contract: the inverses are found at the index after
    // the world matrices.
    EXPECT_EQ(world + 1, data->FindProperty(PropName("tavlo_WorldToObjectArray"), ShaderPropertySheet::kMatrix));
    EXPECT_EQ(7, data->GetMatrixArray(world).size);
    EXPECT_EQ(7, data->GetVectorArray(data->FindProperty(PropName("_Tint"), ShaderPropertySheet::kVector)).size);
    EXPECT_EQ(
        7, data->GetFloatArray(data->FindProperty(PropName("tavlo_LODFadeArray"), ShaderPropertySheet::kFloat)).size);
    TAVLO_DELETE(data, kMemShader);

    // No arrays in the instancing buffer: no layout.
    GpuProgramParameters none;
    GpuProgramParameters::ConstantBuffer empty;
    empty.m_Kind = GpuProgramParameters::kCBInstancing;
    empty.m_ValueParams.push_back(InstancingValue("tavlo_BaseInstanceID", 0, false, 1));
    none.GetConstantBuffers().push_back(empty);
    const GpuProgramParameters* stages[1] = {&none};
    InstancedPropInfo info;
    info.BuildFrom(stages, 1);
    EXPECT_EQ(0u, info.maxInstances);
    EXPECT_EQ(0u, info.propertyCount);
}

TEST_F(InstancedPropInfoTest, ADeclaredArrayLongerThanASheetArrayDrawsInChunksOfOneSheetArray)
{
    // Chunks of the declared 2000 were written past the 1023 elements a sheet array holds.
    MakeLayout(2000, false);
    // The chunk length is the smaller of the declared length and the sheet limit, here min(2000,
    // 1023).
    EXPECT_EQ(1023u, m_Info.maxInstances);
}

TEST_F(InstancedPropInfoTest, APreparedSheetDrawsInChunksWithDefaultsPastItsArrays)
{
    MakeLayout(500, false);
    ShaderPropertySheet defaults(kMemShader);
    // No source tint has x = 9 together with w = 9, so an element filled from the defaults can be
    // told from a copied one.
    defaults.SetVector(PropName("_Tint"), Vector4f(9, 9, 9, 9));
    // Only the address is stored, so defaults has to live until RenderInstances is done.
    m_Info.defaultProperties = &defaults;

    std::vector<Matrix4x4f> matrices(1000);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i].SetTranslate(Vector3f(float(i), 0, 0));
    std::vector<Vector4f> tints(700);
    // x holds the instance index, so an element read back shows which instance it came from.
    for (size_t i = 0; i < tints.size(); ++i)
        tints[i] = Vector4f(float(i), 0, 0, 1);
    ShaderPropertySheet source(kMemShader);
    source.SetArrayProperty(PropName("_Tint"), ShaderPropertySheet::kVector, tints.data(), 16, tints.size());
    // A sheet array holds 1023 elements: 1000 fit.
    source.SetArrayProperty(PropName("tavlo_ObjectToWorldArray"), ShaderPropertySheet::kMatrix, matrices.data(), 64,
                            matrices.size());

    MeshBuffers buffers;
    DrawBuffersRange range;
    ChannelAssigns channels;
    m_Info.RenderInstances(source, buffers, range, channels);
    // The world matrices set the instance count, not the shorter tint array: 1000 matrices in
    // chunks of 500. The range was passed in default-made, so the counts come from
    // RenderInstances.
    EXPECT_EQ((std::vector<uint32_t>{500, 500}), m_Device.m_InstanceCounts);
    // One entry for two draws: the base ID is handed over once, and as both chunks start at slot 0
    // it holds for both.
    EXPECT_EQ((std::vector<float>{0.0F}), m_Device.m_BaseInstanceIDs);
    ASSERT_EQ(2u, m_Device.m_Shared.size());
    // The first chunk is covered by the start of the caller's arrays, so the source itself is
    // shared; the second needs a sheet of its own.
    EXPECT_EQ(&source, m_Device.m_Shared[0].sheet);
    const std::vector<Vector4f>& second = m_Device.m_Shared[1].tint;
    ASSERT_EQ(500u, second.size());
    // Slot s of the second chunk is instance 500 + s. Slot 199 is instance 699, the last with a
    // tint; slot 200 would be instance 700, so the defaults fill slots 200 to 499.
    EXPECT_EQ(500.0F, second[0].x);
    EXPECT_EQ(699.0F, second[199].x);
    EXPECT_EQ(9.0F, second[200].x);
    EXPECT_EQ(9.0F, second[499].w);

    // No world matrices: nothing drawn.
    m_Device.m_InstanceCounts.clear();
    m_Info.RenderInstances(ShaderPropertySheet(kMemShader), buffers, range, channels);
    EXPECT_TRUE(m_Device.m_InstanceCounts.empty());
}

TEST_F(InstancedPropInfoTest, InversesAreMadeForEachChunk)
{
    MakeLayout(4, true);
    std::vector<Matrix4x4f> matrices(6);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i].SetTranslate(Vector3f(float(i), 1, 2));
    ShaderPropertySheet source(kMemShader);
    source.SetArrayProperty(PropName("tavlo_ObjectToWorldArray"), ShaderPropertySheet::kMatrix, matrices.data(), 64,
                            matrices.size());
    // Defaults without a "_Tint" of their own: the layout's tint is then in neither sheet, and
    // drawing must still work.
    ShaderPropertySheet tints(kMemShader);
    m_Info.defaultProperties = &tints;
    MeshBuffers buffers;
    DrawBuffersRange range;
    ChannelAssigns channels;
    m_Info.RenderInstances(source, buffers, range, channels);
    EXPECT_EQ((std::vector<uint32_t>{4, 2}), m_Device.m_InstanceCounts);
    // The missing tints once (defaults), then per chunk: the source and its inverses, then a chunk sheet.
    std::vector<int> inverses;
    for (const InstancingRecordingDevice::Shared& shared : m_Device.m_Shared)
        inverses.push_back(shared.inverseCount);
    // The defaults and the source hold no inverses, hence -1 twice. The first chunk's inverses
    // come in a separate sheet of 4, while the second chunk's sheet carries its own 2, sized to
    // the instances left and not to the full chunk.
    EXPECT_EQ((std::vector<int>{-1, -1, 4, 2}), inverses);
}

#include "Runtime/Core/Math/AABB.h"

TEST(Instancing, BoundsEncloseEveryCopyAndNoCopiesGiveNone)
{
    const AABB cube(Vector3f(0, 0, 0), Vector3f(0.5F, 0.5F, 0.5F));
    Matrix4x4f copies[2];
    copies[0].SetTranslate(Vector3f(-5, 0, 0));
    copies[1].SetTranslate(Vector3f(5, 0, 0));
    AABB bounds;
    // The boxes span x from -5.5 to -4.5 and from 4.5 to 5.5, so the union has centre 0 and
    // half-size 5.5; y and z keep the cube's 0.5.
    ASSERT_TRUE(CalculateInstancedMeshBounds(cube, copies, 2, bounds));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(0.0F, bounds.m_Center[k]);
    EXPECT_EQ(5.5F, bounds.m_Extent.x);
    EXPECT_EQ(0.5F, bounds.m_Extent.y);
    EXPECT_EQ(0.5F, bounds.m_Extent.z);

    // No matrices left infinite minimum and maximum, whose centre was NaN, for culling to read.
    AABB untouched(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    // With a count of 0 the result is false and the output keeps its old values, so a caller must
    // look at the result before using the bounds.
    EXPECT_FALSE(CalculateInstancedMeshBounds(cube, copies, 0, untouched));
    EXPECT_EQ(1.0F, untouched.m_Center.x);
    EXPECT_EQ(6.0F, untouched.m_Extent.z);
}

TEST_F(InstancedPropInfoTest, TheSwitchFollowsTheCompletedCapabilities)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.hasInstancing;
    // Going back to true shows that the switch is set anew on each call and can be turned on again
    // after being off.
    for (bool flag : {true, false, true})
    {
        caps.hasInstancing = flag;
        caps.SharedCapsPostInitialize(0);
        EXPECT_EQ(flag, InstancedPropInfo::gInstancingEnabled);
    }
    // The capabilities and the switch are global. Restoring the field alone would leave the switch
    // at the loop's last value, so the post-initialize step runs once more for later tests.
    caps.hasInstancing = saved;
    caps.SharedCapsPostInitialize(0);
}

TEST_F(InstancedPropInfoTest, PreparedSheetsSplitIntoFoundAndMissingProperties)
{
    MakeLayout(8, false);
    ShaderPropertySheet defaults(kMemShader);
    // A second property besides "_Tint", as in the source below, so the offsets are checked in
    // sheets that hold more than one.
    defaults.SetFloat(PropName("_Other"), 1.0F);
    defaults.SetVector(PropName("_Tint"), Vector4f(1, 1, 1, 1));
    m_Info.defaultProperties = &defaults;
    const int defaultTint = defaults.FindProperty(PropName("_Tint"), ShaderPropertySheet::kVector);

    ShaderPropertySheet source(kMemShader);
    const Vector4f tints[3] = {};
    source.SetFloat(PropName("_Before"), 2.0F);
    source.SetArrayProperty(PropName("_Tint"), ShaderPropertySheet::kVector, tints, 16, 3);
    dynamic_array<InstancedPropInfo::PropertyData> found(kMemTempAlloc), missing(kMemTempAlloc);
    // Stale values on purpose: FindProperties must overwrite both sums, since adding to them would
    // give 115 and 99.
    size_t foundBytes = 99, missingBytes = 99;
    m_Info.FindProperties(found, foundBytes, missing, missingBytes, source);
    ASSERT_EQ(1u, found.size());
    // The source has no world matrices or fades either, yet they are not reported: the built-in
    // arrays are left out of this split.
    EXPECT_TRUE(missing.empty());
    // Bytes per instance, one vector of 16, and not the 48 of the three source elements.
    EXPECT_EQ(16u, foundBytes);
    EXPECT_EQ(0u, missingBytes);
    // mapIndex leads into m_Info.properties, where the name is kept; the entry itself holds only
    // offsets and the length.
    EXPECT_EQ(PropName("_Tint").index, m_Info.properties[found[0].mapIndex].nameIndex);
    EXPECT_EQ(int32_t(ShaderPropertySheet::GetOffset(
                  source.GetDescriptor(source.FindProperty(PropName("_Tint"), ShaderPropertySheet::kVector)))),
              found[0].sourceOffset);
    EXPECT_EQ(int32_t(ShaderPropertySheet::GetOffset(defaults.GetDescriptor(defaultTint))), found[0].defaultOffset);
    // The source's own length, not the layout's 8; drawing needs it to know where the defaults
    // take over.
    EXPECT_EQ(3u, found[0].sourceArrayLength);

    // A tint of another type is not the instanced one; without defaults there is no default offset.
    ShaderPropertySheet wrongType(kMemShader);
    wrongType.SetFloat(PropName("_Tint"), 1.0F);
    m_Info.defaultProperties = nullptr;
    // The same arrays go in still holding the first result, so this also checks that they are
    // emptied before being filled.
    m_Info.FindProperties(found, foundBytes, missing, missingBytes, wrongType);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(1u, missing.size());
    EXPECT_EQ(16u, missingBytes);
    EXPECT_EQ(0u, foundBytes);
    // -1 stands for no place in that sheet: the source has "_Tint" only as a float, and there are
    // no defaults to look in.
    EXPECT_EQ(-1, missing[0].sourceOffset);
    EXPECT_EQ(-1, missing[0].defaultOffset);
}
