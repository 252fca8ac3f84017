#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SubstancePackageWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The system with its worker thread, over materials and textures of the object table.
class SubstanceWorkerTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void SetUp() override { m_System = std::make_unique<SubstanceSystem>(); }
    void TearDown() override
    {
        m_System.reset();
        m_Packed.clear();
        for (Object* object : m_Objects)
            if (object)
                DestroySingleObject(object);
        for (SubstanceArchiveData* package : m_Packages)
            package->Release();
    }

    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    void Destroy(Object* object)
    {
        std::replace(m_Objects.begin(), m_Objects.end(), object, static_cast<Object*>(nullptr));
        DestroySingleObject(object);
    }
    // A material of the checker package with one texture, packed into a kit handle of its own.
    ProceduralMaterial* PackedMaterial(ProceduralTexture*& texture)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        texture = Make<ProceduralTexture>();
        SubstanceArchiveData* package = TAVLO_NEW(SubstanceArchiveData, kMemSubstance)();
        package->m_PackageData = SubstancePackageBytes(MakeCheckerSubstancePackage(3, 2));
        m_Packages.push_back(package);
        auto data = std::make_unique<ProceduralMaterialData>();
        data->m_MaterialInstanceID = material->GetInstanceID();
        data->SetPackage(package);
        data->m_PrototypeName = "checker";
        for (int i = 0; i < 2; ++i)
        {
            SubstanceInput input;
            input.name = i == 0 ? "$outputsize" : "colour";
            input.internalIndex = i;
            input.value = i == 0 ? Vector4f(3, 3, 0, 0) : Vector4f(1, 1, 1, 1);
            input.alteredTexturesUID = {20}; // the one output
            data->m_Inputs.push_back(input);
        }
        ProceduralTextureData textureData;
        textureData.texture = texture;
        textureData.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
        data->m_Textures.push_back(textureData);
        std::vector<ProceduralMaterialData*> batch = {data.get()};
        ProceduralMaterial::PackSubstances(batch, m_System->GetContext());
        EXPECT_NE(nullptr, data->GetSubstanceData()) << m_Log.Text();
        material->GetInputs() = data->m_Inputs;
        material->GetTextures() = data->m_Textures;
        material->SetSubstanceData(data->GetSubstanceData());
        m_Packed.push_back(std::move(data));
        return material;
    }

    std::unique_ptr<SubstanceSystem> m_System;
    std::vector<Object*> m_Objects;
    std::vector<SubstanceArchiveData*> m_Packages;
    std::vector<std::unique_ptr<ProceduralMaterialData>> m_Packed;
};

TEST_F(SubstanceWorkerTest, NothingQueuedIsIdle)
{
    EXPECT_FALSE(m_System->IsProcessing());
    m_System->Update(false);
    m_System->WaitFinished();
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0u, m_System->GetQueuedWorkerMessageCount());
}

TEST_F(SubstanceWorkerTest, HundredFinishedMaterialsUploadFortyAFrameAndTheFenceFollowsTheLast)
{
    std::vector<ProceduralTexture*> textures;
    for (int i = 0; i < 100; ++i)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->m_PendingGenerations = 1;
        textures.push_back(Make<ProceduralTexture>());
        SubstanceSystem::SubstanceMessage ready;
        ready.type = SubstanceSystem::kMessageOutputReady;
        ready.materialID = material->GetInstanceID();
        ready.textureID = textures.back()->GetInstanceID();
        ready.image.buffer = SubstanceSystem::OnMalloc(4, 16);
        std::memset(ready.image.buffer, 200, 4);
        ready.image.level0Width = ready.image.level0Height = 1;
        m_System->SubmitMainThreadMessage(ready, true);
    }
    const auto generated = [&]
    {
        return std::count_if(textures.begin(), textures.end(),
                             [](const ProceduralTexture* t)
                             { return t->m_GenerationState == ProceduralTexture::kGenerated; });
    };
    for (int expected : {40, 80, 100})
    {
        EXPECT_EQ(0, m_System->GetPendingFenceCount()) << "no fence before the last upload";
        m_System->Update(false);
        EXPECT_EQ(expected, generated());
    }
    EXPECT_EQ(0, m_System->GetPendingUploadCount());
    EXPECT_EQ(1, m_System->GetPendingFenceCount());
    EXPECT_EQ(1u, m_System->GetQueuedWorkerMessageCount()) << "the fence, queued for the worker";
    m_System->WaitFinished();
    EXPECT_EQ(0, m_System->GetPendingFenceCount());
    EXPECT_FALSE(m_System->IsProcessing());
}

TEST_F(SubstanceWorkerTest, TwoRequestsBeforeAnUpdateMergeAndGenerateOnce)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_PendingGenerations = 2; // each request is counted by its caller
    m_System->QueueSubstance(material, false);
    material->GetInputs()[1].value = Vector4f(1, 0, 0, 1); // red, changed before the second request
    m_System->QueueSubstance(material, false);
    EXPECT_EQ(1u, m_System->GetQueuedWorkerMessageCount());
    EXPECT_EQ(1, material->m_PendingGenerations);
    m_System->WaitFinished();
    EXPECT_EQ(0, material->m_PendingGenerations);
    ASSERT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
    EXPECT_EQ(8, texture->GetDataWidth());
    ColorRGBA32 pixel;
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    EXPECT_EQ(255, pixel.r) << "the second request's red, top left";
    EXPECT_EQ(0, pixel.g);
    texture->ReadGeneratedPixels(7, 7, 1, 1, &pixel);
    EXPECT_EQ(0, pixel.r) << "the dark cell, top right";
    EXPECT_FALSE(m_System->IsProcessing());
}

TEST_F(SubstanceWorkerTest, TheProcessorUsageDecidesTheThreadsAGenerationRendersWith)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    SubstanceHandle* handle = material->GetSubstanceData()->m_Handle;
    const int processors = std::max(1, systeminfo::GetProcessorCount());
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int machine = int(std::max(1L, std::min(online, 32L)));
    constexpr int kRows = 8; // the checker's size: no more bands than rows
    const struct
    {
        ProceduralProcessorUsage usage;
        int threads;
    } cases[] = {
        {kProcessorUsageOne, 1},
        {kProcessorUsageHalf, std::min({std::max(1, processors / 2), machine, kRows})},
        {kProcessorUsageAll, std::min(machine, kRows)},
        {kProcessorUsageOne, 1},
    };
    std::vector<ColorRGBA32> first;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.usage));
        m_System->SetProcessorUsage(c.usage);
        material->m_Flags |= kProceduralFlagAllOutputsDirty;
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        m_System->WaitFinished();
        ASSERT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
        uint32_t threads = 0;
        ASSERT_EQ(kSubstanceOk, substanceHandleGetRenderThreads(handle, &threads));
        EXPECT_EQ(uint32_t(c.threads), threads);
        std::vector<ColorRGBA32> pixels(size_t(kRows) * kRows);
        texture->ReadGeneratedPixels(0, 0, kRows, kRows, pixels.data());
        if (first.empty())
            first = pixels;
        EXPECT_EQ(0, memcmp(first.data(), pixels.data(), pixels.size() * sizeof(ColorRGBA32))) << "the same image";
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(SubstanceWorkerTest, AnImageInputWithoutASlotIsReportedAndTheOtherInputsAreStillPushed)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->SetName("Tiles");
    // Stored data may name an image input of the kit with another property type: no image slot is
    // kept for it.
    SubstanceInput image;
    image.name = "picture";
    image.type = kSubstanceFloat;
    image.internalType = kSubstanceInputImage;
    image.internalIndex = 7;
    material->GetInputs().insert(material->GetInputs().begin(), image);
    material->GetInputs()[2].value = Vector4f(1, 0, 0, 1); // red, after the image input
    material->GetInputs()[2].flags |= SubstanceInput::kValueChanged;
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    ASSERT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
    ColorRGBA32 pixel;
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    EXPECT_EQ(255, pixel.r) << "the colour after it was pushed";
    EXPECT_EQ(0, pixel.g);
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(1u, lines.size()) << m_Log.Text();
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_EQ(0u, lines[0].text.rfind("Failed to apply substance input image Material(Tiles) Error Code (0)", 0))
        << m_Log.Text();
}

TEST_F(SubstanceWorkerTest, ClearingTheCacheDropsTheCachedMarksAndQueuesOnceUnlessFrozen)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    ASSERT_NE(nullptr, material->GetSubstanceHandle());
    EXPECT_EQ(material->GetSubstanceData()->m_Handle, material->GetSubstanceHandle());
    material->CacheSubstanceProperty("colour", true);
    ASSERT_TRUE(material->IsSubstancePropertyCached("colour"));
    material->m_Flags |= ProceduralMaterial::kFrozen;
    material->ClearCache();
    EXPECT_TRUE(material->IsSubstancePropertyCached("colour")) << "a frozen material changes nothing";
    EXPECT_EQ(0u, m_System->GetQueuedWorkerMessageCount());
    material->m_Flags &= ~uint32_t(ProceduralMaterial::kFrozen);
    material->ClearCache();
    material->ClearCache();
    EXPECT_FALSE(material->IsSubstancePropertyCached("colour"));
    ASSERT_EQ(1u, m_System->GetQueuedWorkerMessageCount()) << "one clearing per handle while queued";
    EXPECT_EQ(SubstanceSystem::kMessageClearCache, m_System->GetQueuedWorkerMessages()[0].type);
    m_System->WaitFinished();
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
    SetSubstanceSystemPtr(installed);
}

TEST_F(SubstanceWorkerTest, ClearedQueueDropsTheGenerationAndEndsIdle)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->ClearProcessingQueue();
    m_System->WaitFinished();
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_NE(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    EXPECT_FALSE(m_System->IsProcessing());
    // The window closed with the resume message: the next request generates.
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
}

TEST_F(SubstanceWorkerTest, MaterialDestroyedBeforeItsUploadFreesItsImages)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->Update(false); // handed to the worker
    Destroy(material);
    m_System->WaitFinished();
    EXPECT_EQ(0, m_System->GetPendingUploadCount());
    EXPECT_NE(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    EXPECT_FALSE(m_System->IsProcessing());
}
// A refused worker thread left every queued generation waiting for ever. The worker starts with the
// first batch; when the system refuses it, the batch is generated on the main thread and the
// refusal is logged once.
TEST_F(SubstanceWorkerTest, ARefusedWorkerThreadGeneratesOnTheMainThreadAndSaysSoOnce)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    RefuseNextThreadStartsForTests(1);
    for (int round = 0; round < 2; ++round)
    {
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        m_System->WaitFinished(material);
        EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << round;
        m_System->WaitFinished();
    }
    RefuseNextThreadStartsForTests(0);
    // The thread's own refusal and what the system does about it, once for both rounds.
    EXPECT_EQ(2u, m_Log.Count()) << m_Log.Text();
    EXPECT_NE(std::string::npos, m_Log.Text().find("Could not create thread 'TavloSubstanceThread'")) << m_Log.Text();
    EXPECT_NE(std::string::npos, m_Log.Text().find("Failed to start the substance thread")) << m_Log.Text();
}
TEST_F(SubstanceWorkerTest, WorkerErrorsAreLoggedWithTheirMaterial)
{
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    material->SetName("Bricks");
    m_System->SubstanceThreadErrorMessage("Failed to apply input", material->GetInstanceID(), 7);
    m_System->SubstanceThreadErrorMessage("Failed to apply input", 0, 3);
    EXPECT_TRUE(m_System->IsProcessing());
    m_System->Update(false);
    EXPECT_FALSE(m_System->IsProcessing());
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(2u, lines.size()) << m_Log.Text();
    EXPECT_EQ(0u, lines[0].text.rfind("Failed to apply input Material(Bricks) Error Code (7)\n", 0)) << lines[0].text;
    EXPECT_EQ(0u, lines[1].text.rfind("Failed to apply input Material(INVALID) Error Code (3)\n", 0)) << lines[1].text;
}
// Materials without a kit handle are packed first, all of one Update in one batch, and then generate.
TEST_F(SubstanceWorkerTest, MaterialsWithoutHandlesArePackedTogetherThenGenerated)
{
    SubstanceArchive* archive = Make<SubstanceArchive>();
    archive->SetPackageData(SubstancePackageBytes(MakeCheckerSubstancePackage(4, 2)));
    std::vector<ProceduralMaterial*> materials;
    std::vector<ProceduralTexture*> textures;
    for (int m = 0; m < 2; ++m)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->m_SubstancePackage = archive;
        material->m_PrototypeName = "checker";
        for (int i = 0; i < 2; ++i)
        {
            SubstanceInput input;
            input.name = i == 0 ? "$outputsize" : "colour";
            input.internalIndex = i;
            input.value = i == 0 ? Vector4f(4, 4, 0, 0) : Vector4f(1, 1, 1, 1);
            material->GetInputs().push_back(input);
        }
        textures.push_back(Make<ProceduralTexture>());
        ProceduralTextureData texture;
        texture.texture = textures.back();
        texture.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
        material->GetTextures().push_back(texture);
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        materials.push_back(material);
    }
    m_System->QueueSubstance(materials[0], false); // a second request while its integration is queued
    EXPECT_EQ(2u, m_System->GetQueuedWorkerMessageCount());
    EXPECT_EQ(0, materials[0]->m_PendingGenerations) << "the second request is given back";
    materials[0]->m_PendingGenerations = 1;
    m_System->WaitFinished();
    ASSERT_NE(nullptr, materials[0]->GetSubstanceData()) << m_Log.Text();
    EXPECT_EQ(materials[0]->GetSubstanceData(), materials[1]->GetSubstanceData()) << "one batch, one handle";
    EXPECT_NE(materials[0]->GetTextures()[0].GetLinkedUID(), materials[1]->GetTextures()[0].GetLinkedUID());
    for (int m = 0; m < 2; ++m)
    {
        SCOPED_TRACE(m);
        EXPECT_EQ(0, materials[m]->m_PendingGenerations);
        EXPECT_EQ(int(ProceduralTexture::kGenerated), textures[m]->m_GenerationState);
        EXPECT_EQ(16, textures[m]->GetDataWidth());
        EXPECT_EQ(0u, materials[m]->m_Flags & kProceduralFlagLoading) << "loaded with its first upload";
    }
    EXPECT_EQ(0, materials[0]->GetSubstanceData()->m_LoadingCount);
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}
TEST_F(SubstanceWorkerTest, ClearingTheCacheReturnsTheHandleToItsConfiguredBudgetOnce)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    SubstanceData* substance = material->GetSubstanceData();
    substance->SetProceduralMemoryBudget(kCacheSize128MB);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished(material);
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << "uploaded when the wait ends";
    m_System->WaitFinished(); // the fence after the upload
    SubstanceHardResources resources{};
    substanceHandleGetHardResources(substance->m_Handle, &resources);
    EXPECT_EQ(0x10000000u, resources.systemMemoryBudget) << "generated at its working level";
    m_System->QueueSubstance(material, true);
    m_System->QueueSubstance(material, true);
    EXPECT_EQ(1u, m_System->GetQueuedWorkerMessageCount()) << "one clearing per handle";
    m_System->WaitFinished();
    substanceHandleGetHardResources(substance->m_Handle, &resources);
    EXPECT_EQ(0x8000000u, resources.systemMemoryBudget) << "back to its configured size";
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
}
TEST(SubstanceSystemLifetime, InitializeInstallsOneSystemAndShutdownRemovesIt)
{
    ASSERT_EQ(nullptr, GetSubstanceSystemPtr());
    SubstanceSystem::Initialize();
    SubstanceSystem* system = GetSubstanceSystemPtr();
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(system, GetSubstanceSystem());
    SubstanceSystem::Initialize();
    EXPECT_EQ(system, GetSubstanceSystemPtr()) << "a second Initialize keeps the first";
    EXPECT_FALSE(system->IsProcessing());
    SubstanceSystem::Shutdown();
    EXPECT_EQ(nullptr, GetSubstanceSystemPtr());
    EXPECT_EQ(nullptr, GetSubstanceSystem());
    SubstanceSystem::Shutdown();
}
// The player had no procedural-material system: nothing created one at start-up, so its materials
// never generated. The classes' initialisation makes it and their clean-up ends it.
TEST(SubstanceSystemLifetime, TheClassesInitialisationMakesTheSystemAndTheirCleanUpEndsIt)
{
    ASSERT_EQ(nullptr, GetSubstanceSystemPtr());
    RuntimeInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
    TypeManager::Get().CallInitializeTypes();
    EXPECT_EQ(nullptr, GetSubstanceSystemPtr()) << "after the other classes: at post-initialisation";
    TypeManager::Get().CallPostInitializeTypes();
    SubstanceSystem* system = GetSubstanceSystemPtr();
    EXPECT_NE(nullptr, system);
    EXPECT_TRUE(system == nullptr || !system->IsProcessing());
    TypeManager::Get().CleanupAllTypes();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    RuntimeCleanup();
    EXPECT_EQ(nullptr, GetSubstanceSystemPtr());
}
} // namespace

namespace
{
// One graph (uid 3) of 8 x 8: the image input "picture" (uid 11), asked in layout, multiplied by the
// colour "tint" (uid 10), output uid 20.
SubstancePackage MakeTintedPicturePackage(uint32_t layout = kSubstanceImageRGBA8)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(3, "tinted picture", 3);
    const uint32_t tint = AddSubstanceInput(graph, 10, kSubstanceInputFloat4, "tint", 1, 1, 1, 1);
    const uint32_t picture = AddSubstanceInput(graph, 11, kSubstanceInputImage, "picture");
    const uint32_t image =
        AddSubstanceNode(graph, kSubstanceNodeImage, {float(layout)}, kSubstanceNoNode, kSubstanceNoNode, picture);
    const uint32_t colour =
        AddSubstanceNode(graph, kSubstanceNodeUniform, {}, kSubstanceNoNode, kSubstanceNoNode, tint);
    const uint32_t product = AddSubstanceNode(graph, kSubstanceNodeBlend, {1, kSubstanceBlendMultiply}, image, colour);
    AddSubstanceOutput(graph, 20, product);
    package.graphs.push_back(graph);
    return package;
}
} // namespace

// A material whose graph multiplies the picture input by the tint (0.5, 1, 1, 1), packed and ready.
class SubstancePictureTest : public SubstanceWorkerTest
{
protected:
    ProceduralMaterial* PictureMaterial(Texture* picture, ProceduralTexture*& texture,
                                        uint32_t layout = kSubstanceImageRGBA8)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName("Bricks");
        texture = Make<ProceduralTexture>();
        SubstanceArchiveData* package = TAVLO_NEW(SubstanceArchiveData, kMemSubstance)();
        package->m_PackageData = SubstancePackageBytes(MakeTintedPicturePackage(layout));
        m_Packages.push_back(package);
        auto data = std::make_unique<ProceduralMaterialData>();
        data->m_MaterialInstanceID = material->GetInstanceID();
        data->SetPackage(package);
        data->m_PrototypeName = "tinted picture";
        const char* names[] = {"$outputsize", "tint", "picture"};
        const int types[] = {kSubstanceVector2, kSubstanceColor4, kSubstanceTexture};
        const uint32_t uids[] = {1003, 10, 11};
        for (int i = 0; i < 3; ++i)
        {
            SubstanceInput input;
            input.name = names[i];
            input.type = types[i];
            input.internalLinkedUID = uids[i];
            input.internalIndex = i;
            input.alteredTexturesUID = {20};
            data->m_Inputs.push_back(input);
        }
        data->m_Inputs[0].value = Vector4f(3, 3, 0, 0);
        data->m_Inputs[1].value = Vector4f(0.5f, 1, 1, 1);
        data->m_Inputs[2].texture = static_cast<Texture*>(picture);
        ProceduralTextureData textureData;
        textureData.texture = texture;
        textureData.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
        data->m_Textures.push_back(textureData);
        std::vector<ProceduralMaterialData*> batch = {data.get()};
        ProceduralMaterial::PackSubstances(batch, m_System->GetContext());
        EXPECT_NE(nullptr, data->GetSubstanceData()) << m_Log.Text();
        material->GetInputs() = data->m_Inputs;
        material->GetTextures() = data->m_Textures;
        material->SetSubstanceData(data->GetSubstanceData());
        m_Packed.push_back(std::move(data));
        return material;
    }
    ColorRGBA32 Generate(ProceduralMaterial* material, ProceduralTexture* texture, int x, int y)
    {
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        m_System->WaitFinished();
        ColorRGBA32 pixel(1, 2, 3, 4);
        EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
        texture->ReadGeneratedPixels(x, y, 1, 1, &pixel);
        return pixel;
    }
};

TEST_F(SubstancePictureTest, ImageInputTakesItsTexturePixelsOnTheWorkerAndFollowsTheirChange)
{
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    std::vector<ColorRGBA32> pixels(4, ColorRGBA32(200, 100, 50, 255));
    picture->SetPixels32(0, pixels.data(), 4);
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    ASSERT_NE(nullptr, material->GetSubstanceData()) << m_Log.Text();

    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    ASSERT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
    ColorRGBA32 pixel;
    texture->ReadGeneratedPixels(3, 3, 1, 1, &pixel);
    EXPECT_EQ(100, pixel.r) << "200 times the tint's 0.5";
    EXPECT_EQ(100, pixel.g);
    EXPECT_EQ(50, pixel.b);
    EXPECT_TRUE(m_System->HasImageInputMaterial(material->GetInstanceID()));

    std::fill(pixels.begin(), pixels.end(), ColorRGBA32(20, 40, 60, 255));
    picture->SetPixels32(0, pixels.data(), 4);
    material->SetSubstanceTexture("picture", picture); // set again: an image input always counts as changed
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    texture->ReadGeneratedPixels(3, 3, 1, 1, &pixel);
    EXPECT_EQ(10, pixel.r) << "the changed texture's 20 times 0.5";
    EXPECT_EQ(40, pixel.g);
    EXPECT_EQ(60, pixel.b);
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Failed to push")) << m_Log.Text();
}

// The kit asks for the picture in each layout an image input answers, and multiplies what it reads
// by the tint (0.5, 1, 1, 1): a texture of (200, 100, 50) gives (100, 100, 50) in colour, and in grey
// its mean 116 as (58, 116, 116); without a texture, clear black in RGBA and opaque black in the
// layouts without alpha.
TEST_F(SubstancePictureTest, TheKitMultipliesThePictureInEveryLayoutItAsksFor)
{
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    const std::vector<ColorRGBA32> pixels(4, ColorRGBA32(200, 100, 50, 255));
    picture->SetPixels32(0, pixels.data(), 4);
    const ColorRGBA32 colour(100, 100, 50, 255), grey(58, 116, 116, 255), clear(0, 0, 0, 0), black(0, 0, 0, 255);
    struct Case
    {
        uint32_t layout;
        bool withTexture;
        ColorRGBA32 expected;
    } cases[] = {
        {kSubstanceImageRGBA8, true, colour}, {kSubstanceImageRGB8, true, colour},
        {kSubstanceImageGrey8, true, grey},   {kSubstanceImageRGBA16, true, colour},
        {kSubstanceImageRGB16, true, colour}, {kSubstanceImageGrey16, true, grey},
        {kSubstanceImageRGBA8, false, clear}, {kSubstanceImageRGB8, false, black},
        {kSubstanceImageGrey8, false, black}, {kSubstanceImageRGBA16, false, clear},
        {kSubstanceImageRGB16, false, black}, {kSubstanceImageGrey16, false, black},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << (c.withTexture ? " with" : " without")
                                        << " a texture");
        ProceduralTexture* texture = nullptr;
        ProceduralMaterial* material = PictureMaterial(c.withTexture ? picture : nullptr, texture, c.layout);
        Generate(material, texture, 0, 0);
        std::vector<ColorRGBA32> pixels(64);
        texture->ReadGeneratedPixels(0, 0, 8, 8, pixels.data());
        int wrong = 0;
        for (const ColorRGBA32& pixel : pixels)
            wrong += pixel.r != c.expected.r || pixel.g != c.expected.g || pixel.b != c.expected.b ||
                     pixel.a != c.expected.a;
        EXPECT_EQ(0, wrong) << "pixels other than expected; the first: " << int(pixels[0].r) << "," << int(pixels[0].g)
                            << "," << int(pixels[0].b) << "," << int(pixels[0].a);
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// An image input reached the kit upside down: the texture's rows run bottom first, the kit's top
// first, and the extracted copy was handed over unflipped.
TEST_F(SubstancePictureTest, ImageInputKeepsItsTopRowOnTop)
{
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    const ColorRGBA32 bottom(200, 100, 50, 255), top(20, 40, 60, 255);
    const ColorRGBA32 pixels[4] = {bottom, bottom, top, top}; // rows bottom first
    picture->SetPixels32(0, pixels, 4);
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    const ColorRGBA32 high = Generate(material, texture, 0, 7);
    EXPECT_EQ(10, high.r) << "the top row's 20 times 0.5";
    EXPECT_EQ(40, high.g);
    ColorRGBA32 low;
    texture->ReadGeneratedPixels(0, 0, 1, 1, &low);
    EXPECT_EQ(100, low.r) << "the bottom row's 200 times 0.5";
    EXPECT_EQ(100, low.g);
}

// Another material's output as an image input: the CPU copy of a RAW output of a readable
// material, top row on top; any other output generates red, with the reasons said once.
TEST_F(SubstancePictureTest, AProceduralTextureInputGivesItsReadableCopyOrRed)
{
    ProceduralMaterial* source = Make<ProceduralMaterial>();
    source->SetName("Source");
    source->m_Flags = ProceduralMaterial::kReadable;
    ProceduralTexture* picture = Make<ProceduralTexture>();
    picture->SetProceduralMaterial(source);
    picture->m_AlphaSource = 1; // RAW
    const ColorRGBA32 bottom(200, 100, 50, 255), top(20, 40, 60, 255);
    const std::vector<ColorRGBA32> rows = {bottom, bottom, top, top}; // rows bottom first
    picture->SetGeneratedImage(2, 2, std::vector<ColorRGBA32>(4, ColorRGBA32(0, 0, 0, 255)), kTexFormatRGBA32);
    picture->m_BakedData.resize(16);
    memcpy(picture->m_BakedData.data(), rows.data(), 16);
    picture->m_BakedParameters = {2, 2, 1, kTexFormatRGBA32};
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    const ColorRGBA32 high = Generate(material, texture, 0, 7);
    EXPECT_EQ(10, high.r) << "the top row's 20 times 0.5";
    EXPECT_EQ(40, high.g);
    ColorRGBA32 low;
    texture->ReadGeneratedPixels(0, 0, 1, 1, &low);
    EXPECT_EQ(100, low.r) << "the bottom row's 200 times 0.5";
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();

    source->m_Flags = 0;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        material->SetSubstanceTexture("picture", picture);
        const ColorRGBA32 pixel = Generate(material, texture, 4, 4);
        EXPECT_NEAR(128, pixel.r, 1) << "opaque red times 0.5";
        EXPECT_EQ(0, pixel.g);
    }
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(3u, lines.size()) << m_Log.Text();
    EXPECT_EQ(kLogTypeWarning, lines[0].type);
    EXPECT_EQ(0u, lines[0].text.rfind("The isReadable property of Substance Source should be set to true in order to "
                                      "use GetPixels32 on its texture outputs.",
                                      0))
        << m_Log.Text();
    EXPECT_EQ(0u, lines[1].text.rfind("Texture data not accessible.", 0)) << m_Log.Text();
    EXPECT_EQ(0u, lines[2].text.rfind("ProceduralMaterial(Bricks): Texture input is compressed in undecompressable "
                                      "format, you should switch it to RAW, then reimport the material",
                                      0))
        << m_Log.Text();
}

TEST_F(SubstancePictureTest, UnreadableOrMissingInputTexturesGenerateRedAndAreReportedOnce)
{
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    picture->Apply(false, true); // on the device only, no pixels kept
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        material->SetSubstanceTexture("picture", picture);
        const ColorRGBA32 pixel = Generate(material, texture, 4, 4);
        EXPECT_NEAR(128, pixel.r, 1) << "opaque red times 0.5";
        EXPECT_EQ(0, pixel.g);
        EXPECT_EQ(0, pixel.b);
    }
    ASSERT_EQ(1u, m_Log.Count()) << m_Log.Text();
    EXPECT_EQ(0u, m_Log.Lines()[0].text.rfind(
                      "ProceduralMaterial(Bricks): Unexpected error (Texture input is not in RAM), try a reimport", 0))
        << m_Log.Text();
    Destroy(picture); // gone: red as well, nothing to report
    const ColorRGBA32 pixel = Generate(material, texture, 4, 4);
    EXPECT_NEAR(128, pixel.r, 1);
    EXPECT_EQ(0, pixel.g);
    EXPECT_EQ(1u, m_Log.Count()) << m_Log.Text();
}

namespace
{
std::string CacheTestIdentifier()
{
    return "Game";
}

// The worker with a download cache in a temporary folder.
class SubstanceCacheTest : public SubstanceWorkerTest
{
protected:
    void SetUp() override
    {
        SubstanceWorkerTest::SetUp();
        m_PreviousRoot = GetFileSystem().GetUserAppCacheFolder();
        GetFileSystem().SetUserAppCacheFolder(m_Folder.Path());
        SetDefaultApplicationIdentifierForCacheFunction(&CacheTestIdentifier);
        CachingManager& manager = GetCachingManager();
        manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
        while (!manager.GetIsReady())
            Thread::YieldProcessor(); // bounded: the index thread always finishes
    }
    void TearDown() override
    {
        GetCachingManager().SetCurrentCache(std::string(), 0, false);
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        GetFileSystem().SetUserAppCacheFolder(m_PreviousRoot);
        SubstanceWorkerTest::TearDown();
    }
    std::vector<ColorRGBA32> Generate(ProceduralMaterial* material, ProceduralTexture* texture)
    {
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        m_System->WaitFinished();
        std::vector<ColorRGBA32> pixels(64);
        EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
        texture->ReadGeneratedPixels(0, 0, 8, 8, pixels.data());
        return pixels;
    }

    TemporaryFolder m_Folder;
    std::string m_PreviousRoot;
};

bool SamePixels(const std::vector<ColorRGBA32>& a, const std::vector<ColorRGBA32>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ColorRGBA32)) == 0;
}
} // namespace

TEST_F(SubstanceCacheTest, CachedBehaviourWritesOnceAndLaterGenerationsUploadTheFiles)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_LoadingBehavior = kProceduralCache;
    material->GetInputs()[1].value = Vector4f(1, 0.5f, 0, 1);
    EXPECT_FALSE(material->IsCachedDataAvailable());
    const std::vector<ColorRGBA32> generated = Generate(material, texture);
    EXPECT_TRUE(material->IsCachedDataAvailable());
    EXPECT_EQ(1, m_System->m_GenerationCount.load());
    const std::string folder = GetCachingManager().GetCurrentCache()->GetFolder("0000000000000000", false);
    const std::string file = folder + "/20.cache";
    std::vector<std::string> listed;
    ASSERT_TRUE(CachingManager::ReadInfoFile(folder, nullptr, &listed)) << folder;
    EXPECT_EQ(std::vector<std::string>{file}, listed);

    const std::vector<ColorRGBA32> cached = Generate(material, texture);
    EXPECT_EQ(1, m_System->m_GenerationCount.load()) << "no generation: the file stood in";
    EXPECT_TRUE(SamePixels(generated, cached));

    // A damaged file is deleted and generated again; the material wrote its files once, so the
    // next run's material writes the new one, which then serves it.
    {
        FILE* f = std::fopen(file.c_str(), "ab");
        ASSERT_NE(nullptr, f);
        std::fputc(0, f);
        std::fclose(f);
    }
    EXPECT_FALSE(material->IsCachedDataAvailable()) << "a trailing byte";
    EXPECT_TRUE(SamePixels(generated, Generate(material, texture)));
    EXPECT_EQ(2, m_System->m_GenerationCount.load());
    ProceduralTexture* nextTexture = nullptr;
    ProceduralMaterial* next = PackedMaterial(nextTexture);
    next->m_LoadingBehavior = kProceduralCache;
    next->GetInputs()[1].value = Vector4f(1, 0.5f, 0, 1);
    EXPECT_TRUE(SamePixels(generated, Generate(next, nextTexture)));
    EXPECT_EQ(3, m_System->m_GenerationCount.load());
    EXPECT_TRUE(SamePixels(generated, Generate(next, nextTexture)));
    EXPECT_EQ(3, m_System->m_GenerationCount.load()) << "the rewritten file stood in";
}

// The mark that a material's files were written stayed on the generation's copy of its data, which
// goes with the generation: each later generation that had to make its outputs wrote them again.
TEST_F(SubstanceCacheTest, AMaterialWritesItsCacheFilesOnceAcrossGenerations)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_LoadingBehavior = kProceduralCache;
    Generate(material, texture);
    const std::string folder = GetCachingManager().GetCurrentCache()->GetFolder("0000000000000000", false);
    const std::string file = folder + "/20.cache";
    ASSERT_TRUE(IsFileCreated(file)) << m_Log.Text();
    EXPECT_NE(0u, material->m_Flags & kProceduralFlagCacheWritten) << "the material itself carries the mark";
    // The file goes (damaged: deleted on read, and unlisted); the generations that follow make the
    // outputs and write nothing.
    {
        FILE* f = std::fopen(file.c_str(), "ab");
        ASSERT_NE(nullptr, f);
        std::fputc(0, f);
        std::fclose(f);
    }
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        material->m_Flags |= kProceduralFlagAllOutputsDirty;
        Generate(material, texture);
        EXPECT_EQ(2 + round, m_System->m_GenerationCount.load());
        EXPECT_FALSE(IsFileCreated(file));
        std::vector<std::string> listed;
        CachingManager::ReadInfoFile(folder, nullptr, &listed);
        EXPECT_TRUE(listed.empty()) << listed.front();
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// A generation whose files found no room in the cache wrote none and leaves no mark, so a later
// generation, with room made, writes them.
TEST_F(SubstanceCacheTest, AGenerationWhoseFilesFoundNoRoomLeavesTheWritingToALaterOne)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_LoadingBehavior = kProceduralCache;
    Cache* cache = GetCachingManager().GetCurrentCache();
    const int64_t room = cache->GetMaximumDiskSpace();
    cache->SetMaximumDiskSpaceAvailable(0);
    Generate(material, texture);
    const std::string folder = cache->GetFolder("0000000000000000", false);
    EXPECT_FALSE(IsFileCreated(folder + "/20.cache"));
    EXPECT_EQ(0u, material->m_Flags & kProceduralFlagCacheWritten);
    cache->SetMaximumDiskSpaceAvailable(room);
    material->m_Flags |= kProceduralFlagAllOutputsDirty;
    Generate(material, texture);
    EXPECT_EQ(2, m_System->m_GenerationCount.load());
    EXPECT_TRUE(IsFileCreated(folder + "/20.cache"));
    EXPECT_NE(0u, material->m_Flags & kProceduralFlagCacheWritten);
    EXPECT_EQ(0u, m_Log.Count()) << "no room is said to nobody: " << m_Log.Text();
}

TEST_F(SubstanceCacheTest, AFolderWhoseOnlyFileIsDamagedIsDeletedWithIt)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_LoadingBehavior = kProceduralCache;
    Generate(material, texture);
    const std::string folder = GetCachingManager().GetCurrentCache()->GetFolder("0000000000000000", false);
    ASSERT_TRUE(IsDirectoryCreated(folder));
    {
        FILE* f = std::fopen((folder + "/20.cache").c_str(), "ab");
        ASSERT_NE(nullptr, f);
        std::fputc(0, f);
        std::fclose(f);
    }
    ProceduralMaterialData data;
    data.m_LoadingBehavior = kProceduralCache;
    data.m_Inputs = material->GetInputs();
    data.m_Textures = material->GetTextures();
    std::map<int32_t, SubstanceTexture> results;
    std::set<uint32_t> cached;
    EXPECT_FALSE(ReadProceduralCache(data, folder, results, cached));
    EXPECT_TRUE(cached.empty());
    EXPECT_FALSE(IsDirectoryCreated(folder)) << "its list emptied: the folder goes";
    for (auto& entry : results)
        SubstanceSystem::FreeImage(entry.second);
}

TEST_F(SubstanceCacheTest, GenerateBehaviourNeitherReadsNorWrites)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_LoadingBehavior = kProceduralGenerate;
    Generate(material, texture);
    material->m_Flags |= kProceduralFlagAllOutputsDirty; // asked again: a cache file would stand in
    Generate(material, texture);
    EXPECT_EQ(2, m_System->m_GenerationCount.load());
    EXPECT_FALSE(CachingManager::ReadInfoFile(
        GetCachingManager().GetCurrentCache()->GetFolder("0000000000000000", false), nullptr, nullptr));
}

TEST_F(SubstanceWorkerTest, AnimatedMaterialsStepWhilePlayingAndTheDestroyedLeaveTheListInOrder)
{
    std::vector<ProceduralMaterial*> animated;
    for (int i = 0; i < 3; ++i)
    {
        animated.push_back(Make<ProceduralMaterial>());
        animated.back()->m_Flags |= kProceduralFlagAnimated;
        animated.back()->m_LastAnimationTime = 1.0f; // later than the frame time: the next step is due
        m_System->NotifySubstanceCreation(animated.back());
    }
    m_System->NotifySubstanceCreation(animated[0]);
    m_System->NotifySubstanceCreation(Make<ProceduralMaterial>()); // not animated
    const std::vector<int32_t> listed = {animated[0]->GetInstanceID(), animated[1]->GetInstanceID(),
                                         animated[2]->GetInstanceID()};
    EXPECT_EQ(listed, m_System->GetAnimatedMaterials()) << "listed once each, animated ones only";
    const int32_t gone = animated[1]->GetInstanceID();
    Destroy(animated[1]);
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(false);
    m_System->Update(false);
    EXPECT_EQ(1.0f, animated[0]->m_LastAnimationTime) << "no step while the world is not playing";
    SetIsWorldPlaying(true);
    m_System->Update(true);
    EXPECT_EQ(1.0f, animated[0]->m_LastAnimationTime) << "no step while loading";
    m_System->Update(false);
    SetIsWorldPlaying(wasPlaying);
    EXPECT_EQ((std::vector<int32_t>{listed[0], listed[2]}), m_System->GetAnimatedMaterials());
    for (ProceduralMaterial* material : {animated[0], animated[2]})
    {
        EXPECT_EQ(0.0f, material->m_LastAnimationTime);
        EXPECT_EQ(1, material->m_PendingGenerations) << "the step rebuilds";
    }
    m_System->RemoveFromAnimatedSubstanceList(listed[0]);
    m_System->RemoveFromAnimatedSubstanceList(gone);
    EXPECT_EQ(std::vector<int32_t>{listed[2]}, m_System->GetAnimatedMaterials());
}

TEST_F(SubstanceWorkerTest, AnimationStepsWhenTheRatePassedOrTimeWentBack)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(nullptr); // each step only counts its rebuild
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    SubstanceInput time;
    time.name = "$time";
    material->GetInputs().push_back(time);
    struct Case
    {
        int rate;
        float last, now;
        bool steps;
    };
    const Case cases[] = {{42, 1.0f, 1.03f, false}, {42, 1.0f, 1.042f, false}, {42, 1.0f, 1.05f, true},
                          {42, 1.0f, 0.5f, true},   {0, 1.0f, 5.0f, false},    {-3, 1.0f, 0.5f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.last << " -> " << c.now);
        material->m_AnimationUpdateRate = c.rate;
        material->m_LastAnimationTime = c.last;
        material->m_PendingGenerations = 0;
        material->GetInputs()[0].value = Vector4f(-1, 0, 0, 0);
        material->UpdateAnimation(c.now);
        EXPECT_EQ(c.steps ? c.now : c.last, material->m_LastAnimationTime);
        EXPECT_EQ(c.steps ? c.now : -1.0f, material->GetInputs()[0].value.x);
        EXPECT_EQ(c.steps ? 1 : 0, material->m_PendingGenerations);
    }
    SetSubstanceSystemPtr(installed);
}

TEST_F(SubstanceWorkerTest, QueuedMessagesAreFoundByTheirDataOrMaterial)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* packed = PackedMaterial(texture);
    ProceduralMaterial* fresh = Make<ProceduralMaterial>();
    ProceduralMaterial* other = Make<ProceduralMaterial>();
    m_System->QueueSubstance(packed, true);
    EXPECT_FALSE(m_System->IsAlreadyLoadingOrQueueIfNot(fresh));
    EXPECT_TRUE(m_System->IsAlreadyLoadingOrQueueIfNot(fresh)) << "its integration is queued";
    const auto& queued = m_System->GetQueuedWorkerMessages();
    using S = SubstanceSystem;
    EXPECT_TRUE(S::HasMessage(queued, S::kMessageClearCache, packed->GetSubstanceData()));
    EXPECT_FALSE(S::HasMessage(queued, S::kMessageProcessTextures, packed->GetSubstanceData()));
    EXPECT_TRUE(S::HasMessage(queued, S::kMessageAddToIntegration, fresh));
    EXPECT_TRUE(S::HasMessage(queued, S::kMessageClearCache, packed));
    EXPECT_FALSE(S::HasMessage(queued, S::kMessageAddToIntegration, other));
    EXPECT_FALSE(S::HasMessage(queued, S::kMessageAddToIntegration, static_cast<const ProceduralMaterial*>(nullptr)));
    EXPECT_FALSE(S::HasMessage({}, S::kMessageClearCache, packed->GetSubstanceData()));
}

TEST_F(SubstanceWorkerTest, DestroyedDataLeavesTheBudgetAndItsImageInputMaterials)
{
    ProceduralTexture* texture = nullptr;
    SubstanceData* first = PackedMaterial(texture)->GetSubstanceData();
    SubstanceData* second = PackedMaterial(texture)->GetSubstanceData();
    m_System->UpdateMemoryBudget(first);
    m_System->AddMaterialWithImageInput(first->m_Handle, 7);
    m_System->AddMaterialWithImageInput(second->m_Handle, 8);
    m_System->AddMaterialWithImageInput(second->m_Handle, 9);
    m_System->NotifySubstanceDataDestroyed(second);
    EXPECT_EQ(first, m_System->GetBudgetedData()) << "another data keeps the budget";
    EXPECT_FALSE(m_System->HasImageInputMaterial(second->m_Handle, 8));
    EXPECT_TRUE(m_System->HasImageInputMaterial(first->m_Handle, 7));
    m_System->RemoveMaterialWithImageInput(first->m_Handle, 7);
    EXPECT_FALSE(m_System->HasImageInputMaterial(7));
    m_System->AddMaterialWithImageInput(first->m_Handle, 7);
    m_System->NotifySubstanceDataDestroyed(first);
    EXPECT_EQ(nullptr, m_System->GetBudgetedData());
    EXPECT_FALSE(m_System->HasImageInputMaterial(7));
}

namespace
{
std::atomic<int> s_OutputsSeen{0};
void CountOutput(SubstanceHandle*, uint32_t, size_t)
{
    s_OutputsSeen.fetch_add(1);
}
} // namespace

TEST_F(SubstanceWorkerTest, InstalledOutputCallbackTakesTheOutputsUntilTheSystemsIsBack)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    auto data = std::make_unique<ProceduralMaterialData>();
    data->CopyFromMaterial(*material);
    EXPECT_EQ(&SubstanceSystem::OnOutputCompleted, m_System->GetOutputCallback());
    s_OutputsSeen = 0;
    m_System->SetOutputCallback(&CountOutput);
    ASSERT_TRUE(m_System->GenerateOutputs(data.get()));
    EXPECT_EQ(1, s_OutputsSeen.load());
    EXPECT_TRUE(m_System->GetGeneratedOutputs().empty()) << "the system's collection was not called";
    m_System->SetOutputCallback(nullptr);
    EXPECT_EQ(&SubstanceSystem::OnOutputCompleted, m_System->GetOutputCallback());
    ASSERT_TRUE(m_System->GenerateOutputs(data.get()));
    EXPECT_EQ(1, s_OutputsSeen.load());
    ASSERT_EQ(1u, m_System->GetGeneratedOutputs().count(texture->GetInstanceID()));
    EXPECT_EQ(8, m_System->GetGeneratedOutputs()[texture->GetInstanceID()].level0Width);
    for (auto& entry : m_System->GetGeneratedOutputs())
        SubstanceSystem::FreeImage(entry.second);
}

TEST_F(SubstanceWorkerTest, ForcedResultsReplaceTheGeneratedImages)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    auto data = std::make_unique<ProceduralMaterialData>();
    data->CopyFromMaterial(*material);
    ASSERT_TRUE(m_System->GenerateOutputs(data.get())); // an image of its own, freed by the replacement
    std::map<int32_t, SubstanceTexture> cached;
    cached[42].buffer = SubstanceSystem::OnMalloc(4, 16);
    cached[42].level0Width = cached[42].level0Height = 1;
    m_System->ForceSubstanceResults(cached);
    m_System->ForceSubstanceResults(m_System->GetGeneratedOutputs()); // the same map: nothing
    ASSERT_EQ(1u, m_System->GetGeneratedOutputs().size());
    EXPECT_EQ(cached[42].buffer, m_System->GetGeneratedOutputs()[42].buffer);
    m_System->GetGeneratedOutputs().clear(); // the buffer is the cached map's
    SubstanceSystem::FreeImage(cached[42]);
}

TEST_F(SubstanceWorkerTest, WaitWithAProgressRecordOfNoItemsWritesOne)
{
    float progress = 0.25f;
    LoadProgress record(&progress, 1.0f, 0.0f);
    m_System->WaitFinished(&record);
    EXPECT_EQ(1.0f, progress);
    // Work in flight: the wait still ends idle and reports the end.
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    progress = 0.0f;
    m_System->WaitFinished(&record);
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_EQ(1.0f, progress);
}

namespace
{
// A checker material of archive without a kit handle, with one texture.
ProceduralMaterial* UnpackedChecker(SubstanceWorkerTest& test, SubstanceArchive* archive, const char* prototype,
                                    ProceduralTexture*& texture);
} // namespace

class SubstanceIntegrationTest : public SubstanceWorkerTest
{
public:
    using SubstanceWorkerTest::Make;

protected:
    void SetUp() override
    {
        SubstanceWorkerTest::SetUp();
        m_WasPlaying = IsWorldPlaying();
        m_Archive = Make<SubstanceArchive>();
        m_Archive->SetPackageData(SubstancePackageBytes(MakeCheckerSubstancePackage(4, 2)));
    }
    void TearDown() override
    {
        SetIsWorldPlaying(m_WasPlaying);
        SubstanceWorkerTest::TearDown();
    }
    bool m_WasPlaying = false;
    SubstanceArchive* m_Archive = nullptr;
};

namespace
{
ProceduralMaterial* UnpackedChecker(SubstanceWorkerTest& test, SubstanceArchive* archive, const char* prototype,
                                    ProceduralTexture*& texture)
{
    auto& maker = static_cast<SubstanceIntegrationTest&>(test);
    ProceduralMaterial* material = maker.Make<ProceduralMaterial>();
    material->m_SubstancePackage = archive;
    material->m_PrototypeName = prototype;
    for (int i = 0; i < 2; ++i)
    {
        SubstanceInput input;
        input.name = i == 0 ? "$outputsize" : "colour";
        input.internalIndex = i;
        input.value = i == 0 ? Vector4f(4, 4, 0, 0) : Vector4f(1, 1, 1, 1);
        input.alteredTexturesUID = {20};
        material->GetInputs().push_back(input);
    }
    texture = maker.Make<ProceduralTexture>();
    ProceduralTextureData data;
    data.texture = texture;
    data.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
    material->GetTextures().push_back(data);
    return material;
}
} // namespace

TEST_F(SubstanceIntegrationTest, PackedMaterialsGenerateAndTheirHandleIsTrimmedToItsConfiguredBudget)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = UnpackedChecker(*this, m_Archive, "checker", texture);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    ASSERT_NE(nullptr, material->GetSubstanceData()) << m_Log.Text();
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    SubstanceHardResources resources{};
    substanceHandleGetHardResources(material->GetSubstanceData()->m_Handle, &resources);
    EXPECT_EQ(SubstanceSystem::GetProceduralMemoryBudget(material->GetSubstanceData()->m_MemoryBudget),
              resources.systemMemoryBudget)
        << "generated at its working level, then back to its configured size";
}

TEST_F(SubstanceIntegrationTest, DoNothingMaterialsLoadedWhilePlayingArePackedWithoutGenerating)
{
    struct Case
    {
        bool playing, requested, generates;
    };
    for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}})
    {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << " requested " << c.requested);
        SetIsWorldPlaying(c.playing);
        ProceduralTexture* texture = nullptr;
        ProceduralMaterial* material = UnpackedChecker(*this, m_Archive, "checker", texture);
        material->m_LoadingBehavior = kProceduralDoNothing;
        if (c.requested)
        {
            material->m_PendingGenerations = 1;
            m_System->QueueSubstance(material, false);
            EXPECT_NE(0u, material->m_Flags & kProceduralFlagGenerateRequested);
        }
        else
            EXPECT_FALSE(m_System->IsAlreadyLoadingOrQueueIfNot(material)); // as a load queues it
        m_System->WaitFinished();
        EXPECT_NE(nullptr, material->GetSubstanceData()) << "packed in every case";
        EXPECT_EQ(c.generates, texture->m_GenerationState == int(ProceduralTexture::kGenerated));
        EXPECT_EQ(0, material->m_PendingGenerations);
        EXPECT_FALSE(m_System->IsProcessing());
    }
}

TEST_F(SubstanceIntegrationTest, AMaterialThatCannotBePackedGivesItsGenerationBack)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = UnpackedChecker(*this, nullptr, "checker", texture); // no package
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    EXPECT_NE(0u, material->m_Flags & kProceduralFlagBroken) << m_Log.Text();
    EXPECT_EQ(0, material->m_PendingGenerations) << "a wait for the material ends";
    material->RebuildTextures();
    EXPECT_EQ(0, material->m_PendingGenerations) << "a broken material queues nothing";
    EXPECT_FALSE(m_System->IsProcessing());
}

// A generation's state taken back on the main thread put the inputs' values of its queued copy
// over the material's: a value a script set while the generation ran was lost.
TEST_F(SubstanceWorkerTest, ValuesSetWhileAGenerationRunsSurviveItsIntegration)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->Update(false); // the copy is the worker's now
    material->GetInputs()[1].value = Vector4f(0, 0, 1, 1);
    m_System->WaitFinished();
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    EXPECT_EQ(1.0f, material->GetInputs()[1].value.z) << "the value set meanwhile";
    EXPECT_EQ(0.0f, material->GetInputs()[1].value.x);
    EXPECT_EQ(1, material->GetInputs()[1].internalIndex) << "the kit index comes from the copy";
    ColorRGBA32 pixel;
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    EXPECT_EQ(255, pixel.r) << "generated from the queued white";
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    EXPECT_EQ(0, pixel.r) << "the next generation takes the blue";
    EXPECT_EQ(255, pixel.b);
}

TEST_F(SubstanceWorkerTest, StoppedProcessingDropsQueuedGenerationsAndClearedCachesReachTheHandle)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->RebuildTextures();
    EXPECT_EQ(1, material->m_PendingGenerations);
    ProceduralMaterial::StopProcessing(true);
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_NE(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    material->RebuildTexturesImmediately();
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    material->GetInputs()[1].cached = true;
    material->ClearCache();
    EXPECT_FALSE(material->GetInputs()[1].cached);
    EXPECT_TRUE(SubstanceSystem::HasMessage(m_System->GetQueuedWorkerMessages(), SubstanceSystem::kMessageClearCache,
                                            material->GetSubstanceData()));
    ProceduralMaterial::SetProceduralProcessorUsage(kProcessorUsageHalf);
    EXPECT_EQ(kProcessorUsageHalf, m_System->GetProcessorUsage());
    EXPECT_EQ(int(kProcessorUsageHalf), ProceduralMaterial::GetProceduralProcessorUsage());
    // A script's usage that is none of the four was stored into the system's enumeration as it came.
    for (const int hostile : {-1, 4, 2147483639})
    {
        LogCapture refused;
        ProceduralMaterial::SetProceduralProcessorUsage(hostile);
        EXPECT_EQ(kProcessorUsageHalf, m_System->GetProcessorUsage()) << hostile;
        EXPECT_EQ(int(kProcessorUsageHalf), ProceduralMaterial::GetProceduralProcessorUsage()) << hostile;
        EXPECT_EQ(1u, refused.Count()) << refused.Text();
    }
    ProceduralMaterial::SetProceduralProcessorUsage(kProcessorUsageOne);
    m_System->WaitFinished();
    SetSubstanceSystemPtr(installed);
}

TEST_F(SubstanceIntegrationTest, AwakeQueuesGeneratingMaterialsAndMarksThoseWithoutTexturesOrPackageBroken)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    struct Case
    {
        const char* name;
        int behaviour;
        bool package, textures, animated;
        bool queued, broken;
    };
    const Case cases[] = {
        {"generate", kProceduralGenerate, true, true, false, true, false},
        {"cache", kProceduralCache, true, true, false, true, false},
        {"do nothing, animated", kProceduralDoNothing, true, true, true, false, false},
        {"baked", kProceduralBakeAndKeep, true, true, false, false, false},
        {"no textures", kProceduralGenerate, true, false, false, false, true},
        {"no package", kProceduralGenerate, false, true, false, false, true},
        {"no package, baked and discarded", kProceduralBakeAndDiscard, false, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProceduralTexture* texture = nullptr;
        ProceduralMaterial* material = UnpackedChecker(*this, c.package ? m_Archive : nullptr, "checker", texture);
        if (!c.textures)
            material->GetTextures().clear();
        material->m_LoadingBehavior = c.behaviour;
        if (c.animated)
            material->m_Flags |= kProceduralFlagAnimated;
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(c.broken, (material->m_Flags & kProceduralFlagBroken) != 0);
        EXPECT_EQ(c.queued ? 1 : 0, material->m_PendingGenerations);
        EXPECT_EQ(c.queued, SubstanceSystem::HasMessage(m_System->GetQueuedWorkerMessages(),
                                                        SubstanceSystem::kMessageAddToIntegration, material));
        const auto& animated = m_System->GetAnimatedMaterials();
        EXPECT_EQ(c.animated, std::find(animated.begin(), animated.end(), material->GetInstanceID()) != animated.end());
        if (c.textures && !c.broken)
        {
            EXPECT_EQ(material, texture->GetProceduralMaterial()) << "the texture's owner";
        }
        m_System->WaitFinished();
        EXPECT_EQ(c.queued, texture->m_GenerationState == int(ProceduralTexture::kGenerated));
        EXPECT_EQ(0, material->m_PendingGenerations);
    }
    SetSubstanceSystemPtr(installed);
}

TEST_F(SubstanceIntegrationTest, ReloadingEveryTextureRegeneratesTheGeneratedOnes)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* generated = nullptr;
    ProceduralMaterial* first = UnpackedChecker(*this, m_Archive, "checker", generated);
    first->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralTexture* waiting = nullptr;
    ProceduralMaterial* second = UnpackedChecker(*this, m_Archive, "checker", waiting);
    second->m_LoadingBehavior = kProceduralDoNothing;
    second->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_System->WaitFinished();
    const int generations = m_System->m_GenerationCount.load();
    ProceduralMaterial::ReloadAll(true, true);
    EXPECT_FALSE(m_System->IsProcessing()) << "the reload ends idle";
    EXPECT_EQ(generations + 1, m_System->m_GenerationCount.load()) << "only the generated material regenerates";
    EXPECT_NE(0u, first->m_Flags & kProceduralFlagReloaded);
    EXPECT_NE(0u, second->m_Flags & kProceduralFlagReloaded);
    EXPECT_NE(int(ProceduralTexture::kGenerated), waiting->m_GenerationState);
    ProceduralMaterial::ReloadAll(false, true);
    EXPECT_EQ(generations + 3, m_System->m_GenerationCount.load()) << "a load alone regenerates both";
    EXPECT_EQ(int(ProceduralTexture::kGenerated), waiting->m_GenerationState);
    SetSubstanceSystemPtr(installed);
}

TEST_F(SubstanceIntegrationTest, AReloadShowsTheStoredPixelsOfABakeAndDiscardMaterialAgain)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    // A device that takes the textures, so that what is shown can be seen.
    GfxDevice* previous = GetUncheckedGfxDevice();
    NullGfxDevice device;
    SetGfxDevice(&device);
    for (const bool playing : {true, false})
    {
        SCOPED_TRACE(playing ? "playing" : "not playing");
        SetIsWorldPlaying(playing);
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->m_LoadingBehavior = kProceduralBakeAndDiscard;
        ProceduralTexture* texture = Make<ProceduralTexture>();
        texture->m_BakedData = {10, 20, 30, 40};
        texture->m_BakedParameters = {1, 1, 1, kTexFormatRGBA32};
        ASSERT_TRUE(texture->UploadBakedTexture());
        ASSERT_TRUE(texture->IsOnDevice());
        ProceduralTextureData record;
        record.texture = texture;
        material->GetTextures().push_back(record);
        const int generations = m_System->m_GenerationCount.load();
        ProceduralMaterial::ReloadAll(true, true);
        EXPECT_TRUE(texture->IsOnDevice()) << "shown again after the unload";
        EXPECT_EQ(int(ProceduralTexture::kBaked), texture->m_GenerationState);
        EXPECT_EQ(generations, m_System->m_GenerationCount.load()) << "from its stored pixels, not generated";
        EXPECT_EQ(0, material->m_PendingGenerations);
        EXPECT_NE(0u, material->m_Flags & kProceduralFlagReloaded);
        Destroy(material);
        Destroy(texture);
    }
    SetGfxDevice(previous);
    SetSubstanceSystemPtr(installed);
}

// An instantiated procedural material was copied through its stored form as any object and kept
// its source's textures: its first generation drew into them, so the source changed with the copy.
TEST_F(SubstanceIntegrationTest, AnInstantiatedMaterialGeneratesIntoTexturesOfItsOwnAtItsFirstRebuild)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* shared = nullptr;
    ProceduralMaterial* source = UnpackedChecker(*this, m_Archive, "checker", shared);
    shared->SetName("albedo");
    shared->m_SubstanceTextureUID = source->GetTextures()[0].m_SubstanceTextureUID; // as stored
    const Lumivex::FastPropertyName mainTex("_MainTex");
    source->GetWritableSavedProperties().m_TexEnvs[mainTex].m_Texture = shared->GetInstanceID();
    source->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_System->WaitFinished();
    ASSERT_EQ(int(ProceduralTexture::kGenerated), shared->m_GenerationState) << m_Log.Text();
    const int generations = m_System->m_GenerationCount.load();

    ProceduralMaterial* clone = source->Clone();
    ASSERT_NE(nullptr, clone);
    m_Objects.push_back(clone);
    EXPECT_NE(0u, clone->m_Flags & kProceduralFlagClone);
    EXPECT_NE(0u, clone->m_Flags & kProceduralFlagStoreLinkedData);
    ASSERT_EQ(1u, clone->GetTextures().size());
    EXPECT_EQ(shared, clone->GetTextures()[0].GetProceduralTexture()) << "shared until the first rebuild";
    EXPECT_EQ(0, clone->m_PendingGenerations);
    m_System->WaitFinished();
    EXPECT_EQ(generations, m_System->m_GenerationCount.load()) << "the copy's awake generates nothing";

    clone->GetInputs()[1].value = Vector4f(1, 0, 0, 1);
    clone->RebuildTexturesImmediately();
    EXPECT_EQ(0u, clone->m_Flags & kProceduralFlagClone);
    ProceduralTexture* own = clone->GetTextures()[0].GetProceduralTexture();
    ASSERT_NE(nullptr, own);
    m_Objects.push_back(own);
    EXPECT_NE(shared, own);
    EXPECT_STREQ("albedo (Clone)", own->GetName());
    EXPECT_EQ(clone, own->GetProceduralMaterial());
    EXPECT_EQ(shared->m_SubstanceTextureUID, own->m_SubstanceTextureUID);
    ASSERT_EQ(int(ProceduralTexture::kGenerated), own->m_GenerationState) << m_Log.Text();
    EXPECT_FALSE(own->IsWaitingForAwakeClone());
    ColorRGBA32 pixel;
    own->ReadGeneratedPixels(0, 15, 1, 1, &pixel);
    EXPECT_EQ(255, pixel.r);
    EXPECT_EQ(0, pixel.g) << "the clone's red";
    shared->ReadGeneratedPixels(0, 15, 1, 1, &pixel);
    EXPECT_EQ(255, pixel.g) << "the source keeps its white";
    EXPECT_EQ(own->GetInstanceID(), clone->GetSavedProperties().m_TexEnvs.find(mainTex)->second.m_Texture)
        << "the clone's property shows its own texture after its upload";
    EXPECT_EQ(shared->GetInstanceID(), source->GetSavedProperties().m_TexEnvs.find(mainTex)->second.m_Texture);
    EXPECT_EQ(0, clone->m_PendingGenerations);

    // The export copy: readable, its outputs in 32-bit RGBA with their own alpha, generated when it
    // comes back.
    shared->m_AlphaSourceType = 2;
    ProceduralMaterial* exported = source->CloneMaterialForExport(false, false);
    ASSERT_NE(nullptr, exported);
    m_Objects.push_back(exported);
    ProceduralTexture* readable = exported->GetTextures()[0].GetProceduralTexture();
    ASSERT_NE(nullptr, readable);
    m_Objects.push_back(readable);
    EXPECT_NE(shared, readable);
    EXPECT_STREQ("albedo", readable->GetName());
    EXPECT_NE(0u, exported->m_Flags & ProceduralMaterial::kReadable);
    EXPECT_EQ(int(kTexFormatRGBA32), exported->GetTextures()[0].m_Format);
    EXPECT_EQ(0, exported->GetTextures()[0].m_AlphaSource);
    EXPECT_EQ(0, readable->m_AlphaSourceType);
    EXPECT_EQ(0, exported->m_PendingGenerations);
    EXPECT_EQ(int(ProceduralTexture::kGenerated), readable->m_GenerationState) << m_Log.Text();
    EXPECT_EQ(2, shared->m_AlphaSourceType) << "the source's texture is left as it was";
    m_System->WaitFinished();
    EXPECT_FALSE(m_System->IsProcessing());

    // A copy of a frozen material keeps the frozen textures and queues nothing.
    source->FreezeAndReleaseSourceData();
    ProceduralMaterial* frozen = source->Clone();
    ASSERT_NE(nullptr, frozen);
    m_Objects.push_back(frozen);
    frozen->RebuildTextures();
    EXPECT_EQ(shared, frozen->GetTextures()[0].GetProceduralTexture());
    EXPECT_EQ(0, frozen->m_PendingGenerations);
    EXPECT_EQ(0u, m_System->GetQueuedWorkerMessageCount());
    SetSubstanceSystemPtr(installed);
}

// Every generation handed every input and asked for every output, whatever had changed: a rebuild
// with nothing changed made all the images again, and a texture whose image was lost waited for an
// input change as any other.
TEST_F(SubstanceWorkerTest, AGenerationMakesOnlyTheOutputsThatChangedInputsAlterOrThatHaveNoValidImage)
{
    // Two outputs: "colour" (uid 10) alters the checker (20) only; the gradient (21) takes no input.
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "pair", 3);
    const uint32_t colour = AddSubstanceInput(graph, 10, kSubstanceInputFloat4, "colour", 1, 1, 1, 1);
    const uint32_t light =
        AddSubstanceNode(graph, kSubstanceNodeUniform, {1, 1, 1, 1}, kSubstanceNoNode, kSubstanceNoNode, colour);
    const uint32_t dark = AddSubstanceNode(graph, kSubstanceNodeUniform, {0, 0, 0, 1});
    AddSubstanceOutput(graph, 20, AddSubstanceNode(graph, kSubstanceNodeChecker, {2}, light, dark));
    AddSubstanceOutput(graph, 21, AddSubstanceNode(graph, kSubstanceNodeLinearGradient, {0, 0, 0, 1, 1, 1, 1, 1}));
    package.graphs.push_back(graph);
    SubstanceArchiveData* archive = TAVLO_NEW(SubstanceArchiveData, kMemSubstance)();
    archive->m_PackageData = SubstancePackageBytes(package);
    m_Packages.push_back(archive);
    ProceduralTexture* checker = Make<ProceduralTexture>();
    ProceduralTexture* gradient = Make<ProceduralTexture>();
    ProceduralMaterialData data;
    data.m_MaterialInstanceID = Make<ProceduralMaterial>()->GetInstanceID();
    data.SetPackage(archive);
    data.m_PrototypeName = "pair";
    for (int i = 0; i < 2; ++i)
    {
        SubstanceInput input;
        input.name = i == 0 ? "$outputsize" : "colour";
        input.internalIndex = i;
        input.value = i == 0 ? Vector4f(3, 3, 0, 0) : Vector4f(1, 1, 1, 1);
        input.alteredTexturesUID = i == 0 ? std::set<uint32_t>{20, 21} : std::set<uint32_t>{20};
        data.m_Inputs.push_back(input);
    }
    for (ProceduralTexture* texture : {checker, gradient})
    {
        ProceduralTextureData record;
        record.texture = texture;
        const uint64_t uid = texture == checker ? 20 : 21;
        record.m_SubstanceTextureUID = uid << 32 | uid;
        data.m_Textures.push_back(record);
    }
    std::vector<ProceduralMaterialData*> batch = {&data};
    ProceduralMaterial::PackSubstances(batch, m_System->GetContext());
    ASSERT_NE(nullptr, data.GetSubstanceData()) << m_Log.Text();

    const auto generate = [&](bool expected, std::set<ProceduralTexture*> made, int width)
    {
        const int before = m_System->m_GenerationCount.load();
        EXPECT_EQ(expected, m_System->GenerateOutputs(&data));
        EXPECT_EQ(before + (expected ? 1 : 0), m_System->m_GenerationCount.load());
        std::set<ProceduralTexture*> got;
        for (auto& entry : m_System->GetGeneratedOutputs())
        {
            got.insert(static_cast<ProceduralTexture*>(Object::IDToPointer(entry.first)));
            EXPECT_EQ(width, entry.second.level0Width);
            SubstanceSystem::FreeImage(entry.second);
        }
        m_System->GetGeneratedOutputs().clear();
        EXPECT_EQ(made, got);
        for (const SubstanceInput& input : data.m_Inputs)
            EXPECT_EQ(0u, input.flags & (SubstanceInput::kDirty | SubstanceInput::kValueChanged)) << input.name;
        for (ProceduralTextureData& record : data.m_Textures)
            record.m_HasValidOutput = true; // as the upload and the material's sync leave them
    };
    {
        SCOPED_TRACE("first: every input dirty, no output valid");
        generate(true, {checker, gradient}, 8);
    }
    {
        SCOPED_TRACE("nothing changed");
        generate(false, {}, 8);
    }
    {
        SCOPED_TRACE("the colour changed");
        data.m_Inputs[1].value = Vector4f(1, 0, 0, 1);
        data.m_Inputs[1].flags |= SubstanceInput::kValueChanged;
        generate(true, {checker}, 8);
    }
    {
        SCOPED_TRACE("the gradient's texture lost its image");
        data.m_Textures[1].m_HasValidOutput = false;
        generate(true, {gradient}, 8);
    }
    {
        SCOPED_TRACE("readable: every output, every time");
        data.m_Flags |= ProceduralMaterial::kReadable;
        generate(true, {checker, gradient}, 8);
        generate(true, {checker, gradient}, 8);
        data.m_Flags &= ~uint32_t(ProceduralMaterial::kReadable);
    }
    {
        SCOPED_TRACE("every output dirty");
        data.m_Flags |= kProceduralFlagAllOutputsDirty;
        generate(true, {checker, gradient}, 8);
        EXPECT_FALSE(data.IsFlagged(kProceduralFlagAllOutputsDirty));
    }
    {
        SCOPED_TRACE("an integer input's 2.9 is 2");
        data.m_Inputs[0].value = Vector4f(2.9f, 2.9f, 0, 0);
        data.m_Inputs[0].flags |= SubstanceInput::kValueChanged;
        generate(true, {checker, gradient}, 4);
    }
    {
        SCOPED_TRACE("a size baked into the link is never pushed, but still alters its outputs");
        data.EnableFlag(kProceduralFlagConstantSizeAndSeed);
        data.m_Inputs[0].value = Vector4f(5, 5, 0, 0);
        data.m_Inputs[0].flags |= SubstanceInput::kDirty;
        generate(true, {checker, gradient}, 4);
    }
    m_System->Update(false); // the posted errors, if any
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// Through the worker and the material: its setters mark what changed, the generation's state comes
// back with the marks cleared and the textures valid, and a rebuild with nothing changed makes none.
TEST_F(SubstanceWorkerTest, ARebuildWithNothingChangedGeneratesNothingAndASetValueGeneratesAgain)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    const auto rebuild = [&]
    {
        ++material->m_PendingGenerations;
        m_System->QueueSubstance(material, false);
        m_System->WaitFinished();
        EXPECT_EQ(0, material->m_PendingGenerations);
        return m_System->m_GenerationCount.load();
    };
    EXPECT_EQ(1, rebuild());
    ASSERT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
    EXPECT_TRUE(material->GetTextures()[0].m_HasValidOutput);
    EXPECT_EQ(1, rebuild()) << "nothing changed";
    material->SetSubstanceColor("colour", ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(1, rebuild()) << "the value it had";
    material->SetSubstanceColor("colour", ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(2, rebuild());
    ColorRGBA32 pixel;
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    EXPECT_EQ(0, pixel.r);
    EXPECT_EQ(255, pixel.b);
    EXPECT_EQ(2, rebuild()) << "nothing changed since";
    EXPECT_FALSE(m_System->IsProcessing());
}

// A renderer's own copy of a procedural material (renderer.material) was a plain material: it
// showed the source's textures for good and no input set on it ever generated anything.
TEST_F(SubstanceIntegrationTest, ARenderersOwnCopyOfAProceduralMaterialStaysProcedural)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* shared = nullptr;
    ProceduralMaterial* source = UnpackedChecker(*this, m_Archive, "checker", shared);
    source->SetName("Bricks");
    shared->m_SubstanceTextureUID = source->GetTextures()[0].m_SubstanceTextureUID;
    const Lumivex::FastPropertyName mainTex("_MainTex");
    source->GetWritableSavedProperties().m_TexEnvs[mainTex].m_Texture = shared->GetInstanceID();
    source->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_System->WaitFinished();
    ASSERT_EQ(int(ProceduralTexture::kGenerated), shared->m_GenerationState) << m_Log.Text();

    GameObject* owner = Make<GameObject>();
    Material* instance = Material::GetInstantiatedMaterial(source, *owner, true);
    ASSERT_NE(nullptr, instance);
    m_Objects.push_back(instance);
    EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, *owner, true)) << "the owner's own";
    ProceduralMaterial* copy = dynamic_pptr_cast<ProceduralMaterial>(instance);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Bricks (Instance)", copy->GetName());
    EXPECT_NE(0u, copy->m_Flags & kProceduralFlagClone);
    EXPECT_EQ(shared, copy->GetTextures()[0].GetProceduralTexture()) << "shared until its first rebuild";
    EXPECT_EQ(shared->GetInstanceID(), copy->GetSavedProperties().m_TexEnvs.find(mainTex)->second.m_Texture);

    copy->SetSubstanceColor("colour", ColorRGBAf(0, 0, 1, 1));
    copy->RebuildTexturesImmediately();
    ProceduralTexture* own = copy->GetTextures()[0].GetProceduralTexture();
    ASSERT_NE(nullptr, own);
    m_Objects.push_back(own);
    EXPECT_NE(shared, own);
    ASSERT_EQ(int(ProceduralTexture::kGenerated), own->m_GenerationState) << m_Log.Text();
    ColorRGBA32 pixel;
    own->ReadGeneratedPixels(0, 15, 1, 1, &pixel);
    EXPECT_EQ(0, pixel.r);
    EXPECT_EQ(255, pixel.b) << "the copy's blue";
    shared->ReadGeneratedPixels(0, 15, 1, 1, &pixel);
    EXPECT_EQ(255, pixel.r) << "the source keeps its white";
    EXPECT_EQ(own->GetInstanceID(), copy->GetSavedProperties().m_TexEnvs.find(mainTex)->second.m_Texture);
    m_System->WaitFinished();
    SetSubstanceSystemPtr(installed);
}

// A texture's pixels as shared texture data: a readable export copy of its material is generated
// for them and goes again, with the textures it made.
TEST_F(SubstanceIntegrationTest, SharedTextureDataOfAProceduralTextureComesFromAnExportCopyThatGoesAgain)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* source = UnpackedChecker(*this, m_Archive, "checker", texture);
    texture->m_SubstanceTextureUID = source->GetTextures()[0].m_SubstanceTextureUID;
    texture->m_AlphaSource = 0; // DXT5 on the device: no CPU copy of its own
    source->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_System->WaitFinished();
    ASSERT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
    EXPECT_TRUE(texture->m_BakedData.empty());
    const auto count = [](const Tavlo::Type* type)
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(type, found);
        return found.size();
    };
    const size_t materials = count(TypeOf<ProceduralMaterial>()), textures = count(TypeOf<ProceduralTexture>());

    SharedTextureData* shared = texture->AcquireSharedTextureData();
    ASSERT_NE(nullptr, shared) << m_Log.Text();
    EXPECT_EQ(16, shared->GetWidth());
    EXPECT_EQ(16, shared->GetHeight());
    EXPECT_EQ(kTexFormatRGBA32, shared->GetFormat());
    EXPECT_EQ(1, shared->GetImageCount());
    ASSERT_EQ(uint64_t(16 * 16 * 4), shared->GetImagesSize());
    std::vector<ColorRGBA32> expected(16 * 16);
    texture->ReadGeneratedPixels(0, 0, 16, 16, expected.data());
    EXPECT_EQ(0, memcmp(expected.data(), shared->GetRawData(), expected.size() * 4))
        << "the checker, rows bottom first";
    shared->Release();
    EXPECT_EQ(materials, count(TypeOf<ProceduralMaterial>())) << "the copy went";
    EXPECT_EQ(textures, count(TypeOf<ProceduralTexture>())) << "and its textures";
    EXPECT_EQ(texture, source->GetTextures()[0].GetProceduralTexture());
    EXPECT_EQ(0u, source->m_Flags & ProceduralMaterial::kReadable) << "the source is left as it was";

    texture->m_SubstanceTextureUID = uint64_t(99) << 32 | 99; // no output of the copy has this graph UID
    EXPECT_EQ(nullptr, texture->AcquireSharedTextureData());
    EXPECT_EQ(materials, count(TypeOf<ProceduralMaterial>()));
    EXPECT_EQ(nullptr, Make<ProceduralTexture>()->AcquireSharedTextureData()) << "no material";
    m_System->WaitFinished();
    SetSubstanceSystemPtr(installed);
}

// Engine code that queued a frozen material (an animation step, a reload) queued it all the same:
// the queueing had no frozen check, and a rebuild's count taken for it was never given back.
TEST_F(SubstanceWorkerTest, EngineCodeQueueingAFrozenMaterialIsToldOnceAndQueuesNothing)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->SetName("Rock");
    material->FreezeAndReleaseSourceData();
    m_Log.Clear();
    material->RebuildTextures();
    material->RebuildTexturesImmediately(); // returns: nothing is pending
    m_System->QueueSubstance(material, true);
    material->UpdateAnimation(5.0f);
    EXPECT_EQ(0u, m_System->GetQueuedWorkerMessageCount());
    EXPECT_EQ(0, material->m_PendingGenerations);
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(1u, lines.size()) << m_Log.Text();
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_EQ(0u, lines[0].text.rfind("ProceduralMaterial Rock has been frozen with FreezeAndReleaseSourceData() and "
                                      "QueueSubstance() cannot be used anymore.\n",
                                      0))
        << lines[0].text;
    m_System->WaitFinished();
    EXPECT_NE(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    SetSubstanceSystemPtr(installed);
}

// A frozen material kept its package and its image inputs' textures referenced, so neither could
// ever unload although nothing would read them again.
TEST_F(SubstancePictureTest, AFrozenMaterialLetsGoOfItsPackageAndImageInputsAndKeepsItsTextures)
{
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    material->m_SubstancePackage = Make<SubstanceArchive>();
    Generate(material, texture, 0, 0);
    ASSERT_EQ(picture, material->GetSubstanceTexture("picture"));
    material->FreezeAndReleaseSourceData();
    EXPECT_TRUE(material->m_SubstancePackage.IsNull());
    EXPECT_EQ(nullptr, material->GetSubstanceTexture("picture"));
    EXPECT_EQ(nullptr, material->GetSubstanceData());
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << "the textures stay";
    EXPECT_EQ(texture, material->GetTextures()[0].GetProceduralTexture());
}

// The last reference of a SubstanceData released its kit handle on the spot, even while the worker
// owned a batch that might be using it.
TEST_F(SubstancePictureTest, TheLastReferenceReleasesItsHandleThroughTheWorkerWhileItOwnsABatch)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    const auto dropLastReference = [&](ProceduralMaterial* packed)
    {
        const SubstanceHandle* handle = packed->GetSubstanceData()->m_Handle;
        packed->SetSubstanceData(nullptr);
        const auto held =
            std::find_if(m_Packed.begin(), m_Packed.end(),
                         [&](const auto& data) { return data->m_MaterialInstanceID == packed->GetInstanceID(); });
        EXPECT_EQ(1, (*held)->GetSubstanceData()->GetReferenceCount());
        m_Packed.erase(held);
        return handle;
    };
    const auto releasesQueued = [&]
    {
        return std::count_if(m_System->GetQueuedWorkerMessages().begin(), m_System->GetQueuedWorkerMessages().end(),
                             [](const SubstanceSystem::SubstanceMessage& message)
                             { return message.type == SubstanceSystem::kMessageReleaseHandle; });
    };
    ProceduralTexture* idleTexture = nullptr;
    dropLastReference(PackedMaterial(idleTexture));
    EXPECT_EQ(0, releasesQueued()) << "an idle worker: released at once";

    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    // Handed over: the worker owns its batch until an Update copies the picture for it.
    m_System->Update(false);
    ProceduralTexture* otherTexture = nullptr;
    const SubstanceHandle* handle = dropLastReference(PackedMaterial(otherTexture));
    ASSERT_EQ(1, releasesQueued()) << "released through the worker";
    EXPECT_EQ(handle, m_System->GetQueuedWorkerMessages().back().handle);
    EXPECT_NE(nullptr, m_System->GetQueuedWorkerMessages().back().linkedData) << "the bytes go with it";
    m_System->WaitFinished();
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
    EXPECT_EQ(0, releasesQueued());
    EXPECT_FALSE(m_System->IsProcessing());
    SetSubstanceSystemPtr(installed);
}

// Clearing a handle's cache left the converted input images of the materials feeding it in place (the
// material kept no image-input slots), so they were never converted again.
TEST_F(SubstancePictureTest, ImageInputSlotsFollowTheInputsAndAClearedCacheReleasesTheirImages)
{
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    SubstanceArchive* archive = Make<SubstanceArchive>();
    archive->SetPackageData(SubstancePackageBytes(MakeTintedPicturePackage()));
    material->m_SubstancePackage = archive;
    material->AwakeDependencies();
    ASSERT_EQ(0u, material->m_Flags & kProceduralFlagBroken);
    ASSERT_EQ(1u, material->GetTextureInputs().size()) << "one slot for the one image input";
    EXPECT_EQ(picture->GetInstanceID(), material->GetTextureInputs()[0].textureID);
    material->SetSubstanceTexture("picture", nullptr);
    EXPECT_EQ(0, material->GetTextureInputs()[0].textureID);
    material->SetSubstanceTexture("picture", picture);
    EXPECT_EQ(picture->GetInstanceID(), material->GetTextureInputs()[0].textureID);
    Generate(material, texture, 0, 0);
    SubstanceHandle* handle = material->GetSubstanceData()->m_Handle;
    ASSERT_TRUE(m_System->HasImageInputMaterial(handle, material->GetInstanceID()));

    // Materials on the handle (one gone, and the id 0), and one on another handle.
    ProceduralMaterial* sharing = Make<ProceduralMaterial>();
    ProceduralMaterial* gone = Make<ProceduralMaterial>();
    ProceduralTexture* otherTexture = nullptr;
    ProceduralMaterial* elsewhere = PackedMaterial(otherTexture);
    for (ProceduralMaterial* holder : {material, sharing, gone, elsewhere})
    {
        holder->GetTextureInputs().resize(1);
        holder->GetTextureInputs()[0].image = new Image();
    }
    m_System->AddMaterialWithImageInput(handle, sharing->GetInstanceID());
    m_System->AddMaterialWithImageInput(handle, gone->GetInstanceID());
    m_System->AddMaterialWithImageInput(handle, 0);
    m_System->AddMaterialWithImageInput(elsewhere->GetSubstanceData()->m_Handle, elsewhere->GetInstanceID());
    Destroy(gone);
    m_System->QueueSubstance(material, true);
    EXPECT_EQ(nullptr, material->GetTextureInputs()[0].image);
    EXPECT_EQ(nullptr, sharing->GetTextureInputs()[0].image);
    EXPECT_NE(nullptr, elsewhere->GetTextureInputs()[0].image) << "another handle's material keeps its image";
    EXPECT_TRUE(SubstanceSystem::HasMessage(m_System->GetQueuedWorkerMessages(), SubstanceSystem::kMessageClearCache,
                                            material->GetSubstanceData()));
    m_System->WaitFinished();
    EXPECT_FALSE(m_System->IsProcessing());
}

// Packing's renamed UIDs stayed in the material's records and never reached their textures, and a
// readable material's outputs kept no CPU copy with them.
TEST_F(SubstanceIntegrationTest, TexturesTakeTheirPackedOutputsAndReadableMaterialsKeepTheirPixelsAsBakedData)
{
    ProceduralTexture* readableTexture = nullptr;
    ProceduralMaterial* readable = UnpackedChecker(*this, m_Archive, "checker", readableTexture);
    readable->m_Flags |= ProceduralMaterial::kReadable;
    ProceduralTexture* plainTexture = nullptr;
    ProceduralMaterial* plain = UnpackedChecker(*this, m_Archive, "checker", plainTexture);
    for (ProceduralMaterial* material : {readable, plain})
    {
        material->GetTextures()[0].texture->SetProceduralMaterial(material);
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
    }
    m_System->WaitFinished();
    ASSERT_EQ(readable->GetSubstanceData(), plain->GetSubstanceData()) << m_Log.Text();
    EXPECT_NE(readable->GetTextures()[0].GetLinkedUID(), plain->GetTextures()[0].GetLinkedUID())
        << "the second copy of the graph was renamed";
    EXPECT_EQ(readable->GetTextures()[0].m_SubstanceTextureUID, readableTexture->m_SubstanceTextureUID);
    EXPECT_EQ(plain->GetTextures()[0].m_SubstanceTextureUID, plainTexture->m_SubstanceTextureUID);
    EXPECT_EQ(plain->GetTextures()[0].m_SourceUID, plainTexture->m_SourceUID);

    ASSERT_EQ(int(ProceduralTexture::kGenerated), readableTexture->m_GenerationState);
    EXPECT_TRUE(readableTexture->IsBaked());
    EXPECT_EQ(16, readableTexture->m_BakedParameters.width);
    EXPECT_EQ(16, readableTexture->m_BakedParameters.height);
    EXPECT_EQ(int(kTexFormatRGBA32), readableTexture->m_BakedParameters.textureFormat);
    ASSERT_EQ(size_t(16 * 16 * 4), readableTexture->m_BakedData.size());
    std::vector<ColorRGBA32> pixels(16 * 16);
    readableTexture->ReadGeneratedPixels(0, 0, 16, 16, pixels.data());
    EXPECT_EQ(0, std::memcmp(pixels.data(), readableTexture->m_BakedData.data(), pixels.size() * 4))
        << "the baked copy holds the generated pixels, rows bottom first";
    EXPECT_FALSE(plainTexture->IsBaked()) << "a material that is not readable keeps none";
    EXPECT_TRUE(plainTexture->m_BakedData.empty());
}
