/*
 * Checks how cache sizes and processor usage turn into kit settings, then generates a checker
 * graph and follows its image into a ProceduralTexture, with and without failures. The fixture
 * packs one material and calls GenerateOutputs directly, without queueing. A hook in front of the
 * output callback reads s_Before to decide which failure to stage, so a test sets s_Before first
 * and generates afterwards. Images land in the system's generated outputs under the texture's
 * instance id, where a test picks them up for upload.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SubstancePackageWriter.h"

namespace
{
TEST(SubstanceBudgets, CacheSizesGiveTheirBudgets)
{
    // Budgets are in bytes: 128 MB is 128 * 1024 * 1024 = 0x8000000, and each step doubles it.
    EXPECT_EQ(0x8000000u, SubstanceSystem::GetProceduralMemoryBudget(kCacheSize128MB));
    EXPECT_EQ(0x10000000u, SubstanceSystem::GetProceduralMemoryBudget(kCacheSize256MB));
    EXPECT_EQ(0x20000000u, SubstanceSystem::GetProceduralMemoryBudget(kCacheSize512MB));
    // Zero stands for no limit, so "none" can't use it and takes the smallest budget of 1, as does
    // the unknown level 7.
    EXPECT_EQ(0u, SubstanceSystem::GetProceduralMemoryBudget(kCacheSizeUnlimited));
    EXPECT_EQ(1u, SubstanceSystem::GetProceduralMemoryBudget(kCacheSizeNone));
    EXPECT_EQ(1u, SubstanceSystem::GetProceduralMemoryBudget(7));
}

TEST(SubstanceBudgets, ProcessorUsageSwitchesProcessors)
{
    // Half rounds down but never below one: 8 processors give 4, 3 give 1, and 1 or 0 still give
    // 1. "All" and an unsupported value switch on the full 32 whatever the number of processors.
    struct Case
    {
        int usage, processors, used;
    };
    const Case cases[] = {
        {kProcessorUsageOne, 8, 1},          {kProcessorUsageHalf, 1, 1}, {kProcessorUsageHalf, 8, 4},
        {kProcessorUsageHalf, 3, 1},         {kProcessorUsageHalf, 0, 1}, {kProcessorUsageAll, 2, 32},
        {kProcessorUsageUnsupported, 4, 32},
    };
    for (const Case& c : cases)
    {
        uint8_t switches[32];
        SubstanceSystem::GetProcessorSwitches(c.usage, c.processors, switches);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(i < c.used ? kSubstanceProcessorUse : kSubstanceProcessorDoNotUse, switches[i])
                << "usage " << c.usage << " on " << c.processors << ", processor " << i;
    }
}

// A hook before the system's output-completed callback, to stand in the kit's failures.
enum class Before
{
    Nothing,
    TakeTheImage,
    RunOutOfMemory
};
// A global because the kit calls a plain function that has no access to the fixture. SetUp puts it
// back to Nothing for each test.
Before s_Before = Before::Nothing;

// Stages the chosen failure and then always runs the system's own callback, which has to cope with
// it.
void HookedOutputCompleted(SubstanceHandle* handle, uint32_t index, size_t user)
{
    SubstanceOutputDesc desc{};
    substanceHandleGetOutputDesc(handle, index, &desc);
    // Fetching the image here takes it away from the kit, so the system's own fetch right after
    // finds nothing.
    if (s_Before == Before::TakeTheImage)
    {
        SubstanceTexture taken{};
        substanceHandleGetOutputs(handle, kSubstanceOutputsByUID, desc.outputId, 1, &taken);
        SubstanceSystem::FreeImage(taken);
    }
    else if (s_Before == Before::RunOutOfMemory)
        SubstanceSystem::OnOutOfMemory(handle, 0);
    SubstanceSystem::OnOutputCompleted(handle, index, user);
}

class SubstanceGenerationTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void SetUp() override
    {
        s_Before = Before::Nothing;
        m_System = std::make_unique<SubstanceSystem>();
        // Replaces the system's callback before anything is packed or generated, so each output of
        // these tests passes through the hook.
        substanceContextSetCallback(m_System->GetContext(), kSubstanceCallbackOutputCompleted,
                                    reinterpret_cast<void*>(&HookedOutputCompleted));
        m_Texture = static_cast<ProceduralTexture*>(
            Object::Produce(TypeOf<ProceduralTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Texture);
        m_Package = TAVLO_NEW(SubstanceArchiveData, kMemSubstance)();
        m_Package->m_PackageData = SubstancePackageBytes(MakeCheckerSubstancePackage(3, 2));
        m_Data = std::make_unique<ProceduralMaterialData>();
        m_Data->m_MaterialInstanceID = 1234;
        m_Data->SetPackage(m_Package);
        m_Data->m_PrototypeName = "checker";
        for (int i = 0; i < 2; ++i)
        {
            SubstanceInput input;
            input.name = i == 0 ? "$outputsize" : "colour";
            input.internalIndex = i;
            // Size exponent 3 gives the 8 pixels checked later; the colour starts white.
            input.value = i == 0 ? Vector4f(3, 3, 0, 0) : Vector4f(1, 1, 1, 1);
            m_Data->m_Inputs.push_back(input);
        }
        ProceduralTextureData texture;
        texture.texture = m_Texture;
        texture.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
        m_Data->m_Textures.push_back(texture);
        std::vector<ProceduralMaterialData*> batch = {m_Data.get()};
        ProceduralMaterial::PackSubstances(batch, m_System->GetContext());
        ASSERT_NE(nullptr, m_Data->GetSubstanceData()) << m_Log.Text();
    }
    // The packed data goes before the system whose context its handle was made with. The null
    // checks cover a SetUp that stopped at an assertion halfway.
    void TearDown() override
    {
        m_Data.reset();
        m_System.reset();
        if (m_Package)
            m_Package->Release();
        if (m_Texture)
            DestroySingleObject(m_Texture);
    }
    // Call it only after checking that there is one generated output, as the tests do, since it
    // looks the image up by the texture's id.
    SubstanceTexture& Image() { return m_System->GetGeneratedOutputs()[m_Texture->GetInstanceID()]; }
    // Asks the kit for the budget the handle really has, not the level stored in the substance
    // data.
    size_t Budget()
    {
        SubstanceHardResources resources{};
        substanceHandleGetHardResources(m_Data->GetSubstanceData()->m_Handle, &resources);
        return resources.systemMemoryBudget;
    }

    std::unique_ptr<SubstanceSystem> m_System;
    ProceduralTexture* m_Texture = nullptr;
    SubstanceArchiveData* m_Package = nullptr;
    std::unique_ptr<ProceduralMaterialData> m_Data;
};

TEST_F(SubstanceGenerationTest, GeneratedImagesUploadIntoTheirTextures)
{
    m_Data->m_Inputs[1].value = Vector4f(1, 0, 0, 1);
    ASSERT_TRUE(m_System->GenerateOutputs(m_Data.get()));
    ASSERT_EQ(1u, m_System->GetGeneratedOutputs().size());
    ASSERT_EQ(8, Image().level0Width);
    ASSERT_TRUE(m_Texture->UploadSubstanceTexture(Image()));
    EXPECT_EQ(int(ProceduralTexture::kGenerated), m_Texture->m_GenerationState);
    EXPECT_EQ(8, m_Texture->GetDataWidth());
    // Two cells across: the kit's top-left cell (red) is the texture's top rows.
    ColorRGBA32 topLeft, bottomLeft;
    // Row 7 is the top one here, while the kit writes its top row first, so this also shows that
    // the upload turns the image over.
    m_Texture->ReadGeneratedPixels(0, 7, 1, 1, &topLeft);
    m_Texture->ReadGeneratedPixels(0, 0, 1, 1, &bottomLeft);
    EXPECT_EQ(255, topLeft.r);
    EXPECT_EQ(0, topLeft.g);
    EXPECT_EQ(0, bottomLeft.r);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// An image whose fetch from the kit failed was posted with whatever the record held: it is now a
// zeroed record, logged once, and its upload leaves the texture not generated.
TEST_F(SubstanceGenerationTest, FailedImageFetchLeavesTheTextureNotGenerated)
{
    s_Before = Before::TakeTheImage;
    ASSERT_TRUE(m_System->GenerateOutputs(m_Data.get()));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(0u, m_Log.Lines()[0].text.rfind("Failed to retrieve substance texture data\n", 0));
    // The failed fetch still leaves an entry, so the upload runs and can mark the texture as not
    // generated.
    ASSERT_EQ(1u, m_System->GetGeneratedOutputs().size());
    EXPECT_EQ(nullptr, Image().buffer);
    EXPECT_EQ(0, Image().level0Width);
    EXPECT_FALSE(m_Texture->UploadSubstanceTexture(Image()));
    EXPECT_NE(int(ProceduralTexture::kGenerated), m_Texture->m_GenerationState);
    EXPECT_EQ(0, m_Texture->GetDataWidth());
}

TEST_F(SubstanceGenerationTest, OutOfMemoryRaisesTheWorkingLevelUpToUnlimited)
{
    SubstanceData* data = m_Data->GetSubstanceData();
    struct Case
    {
        int configured;
        size_t before, after;
        int levelAfter;
    };
    // With 128 MB configured the first generation works with 256 MB, and running out of memory
    // raises that to 512 MB. From 512 MB the budget is already 0, unlimited, and can't grow.
    // "None" works with 128 MB and stays there.
    const Case cases[] = {
        {kCacheSize128MB, 0x10000000, 0x20000000, kCacheSize512MB},
        {kCacheSize512MB, 0, 0, kCacheSizeUnlimited},
        {kCacheSizeNone, 0x8000000, 0x8000000, kCacheSizeNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.configured);
        data->SetProceduralMemoryBudget(c.configured);
        // The previous case left the hook on RunOutOfMemory, which would raise the level before
        // the first budget is read.
        s_Before = Before::Nothing;
        ASSERT_TRUE(m_System->GenerateOutputs(m_Data.get()));
        EXPECT_EQ(c.before, Budget()) << "the working level's budget";
        s_Before = Before::RunOutOfMemory;
        // Memory runs out in the middle of this generation, inside the callback, and the
        // generation still has to succeed.
        ASSERT_TRUE(m_System->GenerateOutputs(m_Data.get()));
        EXPECT_EQ(c.after, Budget());
        EXPECT_EQ(c.levelAfter, data->m_WorkingLevel);
    }
}
} // namespace
