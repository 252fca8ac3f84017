// Quality settings: the built-in levels, the repair table, level switches and the preference, what
// a switch applies (and when it re-applies the resolution), the setters, and the stored record with
// the conversions of older records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A window that only records requests.
class RequestOnlyScreenManager : public ScreenManager
{
public:
    // The resolution test expects a re-applied resolution to request this width, so the 640 here
    // and the 640 it checks have to change together.
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

// Has the shape of a ScreenManagerFactory so that SetUp can install its address. The object comes
// from a plain new, and the fixture gives it up through ReleaseScreenManager rather than deleting
// it.
ScreenManager* MakeQualityScreen()
{
    return new RequestOnlyScreenManager();
}

// The settings under test write to state that outlives them: the stored preference, the texture
// limits, the LOD group manager and the screen manager. SetUp brings these to a known state before
// a test and TearDown undoes the replacements, so tests don't depend on the order they run in.
class QualitySettingsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so the tests can use m_Quality
        // without a null check.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        GetPersistentManager(); // registers the stored-type converters
        // The preference is kept outside the settings object. A value left by an earlier test
        // would be picked up by AwakeFromLoad and change the current level.
        PlayerPrefs::DeleteKey(kGraphicsQualityPreferenceKey);
        Texture::ResetGlobalSettings();
        InitializeLODGroupManager();
        // The factory is saved before it is replaced, and the existing screen manager is released
        // before InitScreenManager, so that the new one is made by MakeQualityScreen.
        m_SavedFactory = GetScreenManagerFactory();
        ReleaseScreenManager();
        SetScreenManagerFactory(&MakeQualityScreen);
        InitScreenManager();
        // The object starts with an empty table. Tests that need levels call Reset first, and a
        // few use the empty state on purpose.
        m_Quality = Make();
    }
    void TearDown() override
    {
        // Destroys what Make handed out, so a test must not destroy these objects itself. A test
        // that registers m_Quality in the manager context also has to set that entry back to null
        // before it ends, or the context would keep a pointer to a destroyed object.
        for (QualitySettings* quality : m_Made)
            DestroySingleObject(quality);
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
        CleanupLODGroupManager();
        // The stripped LOD test leaves the world not playing, which would change the LOD level
        // applied in later tests.
        SetIsWorldPlaying(true);
        PlayerPrefs::DeleteKey(kGraphicsQualityPreferenceKey);
        RuntimeStartupTest::TearDown();
    }
    QualitySettings* Make()
    {
        // The cast is unchecked; it holds because the type asked for is QualitySettings itself.
        QualitySettings* quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(quality);
        return quality;
    }
    // A requested width of -1 stands for no pending request. ClearRequest relies on the default
    // arguments of SetRequestedResolution to bring that value back.
    static bool ResolutionRequested() { return GetScreenManager().GetRequestedWidth() != -1; }
    static void ClearRequest() { GetScreenManager().SetRequestedResolution(); }
    // Reads an older record the way a stored file would be read: the layout and the bytes both
    // come from the Transfer method of Stored, and the reader uses that layout to fit the data to
    // the current fields. Stored therefore has to transfer the same fields on both passes.
    template<class Stored>
    void SafeRead(QualitySettings& quality, Stored& stored)
    {
        const TypeTree tree = StoredLayoutOf(stored);
        BlockedBytes blocks(WriteStreamed<false>(stored));
        // Gives the read a known starting point, with six levels and current index 5. A result
        // such as index 3 from a version 4 record must then come from the conversion and not from
        // what an earlier read left behind.
        quality.Reset();
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        quality.VirtualRedirectTransfer(reader);
        // Ends the read while blocks, whose cacher the reader was given, is still in scope.
        reader.GetCachedReader().End();
    }

    QualitySettings* m_Quality = nullptr;
    // Holds the objects from Make, m_Quality among them, until TearDown destroys them.
    std::vector<QualitySettings*> m_Made;
    ScreenManagerFactory m_SavedFactory = nullptr;
};

TEST_F(QualitySettingsTest, ResetGivesTheSixBuiltinLevelsWithTheLastCurrent)
{
    EXPECT_EQ(0, m_Quality->GetQualitySettingsCount()); // empty as made
    // Set before Reset to show that Reset rebuilds the levels but leaves this value alone: 3 is
    // still there afterwards.
    m_Quality->SetStrippedMaximumLODLevel(3);
    m_Quality->Reset();
    // The order counts as well as the names, because levels are chosen and stored by index.
    const std::vector<core::string> expected = {core::string("Fastest"),   core::string("Fast"),
                                                core::string("Simple"),    core::string("Good"),
                                                core::string("Beautiful"), core::string("Fantastic")};
    EXPECT_EQ(expected, m_Quality->GetQualitySettingsNames());
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    EXPECT_EQ(3, m_Quality->GetStrippedMaximumLODLevel());
    // A few columns of the built-in table, and a newly made level equal to "Fastest".
    const QualitySetting& good = m_Quality->GetQualityForIndex(3);
    EXPECT_EQ(2, good.pixelLightCount);
    EXPECT_EQ(2, good.shadowCascades);
    EXPECT_FLOAT_EQ(40.0f, good.shadowDistance);
    EXPECT_TRUE(good.softVegetation);
    EXPECT_EQ(256, good.particleRaycastBudget);
    EXPECT_EQ(2, m_Quality->GetQualityForIndex(5).antiAliasing);
    EXPECT_EQ(4096, m_Quality->GetQualityForIndex(5).particleRaycastBudget);
    EXPECT_EQ(1, m_Quality->GetQualityForIndex(0).textureQuality);
    EXPECT_EQ(0.3f, m_Quality->GetQualityForIndex(0).lodBias);
    // Comparing the streamed bytes covers the name and the other transferred fields in one step. A
    // changed default in QualitySetting therefore needs the same change in the "Fastest" row, and
    // the other way round.
    EXPECT_EQ(WriteStreamed<false>(m_Quality->GetQualitySettingsTable()[0]),
              []
              {
                  QualitySetting fresh;
                  return WriteStreamed<false>(fresh);
              }());
}

TEST_F(QualitySettingsTest, ConsistencyRepairsEveryRangedValue)
{
    // Both values are floats so that one table can serve int and float fields. The int cases are
    // small whole numbers, which a float holds exactly; NaN is used for a float field alone, since
    // converting it to int is undefined.
    struct Case
    {
        const char* field;
        float raw, repaired;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two kinds of repair appear. Plain ranges clamp to the nearest end, such as textureQuality 11
    // to 10. Fields with a fixed set of values round down to the next one allowed: shadowCascades
    // 3 becomes 2 and 9 becomes 4, while antiAliasing 1 becomes 0 and 5 becomes 4. A lodBias of
    // exactly 0.01 is kept, and NaN ends at that same floor.
    const Case cases[] = {
        {"pixelLightCount", -3, 0},
        {"shadows", -1, 0},
        {"shadows", 7, 2},
        {"shadowResolution", 4, 3},
        {"shadowProjection", 2, 1},
        {"shadowCascades", 3, 2},
        {"shadowCascades", 0, 1},
        {"shadowCascades", 9, 4},
        {"antiAliasing", 1, 0},
        {"antiAliasing", 3, 2},
        {"antiAliasing", 5, 4},
        {"antiAliasing", 9, 8},
        {"shadowDistance", -1, 0},
        {"shadowNearPlaneOffset", -2, 0},
        {"blendWeights", 0, 1},
        {"blendWeights", 3, 2},
        {"blendWeights", 6, 4},
        {"textureQuality", 11, 10},
        {"anisotropicTextures", 3, 2},
        {"vSyncCount", -1, 0},
        {"vSyncCount", 4, 2},
        {"lodBias", 0.01f, 0.01f},
        {"lodBias", nan, 0.01f},
        {"lodBias", 0.02f, 0.02f},
        {"maximumLODLevel", 8, 7},
        {"maximumLODLevel", -1, 0},
    };
    for (const Case& c : cases)
    {
        // Starts from the built-in levels again, so that a value repaired in one case can't hide a
        // failure in the next.
        m_Quality->Reset();
        // Level 1 is not the current one, which is 5 after Reset, so this also shows that the
        // repair reaches levels that are not in use.
        QualitySetting& level = m_Quality->GetQualitySettingsTable()[1];
        // Maps a case's field name to the member it changes. Exactly one of the two pointers is
        // set, and the code below picks int or float by testing i.
        struct Field
        {
            const char* name;
            int* i;
            float* f;
        };
        // The pointers lead into an element of the level table, so they hold as long as the table
        // is not rebuilt. They are made anew in each pass because Reset comes first.
        const Field fields[] = {{"pixelLightCount", &level.pixelLightCount, nullptr},
                                {"shadows", &level.shadows, nullptr},
                                {"shadowResolution", &level.shadowResolution, nullptr},
                                {"shadowProjection", &level.shadowProjection, nullptr},
                                {"shadowCascades", &level.shadowCascades, nullptr},
                                {"antiAliasing", &level.antiAliasing, nullptr},
                                {"shadowDistance", nullptr, &level.shadowDistance},
                                {"shadowNearPlaneOffset", nullptr, &level.shadowNearPlaneOffset},
                                {"blendWeights", &level.blendWeights, nullptr},
                                {"textureQuality", &level.textureQuality, nullptr},
                                {"anisotropicTextures", &level.anisotropicTextures, nullptr},
                                {"vSyncCount", &level.vSyncCount, nullptr},
                                {"lodBias", nullptr, &level.lodBias},
                                {"maximumLODLevel", &level.maximumLODLevel, nullptr}};
        const Field* field = nullptr;
        for (const Field& f : fields)
            if (strcmp(f.name, c.field) == 0)
                field = &f;
        // Stops the test on a case whose name has no entry in fields, before the null pointer
        // would be used.
        ASSERT_NE(nullptr, field) << c.field;
        if (field->i != nullptr)
            *field->i = int(c.raw);
        else
            *field->f = c.raw;
        level.particleRaycastBudget = -7; // never repaired
        m_Quality->CheckConsistency();
        const QualitySetting& repaired = m_Quality->GetQualityForIndex(1);
        // Read through the pointer taken before the repair, which depends on CheckConsistency
        // changing a filled table in place.
        const float value = field->i != nullptr ? float(*field->i) : *field->f;
        // An exact comparison is enough here. It would also catch a NaN left in place, as NaN
        // compares unequal to any number.
        EXPECT_EQ(c.repaired, value) << c.field << " " << c.raw;
        EXPECT_EQ(-7, repaired.particleRaycastBudget);
    }

    // An empty table gets exactly the built-in "Good" level.
    m_Quality->GetQualitySettingsTable().clear();
    // The raw setter stores 4 without looking at the table. Once the repair has added a single
    // level, the index has to come down to 0.
    m_Quality->SetCurrentIndexRaw(4);
    m_Quality->CheckConsistency();
    ASSERT_EQ(1, m_Quality->GetQualitySettingsCount());
    EXPECT_EQ(core::string("Good"), m_Quality->GetCurrent().name);
    EXPECT_EQ(0, m_Quality->GetCurrentIndex());
    QualitySetting builtins[6];
    InitializeDefaultQualitySettings(builtins);
    EXPECT_EQ(WriteStreamed<false>(builtins[3]), WriteStreamed<false>(m_Quality->GetQualitySettingsTable()[0]));
}

TEST_F(QualitySettingsTest, SwitchesClampTheIndexAndKeepTheChoice)
{
    m_Quality->Reset();
    // What reaches the preference is the clamped index, not the argument: -5 is stored as 0 and
    // 100 as 5. The fallback of -1 in the GetInt calls tells a missing key apart from a stored 0.
    m_Quality->SetCurrentIndex(-5, false);
    EXPECT_EQ(0, m_Quality->GetCurrentIndex());
    EXPECT_EQ(0, PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, -1));
    m_Quality->SetCurrentIndex(100, false);
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    EXPECT_EQ(5, PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, -1));
    EXPECT_EQ(2, Texture::GetAnisoLimit()); // the level was applied
    EXPECT_EQ(0, Texture::GetMasterTextureLimit());

    // Names match by case and in full, so "fast" and "Fas" both fail. A failed lookup returns
    // false and leaves the index and the preference at 5.
    EXPECT_FALSE(m_Quality->SetCurrent(core::string("fast"), false));
    EXPECT_FALSE(m_Quality->SetCurrent(core::string("Fas"), false));
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    EXPECT_EQ(5, PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, -1));
    // Gives levels 1 and 4 the same name to show which of them a lookup by name finds.
    m_Quality->GetQualitySettingsTable()[4].name = "Fast";
    EXPECT_TRUE(m_Quality->SetCurrent(core::string("Fast"), false));
    EXPECT_EQ(1, m_Quality->GetCurrentIndex()); // the first of the two
    EXPECT_EQ(1, PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, -1));
}

TEST_F(QualitySettingsTest, ResolutionIsReappliedOnlyWhenAntiAliasingOrVSyncChange)
{
    m_Quality->Reset();
    std::vector<QualitySetting>& table = m_Quality->GetQualitySettingsTable();
    // Levels 1 and 2 become copies of level 0 with one field changed in each, so a switch between
    // them can be traced to that field: lodBias for level 1 and vSyncCount for level 2.
    table[1] = table[0];
    table[1].lodBias = 0.9f;
    table[2] = table[0];
    table[2].vSyncCount = 1;
    // Reset leaves level 5 current, and its antiAliasing of 2 could cause a request on the way to
    // level 0. Making that switch first and clearing afterwards keeps it out of the checks.
    m_Quality->SetCurrentIndex(0, true);
    ClearRequest();
    m_Quality->SetCurrentIndex(1, true);
    EXPECT_FLOAT_EQ(0.9f, GetLODGroupManager().GetLODBias());
    EXPECT_FALSE(ResolutionRequested());
    m_Quality->SetCurrentIndex(2, true);
    EXPECT_TRUE(ResolutionRequested());
    EXPECT_EQ(640, GetScreenManager().GetRequestedWidth());
    ClearRequest();
    m_Quality->SetCurrentIndex(0, false); // differs, but the caller asked for no expensive changes
    EXPECT_FALSE(ResolutionRequested());
}

TEST_F(QualitySettingsTest, AwakeTakesThePreferenceClampedAndApplies)
{
    m_Quality->Reset();
    // The raw setter is used because SetCurrentIndex would write the preference, and the first
    // part needs that key to be absent.
    m_Quality->SetCurrentIndexRaw(2);
    m_Quality->AwakeFromLoad(0);
    EXPECT_EQ(2, m_Quality->GetCurrentIndex()); // no preference: the loaded level
    EXPECT_FALSE(PlayerPrefs::HasKey(kGraphicsQualityPreferenceKey));
    EXPECT_FLOAT_EQ(0.7f, GetLODGroupManager().GetLODBias());
    PlayerPrefs::SetInt(kGraphicsQualityPreferenceKey, 50);
    m_Quality->AwakeFromLoad(0);
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    EXPECT_EQ(50, PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey)); // not written back
    PlayerPrefs::SetInt(kGraphicsQualityPreferenceKey, -4);
    m_Quality->AwakeFromLoad(0);
    EXPECT_EQ(0, m_Quality->GetCurrentIndex());

    // Regression: awake on an empty table read a level that did not exist; it is repaired first.
    QualitySettings* empty = Make();
    // The preference names level 3, but the repaired table has one level, so the index is clamped
    // against the new count and becomes 0.
    PlayerPrefs::SetInt(kGraphicsQualityPreferenceKey, 3);
    empty->AwakeFromLoad(0);
    ASSERT_EQ(1, empty->GetQualitySettingsCount());
    EXPECT_EQ(core::string("Good"), empty->GetCurrent().name);
    EXPECT_EQ(0, empty->GetCurrentIndex());
}

TEST_F(QualitySettingsTest, BatchModeAppliesTheChosenLevelAgain)
{
    // Also shows that the call copes with a manager context that holds no quality settings.
    SwitchToBatchmode(); // no settings loaded: nothing to apply
    m_Quality->Reset();
    m_Quality->AwakeFromLoad(0);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
    // Written after AwakeFromLoad, which left level 5 current. Index 2 at the end can therefore
    // come only from SwitchToBatchmode reading the preference again.
    PlayerPrefs::SetInt(kGraphicsQualityPreferenceKey, 2);
    SwitchToBatchmode();
    // Cleared before the checks, so that the context no longer points at m_Quality when TearDown
    // destroys it.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    EXPECT_EQ(2, m_Quality->GetCurrentIndex());
    EXPECT_FLOAT_EQ(0.7f, GetLODGroupManager().GetLODBias());
}

TEST_F(QualitySettingsTest, TheLevelAWindowAsksForIsTheLoadedOneOrTheCurrent)
{
    EXPECT_EQ(nullptr, GetQualityLevelPtr(-1)); // nothing loaded
    m_Quality->Reset();
    m_Quality->SetCurrentIndex(1, false);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
    struct Case
    {
        int index;
        const char* name;
        int vSyncCount;
    };
    // Index -1 and index 6, one past the last of the six levels, both fall back to the current
    // level 1, "Fast". Indices 3 and 0 are in range and give their own level whatever the current
    // one is.
    for (const Case& c : {Case{-1, "Fast", 0}, Case{3, "Good", 1}, Case{0, "Fastest", 0}, Case{6, "Fast", 0}})
    {
        SCOPED_TRACE(c.index);
        const QualitySetting* level = GetQualityLevelPtr(c.index);
        ASSERT_NE(nullptr, level);
        EXPECT_EQ(core::string(c.name), level->name);
        EXPECT_EQ(c.vSyncCount, level->vSyncCount);
    }
    m_Quality->GetQualitySettingsTable().clear(); // an empty table has no level to give
    EXPECT_EQ(nullptr, GetQualityLevelPtr(-1));
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
}

TEST_F(QualitySettingsTest, StrippedLODLevelCountsOnlyWhilePlaying)
{
    m_Quality->Reset();
    // Level 5 has a maximum LOD level of 0 of its own, as the second check shows, so the 2 seen
    // while playing comes from this value.
    m_Quality->SetStrippedMaximumLODLevel(2);
    SetIsWorldPlaying(true);
    m_Quality->ApplySettings(-1, false);
    EXPECT_EQ(2, GetLODGroupManager().GetMaximumLODLevel());
    SetIsWorldPlaying(false);
    m_Quality->ApplySettings(-1, false);
    EXPECT_EQ(0, GetLODGroupManager().GetMaximumLODLevel());
    // Without a LOD group manager the rest still applies.
    CleanupLODGroupManager();
    // Level 0 has a textureQuality of 1, which is the limit checked next. TearDown calls
    // CleanupLODGroupManager again after this test, so that function has to bear a second call.
    m_Quality->SetCurrentIndex(0, false);
    EXPECT_EQ(1, Texture::GetMasterTextureLimit());
}

TEST_F(QualitySettingsTest, Setters)
{
    m_Quality->Reset();
    m_Quality->SetCurrentIndex(0, false);
    // Drops any request made by the switch to level 0, so the check after SetMasterTextureLimit
    // speaks for the setters in between.
    ClearRequest();
    // The setter brings the value up to the same floor of 0.01 as the consistency pass and hands
    // it on to the LOD group manager at once.
    m_Quality->SetLODBias(0.0f);
    EXPECT_FLOAT_EQ(0.01f, m_Quality->GetCurrent().lodBias);
    EXPECT_FLOAT_EQ(0.01f, GetLODGroupManager().GetLODBias()); // applied
    m_Quality->SetShadowCascades(3);
    EXPECT_EQ(2, m_Quality->GetCurrent().shadowCascades);
    m_Quality->SetPixelLightCount(-1);
    EXPECT_EQ(-1, m_Quality->GetCurrent().pixelLightCount); // until the next consistency pass
    m_Quality->SetBlendWeights(3);                          // stored raw, then repaired: the earlier -1 too
    EXPECT_EQ(2, m_Quality->GetCurrent().blendWeights);
    EXPECT_EQ(0, m_Quality->GetCurrent().pixelLightCount);
    m_Quality->SetMasterTextureLimit(4);
    EXPECT_EQ(4, Texture::GetMasterTextureLimit());
    EXPECT_FALSE(ResolutionRequested());

    // The 3 is rounded down to 2 before it is stored. The next call with 2 therefore counts as
    // unchanged and makes no request.
    m_Quality->SetAntiAliasing(3);
    EXPECT_EQ(2, m_Quality->GetCurrent().antiAliasing);
    EXPECT_TRUE(ResolutionRequested());
    ClearRequest();
    m_Quality->SetAntiAliasing(2); // unchanged: nothing at all
    EXPECT_FALSE(ResolutionRequested());
    // The value is limited to 2, as in the repair table, and the change asks for the resolution
    // again.
    m_Quality->SetVSyncCount(5);
    EXPECT_EQ(2, m_Quality->GetCurrent().vSyncCount);
    EXPECT_TRUE(ResolutionRequested());

    // The casts make enum values outside the named ones, as a caller passing a plain number could:
    // 9 ends at the upper limit of 2 and -2 at the lower limit of 0.
    m_Quality->SetShadowQuality(QualitySettings::ShadowQuality(9));
    EXPECT_EQ(2, m_Quality->GetCurrent().shadows);
    m_Quality->SetShadowResolution(QualitySettings::ShadowResolution(-2));
    EXPECT_EQ(0, m_Quality->GetCurrent().shadowResolution);
    m_Quality->SetShadowDistance(-5.0f);
    EXPECT_EQ(0.0f, m_Quality->GetCurrent().shadowDistance);
    // The components are limited to the range 0 to 1 one by one, so x goes from -1 to 0 and z from
    // 2 to 1.
    m_Quality->SetShadowCascade4Split(Vector3f(-1.0f, 0.5f, 2.0f));
    EXPECT_EQ(0.0f, m_Quality->GetCurrent().shadowCascade4Split.x);
    EXPECT_EQ(1.0f, m_Quality->GetCurrent().shadowCascade4Split.z);
    // Both upload values have limits of their own: a time slice of 0 is raised to 1, and a buffer
    // size of 1000 is lowered to 512.
    m_Quality->SetAsyncUploadTimeSlice(0);
    EXPECT_EQ(1, m_Quality->GetCurrent().asyncUploadTimeSlice);
    m_Quality->SetAsyncUploadBufferSize(1000);
    EXPECT_EQ(512, m_Quality->GetCurrent().asyncUploadBufferSize);

    // GetShadowDistanceForRendering is static and finds the settings through the manager context,
    // so m_Quality has to be registered before it is asked.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
    m_Quality->SetShadowDistance(33.0f);
    EXPECT_EQ(33.0f, QualitySettings::GetShadowDistanceForRendering());
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
}

TEST_F(QualitySettingsTest, StoredRecordLayout)
{
    QualitySetting fastest;
    // The name "Fastest" takes 4 bytes of length and 7 characters, padded from 11 to 12. The
    // remaining fields take 88, which makes 100.
    EXPECT_EQ(100u, WriteStreamed<false>(fastest).size());
    m_Quality->Reset();
    m_Quality->SetStrippedMaximumLODLevel(1);
    TypeTree tree;
    GenerateTypeTree(*m_Quality, tree, kNoTransferInstructionFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(5, root.GetNode()->m_Version);
    // The first child of the root is the current index, so the table is its next sibling. The
    // steps in this test depend on the order in which the fields are transferred.
    TypeTreeIterator table = root.Children().Next();
    EXPECT_STREQ("m_QualitySettings", table.Name());
    const TypeTreeIterator element = table.Children().Children().Next();
    EXPECT_STREQ("data", element.Name());
    EXPECT_STREQ("QualitySetting", element.Type());
    EXPECT_EQ(2, element.GetNode()->m_Version);
    // The flag checks sit inside the loop and would be skipped without a sound if a field were
    // renamed or dropped. These two variables turn that into a failure.
    bool sawVegetation = false, sawSplit = false;
    for (TypeTreeIterator field = element.Children(); field; field = field.Next())
    {
        if (strcmp(field.Name(), "softVegetation") == 0)
        {
            sawVegetation = true;
            EXPECT_EQ(1u, field.GetNode()->m_MetaFlag);
        }
        if (strcmp(field.Name(), "shadowCascade4Split") == 0)
        {
            sawSplit = true;
            // Tests this one bit and allows others beside it, unlike the softVegetation check,
            // which compares the whole flag value.
            EXPECT_EQ(0x200000u, field.GetNode()->m_MetaFlag & 0x200000u);
        }
    }
    EXPECT_TRUE(sawVegetation && sawSplit);

    // Streamed both ways, and a stored table of no levels reads as an empty table.
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    m_Quality->VirtualRedirectTransfer(writer);
    // Completed before the size is looked at, so that bytes still held by the cached writer are
    // counted.
    writer.GetCachedWriter().CompleteWriting();
    // Current index, count, six levels (88 bytes after each name; the names take 12, 8, 12, 8, 16
    // and 16), the stripped LOD level.
    EXPECT_EQ(4u + 4 + 6 * 88 + 72 + 4, cacher.Bytes().size());
    // The same order as the record above with no levels in it: index 5, a count of 0 and a
    // stripped LOD level of 2, at four little-endian bytes each.
    const std::vector<uint8_t> empty = {5, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    BlockedBytes blocks(empty);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    m_Quality->VirtualRedirectTransfer(reader);
    EXPECT_EQ(0, m_Quality->GetQualitySettingsCount());
    // The read takes the index as stored, although no level 5 exists now, and adds no level
    // either. Bringing the two into line is left to CheckConsistency.
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    EXPECT_EQ(2, m_Quality->GetStrippedMaximumLODLevel());
}

// A level as version 1 stored it: vertical sync as a flag.
struct LevelVersion1
{
    core::string name = core::string("Old");
    // The count of 2 disagrees with the flag below on purpose. A converted value of 1 can then
    // come only from the flag.
    int vSyncCount = 2;
    bool syncToVBL = true;
    // Older layouts use the type names of the current classes, so that the reader takes them for
    // earlier versions of the same types.
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Transfer(vSyncCount, "vSyncCount");
        transfer.Transfer(syncToVBL, "syncToVBL");
        // The flag takes a single byte. With the name "Old" a level has 8 + 4 + 1 = 13 bytes,
        // padded to 16 so that the next level in the array starts on a multiple of four.
        transfer.Align();
    }
};

struct RecordWithOldLevels
{
    int current = 1;
    std::vector<LevelVersion1> levels;
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The outer record has the current version and just its levels are old, which tests the
        // level conversion apart from that of the whole record.
        transfer.SetVersion(5);
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
    }
};

TEST_F(QualitySettingsTest, OldLevelsTakeVerticalSyncFromTheFlag)
{
    RecordWithOldLevels withFlag;
    // Level 0 keeps the defaults, with the flag set and a count of 2, and becomes 1. Level 1 has
    // the flag off with a count of 2, level 2 has it off with 0, and both become 0.
    withFlag.levels.resize(3);
    withFlag.levels[1].syncToVBL = false;
    withFlag.levels[2].syncToVBL = false;
    withFlag.levels[2].vSyncCount = 0;
    SafeRead(*m_Quality, withFlag);
    ASSERT_EQ(3, m_Quality->GetQualitySettingsCount());
    EXPECT_EQ(1, m_Quality->GetQualityForIndex(0).vSyncCount); // the flag wins over the count
    EXPECT_EQ(0, m_Quality->GetQualityForIndex(1).vSyncCount);
    EXPECT_EQ(0, m_Quality->GetQualityForIndex(2).vSyncCount);
    EXPECT_EQ(core::string("Old"), m_Quality->GetQualityForIndex(0).name);
    EXPECT_EQ(1, m_Quality->GetCurrentIndex());
}

struct LevelWithoutFlag
{
    core::string name = core::string("NoFlag");
    // Not 0, so that the 0 expected after reading shows that a version 1 count is dropped even
    // when no flag is stored with it.
    int vSyncCount = 2;
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Transfer(vSyncCount, "vSyncCount");
    }
};

struct RecordWithFlaglessLevels
{
    int current = 0;
    std::vector<LevelWithoutFlag> levels = std::vector<LevelWithoutFlag>(1);
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
    }
};

// Version 4: the table with a separate default level.
struct RecordVersion4
{
    std::vector<QualitySetting> levels;
    // Decides whether the default level is part of the record at all. It affects the layout and
    // the bytes alike, so it has to be set before SafeRead and left alone during it.
    bool hasDefault = false;
    int defaultQuality = 1;
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(levels, "m_QualitySettings");
        if (hasDefault)
            transfer.Transfer(defaultQuality, "m_DefaultStandaloneQuality");
    }
};

// Version 2: six named levels; "Good" may be missing.
struct RecordVersion2
{
    QualitySetting levels[5];
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // In this version the level names are the field names, and the levels are separate fields,
        // not an array. "Good" belongs between "Simple" and "Beautiful", so the last two levels
        // here end up at indices 4 and 5.
        const char* names[5] = {"Fastest", "Fast", "Simple", "Beautiful", "Fantastic"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(levels[i], names[i]);
    }
};

TEST_F(QualitySettingsTest, OlderRecordsAreConverted)
{
    RecordWithFlaglessLevels flagless;
    SafeRead(*m_Quality, flagless);
    EXPECT_EQ(0, m_Quality->GetQualityForIndex(0).vSyncCount); // version 1 without the flag: 0

    RecordVersion4 six;
    // With exactly six levels the conversion puts the built-in names over the stored ones, so
    // "Custom" at index 2 becomes "Simple". Other values, such as the pixelLightCount of 7, are
    // kept.
    six.levels.resize(6);
    for (QualitySetting& level : six.levels)
        level.name = "Custom";
    six.levels[2].pixelLightCount = 7;
    SafeRead(*m_Quality, six);
    EXPECT_EQ(core::string("Simple"), m_Quality->GetQualityForIndex(2).name);
    EXPECT_EQ(7, m_Quality->GetQualityForIndex(2).pixelLightCount);
    EXPECT_EQ(3, m_Quality->GetCurrentIndex()); // no stored default level

    RecordVersion4 five;
    // With five levels the stored names stay, as "Mine" shows. The stored default level of 1
    // becomes the current index, where the record without one ended at 3.
    five.levels.resize(5);
    five.levels[4].name = "Mine";
    five.hasDefault = true;
    SafeRead(*m_Quality, five);
    EXPECT_EQ(core::string("Mine"), m_Quality->GetQualityForIndex(4).name);
    EXPECT_EQ(1, m_Quality->GetCurrentIndex());

    RecordVersion2 named;
    named.levels[0].pixelLightCount = 9;
    SafeRead(*m_Quality, named);
    // Five levels were stored and six come out: the absent "Good" is filled in at index 3 from the
    // built-in table.
    ASSERT_EQ(6, m_Quality->GetQualitySettingsCount());
    EXPECT_EQ(9, m_Quality->GetQualityForIndex(0).pixelLightCount);
    QualitySetting builtins[6];
    InitializeDefaultQualitySettings(builtins);
    // The conversion sets shadowProjection to 0 on the levels of a version 2 record, the filled-in
    // one included, so the expected level needs the same change before the bytes are compared.
    builtins[3].shadowProjection = 0;
    EXPECT_EQ(WriteStreamed<false>(builtins[3]), WriteStreamed<false>(m_Quality->GetQualitySettingsTable()[3]));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0, m_Quality->GetQualityForIndex(i).shadowProjection) << i;
    EXPECT_EQ(3, m_Quality->GetCurrentIndex());
}
} // namespace
