/*
 * Runs material generations against a download cache in a temporary folder and checks when cache
 * files are written, used in place of a generation, or deleted as damaged. Generate queues a
 * material, waits for the substance system and returns the texture's pixels. The system's
 * generation count then tells whether the outputs were really made or came from a file. Several
 * tests damage a file by appending one byte. The fixture replaces the cache folder, the identifier
 * function and the current cache, which outlive a test, and resets them afterwards.
 */
#include "Runtime/Procedural/Tests/SubstanceWorkerTest.h"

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
    // The base fixture comes first, then the folder and the identifier, and the cache last, so
    // that it is made current with both already in place.
    void SetUp() override
    {
        SubstanceWorkerTest::SetUp();
        m_PreviousRoot = GetFileSystem().GetUserAppCacheFolder();
        GetFileSystem().SetUserAppCacheFolder(m_Folder.Path());
        SetDefaultApplicationIdentifierForCacheFunction(&CacheTestIdentifier);
        CachingManager& manager = GetCachingManager();
        manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
        // Waits until the cache reports ready, so that no test body runs while its folder is still
        // being indexed.
        while (!manager.GetIsReady())
            Thread::YieldProcessor(); // bounded: the index thread always finishes
    }
    // Undoes SetUp in reverse order: the cache is switched away while its temporary folder is
    // still set, and the base fixture goes last.
    void TearDown() override
    {
        GetCachingManager().SetCurrentCache(std::string(), 0, false);
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        GetFileSystem().SetUserAppCacheFolder(m_PreviousRoot);
        SubstanceWorkerTest::TearDown();
    }
    // Works for generated and cached outputs alike: the texture must end up as kGenerated either
    // way. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    std::vector<ColorRGBA32> Generate(ProceduralMaterial* material, ProceduralTexture* texture)
    {
        // The material is queued directly on the system, so the pending count is set by hand.
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        m_System->WaitFinished();
        // Room for the 8 by 8 block read below.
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
    // The sizes are compared first, so memcmp does not read past the shorter vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ColorRGBA32)) == 0;
}
} // namespace

TEST_F(SubstanceCacheTest, CachedBehaviourWritesOnceAndLaterGenerationsUploadTheFiles)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PackedMaterial(texture);
    material->m_LoadingBehavior = kProceduralCache;
    // The second material further down gets the same value, so its pixels can be compared with
    // these.
    material->GetInputs()[1].value = Vector4f(1, 0.5f, 0, 1);
    EXPECT_FALSE(material->IsCachedDataAvailable());
    const std::vector<ColorRGBA32> generated = Generate(material, texture);
    EXPECT_TRUE(material->IsCachedDataAvailable());
    EXPECT_EQ(1, m_System->m_GenerationCount.load());
    const std::string folder = GetCachingManager().GetCurrentCache()->GetFolder("0000000000000000", false);
    const std::string file = folder + "/20.cache";
    std::vector<std::string> listed;
    ASSERT_TRUE(CachingManager::ReadInfoFile(folder, nullptr, &listed)) << folder;
    // The folder's info file lists exactly the one file that was written.
    EXPECT_EQ(std::vector<std::string>{file}, listed);

    const std::vector<ColorRGBA32> cached = Generate(material, texture);
    EXPECT_EQ(1, m_System->m_GenerationCount.load()) << "no generation: the file stood in";
    EXPECT_TRUE(SamePixels(generated, cached));

    // A damaged file is deleted and generated again; the material wrote its files once, so the
    // next run's material writes the new one, which then serves it.
    {
        // Append mode leaves the original bytes intact, so one extra byte at the end is the whole
        // damage.
        FILE* f = std::fopen(file.c_str(), "ab");
        ASSERT_NE(nullptr, f);
        std::fputc(0, f);
        std::fclose(f);
    }
    EXPECT_FALSE(material->IsCachedDataAvailable()) << "a trailing byte";
    EXPECT_TRUE(SamePixels(generated, Generate(material, texture)));
    // The count goes 1, 1, 2 so far: generated, served from the file, then generated again because
    // the file was damaged.
    EXPECT_EQ(2, m_System->m_GenerationCount.load());
    ProceduralTexture* nextTexture = nullptr;
    // A new material has not written its files yet, so it may write the one that the first
    // material will not write again.
    ProceduralMaterial* next = PackedMaterial(nextTexture);
    next->m_LoadingBehavior = kProceduralCache;
    next->GetInputs()[1].value = Vector4f(1, 0.5f, 0, 1);
    EXPECT_TRUE(SamePixels(generated, Generate(next, nextTexture)));
    // No usable file was left, so this run generates and brings the count to 3; the next one is
    // served from the new file and leaves it there.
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
        // Asks for the outputs anew in this round.
        material->m_Flags |= kProceduralFlagAllOutputsDirty;
        Generate(material, texture);
        // The first Generate counted 1, so rounds 0, 1 and 2 expect 2, 3 and 4. A file written in
        // one round would serve the next and the count would fall behind.
        EXPECT_EQ(2 + round, m_System->m_GenerationCount.load());
        EXPECT_FALSE(IsFileCreated(file));
        std::vector<std::string> listed;
        // The result is not checked, since a list that cannot be read is as good as an empty one
        // here.
        CachingManager::ReadInfoFile(folder, nullptr, &listed);
        // The streamed message is evaluated just when the check fails, so front() is not called on
        // an empty vector.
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
    // Kept so that the limit can be put back before the second generation.
    const int64_t room = cache->GetMaximumDiskSpace();
    cache->SetMaximumDiskSpaceAvailable(0);
    Generate(material, texture);
    const std::string folder = cache->GetFolder("0000000000000000", false);
    EXPECT_FALSE(IsFileCreated(folder + "/20.cache"));
    // The outputs were generated but not stored, so the mark has to stay off; with it set, the
    // later generation would skip the writing.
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
    // The cache reader is called directly, with a data object that holds the material's inputs and
    // textures, so that its answer and its outputs can be examined without the worker.
    ProceduralMaterialData data;
    data.m_LoadingBehavior = kProceduralCache;
    data.m_Inputs = material->GetInputs();
    data.m_Textures = material->GetTextures();
    std::map<int32_t, SubstanceTexture> results;
    std::set<uint32_t> cached;
    EXPECT_FALSE(ReadProceduralCache(data, folder, results, cached));
    EXPECT_TRUE(cached.empty());
    EXPECT_FALSE(IsDirectoryCreated(folder)) << "its list emptied: the folder goes";
    // Images that were read before the failure may be left in the results, and it falls to the
    // caller to free them.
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
    // No list in the folder means nothing was written; both outputs are null because just the
    // result matters.
    EXPECT_FALSE(CachingManager::ReadInfoFile(
        GetCachingManager().GetCurrentCache()->GetFolder("0000000000000000", false), nullptr, nullptr));
}
