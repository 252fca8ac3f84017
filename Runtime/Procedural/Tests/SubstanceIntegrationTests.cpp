/*
 * Runs procedural materials through packing and generation in the fixture's m_System and checks
 * the flags, counters, messages and pixels they leave behind. A helper builds a small checker
 * material, which a test either queues straight on m_System or drives through material calls such
 * as AwakeFromLoad and ReloadAll. For those calls the test first installs m_System as the global
 * system and puts the former one back at its end. Queued work has landed once WaitFinished
 * returns, so checks on the queue come before it and checks on its results after it.
 */
#include "Runtime/Procedural/Tests/SubstanceWorkerTest.h"

namespace
{
// A checker material of archive without a kit handle, with one texture.
ProceduralMaterial* UnpackedChecker(SubstanceWorkerTest& test, SubstanceArchive* archive, const char* prototype,
                                    ProceduralTexture*& texture);
} // namespace

// Adds one checker archive that a test's materials share, and restores the world's playing state,
// which some tests change. Make is republished as public because UnpackedChecker, a free function,
// has to call it on the fixture.
class SubstanceIntegrationTest : public SubstanceWorkerTest
{
public:
    using SubstanceWorkerTest::Make;

protected:
    void SetUp() override
    {
        SubstanceWorkerTest::SetUp();
        // The playing state is global and outlives the test, so it is saved here before a test can
        // change it; TearDown writes it back.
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
// Returns the material and hands its texture back through the reference. The output's UID and the
// texture pointer go into the material's record only: the texture is not told its UID or its
// owner, so a test that needs those sets them itself or lets AwakeFromLoad link the owner. Passing
// a null archive gives a material that cannot be packed.
ProceduralMaterial* UnpackedChecker(SubstanceWorkerTest& test, SubstanceArchive* archive, const char* prototype,
                                    ProceduralTexture*& texture)
{
    // The downcast holds only when the reference really is a SubstanceIntegrationTest. The callers
    // pass *this from TEST_F bodies of that fixture, whose classes derive from it.
    auto& maker = static_cast<SubstanceIntegrationTest&>(test);
    ProceduralMaterial* material = maker.Make<ProceduralMaterial>();
    material->m_SubstancePackage = archive;
    material->m_PrototypeName = prototype;
    for (int i = 0; i < 2; ++i)
    {
        SubstanceInput input;
        // Input 0 is the size and input 1 the colour. Tests rely on that order when they change
        // the colour through GetInputs()[1].
        input.name = i == 0 ? "$outputsize" : "colour";
        input.internalIndex = i;
        // The output size is given as powers of two: 4 and 4 stand for 2^4 = 16, hence the 16 x 16
        // textures checked further down. The colour starts as white, so a copy tinted red or blue
        // can be told from its source by one channel.
        input.value = i == 0 ? Vector4f(4, 4, 0, 0) : Vector4f(1, 1, 1, 1);
        input.alteredTexturesUID = {20};
        material->GetInputs().push_back(input);
    }
    texture = maker.Make<ProceduralTexture>();
    ProceduralTextureData data;
    data.texture = texture;
    // The same number fills both halves of the 64-bit UID: 20 * 2^32 + 20 = 85899345940. The cast
    // has to come before the shift, because shifting a 32-bit int by 32 is undefined. The low half
    // matches the entry in the inputs' alteredTexturesUID.
    data.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
    material->GetTextures().push_back(data);
    return material;
}
} // namespace

TEST_F(SubstanceIntegrationTest, PackedMaterialsGenerateAndTheirHandleIsTrimmedToItsConfiguredBudget)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = UnpackedChecker(*this, m_Archive, "checker", texture);
    // QueueSubstance is called directly here, so the test enters the pending generation itself;
    // the counter is expected to be back at 0 once the work is finished.
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    // Fatal on failure, because the handle is read through this pointer just below.
    ASSERT_NE(nullptr, material->GetSubstanceData()) << m_Log.Text();
    EXPECT_EQ(int(ProceduralTexture::kGenerated), texture->m_GenerationState);
    SubstanceHardResources resources{};
    substanceHandleGetHardResources(material->GetSubstanceData()->m_Handle, &resources);
    // The expected figure is derived from the budget level kept in the packed data and compared
    // with what the engine reports for the live handle, so a handle left at its working level
    // would fail here.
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
    // The expected result follows one rule: a do-nothing material generates unless the world is
    // playing and nobody asked for it. Playing without a request gives false; playing with a
    // request, or not playing at all, gives true.
    for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}})
    {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << " requested " << c.requested);
        SetIsWorldPlaying(c.playing);
        ProceduralTexture* texture = nullptr;
        ProceduralMaterial* material = UnpackedChecker(*this, m_Archive, "checker", texture);
        material->m_LoadingBehavior = kProceduralDoNothing;
        // The two branches are the two ways into the queue: an explicit request, which counts a
        // pending generation and must raise the request flag at once, and the path a load takes,
        // which does neither here.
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
        // Comparing two bools checks both directions, so a texture generated without need fails
        // just as a missing one does.
        EXPECT_EQ(c.generates, texture->m_GenerationState == int(ProceduralTexture::kGenerated));
        EXPECT_EQ(0, material->m_PendingGenerations);
        EXPECT_FALSE(m_System->IsProcessing());
    }
}

// A failed packing must still bring the pending count down from 1 to 0; otherwise code waiting for
// that count to reach zero would never get through.
TEST_F(SubstanceIntegrationTest, AMaterialThatCannotBePackedGivesItsGenerationBack)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = UnpackedChecker(*this, nullptr, "checker", texture); // no package
    material->m_PendingGenerations = 1;
    m_System->QueueSubstance(material, false);
    m_System->WaitFinished();
    EXPECT_NE(0u, material->m_Flags & kProceduralFlagBroken) << m_Log.Text();
    EXPECT_EQ(0, material->m_PendingGenerations) << "a wait for the material ends";
    // The broken flag is already set at this point, so the rebuild has to return without raising
    // the count again.
    material->RebuildTextures();
    EXPECT_EQ(0, material->m_PendingGenerations) << "a broken material queues nothing";
    EXPECT_FALSE(m_System->IsProcessing());
}

TEST_F(SubstanceIntegrationTest, AwakeQueuesGeneratingMaterialsAndMarksThoseWithoutTexturesOrPackageBroken)
{
    // AwakeFromLoad is given no system and reaches it through the global pointer, so the fixture's
    // system is installed for the length of the test.
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(m_System.get());
    struct Case
    {
        const char* name;
        int behaviour;
        bool package, textures, animated;
        bool queued, broken;
    };
    // The last two columns are the expected results. A missing package breaks a material that has
    // to generate, but not one that is baked and discarded, since that one lives on its stored
    // pixels. The animated do-nothing row is neither queued nor broken, yet must still be listed
    // as animated.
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
        // Clearing the records leaves the texture object itself alive, so its generation state can
        // still be read at the end of the pass.
        if (!c.textures)
            material->GetTextures().clear();
        material->m_LoadingBehavior = c.behaviour;
        if (c.animated)
            material->m_Flags |= kProceduralFlagAnimated;
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The flag, the counter and the queued message are read before WaitFinished, while the
        // work is still waiting. Once it has run, the counter is 0 for queued and unqueued rows
        // alike and could no longer tell them apart.
        EXPECT_EQ(c.broken, (material->m_Flags & kProceduralFlagBroken) != 0);
        EXPECT_EQ(c.queued ? 1 : 0, material->m_PendingGenerations);
        EXPECT_EQ(c.queued, SubstanceSystem::HasMessage(m_System->GetQueuedWorkerMessages(),
                                                        SubstanceSystem::kMessageAddToIntegration, material));
        const auto& animated = m_System->GetAnimatedMaterials();
        // The list holds instance IDs rather than pointers, so the search is made by ID.
        EXPECT_EQ(c.animated, std::find(animated.begin(), animated.end(), material->GetInstanceID()) != animated.end());
        // Ownership is checked only where there is a record to link and the material was not found
        // broken.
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
    // This material is awake but has never generated, which is what sets it apart from the first
    // one in the reload below.
    second->m_LoadingBehavior = kProceduralDoNothing;
    second->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_System->WaitFinished();
    // Taken after the wait, so the first material's own generation is already counted and the
    // checks below can work with differences.
    const int generations = m_System->m_GenerationCount.load();
    ProceduralMaterial::ReloadAll(true, true);
    EXPECT_FALSE(m_System->IsProcessing()) << "the reload ends idle";
    EXPECT_EQ(generations + 1, m_System->m_GenerationCount.load()) << "only the generated material regenerates";
    EXPECT_NE(0u, first->m_Flags & kProceduralFlagReloaded);
    EXPECT_NE(0u, second->m_Flags & kProceduralFlagReloaded);
    EXPECT_NE(int(ProceduralTexture::kGenerated), waiting->m_GenerationState);
    // Without the unload step the generated state no longer decides who takes part: both materials
    // generate, 2 on top of the 1 from the first reload, which makes generations + 3.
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
    // A local object, so the former device must be installed again before this one goes out of
    // scope. The textures are destroyed inside the loop, while it is still the current device.
    NullGfxDevice device;
    SetGfxDevice(&device);
    for (const bool playing : {true, false})
    {
        SCOPED_TRACE(playing ? "playing" : "not playing");
        SetIsWorldPlaying(playing);
        // Built by hand instead of by UnpackedChecker: no package, prototype or inputs are set, so
        // the stored bytes are the source of what is shown.
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->m_LoadingBehavior = kProceduralBakeAndDiscard;
        ProceduralTexture* texture = Make<ProceduralTexture>();
        // One RGBA32 pixel: 1 x 1 at 4 bytes makes the 4 bytes stored here, which agrees with the
        // parameters on the next line.
        texture->m_BakedData = {10, 20, 30, 40};
        texture->m_BakedParameters = {1, 1, 1, kTexFormatRGBA32};
        ASSERT_TRUE(texture->UploadBakedTexture());
        ASSERT_TRUE(texture->IsOnDevice());
        ProceduralTextureData record;
        record.texture = texture;
        material->GetTextures().push_back(record);
        // Read anew in each pass and expected to stay the same, which proves that the reload
        // uploaded the stored pixels instead of generating.
        const int generations = m_System->m_GenerationCount.load();
        ProceduralMaterial::ReloadAll(true, true);
        EXPECT_TRUE(texture->IsOnDevice()) << "shown again after the unload";
        EXPECT_EQ(int(ProceduralTexture::kBaked), texture->m_GenerationState);
        EXPECT_EQ(generations, m_System->m_GenerationCount.load()) << "from its stored pixels, not generated";
        EXPECT_EQ(0, material->m_PendingGenerations);
        EXPECT_NE(0u, material->m_Flags & kProceduralFlagReloaded);
        // Both objects go before the next pass, as ReloadAll works on all materials and would
        // otherwise meet this one again. The material goes first because its record points to the
        // texture.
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
    // The helper fills in the record only; the texture needs the same UID, which its copy is later
    // compared against.
    shared->m_SubstanceTextureUID = source->GetTextures()[0].m_SubstanceTextureUID; // as stored
    const Lumivex::FastPropertyName mainTex("_MainTex");
    // The shader property refers to the texture by instance ID. This gives the test a link that
    // must move to the clone's texture while the source's stays put.
    source->GetWritableSavedProperties().m_TexEnvs[mainTex].m_Texture = shared->GetInstanceID();
    source->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_System->WaitFinished();
    ASSERT_EQ(int(ProceduralTexture::kGenerated), shared->m_GenerationState) << m_Log.Text();
    const int generations = m_System->m_GenerationCount.load();

    ProceduralMaterial* clone = source->Clone();
    ASSERT_NE(nullptr, clone);
    // Clone creates the object outside Make, so it is added to the fixture's list by hand, as are
    // the textures a rebuild creates later.
    m_Objects.push_back(clone);
    EXPECT_NE(0u, clone->m_Flags & kProceduralFlagClone);
    EXPECT_NE(0u, clone->m_Flags & kProceduralFlagStoreLinkedData);
    ASSERT_EQ(1u, clone->GetTextures().size());
    EXPECT_EQ(shared, clone->GetTextures()[0].GetProceduralTexture()) << "shared until the first rebuild";
    EXPECT_EQ(0, clone->m_PendingGenerations);
    // Waiting first lets any work the clone might have queued show up in the count.
    m_System->WaitFinished();
    EXPECT_EQ(generations, m_System->m_GenerationCount.load()) << "the copy's awake generates nothing";

    clone->GetInputs()[1].value = Vector4f(1, 0, 0, 1);
    // Runs the generation before it returns, so the checks that follow need no WaitFinished. This
    // first rebuild is also where the clone flag is dropped and the shared texture is replaced by
    // an own one.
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
    // Reads a single pixel: column 0 of row 15, the last of 16 rows, which is the top one as rows
    // run bottom first. White and red both have 255 in red, so it is the green channel that tells
    // them apart.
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
    // The source's alpha source type was just set to 2 so that the 0 expected on the copy proves a
    // reset, and the 2 checked afterwards proves that the reset did not reach the source.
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
    // Checked without a wait: the export copy has to come back with its generation finished and
    // nothing pending.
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
    // For the earlier clone a rebuild meant a texture of its own. A frozen one must keep the
    // shared texture, and the empty queue is checked directly, with no wait that could have
    // drained it.
    frozen->RebuildTextures();
    EXPECT_EQ(shared, frozen->GetTextures()[0].GetProceduralTexture());
    EXPECT_EQ(0, frozen->m_PendingGenerations);
    EXPECT_EQ(0u, m_System->GetQueuedWorkerMessageCount());
    SetSubstanceSystemPtr(installed);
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
    // Asking again with the instance itself and the same owner has to return it unchanged;
    // otherwise repeated access would pile up copies of copies.
    EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, *owner, true)) << "the owner's own";
    // The call returns a plain Material pointer, so this cast, which gives null for another type,
    // is the actual proof that the copy stayed procedural.
    ProceduralMaterial* copy = dynamic_pptr_cast<ProceduralMaterial>(instance);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Bricks (Instance)", copy->GetName());
    EXPECT_NE(0u, copy->m_Flags & kProceduralFlagClone);
    EXPECT_EQ(shared, copy->GetTextures()[0].GetProceduralTexture()) << "shared until its first rebuild";
    EXPECT_EQ(shared->GetInstanceID(), copy->GetSavedProperties().m_TexEnvs.find(mainTex)->second.m_Texture);

    // Sets the input by name through the public setter, where the clone test writes the value into
    // the input list directly.
    copy->SetSubstanceColor("colour", ColorRGBAf(0, 0, 1, 1));
    copy->RebuildTexturesImmediately();
    ProceduralTexture* own = copy->GetTextures()[0].GetProceduralTexture();
    ASSERT_NE(nullptr, own);
    m_Objects.push_back(own);
    EXPECT_NE(shared, own);
    ASSERT_EQ(int(ProceduralTexture::kGenerated), own->m_GenerationState) << m_Log.Text();
    ColorRGBA32 pixel;
    own->ReadGeneratedPixels(0, 15, 1, 1, &pixel);
    // Blue turns red from 255 to 0, so this channel separates the copy from its white source,
    // which must still read 255 below.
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
    // Counts the live objects of a type. Taken before and after the call, the totals show whether
    // the temporary copy or its textures were left behind.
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
    // 16 * 16 pixels at 4 bytes are 1024 bytes. The size check is fatal because the comparison
    // below reads that many bytes from the raw data.
    ASSERT_EQ(uint64_t(16 * 16 * 4), shared->GetImagesSize());
    std::vector<ColorRGBA32> expected(16 * 16);
    texture->ReadGeneratedPixels(0, 0, 16, 16, expected.data());
    EXPECT_EQ(0, memcmp(expected.data(), shared->GetRawData(), expected.size() * 4))
        << "the checker, rows bottom first";
    // The raw data belongs to the shared object, so it is compared before this release and not
    // touched afterwards.
    shared->Release();
    EXPECT_EQ(materials, count(TypeOf<ProceduralMaterial>())) << "the copy went";
    EXPECT_EQ(textures, count(TypeOf<ProceduralTexture>())) << "and its textures";
    EXPECT_EQ(texture, source->GetTextures()[0].GetProceduralTexture());
    EXPECT_EQ(0u, source->m_Flags & ProceduralMaterial::kReadable) << "the source is left as it was";

    // Changes the UID on the texture alone while the material's record keeps the old one, so the
    // lookup in the export copy finds no match. The result must be null, and the unchanged
    // material count shows that the copy is removed on this path too.
    texture->m_SubstanceTextureUID = uint64_t(99) << 32 | 99; // no output of the copy has this graph UID
    EXPECT_EQ(nullptr, texture->AcquireSharedTextureData());
    EXPECT_EQ(materials, count(TypeOf<ProceduralMaterial>()));
    EXPECT_EQ(nullptr, Make<ProceduralTexture>()->AcquireSharedTextureData()) << "no material";
    m_System->WaitFinished();
    SetSubstanceSystemPtr(installed);
}

// Packing's renamed UIDs stayed in the material's records and never reached their textures, and a
// readable material's outputs kept no CPU copy with them.
TEST_F(SubstanceIntegrationTest, TexturesTakeTheirPackedOutputsAndReadableMaterialsKeepTheirPixelsAsBakedData)
{
    // Both materials come from the same archive and start with the same output UID, 85899345940,
    // so packing them together forces one of the two to be renamed.
    ProceduralTexture* readableTexture = nullptr;
    ProceduralMaterial* readable = UnpackedChecker(*this, m_Archive, "checker", readableTexture);
    readable->m_Flags |= ProceduralMaterial::kReadable;
    ProceduralTexture* plainTexture = nullptr;
    ProceduralMaterial* plain = UnpackedChecker(*this, m_Archive, "checker", plainTexture);
    for (ProceduralMaterial* material : {readable, plain})
    {
        // AwakeFromLoad is not called in this test, so the link from texture to material is set by
        // hand.
        material->GetTextures()[0].texture->SetProceduralMaterial(material);
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
    }
    // One wait after both are queued, so that they are packed together; the shared substance data
    // checked next depends on it.
    m_System->WaitFinished();
    ASSERT_EQ(readable->GetSubstanceData(), plain->GetSubstanceData()) << m_Log.Text();
    EXPECT_NE(readable->GetTextures()[0].GetLinkedUID(), plain->GetTextures()[0].GetLinkedUID())
        << "the second copy of the graph was renamed";
    // The renamed UID has to be the same in the record and in its texture. Both materials are
    // checked because either could be the renamed one.
    EXPECT_EQ(readable->GetTextures()[0].m_SubstanceTextureUID, readableTexture->m_SubstanceTextureUID);
    EXPECT_EQ(plain->GetTextures()[0].m_SubstanceTextureUID, plainTexture->m_SubstanceTextureUID);
    EXPECT_EQ(plain->GetTextures()[0].m_SourceUID, plainTexture->m_SourceUID);

    ASSERT_EQ(int(ProceduralTexture::kGenerated), readableTexture->m_GenerationState);
    EXPECT_TRUE(readableTexture->IsBaked());
    EXPECT_EQ(16, readableTexture->m_BakedParameters.width);
    EXPECT_EQ(16, readableTexture->m_BakedParameters.height);
    EXPECT_EQ(int(kTexFormatRGBA32), readableTexture->m_BakedParameters.textureFormat);
    // Fatal on a mismatch, since the comparison below reads all 1024 bytes of the baked data.
    ASSERT_EQ(size_t(16 * 16 * 4), readableTexture->m_BakedData.size());
    std::vector<ColorRGBA32> pixels(16 * 16);
    readableTexture->ReadGeneratedPixels(0, 0, 16, 16, pixels.data());
    EXPECT_EQ(0, std::memcmp(pixels.data(), readableTexture->m_BakedData.data(), pixels.size() * 4))
        << "the baked copy holds the generated pixels, rows bottom first";
    EXPECT_FALSE(plainTexture->IsBaked()) << "a material that is not readable keeps none";
    EXPECT_TRUE(plainTexture->m_BakedData.empty());
}
