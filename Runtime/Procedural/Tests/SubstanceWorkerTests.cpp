/*
 * Drives the procedural system from the main thread and checks what each step leaves in its
 * queues, counts, textures and log. A typical test counts a request in m_PendingGenerations, hands
 * it over with QueueSubstance, and then calls Update for one frame or WaitFinished to run until
 * the system is idle. Results come back as main-thread messages, are uploaded into the textures,
 * and a fence follows the last upload. Some tests skip the queue and call GenerateOutputs on a
 * copy of the material's data, which shows exactly which images one generation makes. Tests of
 * material methods that find the system through the global pointer install the fixture's system
 * there and put the former one back at their end. The two lifetime tests use no fixture, since
 * they create and end the global system themselves.
 */
#include "Runtime/Procedural/Tests/SubstanceWorkerTest.h"

namespace
{

// With no work, Update and WaitFinished must return at once and leave nothing behind, not even a
// message for the worker.
TEST_F(SubstanceWorkerTest, NothingQueuedIsIdle)
{
    EXPECT_FALSE(m_System->IsProcessing());
    m_System->Update(false);
    m_System->WaitFinished();
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0u, m_System->GetQueuedWorkerMessageCount());
}

// Feeds finished outputs straight to the main-thread queue, with no generation, to pin down the
// upload limit of a frame: 100 images take three updates, 40 + 40 + 20.
TEST_F(SubstanceWorkerTest, HundredFinishedMaterialsUploadFortyAFrameAndTheFenceFollowsTheLast)
{
    std::vector<ProceduralTexture*> textures;
    for (int i = 0; i < 100; ++i)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        // Each upload settles one counted generation, so the count has to be there before the
        // message.
        material->m_PendingGenerations = 1;
        textures.push_back(Make<ProceduralTexture>());
        SubstanceSystem::SubstanceMessage ready;
        ready.type = SubstanceSystem::kMessageOutputReady;
        ready.materialID = material->GetInstanceID();
        ready.textureID = textures.back()->GetInstanceID();
        // The buffer comes from the system's own allocation function, because the system takes the
        // image over with the message. Four bytes hold the one RGBA pixel of a 1 by 1 image.
        ready.image.buffer = SubstanceSystem::OnMalloc(4, 16);
        std::memset(ready.image.buffer, 200, 4);
        ready.image.level0Width = ready.image.level0Height = 1;
        m_System->SubmitMainThreadMessage(ready, true);
    }
    // Counts the textures that have received their image so far; called again after each update.
    const auto generated = [&]
    {
        return std::count_if(textures.begin(), textures.end(),
                             [](const ProceduralTexture* t)
                             { return t->m_GenerationState == ProceduralTexture::kGenerated; });
    };
    // The expected values are running totals, so the last step uploads the remaining 20.
    for (int expected : {40, 80, 100})
    {
        // Checked ahead of every update: after 80 uploads there is still no fence, and the third
        // update both uploads the last 20 and posts it.
        EXPECT_EQ(0, m_System->GetPendingFenceCount()) << "no fence before the last upload";
        m_System->Update(false);
        EXPECT_EQ(expected, generated());
    }
    EXPECT_EQ(0, m_System->GetPendingUploadCount());
    EXPECT_EQ(1, m_System->GetPendingFenceCount());
    EXPECT_EQ(1u, m_System->GetQueuedWorkerMessageCount()) << "the fence, queued for the worker";
    // The fence counts as pending until it has gone through the worker and come back, so the
    // system is idle only after this wait.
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
    // The change is made while the first request is still in the queue. The merged message must
    // carry the later state, or the image would come out white.
    material->GetInputs()[1].value = Vector4f(1, 0, 0, 1); // red, changed before the second request
    m_System->QueueSubstance(material, false);
    EXPECT_EQ(1u, m_System->GetQueuedWorkerMessageCount());
    // The merged request gives its count back: two were counted, one message is left, so one
    // generation is pending.
    EXPECT_EQ(1, material->m_PendingGenerations);
    m_System->WaitFinished();
    EXPECT_EQ(0, material->m_PendingGenerations);
    ASSERT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
    EXPECT_EQ(8, texture->GetDataWidth());
    ColorRGBA32 pixel;
    // Row 7 is the top row of the 8 by 8 image. The pixels at x = 0 and x = 7 lie in different
    // checker cells, so one shows the colour input and the other the dark colour.
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    EXPECT_EQ(255, pixel.r) << "the second request's red, top left";
    EXPECT_EQ(0, pixel.g);
    texture->ReadGeneratedPixels(7, 7, 1, 1, &pixel);
    EXPECT_EQ(0, pixel.r) << "the dark cell, top right";
    EXPECT_FALSE(m_System->IsProcessing());
}

// Checks the number of render threads the handle is given for each usage setting, and that the
// image does not depend on that number.
TEST_F(SubstanceWorkerTest, TheProcessorUsageDecidesTheThreadsAGenerationRendersWith)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    SubstanceHandle* handle = material->GetSubstanceData()->m_Handle;
    const int processors = std::max(1, systeminfo::GetProcessorCount());
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // Brings the processor count into 1 to 32. sysconf returns -1 when it cannot tell, and that
    // becomes 1 here.
    const int machine = int(std::max(1L, std::min(online, 32L)));
    // The image is 8 rows high and is split into bands of rows, so 8 is the upper limit for the
    // threads whatever the machine has.
    constexpr int kRows = 8; // the checker's size: no more bands than rows
    // With 6 processors online and reported, half gives min(3, 6, 8) = 3 and all gives 6; with 16,
    // both give 8. The last case goes back to one thread, to see that the number also falls again.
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
        // Without this flag the later rounds would find no changed input and a valid image, and
        // would generate nothing.
        material->m_Flags |= kProceduralFlagAllOutputsDirty;
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        m_System->WaitFinished();
        ASSERT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << m_Log.Text();
        // Starts at 0, which is none of the expected numbers, so a value that was not written
        // would show.
        uint32_t threads = 0;
        ASSERT_EQ(kSubstanceOk, substanceHandleGetRenderThreads(handle, &threads));
        EXPECT_EQ(uint32_t(c.threads), threads);
        std::vector<ColorRGBA32> pixels(size_t(kRows) * kRows);
        texture->ReadGeneratedPixels(0, 0, kRows, kRows, pixels.data());
        // The first round, on one thread, gives the reference image; in that round the comparison
        // below is with itself.
        if (first.empty())
            first = pixels;
        EXPECT_EQ(0, memcmp(first.data(), pixels.data(), pixels.size() * sizeof(ColorRGBA32))) << "the same image";
    }
    // Changing the usage between generations must not log anything either.
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// An input that cannot be applied must not end the pushing of inputs: the error is reported, and
// the colour that stands after it still reaches the kit.
TEST_F(SubstanceWorkerTest, AnImageInputWithoutASlotIsReportedAndTheOtherInputsAreStillPushed)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->SetName("Tiles");
    // Stored data may name an image input of the kit with another property type: no image slot is
    // kept for it.
    SubstanceInput image;
    image.name = "picture";
    // The two types disagree on purpose: the property says float, the kit says image. This is what
    // leaves the input without an image slot.
    image.type = kSubstanceFloat;
    image.internalType = kSubstanceInputImage;
    image.internalIndex = 7;
    // Put at the front so that the faulty input is met first. The other inputs move up by one,
    // which is why the colour is at index 2 below and not at 1.
    material->GetInputs().insert(material->GetInputs().begin(), image);
    material->GetInputs()[2].value = Vector4f(1, 0, 0, 1); // red, after the image input
    // Marks the new value as changed by hand, as the test writes the record directly and not
    // through a setter of the material.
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
    // rfind with position 0 can match at the start alone, so a result of 0 means the line begins
    // with this text. What follows it is left open.
    EXPECT_EQ(0u, lines[0].text.rfind("Failed to apply substance input image Material(Tiles) Error Code (0)", 0))
        << m_Log.Text();
}

// Covers ClearCache of the material: frozen it does nothing, otherwise it drops the cached marks
// at once and leaves the clearing of the handle to the worker.
TEST_F(SubstanceWorkerTest, ClearingTheCacheDropsTheCachedMarksAndQueuesOnceUnlessFrozen)
{
    // ClearCache takes no system as argument and works on the installed one, so the fixture's
    // system stands in for it during this test.
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    ASSERT_NE(nullptr, material->GetSubstanceHandle());
    EXPECT_EQ(material->GetSubstanceData()->m_Handle, material->GetSubstanceHandle());
    material->CacheSubstanceProperty("colour", true);
    ASSERT_TRUE(material->IsSubstancePropertyCached("colour"));
    // The frozen flag is set directly, which keeps the source data and lets the same material be
    // thawed again below.
    material->m_Flags |= ProceduralMaterial::kFrozen;
    material->ClearCache();
    EXPECT_TRUE(material->IsSubstancePropertyCached("colour")) << "a frozen material changes nothing";
    EXPECT_EQ(0u, m_System->GetQueuedWorkerMessageCount());
    // The cast makes the complement an unsigned 32-bit mask, so just the frozen bit is taken out
    // of the flags.
    material->m_Flags &= ~uint32_t(ProceduralMaterial::kFrozen);
    // Two calls in a row while the first message is still queued: the second must find that
    // message and add none of its own.
    material->ClearCache();
    material->ClearCache();
    EXPECT_FALSE(material->IsSubstancePropertyCached("colour"));
    ASSERT_EQ(1u, m_System->GetQueuedWorkerMessageCount()) << "one clearing per handle while queued";
    EXPECT_EQ(SubstanceSystem::kMessageClearCache, m_System->GetQueuedWorkerMessages()[0].type);
    m_System->WaitFinished();
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
    // The fixture's system is destroyed in TearDown, so the global pointer must not keep pointing
    // at it.
    SetSubstanceSystemPtr(installed);
}

// Checks that clearing the queue settles the count of the dropped request, and that the system
// takes new requests afterwards.
TEST_F(SubstanceWorkerTest, ClearedQueueDropsTheGenerationAndEndsIdle)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    // Called before any Update, so the request is still in the queue and has not been handed to
    // the worker.
    m_System->ClearProcessingQueue();
    m_System->WaitFinished();
    // A dropped generation must give its count back; otherwise a wait for this material would
    // never see it reach zero.
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_NE(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    EXPECT_FALSE(m_System->IsProcessing());
    // The window closed with the resume message: the next request generates.
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
}

// Messages name their material by instance ID, so a result can arrive for an object that is gone.
// It must then be dropped without leaving a pending upload or touching the texture.
TEST_F(SubstanceWorkerTest, MaterialDestroyedBeforeItsUploadFreesItsImages)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->Update(false); // handed to the worker
    // Destroy also clears the fixture's own entry for the material. The texture stays alive and
    // can be examined after the wait.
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
    // Just the next thread start is refused, which is the one the first batch asks for.
    RefuseNextThreadStartsForTests(1);
    for (int round = 0; round < 2; ++round)
    {
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        // This wait ends when the material has no pending generation left; the plain wait below
        // also takes in the fence that follows the upload.
        m_System->WaitFinished(material);
        EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << round;
        m_System->WaitFinished();
    }
    // Takes back whatever is left of the refusal, so that it cannot reach the thread of a later
    // test.
    RefuseNextThreadStartsForTests(0);
    // The thread's own refusal and what the system does about it, once for both rounds.
    EXPECT_EQ(2u, m_Log.Count()) << m_Log.Text();
    EXPECT_NE(std::string::npos, m_Log.Text().find("Could not create thread 'TavloSubstanceThread'")) << m_Log.Text();
    EXPECT_NE(std::string::npos, m_Log.Text().find("Failed to start the substance thread")) << m_Log.Text();
}
// Calls the error function directly, with no generation. The error waits as a message, which keeps
// the system busy until Update logs it on the main thread.
TEST_F(SubstanceWorkerTest, WorkerErrorsAreLoggedWithTheirMaterial)
{
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    material->SetName("Bricks");
    m_System->SubstanceThreadErrorMessage("Failed to apply input", material->GetInstanceID(), 7);
    // Instance ID 0 names no material, and the log then says INVALID in place of a name.
    m_System->SubstanceThreadErrorMessage("Failed to apply input", 0, 3);
    EXPECT_TRUE(m_System->IsProcessing());
    m_System->Update(false);
    EXPECT_FALSE(m_System->IsProcessing());
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(2u, lines.size()) << m_Log.Text();
    // The prefix goes as far as the line break, so the whole first line is compared, error code
    // included.
    EXPECT_EQ(0u, lines[0].text.rfind("Failed to apply input Material(Bricks) Error Code (7)\n", 0)) << lines[0].text;
    EXPECT_EQ(0u, lines[1].text.rfind("Failed to apply input Material(INVALID) Error Code (3)\n", 0)) << lines[1].text;
}
// Materials without a kit handle are packed first, all of one Update in one batch, and then generate.
TEST_F(SubstanceWorkerTest, MaterialsWithoutHandlesArePackedTogetherThenGenerated)
{
    SubstanceArchive* archive = Make<SubstanceArchive>();
    // Both materials share this one archive, so that they can be packed into a common handle.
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
            // 2^4 = 16 pixels a side, which the width check at the end relies on.
            input.value = i == 0 ? Vector4f(4, 4, 0, 0) : Vector4f(1, 1, 1, 1);
            material->GetInputs().push_back(input);
        }
        textures.push_back(Make<ProceduralTexture>());
        ProceduralTextureData texture;
        texture.texture = textures.back();
        texture.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
        material->GetTextures().push_back(texture);
        material->m_PendingGenerations = 1;
        // The material has no handle yet, so this queues its integration, one message for each
        // material.
        m_System->QueueSubstance(material, false);
        materials.push_back(material);
    }
    m_System->QueueSubstance(materials[0], false); // a second request while its integration is queued
    EXPECT_EQ(2u, m_System->GetQueuedWorkerMessageCount());
    // The count was 1 for the first request. The second is not queued and takes one off, which
    // leaves 0 although the integration is still waiting.
    EXPECT_EQ(0, materials[0]->m_PendingGenerations) << "the second request is given back";
    // Sets the count back to the one generation that is really on its way, so that it ends at 0
    // and not below.
    materials[0]->m_PendingGenerations = 1;
    m_System->WaitFinished();
    ASSERT_NE(nullptr, materials[0]->GetSubstanceData()) << m_Log.Text();
    EXPECT_EQ(materials[0]->GetSubstanceData(), materials[1]->GetSubstanceData()) << "one batch, one handle";
    // Both textures ask for output 20 of the same prototype. In the shared handle each needs a
    // linked uid of its own, or the results could not be told apart.
    EXPECT_NE(materials[0]->GetTextures()[0].GetLinkedUID(), materials[1]->GetTextures()[0].GetLinkedUID());
    for (int m = 0; m < 2; ++m)
    {
        SCOPED_TRACE(m);
        EXPECT_EQ(0, materials[m]->m_PendingGenerations);
        EXPECT_EQ(int(ProceduralTexture::kGenerated), textures[m]->m_GenerationState);
        EXPECT_EQ(16, textures[m]->GetDataWidth());
        EXPECT_EQ(0u, materials[m]->m_Flags & kProceduralFlagLoading) << "loaded with its first upload";
    }
    // The shared data counts the materials still loading; with both loaded it has to be back at
    // zero.
    EXPECT_EQ(0, materials[0]->GetSubstanceData()->m_LoadingCount);
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}
// A generation raises the handle's memory budget to its working level, and a clearing must bring
// it back to the size set for the data, here 128 MB.
TEST_F(SubstanceWorkerTest, ClearingTheCacheReturnsTheHandleToItsConfiguredBudgetOnce)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    SubstanceData* substance = material->GetSubstanceData();
    substance->SetProceduralMemoryBudget(kCacheSize128MB);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    // Waits for this one material. The upload is done at that point, but the fence behind it may
    // still be under way.
    m_System->WaitFinished(material);
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState) << "uploaded when the wait ends";
    m_System->WaitFinished(); // the fence after the upload
    SubstanceHardResources resources{};
    substanceHandleGetHardResources(substance->m_Handle, &resources);
    // 0x10000000 bytes are 256 MB, twice the configured size.
    EXPECT_EQ(0x10000000u, resources.systemMemoryBudget) << "generated at its working level";
    // With true the call asks for a cache clearing and not for a generation, so no pending
    // generation is counted for it.
    m_System->QueueSubstance(material, true);
    m_System->QueueSubstance(material, true);
    EXPECT_EQ(1u, m_System->GetQueuedWorkerMessageCount()) << "one clearing per handle";
    m_System->WaitFinished();
    substanceHandleGetHardResources(substance->m_Handle, &resources);
    // 0x8000000 bytes are 128 MB, the size set at the start of the test.
    EXPECT_EQ(0x8000000u, resources.systemMemoryBudget) << "back to its configured size";
    // Clearing the handle's cache leaves the image already in the texture alone.
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
}
TEST(SubstanceSystemLifetime, InitializeInstallsOneSystemAndShutdownRemovesIt)
{
    // The test is only meaningful if no system is installed yet, so it stops here otherwise.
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
    // A second Shutdown finds no system and must simply return.
    SubstanceSystem::Shutdown();
}
// The player had no procedural-material system: nothing created one at start-up, so its materials
// never generated. The classes' initialisation makes it and their clean-up ends it.
TEST(SubstanceSystemLifetime, TheClassesInitialisationMakesTheSystemAndTheirCleanUpEndsIt)
{
    ASSERT_EQ(nullptr, GetSubstanceSystemPtr());
    // The order is that of a start-up: runtime, registered initialisers, registration of the
    // classes, then the type manager's passes. The end of the test undoes it in reverse.
    RuntimeInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
    TypeManager::Get().CallInitializeTypes();
    EXPECT_EQ(nullptr, GetSubstanceSystemPtr()) << "after the other classes: at post-initialisation";
    TypeManager::Get().CallPostInitializeTypes();
    SubstanceSystem* system = GetSubstanceSystemPtr();
    // An EXPECT and not an ASSERT: a failure must not skip the clean-up below, and for the same
    // reason the next line tests the pointer before using it.
    EXPECT_NE(nullptr, system);
    EXPECT_TRUE(system == nullptr || !system->IsProcessing());
    TypeManager::Get().CleanupAllTypes();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    RuntimeCleanup();
    EXPECT_EQ(nullptr, GetSubstanceSystemPtr());
}
} // namespace

// Covers the list of animated materials: it takes each one once, drops the destroyed, keeps the
// order of the rest, and is stepped just while the world plays and nothing is loading.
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
    // Announcing a material a second time must not list it twice, or it would be stepped twice a
    // frame.
    m_System->NotifySubstanceCreation(animated[0]);
    m_System->NotifySubstanceCreation(Make<ProceduralMaterial>()); // not animated
    const std::vector<int32_t> listed = {animated[0]->GetInstanceID(), animated[1]->GetInstanceID(),
                                         animated[2]->GetInstanceID()};
    EXPECT_EQ(listed, m_System->GetAnimatedMaterials()) << "listed once each, animated ones only";
    // The ID is taken before the object is destroyed, as it cannot be read afterwards.
    const int32_t gone = animated[1]->GetInstanceID();
    Destroy(animated[1]);
    // The playing state is global, so it is kept here and restored right after the last update.
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(false);
    m_System->Update(false);
    EXPECT_EQ(1.0f, animated[0]->m_LastAnimationTime) << "no step while the world is not playing";
    SetIsWorldPlaying(true);
    m_System->Update(true);
    EXPECT_EQ(1.0f, animated[0]->m_LastAnimationTime) << "no step while loading";
    m_System->Update(false);
    SetIsWorldPlaying(wasPlaying);
    // The middle entry is gone and the other two keep their order.
    EXPECT_EQ((std::vector<int32_t>{listed[0], listed[2]}), m_System->GetAnimatedMaterials());
    for (ProceduralMaterial* material : {animated[0], animated[2]})
    {
        // The frame time is 0 here. It lies before the stored 1.0, which counts as time going back
        // and makes the step due.
        EXPECT_EQ(0.0f, material->m_LastAnimationTime);
        EXPECT_EQ(1, material->m_PendingGenerations) << "the step rebuilds";
    }
    m_System->RemoveFromAnimatedSubstanceList(listed[0]);
    // An ID that has already left the list is ignored; the result below differs only by the first
    // material.
    m_System->RemoveFromAnimatedSubstanceList(gone);
    EXPECT_EQ(std::vector<int32_t>{listed[2]}, m_System->GetAnimatedMaterials());
}

// Calls UpdateAnimation directly with chosen times, which tests the rule for a step without the
// system's frame loop.
TEST_F(SubstanceWorkerTest, AnimationStepsWhenTheRatePassedOrTimeWentBack)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(nullptr); // each step only counts its rebuild
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    SubstanceInput time;
    // A step writes the new time into the input of this name, so the material needs one for the
    // effect to be seen.
    time.name = "$time";
    material->GetInputs().push_back(time);
    struct Case
    {
        int rate;
        float last, now;
        bool steps;
    };
    // The rate is in milliseconds and the times are in seconds. From 1.0 to 1.03 are 30 ms, too
    // few for 42; at 1.042 the interval is just reached, which is not enough; 50 ms are. Time
    // going back from 1.0 to 0.5 steps at once. A rate of zero or below never steps, not even when
    // time goes back.
    const Case cases[] = {{42, 1.0f, 1.03f, false}, {42, 1.0f, 1.042f, false}, {42, 1.0f, 1.05f, true},
                          {42, 1.0f, 0.5f, true},   {0, 1.0f, 5.0f, false},    {-3, 1.0f, 0.5f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.last << " -> " << c.now);
        material->m_AnimationUpdateRate = c.rate;
        material->m_LastAnimationTime = c.last;
        material->m_PendingGenerations = 0;
        // -1 is none of the times used, so it shows whether the step wrote the input.
        material->GetInputs()[0].value = Vector4f(-1, 0, 0, 0);
        material->UpdateAnimation(c.now);
        // A skipped step must leave the last time as it is. If it moved along, short frames would
        // add up to nothing and the animation would stand still.
        EXPECT_EQ(c.steps ? c.now : c.last, material->m_LastAnimationTime);
        EXPECT_EQ(c.steps ? c.now : -1.0f, material->GetInputs()[0].value.x);
        EXPECT_EQ(c.steps ? 1 : 0, material->m_PendingGenerations);
    }
    SetSubstanceSystemPtr(installed);
}

// HasMessage searches a queue by message type together with either the kit data or the material.
// Both forms are checked, for hits and for misses.
TEST_F(SubstanceWorkerTest, QueuedMessagesAreFoundByTheirDataOrMaterial)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* packed = PackedMaterial(texture);
    ProceduralMaterial* fresh = Make<ProceduralMaterial>();
    ProceduralMaterial* other = Make<ProceduralMaterial>();
    m_System->QueueSubstance(packed, true);
    // The first call finds nothing loading, queues the integration and returns false; the second
    // finds that message and returns true.
    EXPECT_FALSE(m_System->IsAlreadyLoadingOrQueueIfNot(fresh));
    EXPECT_TRUE(m_System->IsAlreadyLoadingOrQueueIfNot(fresh)) << "its integration is queued";
    const auto& queued = m_System->GetQueuedWorkerMessages();
    using S = SubstanceSystem;
    EXPECT_TRUE(S::HasMessage(queued, S::kMessageClearCache, packed->GetSubstanceData()));
    // The right data with another type is a miss: both have to match.
    EXPECT_FALSE(S::HasMessage(queued, S::kMessageProcessTextures, packed->GetSubstanceData()));
    EXPECT_TRUE(S::HasMessage(queued, S::kMessageAddToIntegration, fresh));
    // The same clearing is found through the material as well as through its data.
    EXPECT_TRUE(S::HasMessage(queued, S::kMessageClearCache, packed));
    EXPECT_FALSE(S::HasMessage(queued, S::kMessageAddToIntegration, other));
    // The cast picks the overload for materials, since a bare nullptr would fit both.
    EXPECT_FALSE(S::HasMessage(queued, S::kMessageAddToIntegration, static_cast<const ProceduralMaterial*>(nullptr)));
    EXPECT_FALSE(S::HasMessage({}, S::kMessageClearCache, packed->GetSubstanceData()));
}

// The system keeps plain references to data and handles, for the memory budget and for materials
// with image inputs. When data is destroyed, those that concern it must go, and those of other
// data must stay.
TEST_F(SubstanceWorkerTest, DestroyedDataLeavesTheBudgetAndItsImageInputMaterials)
{
    ProceduralTexture* texture = nullptr;
    // Both calls use the same variable for the texture. The fixture owns both textures, so losing
    // the first pointer does no harm.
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
    // The form without a handle looks for the material under every handle.
    EXPECT_FALSE(m_System->HasImageInputMaterial(7));
    // Entered again, so that the next call has to remove the entry by itself.
    m_System->AddMaterialWithImageInput(first->m_Handle, 7);
    m_System->NotifySubstanceDataDestroyed(first);
    EXPECT_EQ(nullptr, m_System->GetBudgetedData());
    EXPECT_FALSE(m_System->HasImageInputMaterial(7));
}

namespace
{
// The callback is a plain function without user data, so what it counts has to live outside the
// test.
std::atomic<int> s_OutputsSeen{0};
void CountOutput(SubstanceHandle*, uint32_t, size_t)
{
    s_OutputsSeen.fetch_add(1);
}
} // namespace

// An installed callback replaces the system's own, and setting null brings that one back. The same
// data is generated once under each.
TEST_F(SubstanceWorkerTest, InstalledOutputCallbackTakesTheOutputsUntilTheSystemsIsBack)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    auto data = std::make_unique<ProceduralMaterialData>();
    // A copy of the material's data can be generated right here on the test's thread, without
    // queue or worker.
    data->CopyFromMaterial(*material);
    EXPECT_EQ(&SubstanceSystem::OnOutputCompleted, m_System->GetOutputCallback());
    s_OutputsSeen = 0;
    m_System->SetOutputCallback(&CountOutput);
    ASSERT_TRUE(m_System->GenerateOutputs(data.get()));
    EXPECT_EQ(1, s_OutputsSeen.load());
    // Nothing was collected, so this first run leaves no image to free.
    EXPECT_TRUE(m_System->GetGeneratedOutputs().empty()) << "the system's collection was not called";
    m_System->SetOutputCallback(nullptr);
    EXPECT_EQ(&SubstanceSystem::OnOutputCompleted, m_System->GetOutputCallback());
    // The data's texture still has no valid output, as nothing was uploaded, so the second call
    // generates again.
    ASSERT_TRUE(m_System->GenerateOutputs(data.get()));
    EXPECT_EQ(1, s_OutputsSeen.load());
    // The collected images are keyed by the instance ID of their texture.
    ASSERT_EQ(1u, m_System->GetGeneratedOutputs().count(texture->GetInstanceID()));
    EXPECT_EQ(8, m_System->GetGeneratedOutputs()[texture->GetInstanceID()].level0Width);
    // No upload follows that would take the images over, so the test frees them itself.
    for (auto& entry : m_System->GetGeneratedOutputs())
        SubstanceSystem::FreeImage(entry.second);
}

// ForceSubstanceResults puts given images in the place of the generated ones and frees those it
// replaces.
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
    // Passing the system's own map must change nothing. If the old images were freed first, the
    // map would be filled again with freed buffers.
    m_System->ForceSubstanceResults(m_System->GetGeneratedOutputs()); // the same map: nothing
    ASSERT_EQ(1u, m_System->GetGeneratedOutputs().size());
    EXPECT_EQ(cached[42].buffer, m_System->GetGeneratedOutputs()[42].buffer);
    // The system's map and the cached one hold the same buffer pointer. The entry is removed
    // without freeing, so that the buffer is freed exactly once, on the next line.
    m_System->GetGeneratedOutputs().clear(); // the buffer is the cached map's
    SubstanceSystem::FreeImage(cached[42]);
}

// A wait that reports progress has to end at 1 even if there is nothing to count, where a share of
// the items done cannot be formed.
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
    // Set back to zero, so that the 1 checked below can come only from the second wait.
    progress = 0.0f;
    m_System->WaitFinished(&record);
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_EQ(1.0f, progress);
}

// A generation's state taken back on the main thread put the inputs' values of its queued copy
// over the material's: a value a script set while the generation ran was lost.
TEST_F(SubstanceWorkerTest, ValuesSetWhileAGenerationRunsSurviveItsIntegration)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    // This update hands the queued copy to the worker. Without it the new value would still be
    // merged into the request, and the test would prove nothing.
    m_System->Update(false); // the copy is the worker's now
    material->GetInputs()[1].value = Vector4f(0, 0, 1, 1);
    m_System->WaitFinished();
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    // Taking the result back must leave the user's value alone and copy just what the kit
    // determines, such as the index checked below.
    EXPECT_EQ(1.0f, material->GetInputs()[1].value.z) << "the value set meanwhile";
    EXPECT_EQ(0.0f, material->GetInputs()[1].value.x);
    EXPECT_EQ(1, material->GetInputs()[1].internalIndex) << "the kit index comes from the copy";
    ColorRGBA32 pixel;
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    // White has red 255 and blue has red 0, so this channel tells which of the two values was
    // used.
    EXPECT_EQ(255, pixel.r) << "generated from the queued white";
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    EXPECT_EQ(0, pixel.r) << "the next generation takes the blue";
    EXPECT_EQ(255, pixel.b);
}

// Runs the material's own entry points against the installed system: rebuilding, stopping,
// clearing and the processor usage.
TEST_F(SubstanceWorkerTest, StoppedProcessingDropsQueuedGenerationsAndClearedCachesReachTheHandle)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    // RebuildTextures counts its request itself, unlike QueueSubstance, for which the other tests
    // set the count.
    material->RebuildTextures();
    EXPECT_EQ(1, material->m_PendingGenerations);
    // On return the system is idle and the request is dropped: its count is given back, and the
    // texture has no image.
    ProceduralMaterial::StopProcessing(true);
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(0, material->m_PendingGenerations);
    EXPECT_NE(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    // Queues and waits in one call, so the image is there when it returns. It also shows that
    // stopping did not block later requests.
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
        // A capture of its own for each value, so that every count starts from zero.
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

// Every generation handed every input and asked for every output, whatever had changed: a rebuild
// with nothing changed made all the images again, and a texture whose image was lost waited for an
// input change as any other.
TEST_F(SubstanceWorkerTest, AGenerationMakesOnlyTheOutputsThatChangedInputsAlterOrThatHaveNoValidImage)
{
    // Two outputs: "colour" (uid 10) alters the checker (20) only; the gradient (21) takes no input.
    SubstancePackage package;
    // The 3 is the size as a power of two, which gives the width of 8 expected below.
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "pair", 3);
    const uint32_t colour = AddSubstanceInput(graph, 10, kSubstanceInputFloat4, "colour", 1, 1, 1, 1);
    // The checker's light cells take their colour from the input; the dark ones are a fixed black.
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
        // These sets decide which outputs a changed input makes again: the size alters both, the
        // colour just the checker.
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

    // Runs one generation and compares its result, the textures that got an image and their width
    // with what is expected. Each call leaves the data as a finished round would, so the blocks
    // below depend on each other and on their order.
    const auto generate = [&](bool expected, std::set<ProceduralTexture*> made, int width)
    {
        const int before = m_System->m_GenerationCount.load();
        EXPECT_EQ(expected, m_System->GenerateOutputs(&data));
        // The counter moves only when something was rendered; a call with nothing to do returns
        // false and leaves it alone.
        EXPECT_EQ(before + (expected ? 1 : 0), m_System->m_GenerationCount.load());
        std::set<ProceduralTexture*> got;
        for (auto& entry : m_System->GetGeneratedOutputs())
        {
            got.insert(static_cast<ProceduralTexture*>(Object::IDToPointer(entry.first)));
            // With an empty result this is never reached, so the width given for that case plays
            // no part.
            EXPECT_EQ(width, entry.second.level0Width);
            SubstanceSystem::FreeImage(entry.second);
        }
        m_System->GetGeneratedOutputs().clear();
        EXPECT_EQ(made, got);
        // The marks have to be cleared after a call without output too, or the next round would
        // see old changes.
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
        // Only the texture is marked here and no input, so the one missing image is made and the
        // checker is left out.
        data.m_Textures[1].m_HasValidOutput = false;
        generate(true, {gradient}, 8);
    }
    {
        SCOPED_TRACE("readable: every output, every time");
        // While the material is readable, valid images do not save any work, hence the same call
        // twice with the same result.
        data.m_Flags |= ProceduralMaterial::kReadable;
        generate(true, {checker, gradient}, 8);
        generate(true, {checker, gradient}, 8);
        data.m_Flags &= ~uint32_t(ProceduralMaterial::kReadable);
    }
    {
        SCOPED_TRACE("every output dirty");
        data.m_Flags |= kProceduralFlagAllOutputsDirty;
        generate(true, {checker, gradient}, 8);
        // The flag is used up by the generation; if it stayed set, the following blocks would no
        // longer test their own cause.
        EXPECT_FALSE(data.IsFlagged(kProceduralFlagAllOutputsDirty));
    }
    {
        SCOPED_TRACE("an integer input's 2.9 is 2");
        // 2.9 is cut to 2 and not rounded to 3, so the width is 2^2 = 4 and not 8.
        data.m_Inputs[0].value = Vector4f(2.9f, 2.9f, 0, 0);
        data.m_Inputs[0].flags |= SubstanceInput::kValueChanged;
        generate(true, {checker, gradient}, 4);
    }
    {
        SCOPED_TRACE("a size baked into the link is never pushed, but still alters its outputs");
        data.EnableFlag(kProceduralFlagConstantSizeAndSeed);
        // If it were pushed, 5 would give a width of 2^5 = 32. The images are made again but keep
        // the width of 4 from the block before.
        data.m_Inputs[0].value = Vector4f(5, 5, 0, 0);
        data.m_Inputs[0].flags |= SubstanceInput::kDirty;
        generate(true, {checker, gradient}, 4);
    }
    // Errors from generating are posted as messages and reach the log only in an update, so the
    // log is checked after one.
    m_System->Update(false); // the posted errors, if any
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// Through the worker and the material: its setters mark what changed, the generation's state comes
// back with the marks cleared and the textures valid, and a rebuild with nothing changed makes none.
TEST_F(SubstanceWorkerTest, ARebuildWithNothingChangedGeneratesNothingAndASetValueGeneratesAgain)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    // Queues one rebuild, waits for it, and returns the total number of generations so far. The
    // pending count must come back to zero even when nothing had to be made.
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
    // Setting the value it already has must not mark the input as changed, so the total stays at
    // 1.
    material->SetSubstanceColor("colour", ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(1, rebuild()) << "the value it had";
    // A different value marks the input, and the next rebuild makes the second generation.
    material->SetSubstanceColor("colour", ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(2, rebuild());
    ColorRGBA32 pixel;
    texture->ReadGeneratedPixels(0, 7, 1, 1, &pixel);
    EXPECT_EQ(0, pixel.r);
    EXPECT_EQ(255, pixel.b);
    EXPECT_EQ(2, rebuild()) << "nothing changed since";
    EXPECT_FALSE(m_System->IsProcessing());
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
    // Lines logged up to here are dropped, so that the count below covers only the calls made on
    // the frozen material.
    m_Log.Clear();
    // Four ways into the queue follow: a rebuild, an immediate rebuild, a clearing and an
    // animation step. They must leave no message and no count, and together log a single error.
    material->RebuildTextures();
    material->RebuildTexturesImmediately(); // returns: nothing is pending
    m_System->QueueSubstance(material, true);
    material->UpdateAnimation(5.0f);
    EXPECT_EQ(0u, m_System->GetQueuedWorkerMessageCount());
    // A count left behind here could never be settled, as no message exists that would give it
    // back.
    EXPECT_EQ(0, material->m_PendingGenerations);
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(1u, lines.size()) << m_Log.Text();
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_EQ(0u, lines[0].text.rfind("ProceduralMaterial Rock has been frozen with FreezeAndReleaseSourceData() and "
                                      "QueueSubstance() cannot be used anymore.\n",
                                      0))
        << lines[0].text;
    // With nothing queued this returns at once, and the texture is still without an image.
    m_System->WaitFinished();
    EXPECT_NE(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    SetSubstanceSystemPtr(installed);
}
