/*
 * Packs small checker and flat graphs with ProceduralMaterial::PackSubstances and checks what the
 * materials get back: linked UIDs and kit indices, the shared substance data, flags and log lines.
 * The fixture owns the objects: Package() wraps the bytes of a package, Material() fills a
 * ProceduralMaterialData that points at it, and a test then packs a list of these with m_Context.
 * Where pixels matter, TopLeft() renders one output through the packed handle. Packing has to come
 * before rendering, because the handle and the final UIDs come out of it.
 */
#include <gtest/gtest.h>

#include <map>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SubstancePackageWriter.h"

namespace
{
std::map<int, int> s_Completed; // output index -> completions

void CountCompleted(SubstanceHandle*, uint32_t index, size_t)
{
    ++s_Completed[int(index)];
}

class SubstancePackingTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(kSubstanceOk, substanceContextInitImpl(&m_Context, nullptr, kSubstanceEngineVersion, 0));
        substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted,
                                    reinterpret_cast<void*>(&CountCompleted));
        s_Completed.clear();
    }
    // Materials go first: deleting one drops its share of the packed data, whose kit handle was
    // made with m_Context, so the context has to outlive them.
    void TearDown() override
    {
        for (ProceduralMaterialData* data : m_List)
            delete data;
        // Packages are reference counted, so the fixture gives up its own reference instead of
        // deleting them.
        for (SubstanceArchiveData* package : m_Packages)
            package->Release();
        substanceContextRelease(m_Context);
    }

    // The fixture keeps ownership of the result: m_Packages releases it in TearDown, so a test
    // must not.
    SubstanceArchiveData* Package(const std::vector<uint8_t>& bytes)
    {
        SubstanceArchiveData* package = TAVLO_NEW(SubstanceArchiveData, kMemSubstance)();
        package->m_PackageData = bytes;
        m_Packages.push_back(package);
        return package;
    }
    // A material of graph `graph` of the package, with its inputs (kit index order of a lone link of
    // the package) and one texture per output UID. Input graph UIDs start unresolved unless given.
    ProceduralMaterialData* Material(SubstanceArchiveData* package, const std::string& prototype,
                                     std::vector<std::string> inputs, std::vector<int> firstIndex,
                                     std::vector<uint32_t> outputs, std::vector<uint32_t> resolvedUIDs = {})
    {
        ProceduralMaterialData* data = new ProceduralMaterialData();
        // Distinct ids taken from the length of the list: 100 for the first material, 102 for the
        // second.
        data->m_MaterialInstanceID = int32_t(100 + m_List.size() * 2);
        data->SetPackage(package);
        data->m_PrototypeName = prototype;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            SubstanceInput input;
            input.name = inputs[i];
            // Only firstIndex[0] is read, so the list must not be empty. The inputs count up from
            // it: {0} gives 0 and 1 for two inputs.
            input.internalIndex = firstIndex[0] + int(i);
            // A shorter or empty resolvedUIDs leaves the remaining inputs without a graph UID, and
            // packing has to look them up.
            if (i < resolvedUIDs.size())
                input.internalGraphUID = resolvedUIDs[i];
            data->m_Inputs.push_back(input);
        }
        for (uint32_t uid : outputs)
        {
            ProceduralTextureData texture;
            // The UID fills both halves, 20 giving 0x0000001400000014. It is widened before the
            // shift, or the upper half would be lost.
            texture.m_SubstanceTextureUID = uint64_t(uid) << 32 | uid;
            data->m_Textures.push_back(texture);
        }
        m_List.push_back(data);
        return data;
    }
    // Renders a texture of a packed material and returns its top-left pixel.
    std::vector<uint8_t> TopLeft(ProceduralMaterialData* data, size_t texture)
    {
        SubstanceHandle* handle = data->GetSubstanceData()->m_Handle;
        // Taken after packing, because a second material of the same graph has its outputs renamed
        // and the shared handle tells them apart by this UID.
        const uint32_t uid = data->m_Textures[texture].GetLinkedUID();
        EXPECT_EQ(kSubstanceOk, substanceHandlePushOutputs(handle, kSubstanceOutputsByUID, &uid, 1, 0));
        EXPECT_EQ(kSubstanceOk, substanceHandleStart(handle, 0));
        SubstanceTexture out{};
        // An empty result differs from the five bytes a test expects, so a failed fetch fails the
        // comparison without reading a null buffer.
        if (substanceHandleGetOutputs(handle, kSubstanceOutputsByUID, uid, 1, &out) != kSubstanceOk)
            return {};
        const uint8_t* p = static_cast<const uint8_t*>(out.buffer);
        std::vector<uint8_t> pixel(p, p + 4);
        // The width goes in as a fifth byte, so that one comparison covers colour and size. The
        // widths used here, 8 to 32, fit into it.
        pixel.push_back(uint8_t(out.level0Width));
        // The caller owns the fetched buffer, so it is freed once the pixel has been copied.
        std::free(out.buffer);
        return pixel;
    }

    SubstanceContext* m_Context = nullptr;
    std::vector<ProceduralMaterialData*> m_List;
    std::vector<SubstanceArchiveData*> m_Packages;
};

// Two materials of one graph in a batch: the second push renames its UIDs through the collision
// callback, so both have outputs and inputs of their own in the one linked result.
TEST_F(SubstancePackingTest, TwoMaterialsOfOneGraphGetIndependentOutputs)
{
    // The size is an exponent: 4 makes the output 2^4 = 16 pixels wide, the last byte TopLeft()
    // has to return below.
    SubstanceArchiveData* package = Package(SubstancePackageBytes(MakeCheckerSubstancePackage(4, 2)));
    ProceduralMaterialData* first = Material(package, "checker", {"$outputsize", "colour"}, {0}, {20});
    ProceduralMaterialData* second = Material(package, "checker", {"$outputsize", "colour"}, {0}, {20});
    ProceduralMaterial::PackSubstances(m_List, m_Context);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
    ASSERT_FALSE(first->IsFlagged(kProceduralFlagBroken));
    ASSERT_FALSE(second->IsFlagged(kProceduralFlagBroken));
    ASSERT_NE(nullptr, first->GetSubstanceData());
    EXPECT_EQ(first->GetSubstanceData(), second->GetSubstanceData()) << "one handle per batch";
    // Each of the two materials holds a reference and counts as loading. Packing alone does not
    // clear the loading flag.
    EXPECT_EQ(2, first->GetSubstanceData()->GetReferenceCount());
    EXPECT_EQ(2, first->GetSubstanceData()->m_LoadingCount);
    EXPECT_TRUE(first->IsFlagged(kProceduralFlagLoading));
    EXPECT_EQ(10u, first->m_Inputs[1].internalGraphUID) << "resolved through a lone link";
    EXPECT_EQ(10u, first->m_Inputs[1].internalLinkedUID);
    EXPECT_NE(10u, second->m_Inputs[1].internalLinkedUID) << "renamed by the collision callback";
    EXPECT_EQ(20u, first->m_Textures[0].m_SourceUID);
    EXPECT_NE(20u, second->m_Textures[0].m_SourceUID);
    EXPECT_NE(first->m_Textures[0].GetLinkedUID(), second->m_Textures[0].GetLinkedUID());
    EXPECT_NE(first->m_Inputs[1].internalIndex, second->m_Inputs[1].internalIndex);

    // Only the second material is set to red. The first staying white shows that the two indices
    // address separate inputs of the shared handle.
    const float red[4] = {1, 0, 0, 1};
    ASSERT_EQ(kSubstanceOk,
              substanceHandlePushSetInput(second->GetSubstanceData()->m_Handle, 0,
                                          uint32_t(second->m_Inputs[1].internalIndex), kSubstanceInputFloat4, red, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255, 16}), TopLeft(first, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255, 16}), TopLeft(second, 0));
    EXPECT_FALSE(package->m_Pushed) << "the run's bookkeeping is reset";
    EXPECT_TRUE(package->m_PushedNames.empty());
}

TEST_F(SubstancePackingTest, TwoGraphsOfOnePackageArePushedOnce)
{
    // Graph 2 joins the checker in the same package: exponent 3 for 8 pixels, a single blue
    // uniform node and the output UID 40.
    SubstancePackage two = MakeCheckerSubstancePackage(4, 2);
    SubstancePackageGraph other = MakeSizedSubstanceGraph(2, "flat", 3);
    AddSubstanceOutput(other, 40, AddSubstanceNode(other, kSubstanceNodeUniform, {0, 0, 1, 1}));
    two.graphs.push_back(other);
    SubstanceArchiveData* package = Package(SubstancePackageBytes(two));
    ProceduralMaterialData* checker = Material(package, "checker", {"$outputsize", "colour"}, {0}, {20});
    // A lone link of the package numbers the checker's two inputs 0 and 1, so the size input of
    // the flat graph comes at 2.
    ProceduralMaterialData* flat = Material(package, "flat", {"$outputsize"}, {2}, {40});
    ProceduralMaterial::PackSubstances(m_List, m_Context);
    ASSERT_FALSE(checker->IsFlagged(kProceduralFlagBroken));
    ASSERT_FALSE(flat->IsFlagged(kProceduralFlagBroken));
    // The size input's UID is 1000 plus the uid of its graph, so graph 2 keeps 1002 as long as no
    // collision renames it.
    EXPECT_EQ(1002u, flat->m_Inputs[0].internalLinkedUID) << "a second push would have renamed it";
    EXPECT_EQ(40u, flat->m_Textures[0].m_SourceUID);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 8}), TopLeft(flat, 0));
}

TEST_F(SubstancePackingTest, ABatchWhereEveryDataFailsLeavesNoSubstanceData)
{
    // The same broken package is met at two stages. Without graph UIDs the lookup already fails to
    // set up a linker; with them packing gets as far as the push and fails there.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> resolved;
        const char* message;
    };
    const Case cases[] = {
        {"unresolved inputs", {}, "Failed to initialize substance linker"},
        {"resolved inputs", {1001, 10}, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Log.Clear();
        std::vector<uint8_t> bytes = SubstancePackageBytes(MakeCheckerSubstancePackage(4, 2));
        // The header now claims 127 graphs, more than the bytes hold.
        bytes[8] = 0x7f; // the graph count
        SubstanceArchiveData* package = Package(bytes);
        std::vector<ProceduralMaterialData*> batch = {
            Material(package, "checker", {"$outputsize", "colour"}, {0}, {20}, c.resolved),
            Material(package, "checker", {"$outputsize", "colour"}, {0}, {20}, c.resolved)};
        ProceduralMaterial::PackSubstances(batch, m_Context);
        ASSERT_EQ(2u, m_Log.Count()) << m_Log.Text();
        // Searching backwards from position 0 can match only at the start, so the text has to
        // begin with the message as a complete first line.
        for (const LogCapture::Line& line : m_Log.Lines())
            EXPECT_EQ(0u, line.text.rfind(std::string(c.message) + "\n", 0)) << line.text;
        for (ProceduralMaterialData* data : batch)
        {
            EXPECT_TRUE(data->IsFlagged(kProceduralFlagBroken));
            EXPECT_EQ(nullptr, data->GetSubstanceData());
        }
    }
}

TEST_F(SubstancePackingTest, BakedSizeAndSeedNeedNoInputOfTheHandle)
{
    SubstanceArchiveData* package = Package(SubstancePackageBytes(MakeCheckerSubstancePackage(4, 2)));
    ProceduralMaterialData* data = Material(package, "checker", {"$outputsize", "colour"}, {0}, {20});
    data->EnableFlag(kProceduralFlagConstantSizeAndSeed);
    // These are exponents: 5 asks for 2^5 = 32 pixels in place of the package's own 16, and the
    // last byte of TopLeft() shows which one was used.
    data->m_Inputs[0].value = Vector4f(5, 5, 0, 0);
    ProceduralMaterial::PackSubstances(m_List, m_Context);
    ASSERT_FALSE(data->IsFlagged(kProceduralFlagBroken)) << m_Log.Text();
    EXPECT_EQ(-1, data->m_Inputs[0].internalIndex) << "baked into the link";
    // With the size input gone from the link, the colour moves up from index 1 to 0.
    EXPECT_EQ(0, data->m_Inputs[1].internalIndex);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255, 32}), TopLeft(data, 0));
}

TEST_F(SubstancePackingTest, StoredLinkedDataIsSavedOnceAndReused)
{
    SubstanceArchiveData* package = Package(SubstancePackageBytes(MakeCheckerSubstancePackage(4, 2)));
    ProceduralMaterialData* data = Material(package, "checker", {"$outputsize", "colour"}, {0}, {20});
    data->EnableFlag(kProceduralFlagStoreLinkedData);
    ProceduralMaterial::PackSubstances(m_List, m_Context);
    ASSERT_FALSE(data->IsFlagged(kProceduralFlagBroken)) << m_Log.Text();
    ASSERT_TRUE(package->IsCloneDataAvailable("checker"));
    // The packed data points at the bytes stored in the package under the prototype name, so the
    // package has to outlive it.
    EXPECT_EQ(package->GetLinkedBinaryData("checker"), data->GetSubstanceData()->m_LinkedData);
    EXPECT_EQ(nullptr, data->GetSubstanceData()->m_OwnedLinkedData) << "the package owns the bytes";
    ProceduralMaterialData* again = Material(package, "checker", {"$outputsize", "colour"}, {0}, {20}, {1001, 10});
    again->EnableFlag(kProceduralFlagStoreLinkedData);
    // A batch of its own, since m_List also holds the material that is already packed.
    std::vector<ProceduralMaterialData*> batch = {again};
    ProceduralMaterial::PackSubstances(batch, m_Context);
    EXPECT_EQ(0u, m_Log.Count()) << "no second save: " << m_Log.Text();
    EXPECT_EQ(package->GetLinkedBinaryData("checker"), again->GetSubstanceData()->m_LinkedData);
}
} // namespace
