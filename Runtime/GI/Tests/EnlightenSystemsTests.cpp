// The real-time GI manager's systems: atlases lit and uploaded, scene syncs from the GI folder, loads and
// unloads, rebuilt kits, material updates, terrain rectangles and freed system data.
#include "Runtime/GI/Tests/GIRuntimeTest.h"

namespace gitests
{
// Follows one atlas from its first binding to its release. first and second are expected to light
// alike, so equal texels at two different offsets show that each system's offset is applied and
// that neither overwrites the other.
TEST_F(GIRuntimeTest, TheKitLightsSystemsIntoTheirPlacesInTheAtlasTextureWhichTheFrameUploadsAndReleasesAfterUse)
{
    EnableRealtimeGI(25);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    AtlasedLitSystem first(1), second(2), reference(3);
    // Each system takes two texels side by side. first fills columns 0 and 1 of row 0, second
    // fills columns 3 and 4 of row 5, and reference at (7, 7) would need column 8.
    m_Settings->SetEnlightenSceneMapping(
        MakeMapping({{first.core.m_Guid, {0, 0}}, {second.core.m_Guid, {3, 5}}, {reference.core.m_Guid, {7, 7}}}));
    ASSERT_NE(nullptr, first.AddTo(*kit, manager));
    ASSERT_NE(nullptr, second.AddTo(*kit, manager));
    // Placed past the atlas's edge: the stored offset is refused and the kit gets no memory.
    EXPECT_EQ(nullptr, reference.AddTo(*kit, manager));
    ASSERT_EQ(1u, manager.GetAtlases().size());
    Texture2D* texture = AtlasTexture(manager);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kAtlasSize, texture->GetDataWidth());
    // Two accepted systems account for the four uses. The refused one must add nothing, because a
    // count left behind would have no removal to take it back.
    EXPECT_EQ(4, manager.GetAtlases().at(kAtlasHash)->m_SystemUseCount.load());

    // The first frame's solve writes; the second hands the texels over and uploads them.
    manager.SetSynchronousMode(true);
    Frame(manager);
    Frame(manager);
    const DynamicOutputTextures& record = *manager.GetAtlases().at(kAtlasHash);
    // The upload clears the flag. A value still set here would mean that texels were handed over
    // but did not reach the texture.
    EXPECT_EQ(0, record.m_NeedsUpload[kDynamicIrradiance].load());
    EXPECT_LE(1u, manager.GetOutputUpdateCount());
    const uint8_t* image = texture->GetRawImageData();
    ASSERT_NE(nullptr, image);
    // Rows are kAtlasSize texels long with four bytes to a texel, so texel (3, 5) starts at byte
    // (5 * kAtlasSize + 3) * 4. The lambda copies the bytes, which keeps later comparisons
    // independent of the image pointer.
    const auto texel = [image](int x, int y)
    { return std::vector<uint8_t>(image + (y * kAtlasSize + x) * 4, image + (y * kAtlasSize + x) * 4 + 4); };
    const std::vector<uint8_t> emitter = texel(0, 0), receiver = texel(1, 0);
    // These three checks come before the comparisons with the second system, which would otherwise
    // also pass on a blank image or on one filled with a single colour.
    EXPECT_NE(std::vector<uint8_t>(4, 0), emitter);
    EXPECT_NE(std::vector<uint8_t>(4, 0), receiver);
    EXPECT_NE(emitter, receiver);
    EXPECT_EQ(emitter, texel(3, 5));
    EXPECT_EQ(receiver, texel(4, 5));
    // Counts nonzero bytes, not texels: 2 systems * 2 texels * 4 bytes = 16 at most. Fewer is
    // allowed because a channel of a lit texel may itself be zero.
    int lit = 0;
    for (int i = 0; i < kAtlasSize * kAtlasSize * 4; ++i)
        lit += image[i] != 0 ? 1 : 0;
    EXPECT_GE(16, lit) << "texels outside the two systems were written";

    // Both systems leave: the next frame releases the atlas and destroys its texture.
    const int textureID = texture->GetInstanceID();
    // The removals are commands, so the flush below has to come before the frame. Only then does
    // the frame find the atlas without users and release it.
    kit->EnqueueRemoveSystem(first.core.m_Guid, 0);
    kit->EnqueueRemoveSystem(second.core.m_Guid, 0);
    kit->FlushCommands();
    Frame(manager);
    EXPECT_TRUE(manager.GetAtlases().empty());
    // Looked up by the ID taken earlier, since the texture pointer must not be used once the
    // object is destroyed.
    EXPECT_EQ(nullptr, Object::IDToPointer(textureID));
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Cannot release texture")) << m_Log.Text();
}

// Clear freed the atlases right after an update whose solve could still be writing into them, and
// while the kit's systems still held their atlas bindings.
TEST_F(GIRuntimeTest, ClearWaitsForTheSolveAndTheSystemsToLeaveBeforeItFreesTheAtlases)
{
    EnableRealtimeGI(25);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    AtlasedLitSystem system(1);
    m_Settings->SetEnlightenSceneMapping(MakeMapping({{system.core.m_Guid, {2, 2}}}));
    ASSERT_NE(nullptr, system.AddTo(*kit, manager));
    const int textureID = AtlasTexture(manager)->GetInstanceID();
    Frame(manager);
    // An update outside synchronous mode does not wait for its solve, so Clear can meet one that
    // is still queued or running and about to write into the atlas.
    manager.Update();
    manager.Clear();
    // The kit reports itself limited while an update is outstanding. False here, together with
    // zero systems, shows that Clear waited for the solve and for the removals, not just for one
    // of them.
    EXPECT_FALSE(kit->IsUpdateLimited());
    EXPECT_EQ(0u, kit->GetNumSystems());
    EXPECT_TRUE(manager.GetAtlases().empty());
    EXPECT_EQ(nullptr, Object::IDToPointer(textureID));
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Cannot release texture")) << m_Log.Text();
}

// Takes one scene through load, lighting, a repeated load and unload. Of its two mapped systems
// one has complete files and the other only part of them, so each stage also shows that a failed
// system leaves nothing behind and does not hold back its neighbour.
TEST_F(GIRuntimeTest, ASceneSyncBringsTheMappedSystemsFromTheGIFolderIntoTheKitWhichLightsTheirTexels)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    // The guid identifies the system and the hash identifies its files and loaded data; the last
    // two values are its column and row in the atlas. The two keys are kept apart because new data
    // for the same system arrives under a new hash.
    const MappedSystem lit{Geo::GeoGuid::Create(0x11, 1), Hash128(0x5151, 1), 2, 3};
    const MappedSystem missing{Geo::GeoGuid::Create(0x22, 1), Hash128(0x5252, 2), 5, 5};
    // The emission differs in each channel, so swapped channels would show up in the decoded
    // texels below.
    const Enlighten::RadSystemCore core = MakeFacingPatchesSystem(lit.guid, {2, 1, 0.5F}, 0.8F, 0.5F);
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash, core));
    // Of the missing system only the input workspace is there: alone it is no system.
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), missing.systemHash, "iws.sse",
                                     WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(missing.guid))));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit, missing}));

    EnlightenRuntimeManager manager;
    manager.SyncRuntimeData(folder.Path());
    const std::string missingText = Hash128ToString(missing.systemHash);
    // The list is compared whole and in order. The input workspace could be opened, so it has no
    // message of its own; the three absent files come first, then the failed load, then the
    // refusal to add the system.
    const std::vector<std::string> errors = {
        "Failed opening GI file: '" + GetRelativeHashFilePath(missing.systemHash, "vis") + "'.\n",
        "Failed opening GI file: '" + GetRelativeHashFilePath(missing.systemHash, "rsc.sse") + "'.\n",
        "Failed opening GI file: '" + GetRelativeHashFilePath(missing.systemHash, "caw") + "'.\n",
        "Failed loading Enlighten system data for hash: 0x" + missingText,
        "Error adding Enlighten system data: " + missingText + ". RadiosityData is missing."};
    EXPECT_EQ(errors, MessagesWith(m_Log, "")) << m_Log.Text();
    m_Log.Clear();
    EXPECT_TRUE(KitHasSystem(manager, lit.systemHash));
    EXPECT_FALSE(KitHasSystem(manager, missing.systemHash));
    EXPECT_EQ(lit.systemHash, manager.GetSystemHash(lit.guid));
    ASSERT_EQ(1u, manager.GetDataManager().GetSystemHashes().size());
    EXPECT_EQ(lit.systemHash, *manager.GetDataManager().GetSystemHashes().begin());
    EXPECT_EQ(1u, manager.GetDataManager().GetRecordCount()) << "the missing system's workspace was dropped";
    const SystemCoreData* litData = manager.GetDataManager().GetSystemData(lit.systemHash);
    ASSERT_NE(nullptr, litData);
    EXPECT_NE(nullptr, litData->m_InputWorkspace);
    EXPECT_NE(nullptr, litData->m_ClusterAlbedoWorkspaceMaterialData);
    // Bringing a system in schedules its material update without any renderer having asked for
    // one.
    EXPECT_EQ(1u, manager.GetScheduledMaterialUpdates().count(lit.guid));

    // Two synchronous frames: the first solves and writes, the second uploads.
    manager.SetSynchronousMode(true);
    Frame(manager);
    Frame(manager);
    Texture2D* texture = AtlasTexture(manager);
    ASSERT_NE(nullptr, texture);
    const uint8_t* image = texture->GetRawImageData();
    ASSERT_NE(nullptr, image);
    // Byte address of texel (2, 3), the system's place in the atlas. The receiver is the next
    // texel in the same row, four bytes further on.
    const uint8_t* emitter = image + (lit.offsetY * kAtlasSize + lit.offsetX) * 4;
    const Enlighten::Rgb emitted = Enlighten::DecodeRgbm(emitter, Enlighten::kRgbmRange);
    // RGBM keeps colour and multiplier in eight bits each, so a decoded value is off by a fraction
    // of the range. Two steps of range / 255 are allowed for that rounding.
    EXPECT_NEAR(2.0F, emitted[0], 2.0F * Enlighten::kRgbmRange / 255.0F);
    EXPECT_NEAR(0.5F, emitted[2], 2.0F * Enlighten::kRgbmRange / 255.0F);
    // The receiver gets half the emission at albedo 0.8.
    const Enlighten::Rgb received = Enlighten::DecodeRgbm(emitter + 4, Enlighten::kRgbmRange);
    // Red worked through: emission 2.0 * 0.5 received * 0.8 albedo = 0.8.
    EXPECT_NEAR(0.8F, received[0], 2.0F * Enlighten::kRgbmRange / 255.0F);
    EXPECT_EQ(0u, manager.GetAtlases().at(kAtlasHash)->m_NeedsUpload[kDynamicIrradiance].load());

    // The same scene again: the lit system's data is there already, so its file is not read (the
    // folder is gone); the missing one, whose workspace went with its failed load, is tried again
    // whole and fails again, once.
    const std::string path = folder.Path();
    // The sync below still gets the old path, so it does try to load. Any attempt to read the lit
    // system again would appear as a further failed open in the log.
    std::filesystem::remove_all(path);
    manager.SyncRuntimeData(path);
    EXPECT_TRUE(KitHasSystem(manager, lit.systemHash));
    // Four files this time. The input workspace fails first because it has gone with the folder,
    // followed by the same three as before.
    const std::vector<std::string> missingFiles = {"Failed opening GI file: '" +
                                                       GetRelativeHashFilePath(missing.systemHash, "iws.sse") + "'.\n",
                                                   errors[0], errors[1], errors[2]};
    EXPECT_EQ(missingFiles, MessagesWith(m_Log, "Failed opening GI file")) << m_Log.Text();

    // The scene goes: its mapping entries with it, and the unload's sync drops system and data; the
    // next frame releases the atlas.
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({}));
    manager.SyncRuntimeData(std::string());
    EXPECT_FALSE(KitHasSystem(manager, lit.systemHash));
    EXPECT_EQ(0u, manager.GetDataManager().GetRecordCount());
    EXPECT_TRUE(manager.GetDataManager().GetSystemHashes().empty());
    // The kit removes systems by command, so its queue is emptied before its own count is read.
    manager.PeekUpdateManager()->FlushCommands();
    EXPECT_EQ(0u, manager.PeekUpdateManager()->GetNumSystems());
    Frame(manager);
    EXPECT_TRUE(manager.GetAtlases().empty());
}

// Reading a system's files and putting the system into the kit are separate stages, and this test
// stops between them. Clear must therefore go through the pending records as well, not just
// through the systems the kit knows.
TEST_F(GIRuntimeTest, ClearDropsTheDataOfSystemsThatNeverEnteredTheKit)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem read{Geo::GeoGuid::Create(0x33, 1), Hash128(0x5353, 3)};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), read.systemHash,
                                          MakeFacingPatchesSystem(read.guid, {1, 1, 1}, 0.5F, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({read}));
    EnlightenRuntimeManager manager;
    SortedHashArray<Hash128> wanted;
    wanted.push_back(read.systemHash);
    // Read but never repaired into the kit: pending, no system.
    ASSERT_TRUE(manager.LoadSystemsData(folder.Path(), wanted));
    ASSERT_EQ(1u, manager.GetDataManager().GetRecordCount());
    EXPECT_FALSE(KitHasSystem(manager, read.systemHash));

    manager.Clear();
    EXPECT_EQ(0u, manager.GetDataManager().GetRecordCount());
    EXPECT_TRUE(manager.GetDataManager().GetPendingSystemHashes().empty());
}

// A system whose solution space could not be had was tried, and its error logged, again at every
// synchronisation (and twice in each), resetting the kit's lighting each time.
TEST_F(GIRuntimeTest, ASystemWithoutSolutionSpaceStaysOutUntilItsDataIsLoadedAgain)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem refused{Geo::GeoGuid::Create(0x41, 1), Hash128(0x6161, 1), 0, 0};
    const MappedSystem kept{Geo::GeoGuid::Create(0x42, 1), Hash128(0x6262, 2), 4, 0};
    for (const MappedSystem& mapped : {refused, kept})
        ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), mapped.systemHash,
                                              MakeFacingPatchesSystem(mapped.guid, {1, 1, 1}, 0.5F, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({refused, kept}));

    // Declared outside the inner block so that it outlives the manager. The manager is destroyed
    // at the end of that block, while this allocator is still installed, and can give back what it
    // took from it; the saved allocator returns only afterwards.
    RefusingGIAllocator allocator;
    Geo::IGeoMemoryAllocator* const saved = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
    {
        EnlightenRuntimeManager manager;
        // Systems enter in the order of their hashes: the first space asked for is the refused one's.
        allocator.refuseDescription = "CpuSystemSolutionSpace";
        // A single refusal is armed. The kept system asks next and gets its space, and so does the
        // refused one when it is tried again at the end.
        allocator.refuseNamed = 1;
        manager.SyncRuntimeData(folder.Path());
        // The message names the system by its guid written as a hash, not by the hash of its data.
        const std::vector<std::string> error = {"Error adding Enlighten system " +
                                                Hash128ToString(GuidToHash128(refused.guid)) +
                                                ": Failed to allocate system solution space."};
        EXPECT_EQ(error, MessagesWith(m_Log, "Error adding")) << m_Log.Text();
        EXPECT_FALSE(KitHasSystem(manager, refused.systemHash));
        EXPECT_TRUE(KitHasSystem(manager, kept.systemHash));
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumSystems());
        // An empty hash is the answer for a guid without a system in the kit, so the failed
        // attempt must not leave a guid entry behind.
        EXPECT_EQ(Hash128(), manager.GetSystemHash(refused.guid));

        // Three more synchronisations of the same scenes change nothing in the kit and log nothing.
        manager.PeekUpdateManager()->EnqueueSetAllUpdateCounters(7);
        // The counters were just set to 7 as a marker that a reset would overwrite. No frame runs
        // in between, since a solve may change them too; 7 read back after the flush means none of
        // the three syncs touched the kit's lighting.
        for (int i = 0; i < 3; ++i)
            manager.SyncRuntimeData(folder.Path());
        manager.PeekUpdateManager()->FlushCommands();
        EXPECT_EQ(7, manager.PeekUpdateManager()->GetAllUpdateCounters()) << "the kit's lighting was reset";
        EXPECT_EQ(error, MessagesWith(m_Log, "Error adding")) << m_Log.Text();
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumSystems());

        // Its scene goes and comes back: its data is read anew, and it is tried, and enters, again.
        m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({kept}));
        // With its mapping entry gone, this sync drops the refused system's data, and with the
        // data goes whatever kept it from being tried. The next sync has to read the files again.
        manager.SyncRuntimeData(std::string());
        m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({refused, kept}));
        manager.SyncRuntimeData(folder.Path());
        EXPECT_TRUE(KitHasSystem(manager, refused.systemHash));
        EXPECT_EQ(2, manager.PeekUpdateManager()->GetNumSystems());
        // The log was not cleared, so the single error is still the one from the first attempt and
        // the successful retry added none.
        EXPECT_EQ(error, MessagesWith(m_Log, "Error adding")) << m_Log.Text();
    }
    Geo::SetMemoryAllocator(saved);
}

// A system the kit would not take (released at once) was recorded as in the kit, silently.
TEST_F(GIRuntimeTest, ASystemTheStoppedKitWillNotTakeIsLoggedOnceAndLeftOut)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem refused{Geo::GeoGuid::Create(0x43, 1), Hash128(0x6363, 3), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), refused.systemHash,
                                          MakeFacingPatchesSystem(refused.guid, {1, 1, 1}, 0.5F, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({refused}));
    EnlightenRuntimeManager manager;
    ASSERT_NE(nullptr, manager.GetUpdateManager());
    // Stopped after it was built but before any system is offered, the kit turns the system down
    // at the last step: data, solution space and atlas binding are already there and have to be
    // undone.
    manager.GetUpdateManager()->StopWorking();
    // Repeated so that a retry on each sync would show as two more errors in the log.
    for (int i = 0; i < 3; ++i)
        manager.SyncRuntimeData(folder.Path());
    const std::vector<std::string> error = {"Error adding Enlighten system " +
                                            Hash128ToString(GuidToHash128(refused.guid)) +
                                            ": Failed to add system to manager."};
    EXPECT_EQ(error, MessagesWith(m_Log, "Error adding")) << m_Log.Text();
    EXPECT_FALSE(manager.HasSystem(refused.systemHash));
    EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumSystems());
    EXPECT_EQ(Hash128(), manager.GetSystemHash(refused.guid));
    // Its atlas binding went with it: the atlas is released by the next frame.
    Frame(manager);
    EXPECT_TRUE(manager.GetAtlases().empty());
}

// One manager goes through all the steps, so each step starts from what the one before left
// behind. After every sync the manager's record, the kit's count, the loaded data and the lookup
// by guid must agree with each other.
TEST_F(GIRuntimeTest, LoadingAndUnloadingScenesKeepsTheKitsSystemsToTheMapping)
{
    EnableRealtimeGI(25);
    TemporaryFolder first;
    TemporaryFolder second;
    const MappedSystem a{Geo::GeoGuid::Create(0x51, 1), Hash128(0x7171, 1), 0, 0};
    const MappedSystem b{Geo::GeoGuid::Create(0x52, 1), Hash128(0x7272, 2), 4, 0};
    // The first scene rebuilt: the same system under new data.
    const MappedSystem rebuilt{a.guid, Hash128(0x7373, 3), 0, 4};
    ASSERT_TRUE(
        WriteEnlightenSystemFiles(first.Path(), a.systemHash, MakeFacingPatchesSystem(a.guid, {1, 1, 1}, 0.5F, 0.5F)));
    ASSERT_TRUE(
        WriteEnlightenSystemFiles(second.Path(), b.systemHash, MakeFacingPatchesSystem(b.guid, {1, 1, 1}, 0.5F, 0.5F)));
    EnlightenRuntimeManager manager;
    struct Step
    {
        const char* what;
        std::vector<MappedSystem> mapping;
        // Only the folder of the scene being loaded. In the second step system a has no files in
        // this folder, so it stays only if its data from the first step is kept and not read
        // again.
        std::string folder;
        // Listed by rising hash, not in mapping order. The last step maps the rebuilt system first
        // but expects b first, because 0x7272 sorts before 0x7373. The comparison with the loaded
        // hashes depends on this order.
        std::vector<Hash128> inKit;
    };
    const std::vector<Step> steps = {
        {"first scene loaded", {a}, first.Path(), {a.systemHash}},
        {"second scene loaded", {a, b}, second.Path(), {a.systemHash, b.systemHash}},
        {"first scene unloaded", {b}, std::string(), {b.systemHash}},
        {"first scene loaded rebuilt", {rebuilt, b}, first.Path(), {b.systemHash, rebuilt.systemHash}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // True in the last step alone, the only one whose mapping begins with the rebuilt system.
        // Its files therefore appear in the first folder after that scene has been unloaded.
        if (step.mapping.front().systemHash == rebuilt.systemHash)
        {
            ASSERT_TRUE(WriteEnlightenSystemFiles(first.Path(), rebuilt.systemHash,
                                                  MakeFacingPatchesSystem(a.guid, {2, 2, 2}, 0.5F, 0.5F)));
        }
        m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems(step.mapping));
        manager.SyncRuntimeData(step.folder);
        manager.PeekUpdateManager()->FlushCommands();
        std::vector<Hash128> inKit;
        for (const Hash128& hash : {a.systemHash, b.systemHash, rebuilt.systemHash})
            if (manager.HasSystem(hash))
                inKit.push_back(hash);
        // HasSystem is the manager's view and GetNumSystems the kit's. Checking both catches a
        // system that one side dropped and the other still holds.
        EXPECT_EQ(step.inKit, inKit);
        EXPECT_EQ(int(step.inKit.size()), manager.PeekUpdateManager()->GetNumSystems());
        std::vector<Hash128> loaded(manager.GetDataManager().GetSystemHashes().begin(),
                                    manager.GetDataManager().GetSystemHashes().end());
        EXPECT_EQ(step.inKit, loaded);
        // In the last step the guid shared by a and rebuilt must lead to 0x7373; an entry left
        // from the first load would still give 0x7171.
        for (const MappedSystem& mapped : step.mapping)
            EXPECT_EQ(mapped.systemHash, manager.GetSystemHash(mapped.guid));
    }
    EXPECT_EQ(std::vector<std::string>(), MessagesWith(m_Log, "")) << m_Log.Text();
}

// Two counts keep an atlas alive: its use by systems in the kit and its use for rendering. The
// test brings the first to zero, then the second, and expects the release only when both are gone.
TEST_F(GIRuntimeTest, AnAtlasCountedForRenderingOutlivesItsSystemsUntilTheMappingNoLongerNamesIt)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x61, 1), Hash128(0x8181, 1), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 0.5F, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit}));
    EnlightenRuntimeManager manager;
    manager.SyncRuntimeData(folder.Path());
    ASSERT_EQ(1u, manager.GetAtlases().count(kAtlasHash));
    manager.MarkAtlasesForRendering();
    manager.MarkAtlasesForRendering();
    EXPECT_EQ(1, manager.GetAtlases().at(kAtlasHash)->m_RenderUseCount.load()) << "counted anew, not added up";

    // The system leaves the kit; the mapping still names the atlas.
    manager.RepairSystemState(SortedHashArray<Hash128>(kMemTempAlloc), false);
    // The repair with an empty list of wanted systems has emptied the kit. Two frames give the
    // release its chance, which the rendering count must prevent.
    Frame(manager);
    Frame(manager);
    EXPECT_EQ(1u, manager.GetAtlases().count(kAtlasHash));
    EXPECT_EQ(0, manager.GetAtlases().at(kAtlasHash)->m_SystemUseCount.load());

    // Changing the mapping does not touch the rendering count. It falls to zero when the atlases
    // are marked again from the new mapping, so the frame straight after this line must still keep
    // the atlas.
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({}));
    Frame(manager);
    EXPECT_EQ(1u, manager.GetAtlases().count(kAtlasHash)) << "released only after a recount";
    manager.MarkAtlasesForRendering();
    Frame(manager);
    EXPECT_TRUE(manager.GetAtlases().empty());
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Cannot release texture")) << m_Log.Text();
}

TEST_F(GIRuntimeTest, ARebuiltKitTakesTheLoadedSystemsAgainAndTheManagerFreesTheirDataAtTheEnd)
{
    // Set before the manager is made, which is when the count is read. With 8 processors, 25%
    // gives 2 workers and 100% gives 8, and that difference is what makes the kit be rebuilt.
    systeminfo::SetProcessorCountOverride(8);
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x33, 1), Hash128(0x5353, 3), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 1, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit}));
    // Held by pointer so that the test can destroy the manager itself and then read what its
    // destruction logged.
    auto manager = std::make_unique<EnlightenRuntimeManager>();
    manager->SyncRuntimeData(folder.Path());
    ASSERT_TRUE(KitHasSystem(*manager, lit.systemHash));
    EXPECT_EQ(2, manager->GetNumWorkerThreads());

    // The next frame sees the new usage and replaces the kit. The new one starts empty and no
    // folder is given, so the system can come back only from data the manager still holds.
    m_Settings->SetRuntimeCPUUsage(100);
    Frame(*manager);
    EXPECT_EQ(8, manager->GetNumWorkerThreads());
    EXPECT_TRUE(KitHasSystem(*manager, lit.systemHash)) << "the new kit has the system again";
    EXPECT_EQ(1u, manager->GetDataManager().GetRecordCount());
    manager.reset();
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Cannot release texture")) << m_Log.Text();
}

TEST_F(GIRuntimeTest, TheSyncHandsTheAtlasTexturesToTheLightmapSettingsAndOneCoefficientSetPerProbeToTheProbes)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x44, 1), Hash128(0x5454, 4), 1, 1};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 1, 0.5F)));
    // The system's directionality image, its two texels at the system's place in the atlas.
    const std::vector<uint8_t> directions = {10, 20, 30, 40, 50, 60, 70, 80};
    // Two texels by one, four bytes each, stored under the system's hash beside its other files.
    // The sync copies them to the system's place in an atlas-sized texture.
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), lit.systemHash, "rgb", WriteDirectionalityImage(2, 1, directions)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit}));
    auto* probes =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
    ASSERT_NE(nullptr, probes);
    LightProbes::LightProbeData data;
    data.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    probes->SetData(data);
    m_Settings->SetLightProbes(probes);

    auto manager = std::make_unique<EnlightenRuntimeManager>();
    manager->SyncRuntimeData(folder.Path());
    ASSERT_NE(nullptr, m_Settings->GetSharedData());
    const auto& realtime = m_Settings->GetSharedData()->realtimeLightmaps;
    ASSERT_EQ(1u, realtime.size());
    const Texture2D* texture = AtlasTexture(*manager);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture->GetInstanceID(), realtime[0].lightmap);
    // The names cross here: the entry's directionality field takes the atlas's
    // m_DirectionalTexture, while its normal field takes m_DirectionalityTexture, the one filled
    // from the image written above.
    EXPECT_EQ(manager->GetAtlases().at(kAtlasHash)->m_DirectionalTexture, realtime[0].directionality);
    const int32_t directionalityID = manager->GetAtlases().at(kAtlasHash)->m_DirectionalityTexture;
    EXPECT_EQ(directionalityID, realtime[0].normal);
    const auto* directionality = dynamic_cast<const Texture2D*>(Object::IDToPointer(directionalityID));
    ASSERT_NE(nullptr, directionality);
    EXPECT_EQ(kAtlasSize, directionality->GetDataWidth());
    const uint8_t* texels = directionality->GetRawImageData();
    // Goes over the whole atlas to show that nothing outside the system was written. For the
    // system at (1, 1), texel (2, 1) with c = 3 reads directions[(2 - 1) * 4 + 3] = 80. The index
    // is evaluated only when inside is true, so it stays within 0 to 7.
    for (int y = 0; y < kAtlasSize; ++y)
        for (int x = 0; x < kAtlasSize; ++x)
        {
            const bool inside = y == lit.offsetY && (x == lit.offsetX || x == lit.offsetX + 1);
            const uint8_t* texel = texels + size_t(y * kAtlasSize + x) * 4;
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(inside ? directions[size_t((x - lit.offsetX) * 4 + c)] : 0, texel[c]) << x << "," << y;
        }

    ASSERT_EQ(3u, manager->GetRealtimeProbeCoefficients().size());
    // The addresses are compared because the probes refer to the manager's own array and hold no
    // copy. The array must be attached again when the number of probes changes and detached before
    // the manager goes.
    EXPECT_EQ(&manager->GetRealtimeProbeCoefficients(), probes->GetRealtimeCoefficients());
    for (const SphericalHarmonicsL2& coefficients : manager->GetRealtimeProbeCoefficients())
        for (const float value : coefficients.sh)
            EXPECT_EQ(0.0F, value);

    // The probes change their count: the coefficients follow, attached again.
    data.positions.push_back(Vector3f(0, 0, 1));
    probes->SetData(data);
    manager->SyncRuntimeData(folder.Path());
    EXPECT_EQ(4u, manager->GetRealtimeProbeCoefficients().size());
    EXPECT_EQ(&manager->GetRealtimeProbeCoefficients(), probes->GetRealtimeCoefficients());

    // A manager going away lets go of the probes before its array goes.
    manager.reset();
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    // The settings let go of the probes before the test destroys them, so that no reference to a
    // dead object stays for the tests that follow.
    m_Settings->SetLightProbes(nullptr);
    DestroySingleObject(probes);
}

TEST_F(GIRuntimeTest, MaterialUpdatesAreScheduledByRendererAndForAllSystemsAndWaitWhileRealtimeGIIsOff)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x55, 1), Hash128(0x5555, 5), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 1, 0.5F)));
    TestSceneMapping stored;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    stored.atlases.push_back(atlas);
    EnlightenSystemInformation system;
    // The system is described by two hashes: this one is its guid in hash form, the one below
    // names its data. Scheduled updates are listed by guid.
    system.inputSystemHash = GuidToHash128(lit.guid);
    system.radiositySystemHash = lit.systemHash;
    stored.systems.push_back(system);
    const int rendererID = 4242;
    EnlightenRendererInformation renderer;
    renderer.renderer = PPtr<Object>(rendererID);
    stored.renderers.push_back(renderer);
    EnlightenSceneMapping mapping;
    // The mapping is filled by writing the stored form and reading it back, so the renderer lookup
    // below works on data that went through serialisation.
    ASSERT_TRUE(TransferTest::Read(mapping, TransferTest::Write(stored)));
    m_Settings->SetEnlightenSceneMapping(mapping);

    EnlightenRuntimeManager manager;
    // Scheduled before anything is loaded. The renderer is resolved through the mapping alone, and
    // the request waits until a frame finds the system in the kit.
    EXPECT_TRUE(manager.ScheduleMaterialUpdate(rendererID));
    EXPECT_EQ(Guids{lit.guid},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()));
    manager.SyncRuntimeData(folder.Path());
    Frame(manager);
    EXPECT_TRUE(manager.GetScheduledMaterialUpdates().empty());

    GetGISettings().m_EnableRealtimeLightmaps = false;
    // No renderer in the mapping has ID 4243, so the call returns false and schedules nothing. The
    // known renderer is accepted even while GI is off.
    EXPECT_FALSE(manager.ScheduleMaterialUpdate(rendererID + 1));
    EXPECT_TRUE(manager.GetScheduledMaterialUpdates().empty());
    EXPECT_TRUE(manager.ScheduleMaterialUpdate(rendererID));
    Frame(manager);
    EXPECT_EQ(Guids{lit.guid},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()))
        << "kept while GI is off";

    GetGISettings().m_EnableRealtimeLightmaps = true;
    Frame(manager);
    EXPECT_TRUE(manager.GetScheduledMaterialUpdates().empty());
    manager.UpdateAllMaterials();
    EXPECT_EQ(Guids{lit.guid},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()));
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Failed to issue albedo update.")) << m_Log.Text();

    // Baking switched on or off schedules every system; set again to what it is, nothing.
    Frame(manager);
    // The frame above empties what UpdateAllMaterials scheduled, so anything found from here on
    // comes from the baking switch. It is off to begin with, which makes this call no change.
    manager.SetIsBakingLightmaps(false);
    EXPECT_TRUE(manager.GetScheduledMaterialUpdates().empty());
    manager.SetIsBakingLightmaps(true);
    EXPECT_EQ(Guids{lit.guid},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()));
}

TEST_F(GIRuntimeTest, ATerrainRectangleSchedulesTheChunksItTouches)
{
    // A 4 x 2 terrain (renderer 40) in systems 0-7, chunk (c, r) in system r * 4 + c, and renderer 90
    // in a system of its own.
    std::vector<EnlightenRendererInformation> renderers;
    std::vector<EnlightenSystemInformation> systems;
    for (int s = 0; s < 9; ++s)
    {
        EnlightenSystemInformation system;
        // rendererIndex and rendererSize select a run of the renderer list. System s owns just
        // entry s, so the two lists have to be filled in step.
        system.rendererIndex = uint32_t(s);
        system.rendererSize = 1;
        system.inputSystemHash = Hash128(0x700 + s, 1);
        systems.push_back(system);
        EnlightenRendererInformation info;
        // The first eight entries name the same renderer, one for each chunk, so the renderer ID
        // alone cannot tell which chunk is meant; the rectangle has to.
        info.renderer = PPtr<Object>(s < 8 ? 40 : 90);
        info.systemId = s;
        renderers.push_back(info);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(mapping.SetData(renderers, systems, {}, {atlas}, {{0, 4, 2}}));
    m_Settings->SetEnlightenSceneMapping(mapping);
    auto chunk = [](int column, int row) { return Hash128ToGuid(Hash128(0x700 + row * 4 + column, 1)); };

    struct Case
    {
        Rectf rect;
        Guids scheduled;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rectangles are fractions of the terrain, given as x, y, width and height. In the first, x
    // runs from 0.3 to 0.7, times 4 columns gives 1.2 to 2.8, so columns 1 and 2; y from 0.6 to
    // 0.8, times 2 rows, gives 1.2 to 1.6, so row 1. The second ends exactly on the borders at
    // 0.25 and 0.5 and must not take in the chunks beyond them. The others cover clamping, a
    // rectangle wholly outside, and NaN.
    const Case cases[] = {
        {Rectf(0.3F, 0.6F, 0.4F, 0.2F), {chunk(1, 1), chunk(2, 1)}},
        {Rectf(0.0F, 0.0F, 0.25F, 0.5F), {chunk(0, 0)}},
        {Rectf(-1.0F, -1.0F, 5.0F, 5.0F),
         {chunk(0, 0), chunk(1, 0), chunk(2, 0), chunk(3, 0), chunk(0, 1), chunk(1, 1), chunk(2, 1), chunk(3, 1)}},
        {Rectf(2.0F, 0.0F, 1.0F, 1.0F), {}},
        {Rectf(nan, nan, nan, nan), {}},
    };
    for (const Case& c : cases)
    {
        // A new manager for each case starts with an empty schedule. The call returns true even
        // when no chunk is touched, because the terrain itself is known.
        EnlightenRuntimeManager manager;
        EXPECT_TRUE(manager.ScheduleTerrainMaterialUpdate(40, c.rect));
        Guids expected = c.scheduled;
        // The schedule is read in the order of its container, so the expected guids are sorted and
        // not left in chunk order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected,
                  Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()))
            << c.rect.x << " " << c.rect.y << " " << c.rect.width << " " << c.rect.height;
    }
    // Not a chunked terrain: scheduled as a renderer; unknown: nothing.
    EnlightenRuntimeManager manager;
    EXPECT_TRUE(manager.ScheduleTerrainMaterialUpdate(90, Rectf(0, 0, 1, 1)));
    // Renderer 90 belongs to system 8, whose hash is 0x700 + 8 = 0x708. The rectangle plays no
    // part for it.
    EXPECT_EQ(Guids{Hash128ToGuid(Hash128(0x708, 1))},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()));
    EXPECT_FALSE(manager.ScheduleTerrainMaterialUpdate(91, Rectf(0, 0, 1, 1)));
}

// The C library's allocator that tells when one watched block is freed.
class WatchingGIAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* MallocAligned(size_t size, size_t alignment, const char* description) override
    {
        return m_Plain.MallocAligned(size, alignment, description);
    }
    void FreeAligned(void* pointer, const char* description) override
    {
        // The null test matters before Watch is called: the watched pointer is still null then,
        // and freeing null would otherwise count as a match.
        if (pointer != nullptr && pointer == m_Watched.load())
        {
            // The flag is set under the mutex so that a waiter cannot miss the notice between
            // checking the flag and going to sleep. It is not cleared again, so one allocator
            // watches for one free.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Freed = true;
            m_Changed.notify_all();
        }
        m_Plain.FreeAligned(pointer, description);
    }
    // The pointer is atomic because the test sets it while the kit's threads may be freeing
    // memory. It is compared and not read through, so it may go on naming a block that is already
    // gone.
    void Watch(const void* pointer) { m_Watched = pointer; }
    // True as soon as the watched block is freed; false when it is still there after the wait.
    bool WaitForFree(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The predicate makes the wait return at once when the block was freed earlier, and
        // ignores spurious wakes.
        return m_Changed.wait_for(lock, wait, [this] { return m_Freed; });
    }
    bool Freed()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Freed;
    }

private:
    Geo::AnsiAllocator m_Plain;
    std::atomic<const void*> m_Watched{nullptr};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Freed = false;
};

// A scene's unload freed a system's data while the kit's command thread could still be reading it.
TEST_F(GIRuntimeTest, AnUnloadedScenesSystemDataIsFreedOnlyAfterTheKitHasRunEveryCommandBeforeIt)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x44, 1), Hash128(0x5454, 4), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 1, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit}));
    EnlightenRuntimeManager manager;
    manager.SyncRuntimeData(folder.Path());
    ASSERT_TRUE(KitHasSystem(manager, lit.systemHash));
    Frame(manager);
    const SystemCoreData* data = manager.GetDataManager().GetSystemData(lit.systemHash);
    ASSERT_NE(nullptr, data);
    ASSERT_NE(nullptr, data->m_RadSystemCore);

    WatchingGIAllocator watching;
    Geo::IGeoMemoryAllocator* const saved = Geo::GetMemoryAllocator();
    // The system's data was allocated before this switch and is freed after it, so this allocator
    // and the saved one must use the same heap.
    Geo::SetMemoryAllocator(&watching);
    watching.Watch(data->m_RadSystemCore);
    // A slow command ahead of the unload's: while it runs the kit may still read the system, so
    // nothing of the system may be freed before it ends.
    std::atomic<bool> freedWhileKitBusy{false};
    // Holds the kit's command thread for up to 300 ms. A free within that time ends the wait early
    // and stores true; if the unload waits its turn, the time runs out and false is stored.
    ASSERT_TRUE(manager.PeekUpdateManager()->EnqueueCommand(
        [&] { freedWhileKitBusy = watching.WaitForFree(std::chrono::milliseconds(300)); }));

    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({}));
    manager.SyncRuntimeData(std::string());
    EXPECT_EQ(0u, manager.GetDataManager().GetRecordCount());
    // Checked before the flush below: the sync itself has to wait for the kit and then free the
    // data, not leave that to a later frame.
    EXPECT_TRUE(watching.Freed()) << "the unload frees the system's data";
    // The slow command has finished once the flush returns, so its result is final when it is
    // read.
    manager.PeekUpdateManager()->FlushCommands();
    EXPECT_FALSE(freedWhileKitBusy.load());
    Frame(manager);
    // Restored while watching still exists. It was declared after the manager and is destroyed
    // before it, so the manager's destruction must already go through the saved allocator.
    Geo::SetMemoryAllocator(saved);
}
} // namespace gitests
