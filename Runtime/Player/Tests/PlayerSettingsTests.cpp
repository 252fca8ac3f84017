// Player settings: the stored record (layout, both byte orders, the safe reader with the old field
// names, the fix-ups every transfer kind applies, the references the remapper visits), defaults
// and the consistency pass, the resolution filter, auto-rotation, cursor and stack-trace settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/Cursors.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The logged messages without what the log adds to errors and warnings (origin, stack), one a line.
std::string Messages(const LogCapture& log)
{
    std::string result;
    for (const LogCapture::Line& line : log.Lines())
    {
        // The stack or origin starts after the first newline, so only the text before it is kept.
        // An entry with no newline is taken whole. A message that spans several lines itself comes
        // out as its first line, so compare against that line only.
        const size_t origin = line.text.find('\n');
        result += line.text.substr(0, origin == std::string::npos ? line.text.size() : origin);
        result += "\n";
    }
    return result;
}

// An identity mapping for the remapper: no reference changes, so whatever differs in the settings
// afterwards comes from the fix-ups in their transfer code.
class SameIDFunctor : public ReferenceFunctor
{
public:
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override { return instanceID; }
};

// The fixture brings the engine up without graphics and tracks the settings objects it makes.
// Tests get further objects from Make, turn them into bytes with Write, and load those bytes with
// Read or SafeRead. Comparing two written records is the usual equality check, since it covers the
// stored fields at once.
class PlayerSettingsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // A fatal failure here leaves SetUp before m_Settings is assigned. GoogleTest then skips
        // the test body but still runs TearDown, which copes because m_Made is empty.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Settings = Make();
    }
    void TearDown() override
    {
        // The objects go before the base class shuts the runtime down. Everything made by Make is
        // destroyed here, so a test must not destroy one of them itself.
        for (PlayerSettings* settings : m_Made)
            DestroySingleObject(settings);
        RuntimeStartupTest::TearDown();
    }
    // As the loader makes one: produced, then reset.
    PlayerSettings* Make()
    {
        PlayerSettings* settings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        m_Made.push_back(settings);
        return settings;
    }
    // Takes a non-const object because writing can change it: the fix-ups run on the object during
    // the transfer. A test that needs the unfixed value for another pass has to set it again.
    template<bool kSwap>
    static std::vector<uint8_t> Write(PlayerSettings& settings)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<kSwap> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        if constexpr (kSwap)
            settings.Transfer(writer); // the object's own swapped writer writes nothing
        else
            settings.VirtualRedirectTransfer(writer);
        // The writer is completed before the bytes are taken, so that data still held in its cache
        // is part of the result.
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    template<bool kSwap>
    static void Read(PlayerSettings& settings, const std::vector<uint8_t>& bytes)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        settings.VirtualRedirectTransfer(reader);
        // The end position must equal the record's length. Field checks alone could miss a reader
        // that takes a few bytes too few or too many at the end of the record.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
    // Reset first, as the loader does before every safe read.
    static void SafeRead(PlayerSettings& settings, const TypeTree& tree, const std::vector<uint8_t>& bytes)
    {
        settings.Reset();
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        settings.VirtualRedirectTransfer(reader);
        // Unlike in Read, the end position is not compared with the length. Callers judge a safe
        // read by the resulting fields or by writing the object again.
        reader.GetCachedReader().End();
    }
    // Reads four bytes in the machine's own order, so it suits records from Write<false>. The copy
    // avoids an unaligned int access. The offset is not checked: offset + 4 must not exceed the
    // size of the record.
    static int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset)
    {
        int32_t value;
        memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
    // Sets values that a freshly reset object would mostly not have, so that a field lost on the
    // way through a reader shows up when the record is written again.
    static void FillSample(PlayerSettings& s)
    {
        s.productGUID = TavloGUID(1, 2, 3, 4);
        s.companyName = "Company";
        s.productName = "Product";
        s.cloudProjectId = "cloud";
        s.organizationId = "org";
        s.defaultScreenWidth = 1280;
        s.defaultScreenHeightWeb = 333;
        s.m_ActiveColorSpace = 1;
        s.m_StackTraceTypes[2] = 0;
        // This entry is read back later through GetStackTraceType(kLogTypeConsole), which must
        // give 2.
        s.m_StackTraceTypes[5] = 2;
        s.resizableWindow = true;
        s.reservedFlag = true;
        // The top bit checks that the value stays unsigned, and the bytes are not symmetric: with
        // a missed swap 0x80000001 would come back as 0x01000080.
        s.xboxSpeechDB = 0x80000001u;
        s.wiiUControllerCount = 3;
        s.m_SupportedAspectRatios.m_Ratios[AspectRatios::k5by4] = false;
        s.bundleVersion = "2.5.1";
        s.cloudEnabled = true;
        s.metroInputSource = PlayerSettings::MetroInputSource(2);
        s.m_SplashScreen.m_SplashScreenAnimation = PlayerSettingsSplashScreen::kAnimationCustom;
        s.m_SplashScreen.m_SplashScreenBackgroundColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
        // Two elements with only the second one changed: a wrong element size or order would put
        // 2.5 in the wrong place.
        s.m_SplashScreen.m_SplashScreenLogos.resize_initialized(2);
        s.m_SplashScreen.m_SplashScreenLogos[1].duration = 2.5f;
        // The reference points at the settings object itself, so it names an object that exists
        // while the test runs.
        s.preloadedAssets.push_back(PPtr<Object>(s.GetInstanceID()));
    }

    PlayerSettings* m_Settings = nullptr;
    // Holds what Make produced until TearDown destroys it.
    std::vector<PlayerSettings*> m_Made;
};

TEST_F(PlayerSettingsTest, DefaultRecordLayout)
{
    m_Settings->cloudEnabled = true; // the last byte, so that it shows
    const std::vector<uint8_t> bytes = Write<false>(*m_Settings);
    // Empty strings four bytes each, six stack-trace entries, the default bundle names.
    EXPECT_EQ(461u, bytes.size());
    // Fixed offsets work here only because the strings are at their defaults. A longer string
    // stored ahead of these fields would move them, and the total size with them.
    EXPECT_EQ(1024, IntAt(bytes, 200));
    EXPECT_EQ(768, IntAt(bytes, 204));
    EXPECT_EQ(1, bytes[460]);
    // The splash colour starts right after the cursor hot spot.
    float red;
    // 34 / 255 is about 0.1333, the red part of the default splash background that Reset also
    // restores.
    memcpy(&red, bytes.data() + 64, 4);
    EXPECT_FLOAT_EQ(34.0f / 255.0f, red);
    // The byte-swapping writer of the object writes nothing.
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<true> swapped;
    swapped.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    // This goes through the object's virtual entry point, whereas Write<true> calls the Transfer
    // template directly. That is why the helper yields swapped bytes and this call yields none.
    m_Settings->VirtualRedirectTransfer(swapped);
    swapped.GetCachedWriter().CompleteWriting();
    EXPECT_TRUE(cacher.Bytes().empty());
}

TEST_F(PlayerSettingsTest, TypeTreeOfTheRecord)
{
    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, kNoTransferInstructionFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("PlayerSettings", root.Type());
    EXPECT_EQ(10, root.GetNode()->m_Version);
    // Only direct children are collected, so an index here is a field's position in the record.
    // The splash row is replaced by its 17 fields: 94 - 1 + 17 = 110. The count is a fatal check
    // because the table below indexes up to 109.
    std::vector<TypeTreeIterator> fields;
    for (TypeTreeIterator field = root.Children(); field; field = field.Next())
        fields.push_back(field);
    // 94 rows, the splash row standing for its 17 fields.
    ASSERT_EQ(110u, fields.size());
    // The identifier is stored as four unsigned ints, data[0] to data[3]. Three steps from the
    // first child reach the last one.
    EXPECT_STREQ("productGUID", fields[0].Name());
    EXPECT_STREQ("GUID", fields[0].Type());
    EXPECT_STREQ("data[3]", fields[0].Children().Next().Next().Next().Name());
    EXPECT_STREQ("unsigned int", fields[0].Children().Type());
    // The align flag on a field means that padding follows it up to the next multiple of four
    // bytes. It changes the stored layout without changing the field's own type or name.
    const auto aligned = [](const TypeTreeIterator& it) { return (it.GetNode()->m_MetaFlag & kMetaAlignAfter) != 0; };
    struct Row
    {
        size_t index;
        const char* name;
        const char* type;
        bool align;
    };
    // A sample of positions, not the whole record. An inserted, removed or moved field shifts the
    // rows after it. Rows 70 and 71 show the alignment rule: a bool that ends a run is aligned so
    // that the next int starts on a four-byte boundary. The last field, cloudEnabled, has no
    // padding, which is why the record ends at the odd size of 461 bytes.
    const Row rows[] = {
        {1, "AndroidProfiler", "bool", true},
        {10, "m_SplashScreenBackgroundColor", "ColorRGBA", false},
        {12, "m_ShowTavloSplashLogo", "bool", true},
        {16, "m_SplashScreenDrawMode", "int", true},
        {21, "m_SplashScreenBackgroundLandscapeUvs", "Rectf", false},
        {23, "m_SplashScreenLogos", "vector", false},
        {27, "m_HolographicTrackingLossScreen", "PPtr<Texture2D>", false},
        {36, "m_StackTraceTypes", "vector", false},
        {55, "Prepare IOS For Recording", "bool", false},
        {70, "allowFullscreenSwitch", "bool", true},
        {71, "macFullscreenMode", "int", false},
        {74, "xboxSpeechDB", "unsigned int", false},
        {98, "m_SupportedAspectRatios", "AspectRatios", false},
        {101, "preloadedAssets", "vector", false},
        {105, "protectGraphicsMemory", "bool", true},
        {109, "cloudEnabled", "bool", false},
    };
    for (const Row& row : rows)
    {
        EXPECT_STREQ(row.name, fields[row.index].Name()) << row.index;
        EXPECT_STREQ(row.type, fields[row.index].Type()) << row.name;
        EXPECT_EQ(row.align, aligned(fields[row.index])) << row.name;
    }
    // The rectangle type carries a version of its own, apart from version 10 on the root of the
    // record.
    EXPECT_EQ(2, fields[21].GetNode()->m_Version);
    // The ratios in stored order, "Others" last and aligned.
    const char* ratios[] = {"4:3", "5:4", "16:10", "16:9", "Others"};
    TypeTreeIterator ratio = fields[98].Children();
    // Only the fifth ratio carries the align flag: five one-byte flags plus three bytes of padding
    // make eight bytes.
    for (const char* name : ratios)
    {
        ASSERT_TRUE(ratio);
        EXPECT_STREQ(name, ratio.Name());
        EXPECT_EQ(strcmp(name, "Others") == 0, aligned(ratio)) << name;
        ratio = ratio.Next();
    }
}

TEST_F(PlayerSettingsTest, ReadsEitherByteOrderBackToTheSameRecord)
{
    FillSample(*m_Settings);
    // This record is the reference for the rest of the test. The plain, swapped and safe reads
    // must each produce an object that writes exactly these bytes.
    const std::vector<uint8_t> native = Write<false>(*m_Settings);
    PlayerSettings* plain = Make();
    Read<false>(*plain, native);
    EXPECT_EQ(native, Write<false>(*plain));
    PlayerSettings* swapped = Make();
    // Both the writing and the reading side swap here, so the values must come out unchanged.
    Read<true>(*swapped, Write<true>(*m_Settings));
    EXPECT_EQ(native, Write<false>(*swapped));
    // The fields are also checked one by one, since an equal record alone would not show that a
    // value landed in the member that the rest of the code uses.
    EXPECT_EQ(TavloGUID(1, 2, 3, 4), swapped->productGUID);
    EXPECT_EQ(0x80000001u, swapped->xboxSpeechDB);
    EXPECT_EQ(2, int(swapped->metroInputSource));
    EXPECT_EQ(PlayerSettingsSplashScreen::kAnimationCustom, swapped->m_SplashScreen.m_SplashScreenAnimation);
    ASSERT_EQ(2u, swapped->m_SplashScreen.m_SplashScreenLogos.size());
    EXPECT_FLOAT_EQ(2.5f, swapped->m_SplashScreen.m_SplashScreenLogos[1].duration);
    EXPECT_FALSE(swapped->m_SupportedAspectRatios.m_Ratios[AspectRatios::k5by4]);
    EXPECT_EQ(2, swapped->GetStackTraceType(kLogTypeConsole));

    // The safe reader through the record's own layout gives the same record.
    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, kNoTransferInstructionFlags);
    PlayerSettings* safe = Make();
    LogCapture log;
    SafeRead(*safe, tree, native);
    // The stored layout matches the current one, so the safe reader should have nothing to report.
    // A mismatch that it logs fails here even if the values survive.
    EXPECT_EQ("", log.Text());
    EXPECT_EQ(native, Write<false>(*safe));
}

TEST_F(PlayerSettingsTest, FullscreenModeZeroBecomesOneThroughEveryKind)
{
    // Each pass below leaves 1 in the object. The zero is therefore set again before the next
    // pass, otherwise that pass would have nothing to fix and would prove nothing.
    m_Settings->macFullscreenMode = 0;
    const std::vector<uint8_t> stored = Write<false>(*m_Settings);
    // The writer writes what it found, then changes the object.
    EXPECT_EQ(1, m_Settings->macFullscreenMode);
    m_Settings->macFullscreenMode = 0;
    const std::vector<uint8_t> swappedBytes = Write<true>(*m_Settings);
    TypeTree tree;
    m_Settings->macFullscreenMode = 0;
    // Building the type tree runs the same transfer code over the object, so even this step, which
    // stores no data, applies the fix-up.
    GenerateTypeTree(*m_Settings, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(1, m_Settings->macFullscreenMode);
    m_Settings->macFullscreenMode = 0;
    SameIDFunctor same;
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, false);
    remap.SetGenerateIDFunctor(&same);
    // The remapper has no business with an int field, yet the fix-up still runs, because it
    // belongs to the transfer code and not to a reader or writer.
    m_Settings->VirtualRedirectTransfer(remap);
    EXPECT_EQ(1, m_Settings->macFullscreenMode);

    PlayerSettings* plain = Make();
    // The stored bytes hold 0, because the writer changed the object only after writing. The 1
    // expected from the three readers is therefore their own fix-up.
    Read<false>(*plain, stored);
    EXPECT_EQ(1, plain->macFullscreenMode);
    PlayerSettings* swapped = Make();
    Read<true>(*swapped, swappedBytes);
    EXPECT_EQ(1, swapped->macFullscreenMode);
    PlayerSettings* safe = Make();
    SafeRead(*safe, tree, stored);
    EXPECT_EQ(1, safe->macFullscreenMode);
}

TEST_F(PlayerSettingsTest, StoredStackTraceKindsOutsideTheKnownOnesReadAsScriptOnly)
{
    // A stored stack-trace kind outside 0-2 was kept and handed to the logging service as is.
    const int stored[6] = {7, -1, 2, 0, 262144, 1};
    // 7, -1 and 262144 are outside 0-2 and become 1, while 2, 0 and 1 stay. 262144 is 0x40000,
    // whose low 16 bits are all zero: a range check on a shortened value would take it for the
    // valid kind 0.
    const int expected[6] = {1, 1, 2, 0, 1, 1};
    for (int i = 0; i < 6; ++i)
        m_Settings->m_StackTraceTypes[size_t(i)] = stored[i];
    const std::vector<uint8_t> bytes = Write<false>(*m_Settings);
    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, kNoTransferInstructionFlags);
    PlayerSettings* plain = Make();
    Read<false>(*plain, bytes);
    PlayerSettings* safe = Make();
    SafeRead(*safe, tree, bytes);
    for (PlayerSettings* read : {plain, safe})
    {
        // Awakening copies the six kinds from the object to the logging service. The service is
        // shared, so it is checked inside the loop, before the second object overwrites it.
        read->AwakeFromLoad(3);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(expected[i], read->m_StackTraceTypes[size_t(i)]) << i;
            EXPECT_EQ(StackTraceLogType(expected[i]), GetStackTraceLogType(LogType(i))) << i;
        }
    }
    // The kinds just applied live in the logging service and would outlast the settings objects,
    // so one common kind is set for what runs next.
    SetStackTraceLogType(kStackTraceLogScriptOnly);
}

// A record of an older layout: fields under their former names, and no cloudEnabled or ratios.
struct OlderPlayerSettings
{
    // These defaults are the stored values. Each differs from what the test expects of a missing
    // field, apart from the fullscreen mode, where 0 also checks that the fix-up runs on an old
    // record.
    int defaultWebScreenWidth = 800;
    core::string iPhoneBundleVersion = core::string("0.9");
    bool overrideIPodMusic = true;
    bool singlePassStereoRendering = true;
    int macFullscreenMode = 0;

    // The old record carries the current type name; only its fields differ.
    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        transfer.Transfer(overrideIPodMusic, "Override IPod Music");
        transfer.Transfer(singlePassStereoRendering, "singlePassStereoRendering");
        // Two one-byte flags come just before, so two bytes of padding bring the following int
        // back to a four-byte boundary.
        transfer.Align();
        transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    }
};

TEST_F(PlayerSettingsTest, OlderRecordsAreReadUnderTheFormerNames)
{
    GetPersistentManager(); // its construction registers the stored-type converters
    OlderPlayerSettings older;
    const TypeTree tree = StoredLayoutOf(older);
    // These three are set before SafeRead, which resets the object first. Reset clears
    // cloudEnabled but leaves the ratios and the company name alone, and the old record has none
    // of the three, so they end as false, false and "Kept".
    m_Settings->cloudEnabled = true;
    m_Settings->m_SupportedAspectRatios.m_Ratios[AspectRatios::k16by9] = false;
    m_Settings->companyName = "Kept";
    SafeRead(*m_Settings, tree, WriteStreamed<false>(older));
    EXPECT_EQ(800, m_Settings->defaultScreenWidthWeb);
    EXPECT_EQ(core::string("0.9"), m_Settings->bundleVersion);
    EXPECT_TRUE(m_Settings->muteOtherAudioSources);
    EXPECT_EQ(1, m_Settings->m_StereoRenderingPath); // a stored bool true becomes 1
    EXPECT_EQ(1, m_Settings->macFullscreenMode);
    // Missing fields keep what Reset gives, or what Reset leaves alone.
    EXPECT_FALSE(m_Settings->cloudEnabled);
    EXPECT_FALSE(m_Settings->m_SupportedAspectRatios.m_Ratios[AspectRatios::k16by9]);
    EXPECT_EQ(core::string("Kept"), m_Settings->companyName);
    EXPECT_EQ(1024, m_Settings->defaultScreenWidth);
}

TEST_F(PlayerSettingsTest, SplashFixUpsAndLogos)
{
    PlayerSettingsSplashScreen& splash = m_Settings->GetSplashScreenSettings();
    // A negative aspect ratio is one the fix-up turns into 0, while the 0 on the next line must
    // stay 0.
    splash.m_SplashScreenBackgroundLandscapeAspect = -2.5f;
    splash.m_SplashScreenBackgroundPortraitAspect = 0.0f;
    splash.m_SplashScreenLogos.resize_initialized(3);
    for (int i = 0; i < 3; ++i)
    {
        // The ids are 10, 12 and 14 and the durations 0.5, 1.5 and 2.5, so the last element must
        // come back as 14 and 2.5.
        splash.m_SplashScreenLogos[size_t(i)].logo = PPtr<Sprite>(10 + 2 * i);
        splash.m_SplashScreenLogos[size_t(i)].duration = float(i) + 0.5f;
    }
    const std::vector<uint8_t> bytes = Write<false>(*m_Settings);
    // 461 + 48 = 509 bytes. The float takes 4 bytes of each pair, which leaves 12 for the
    // reference.
    EXPECT_EQ(461u + 3 * 16, bytes.size()); // three (logo, duration) pairs of 16 bytes
    // The element count is stored ahead of the elements, so it stays at the same offset however
    // many logos there are.
    EXPECT_EQ(3, IntAt(bytes, 148));
    // Same order as with the fullscreen mode: the value goes out first and the object is corrected
    // afterwards, so object and record differ at this point.
    EXPECT_FLOAT_EQ(0.0f, splash.m_SplashScreenBackgroundLandscapeAspect);
    float storedAspect;
    memcpy(&storedAspect, bytes.data() + 108, 4);
    EXPECT_FLOAT_EQ(-2.5f, storedAspect); // written as found

    PlayerSettings* read = Make();
    Read<false>(*read, bytes);
    // A reference into the object, not a copy, so the checks after the later Reset see the changed
    // state through it.
    const PlayerSettingsSplashScreen& back = read->GetSplashScreenSettings();
    EXPECT_FLOAT_EQ(0.0f, back.GetSplashScreenBackgroundLandscapeAspect());
    EXPECT_FLOAT_EQ(0.0f, back.GetSplashScreenBackgroundPortraitAspect());
    ASSERT_EQ(3u, back.m_SplashScreenLogos.size());
    EXPECT_EQ(14, back.m_SplashScreenLogos[2].logo.GetInstanceID());
    EXPECT_FLOAT_EQ(2.5f, back.m_SplashScreenLogos[2].duration);

    // Reset keeps the logos and the ratios, and brings the colour back.
    read->GetSplashScreenSettings().m_SplashScreenBackgroundColor = ColorRGBAf(1, 1, 1, 0);
    read->Reset();
    EXPECT_EQ(3u, back.m_SplashScreenLogos.size());
    EXPECT_EQ(ColorRGBAf(0.13333334f, 0.17254902f, 0.21176471f, 1.0f), back.m_SplashScreenBackgroundColor);
    EXPECT_EQ(Rectf(0, 0, 1, 1), read->GetSplashScreenSettings().GetSplashScreenBackgroundLandscapeUvs());
}

// Notes each id it is asked about, in order, and returns a different one. That shows both which
// references were visited and whether the new id was written back: 2 must become 1002.
class RecordingFunctor : public ReferenceFunctor
{
public:
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int> seen;
};

TEST_F(PlayerSettingsTest, TheRemapperVisitsOnlyTheReferencesInOrder)
{
    PlayerSettings& s = *m_Settings;
    // The ids rise in the expected visiting order: cursor, logos, landscape and portrait
    // backgrounds, virtual reality screen, tracking loss screen, preloaded assets. A skipped or
    // moved reference is then visible in the recorded list.
    s.defaultCursor = PPtr<Texture2D>(2);
    s.m_SplashScreen.m_SplashScreenLogos.resize_initialized(2);
    s.m_SplashScreen.m_SplashScreenLogos[0].logo = PPtr<Sprite>(4);
    s.m_SplashScreen.m_SplashScreenLogos[1].logo = PPtr<Sprite>(6);
    s.m_SplashScreen.m_SplashScreenBackgroundLandscape = PPtr<Texture2D>(8);
    s.m_SplashScreen.m_SplashScreenBackgroundPortrait = PPtr<Texture2D>(10);
    s.m_SplashScreen.m_VirtualRealitySplashScreen = PPtr<Texture2D>(12);
    s.m_HolographicTrackingLossScreen = PPtr<Texture2D>(14);
    s.preloadedAssets.push_back(PPtr<Object>(16));
    s.preloadedAssets.push_back(PPtr<Object>(18));
    const std::vector<uint8_t> before = Write<false>(s);
    RecordingFunctor functor;
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    s.VirtualRedirectTransfer(remap);
    EXPECT_EQ((std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18}), functor.seen);
    EXPECT_EQ(1002, s.defaultCursor.GetInstanceID());
    EXPECT_EQ(1018, s.preloadedAssets[1].GetInstanceID());
    EXPECT_EQ(1006, s.m_SplashScreen.m_SplashScreenLogos[1].logo.GetInstanceID());
    // Remapping replaces ids in place. It adds and removes no elements, so the record keeps its
    // length.
    EXPECT_EQ(before.size(), Write<false>(s).size());
}

TEST_F(PlayerSettingsTest, AspectRatiosAreStoredOthersLast)
{
    // Stored order 4:3, 5:4, 16:10, 16:9, Others.
    const std::vector<uint8_t> bytes = {1, 0, 1, 0, 1, 0, 0, 0};
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    AspectRatios ratios;
    ratios.Transfer(reader);
    // Five flags and three padding bytes. Without the padding the position would be 5, and the
    // field after the ratios would be read from the wrong place.
    EXPECT_EQ(8u, reader.GetCachedReader().End());
    m_Settings->m_SupportedAspectRatios = ratios;
    EXPECT_TRUE(m_Settings->DoesSupportResolution(1024, 768));   // 4:3
    EXPECT_FALSE(m_Settings->DoesSupportResolution(1280, 1024)); // 5:4
    EXPECT_TRUE(m_Settings->DoesSupportResolution(1440, 900));   // 16:10
    EXPECT_FALSE(m_Settings->DoesSupportResolution(1920, 1080)); // 16:9
    EXPECT_TRUE(m_Settings->DoesSupportResolution(2560, 1080));  // Others
}

TEST(PlayerSettingsResolution, FilteredByAspectRatio)
{
    struct Case
    {
        // Here the flag for Others comes first, unlike in the stored order, where it is last.
        bool others, r4by3, r5by4, r16by10, r16by9;
        int width, height;
        bool expected;
    };
    // A size counts as a ratio when width / height comes close enough to it. 1366x768 is 1.7786,
    // near 16:9 at 1.7778. 1290x1000 is 1.29, which is 0.04 from 5:4 and 0.043 from 4:3. A size
    // near none of the four, such as 2560x1080 at 2.37, falls to Others. The two sizes with a zero
    // side match no ratio either, so they also depend on the flag for Others.
    const Case cases[] = {
        // Only one ratio allowed at a time shows which ratio a size counts as.
        {false, true, false, false, false, 1280, 960, true},
        {false, true, false, false, false, 1024, 768, true},
        {false, true, false, false, false, 1280, 1024, false}, // 0.083 from 4/3
        {false, false, true, false, false, 1280, 1024, true},
        {false, false, false, true, false, 1440, 900, true},
        {false, false, false, true, false, 1680, 1050, true},
        {false, false, false, false, true, 1920, 1080, true},
        {false, false, false, false, true, 1366, 768, true},
        {true, false, false, false, false, 2560, 1080, true},
        {true, false, false, false, false, 800, 800, true},
        {false, true, true, true, true, 2560, 1080, false},
        // A matched ratio that is not allowed wins over Others.
        {true, false, true, true, true, 1024, 768, false},
        // The 4:3 and 5:4 windows overlap: 1.29 passes with either.
        {false, false, true, false, false, 1290, 1000, true},
        {true, false, false, false, false, 0, 600, true},
        {false, true, true, true, true, 800, 0, false},
    };
    PlayerSettings settings;
    for (const Case& c : cases)
    {
        // One settings object serves all the cases, so all five flags are written each time and
        // none is left over from the case before.
        bool* r = settings.m_SupportedAspectRatios.m_Ratios;
        r[AspectRatios::kOthers] = c.others;
        r[AspectRatios::k4by3] = c.r4by3;
        r[AspectRatios::k5by4] = c.r5by4;
        r[AspectRatios::k16by10] = c.r16by10;
        r[AspectRatios::k16by9] = c.r16by9;
        EXPECT_EQ(c.expected, settings.DoesSupportResolution(c.width, c.height)) << c.width << "x" << c.height;
    }
}

TEST(PlayerSettingsDefaults, ResetAndConsistency)
{
    PlayerSettings settings;
    // The company name, the identifier, the ratio, the preloaded asset and the stack-trace entry
    // must survive Reset. The width and the bundle identifier are changed so that Reset visibly
    // puts them back.
    settings.companyName = "Maker";
    settings.productGUID = TavloGUID(9, 9, 9, 9);
    settings.m_SupportedAspectRatios.m_Ratios[AspectRatios::k4by3] = false;
    settings.preloadedAssets.push_back(PPtr<Object>(42));
    settings.m_StackTraceTypes[0] = 2;
    settings.defaultScreenWidth = 1;
    settings.bundleIdentifier = "x";
    settings.Reset();
    EXPECT_EQ(core::string("Maker"), settings.companyName);
    EXPECT_EQ(TavloGUID(9, 9, 9, 9), settings.productGUID);
    EXPECT_FALSE(settings.m_SupportedAspectRatios.m_Ratios[AspectRatios::k4by3]);
    EXPECT_EQ(1u, settings.preloadedAssets.size());
    EXPECT_EQ(2, settings.m_StackTraceTypes[0]); // six entries already: kept
    EXPECT_EQ(1024, settings.defaultScreenWidth);
    EXPECT_EQ(core::string("com.Company.ProductName"), settings.bundleIdentifier);
    EXPECT_EQ(core::string("1.0"), settings.bundleVersion);

    struct Case
    {
        int colorSpace, expectedColorSpace;
        size_t entries;
    };
    // Colour spaces outside 0-1 are clamped to the nearer end: 5 gives 1 and -3 gives 0. The entry
    // counts cover a list that is too short, too long, exact and empty.
    const Case cases[] = {{5, 1, 4}, {-3, 0, 8}, {1, 1, 6}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        settings.SetColorSpace(c.colorSpace);
        EXPECT_EQ(c.colorSpace, settings.GetColorSpace()); // the setter does not clamp
        settings.m_StackTraceTypes.clear();
        // Fills a repeating 0, 1, 2 pattern. Four entries 0, 1, 2, 0 must become 0, 1, 2, 0, 1, 1
        // after the consistency pass; eight entries are cut to the first six.
        for (size_t i = 0; i < c.entries; ++i)
            settings.m_StackTraceTypes.push_back(int(i % 3));
        settings.CheckConsistency();
        EXPECT_EQ(c.expectedColorSpace, settings.GetColorSpace());
        ASSERT_EQ(6u, settings.m_StackTraceTypes.size());
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(i < c.entries ? int(i % 3) : 1, settings.m_StackTraceTypes[i]) << c.entries << " " << i;
    }
}

// What the layers below Player ask for as the active colour space (GetActiveColorSpace, which
// Core answers through the query the player settings install) is the current settings' own.
TEST(PlayerSettingsRules, ActiveColorSpaceIsTheCurrentSettings)
{
    // The current settings pointer is global. It is put back at the end, since otherwise it would
    // go on pointing at, or having replaced, state that belongs to this test. The checks in
    // between are non-fatal, so the restoring line is reached even when one fails.
    PlayerSettings* const saved = GetPlayerSettingsPtr();
    PlayerSettings settings;
    settings.SetColorSpace(kLinearColorSpace);
    SetPlayerSettingsPtr(&settings);
    EXPECT_EQ(kLinearColorSpace, GetActiveColorSpace());
    settings.SetColorSpace(kGammaColorSpace);
    EXPECT_EQ(kGammaColorSpace, GetActiveColorSpace());
    SetPlayerSettingsPtr(nullptr);
    // With no current settings the query still answers, with the uninitialized value instead of a
    // real colour space.
    EXPECT_EQ(kUninitializedColorSpace, GetActiveColorSpace());
    SetPlayerSettingsPtr(saved);
}

TEST(PlayerSettingsRules, AutoRotationAndFullscreenMode)
{
    PlayerSettings settings;
    LogCapture log;
    // Orientations run from 0 to 3. An index of 4 answers false and logs a message.
    EXPECT_FALSE(settings.GetAutoRotationAllowed(4));
    EXPECT_EQ("orientation out of range\n", Messages(log));
    log.Clear();
    // Turning off 0, 1 and 2 is silent because orientation 3 is still allowed. Only the call that
    // would leave none brings the rule into play.
    for (int o = 0; o < 3; ++o)
        settings.SetAutoRotationAllowed(o, false);
    EXPECT_EQ("", Messages(log));
    settings.SetAutoRotationAllowed(3, false); // the last one: portrait comes back
    EXPECT_EQ("all orientations are disabled for auto-rotation. Enabling Portrait\n", Messages(log));
    EXPECT_TRUE(settings.GetAutoRotationAllowed(0));
    EXPECT_FALSE(settings.GetAutoRotationAllowed(3));
    log.Clear();
    // Writing the field directly bypasses the setter and its rule, so for a moment no orientation
    // is allowed at all. The next setter call finds that state, even though its own index is
    // refused.
    settings.allowedAutorotateToPortrait = false;
    settings.SetAutoRotationAllowed(7, true); // nothing set, and the rule still applies
    EXPECT_EQ("orientation out of range, ignoring\n"
              "all orientations are disabled for auto-rotation. Enabling Portrait\n",
              Messages(log));
    EXPECT_TRUE(settings.allowedAutorotateToPortrait);
    log.Clear();
    settings.defaultScreenOrientation = 0;
    settings.SetAutoRotationAllowed(0, false);
    EXPECT_FALSE(settings.GetAutoRotationAllowed(0)); // no auto-rotation: all may stay off
    EXPECT_EQ("", Messages(log));

    settings.SetMacFullscreenMode(2);
    EXPECT_EQ(2, settings.macFullscreenMode);
    EXPECT_EQ("", Messages(log));
    // The setter replaces 0 with 1 like the transfer fix-up does, and also logs a warning. Mode 2
    // above passes through silently.
    settings.SetMacFullscreenMode(0);
    EXPECT_EQ(1, settings.macFullscreenMode);
    // Fatal, because the next line takes the first entry of the log.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
    EXPECT_EQ("MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use "
              "MacFullscreenMode.FullscreenWindow instead.\n",
              Messages(log));
}

TEST_F(PlayerSettingsTest, AwakeAppliesStackTracesAndTheCursorOnlyWithADevice)
{
    const StackTraceLogType kinds[6] = {kStackTraceLogFull, kStackTraceLogNone,       kStackTraceLogFull,
                                        kStackTraceLogNone, kStackTraceLogScriptOnly, kStackTraceLogFull};
    for (int i = 0; i < 6; ++i)
        m_Settings->m_StackTraceTypes[size_t(i)] = int(kinds[i]);
    // The counter is shared by the whole process, so the checks below compare with this starting
    // value and not with fixed numbers.
    const int cursors = Cursors::GetInitializeCount();
    m_Settings->AwakeFromLoad(1); // no graphics device yet
    EXPECT_EQ(cursors, Cursors::GetInitializeCount());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(kinds[i], GetStackTraceLogType(LogType(i))) << i;

    // A record that skipped the consistency pass still applies six entries.
    m_Settings->m_StackTraceTypes.resize_initialized(2, 0, kExactResize);
    m_Settings->AwakeFromLoad(3);
    EXPECT_EQ(kStackTraceLogFull, GetStackTraceLogType(LogType(0)));
    EXPECT_EQ(kStackTraceLogScriptOnly, GetStackTraceLogType(LogType(5)));

    // Forced before the device is created, so that the null renderer is used and the test needs no
    // graphics hardware.
    g_ForcedGfxRenderer = kGfxRendererNull;
    ASSERT_NE(nullptr, InitializeGfxDevice(0));
    // A device alone is not enough: awakening with 3 leaves the cursors alone, while awakening
    // with 2 further down installs them.
    m_Settings->AwakeFromLoad(3);
    EXPECT_EQ(cursors, Cursors::GetInitializeCount());
    m_Settings->cursorHotspot = Vector2f(3, 4);
    m_Settings->AwakeFromLoad(2);
    EXPECT_EQ(cursors + 1, Cursors::GetInitializeCount());
    EXPECT_EQ(nullptr, Cursors::GetDefaultCursorTexture()); // none set: the system arrow
    EXPECT_FLOAT_EQ(4.0f, Cursors::GetDefaultCursorHotspot().y);

    // A cursor texture is dereferenced and handed over with the hot spot.
    Texture2D* cursor =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
    m_Settings->defaultCursor = cursor;
    // The second initialisation counted by this test. The awakening with 2 was the first, and the
    // post-initialise pass below is the third, hence cursors + 3.
    m_Settings->InitDefaultCursors();
    EXPECT_EQ(cursor, Cursors::GetDefaultCursorTexture());
    // The reference is cleared before the texture is destroyed, so that the settings no longer
    // name a dead object when the cursor is installed again.
    m_Settings->defaultCursor = PPtr<Texture2D>();
    DestroySingleObject(cursor);

    m_Settings->SetStackTraceType(kLogTypeWarning, kStackTraceLogNone);
    // One setter call must reach both places: the logging service, which acts on it, and the
    // settings' own list, which is what gets stored.
    EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType(kLogTypeWarning));
    EXPECT_EQ(kStackTraceLogNone, m_Settings->GetStackTraceType(kLogTypeWarning));

    // The post-initialise pass installs the cursor of the settings in slot 0.
    SetPlayerSettingsPtr(m_Settings);
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(cursors + 3, Cursors::GetInitializeCount());
    EXPECT_EQ(nullptr, Cursors::GetDefaultCursorTexture());
    // TearDown destroys m_Settings, so the global pointer must let go of it first.
    SetPlayerSettingsPtr(nullptr);
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    // The device and the forced renderer are global like the logging kinds, and would otherwise
    // carry over into the tests that follow.
    DestroyGfxDevice();
    g_ForcedGfxRenderer = -1;
}
} // namespace
