/*
 * Checks that shaders are found by current and old names, that dependency lists limit or record
 * those lookups, and that a stored name table reads back correctly. The fixture installs a fresh
 * mapper in the manager context for each test, so the free lookup functions reach it too, and puts
 * the previous one back afterwards. The last two tests leave the mapper aside and read hand-built
 * bytes into a NameToObjectMap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"

namespace
{
class ScriptMapperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The previous manager must be fetched before the next line replaces it, or TearDown would
        // have nothing to restore.
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // The context is restored before the mapper is destroyed, so it never refers to a
        // destroyed object.
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        DestroySingleObject(m_Mapper);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
    }
    // Creates and names a shader and keeps it for TearDown to destroy, but does not register it;
    // the test calls AddShader itself. A test that destroys its shader early must also take it out
    // of m_Shaders.
    Shader* Named(const char* name)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        shader->SetName(name);
        m_Shaders.push_back(shader);
        return shader;
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    std::vector<Shader*> m_Shaders;
};

TEST_F(ScriptMapperTest, OldNamesTranslateOnceExactlyAndOwnNamesComeFirst)
{
    EXPECT_EQ(m_Mapper, &GetScriptMapper());
    Shader* legacy = Named("Legacy Shaders/Diffuse");
    Shader* specular = Named("Legacy Shaders/Specular");
    Shader* splat = Named("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass");
    for (Shader* shader : {legacy, specular, splat})
        m_Mapper->AddShader(*shader);
    // The rows pin how exact the match is: a leading space is accepted for "Diffuse", while a
    // trailing space or a different letter case finds nothing. Old names lead to the shader
    // registered under the current one, as " Glossy" leads to "Legacy Shaders/Specular".
    const struct
    {
        const char* asked;
        Shader* found;
    } cases[] = {
        {"Diffuse", legacy},
        {" Diffuse", legacy},
        {"Diffuse ", nullptr},
        {"diffuse", nullptr},
        {" Glossy", specular},
        {"Specular", specular},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", splat},
        {"Legacy Shaders/Diffuse", legacy},
        {"Diffuse Fast", nullptr}, // its current name is not registered
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, m_Mapper->FindShader(c.asked)) << "'" << c.asked << "'";

    // A registered name wins over the translation of an old one. The spelling with a leading space
    // does not match this new shader and still translates to the legacy one.
    Shader* own = Named("Diffuse");
    m_Mapper->AddShader(*own);
    EXPECT_EQ(own, m_Mapper->FindShader("Diffuse"));
    EXPECT_EQ(legacy, m_Mapper->FindShader(" Diffuse"));
}

TEST_F(ScriptMapperTest, SharedNamesPreferTheLaterUnlessHiddenAndAddingMoves)
{
    Shader* first = Named("Shared");
    Shader* second = Named("Shared");
    m_Mapper->AddShader(*second);
    m_Mapper->AddShader(*first);
    // Order of the index follows insertion; the last dereferenced wins.
    EXPECT_EQ(first, m_Mapper->FindShader("Shared"));
    m_Mapper->AddShader(*second); // moves it behind the first
    EXPECT_EQ(second, m_Mapper->FindShader("Shared"));
    // The two flag values differ only in bit 0: with 0x3D the shader is passed over for the other
    // holder of the name, with 0x3C it is found again although the other bits stay set.
    second->SetHideFlags(0x3D);
    EXPECT_EQ(first, m_Mapper->FindShader("Shared"));
    second->SetHideFlags(0x3C);
    EXPECT_EQ(second, m_Mapper->FindShader("Shared"));

    // Adding a held shader under another name moves it instead of giving it two, so the count is
    // 2: "Shared" for the first and "Elsewhere" for the second.
    m_Mapper->AddBuiltinShader("Elsewhere", PPtr<Shader>(second));
    EXPECT_EQ(first, m_Mapper->FindShader("Shared"));
    EXPECT_EQ(second, m_Mapper->FindShader("Elsewhere"));
    EXPECT_EQ(2u, m_Mapper->GetShaders().GetNameCount());
    EXPECT_TRUE(m_Mapper->RemoveShader(PPtr<Shader>(first)));
    // The second removal returns false because the reference is already out of the map.
    EXPECT_FALSE(m_Mapper->RemoveShader(PPtr<Shader>(first)));
    EXPECT_EQ(nullptr, m_Mapper->FindShader("Shared"));

    // A destroyed shader is skipped, never returned.
    Shader* gone = Named("Gone");
    m_Mapper->AddShader(*gone);
    DestroySingleObject(gone);
    // The shader was the last one pushed, so this drops exactly that pointer and TearDown does not
    // destroy it twice.
    m_Shaders.pop_back();
    EXPECT_EQ(nullptr, m_Mapper->FindShader("Gone"));
}

TEST_F(ScriptMapperTest, ShaderLookupsSearchBakedListsOnlyAndRecordWhatTheyFind)
{
    Shader* specular = Named("Legacy Shaders/Specular");
    m_Mapper->AddShader(*specular);
    std::vector<PPtr<Shader>> dependencies;
    EXPECT_EQ(nullptr, FindLumivexShader("Legacy Shaders/Specular", dependencies, true)) << "baked, empty list";

    // A null reference comes first, so the search has to step over it to reach the real one.
    dependencies.push_back(PPtr<Shader>());
    dependencies.push_back(PPtr<Shader>(specular));
    for (const char* name : {"Legacy Shaders/Specular", "Specular", " Glossy"})
        EXPECT_EQ(specular, FindLumivexShader(name, dependencies, true)) << name;
    EXPECT_EQ(nullptr, FindLumivexShader("Diffuse", dependencies, true));
    EXPECT_EQ(2u, dependencies.size()) << "a baked list is never extended";

    std::vector<PPtr<Shader>> unbaked;
    EXPECT_EQ(specular, FindLumivexShader("Specular", unbaked, false));
    // The same shader asked for by its current name is not recorded a second time, hence the
    // single entry below.
    EXPECT_EQ(specular, FindLumivexShader("Legacy Shaders/Specular", unbaked, false));
    ASSERT_EQ(1u, unbaked.size());
    EXPECT_EQ(specular->GetInstanceID(), unbaked[0].GetInstanceID());
    EXPECT_EQ(nullptr, FindLumivexShader("Nothing", unbaked, false));
}

// One stored entry of the shader-to-name table: the reference (instance identifier outside a
// serialized file), then the name, aligned to 4 bytes.
void AppendNameEntry(std::vector<uint8_t>& bytes, int instanceID, const std::string& name)
{
    AppendWord(bytes, uint32_t(instanceID));
    AppendWord(bytes, 0);
    AppendWord(bytes, 0);
    AppendWord(bytes, uint32_t(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    // Padding is measured on the whole buffer, so the buffer must be aligned when the entry
    // starts. "Shared" has 6 bytes and gets 2 zeros.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

TEST_F(ScriptMapperTest, StoredTableKeepsTheFirstNameOfAReferenceAndOrdersSharedNamesById)
{
    Shader* a = Named("A");
    Shader* b = Named("B");
    // The order in which identifiers are handed out is not assumed; the two shaders are sorted
    // here because the expected winner depends on it.
    Shader* high = a->GetInstanceID() > b->GetInstanceID() ? a : b;
    Shader* low = high == a ? b : a;
    std::vector<uint8_t> bytes;
    AppendWord(bytes, 3);
    AppendNameEntry(bytes, high->GetInstanceID(), "Shared");
    AppendNameEntry(bytes, low->GetInstanceID(), "Shared");
    AppendNameEntry(bytes, high->GetInstanceID(), "Renamed"); // the same reference again: ignored
    NameToObjectMap<Shader> table;
    ReadStreamedInto<false>(table, bytes);
    EXPECT_EQ(2u, table.GetObjectToName().size());
    EXPECT_EQ(2u, table.GetNameCount());
    EXPECT_EQ(high, table.Find(TavloStr("Shared"))) << "rebuilt in ascending identifier: the higher last";
    EXPECT_EQ(nullptr, table.Find(TavloStr("Renamed")));
    // Hiding the winner shows that the lower identifier is still indexed under the shared name.
    high->SetHideFlags(0x3D);
    EXPECT_EQ(low, table.Find(TavloStr("Shared")));
}

TEST_F(ScriptMapperTest, StoredTableWithALyingCountReadsAsEmpty)
{
    Shader* a = Named("A");
    // One count is too large for the single entry that follows, one is negative and one is the
    // largest signed value.
    const int32_t counts[] = {1000, -1, 0x7FFFFFFF};
    for (int32_t count : counts)
    {
        std::vector<uint8_t> bytes;
        AppendWord(bytes, uint32_t(count));
        AppendNameEntry(bytes, a->GetInstanceID(), "A");
        NameToObjectMap<Shader> table;
        // The table starts with an entry, so the empty result shows that a failed read also clears
        // what was there.
        table.Add(TavloStr("Old"), PPtr<Shader>(a));
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        table.Transfer(reader);
        EXPECT_TRUE(table.GetObjectToName().empty()) << count;
        EXPECT_EQ(0u, table.GetNameCount()) << "the index follows the stored half: " << count;
    }
}
} // namespace
