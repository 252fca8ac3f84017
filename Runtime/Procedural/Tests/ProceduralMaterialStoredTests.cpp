// The procedural material's stored form: every field back through the streamed and the safe
// reader, the marks a read leaves on the inputs, and the flag bits a load or a write drops.
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureUsageMode.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The objects a test makes belong to the fixture: Make notes them and TearDown destroys them, so
// the tests do not free their own. Filled and ExpectSame are a pair. Most values checked are
// literals repeated from Filled, so a change to one needs the same change in the other.
class ProceduralMaterialStored : public LogCaptureTest
{
protected:
    // Runs once for the whole suite, so the tests share one started runtime and must clean up
    // their own objects between them.
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void TearDown() override
    {
        // Destroyed in the order they were made, so the material of Filled goes before the
        // textures and the archive it points to.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    template<class T>
    T* Make()
    {
        // The cast holds because Produce was asked for exactly T's type. The object is noted
        // before it is returned, so it is destroyed even when the test stops at a failed
        // assertion.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // A material with every stored field away from its default.
    ProceduralMaterial* Filled()
    {
        // The two sides differ, 8 and 7, so that a read which swapped them would show.
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName("Bricks");
        material->m_Width = 8;
        material->m_Height = 7;
        material->m_GenerateMipmaps = false;
        for (int i = 0; i < 2; ++i)
        {
            // References are compared by identity after the read, so each record needs a live
            // texture of its own to point to.
            ProceduralTextureData data;
            data.texture = Make<ProceduralTexture>();
            material->GetTextures().push_back(data);
        }
        // Five bits go in and three are expected back: 0x2 and the invalid cache are set here just
        // to see them dropped, the animated, constant size and readable bits to see them kept.
        material->m_Flags = kProceduralFlagAnimated | kProceduralFlagConstantSizeAndSeed | 0x2 |
                            kProceduralFlagCacheInvalid | ProceduralMaterial::kReadable;
        material->m_LoadingBehavior = kProceduralCache;
        material->m_SubstancePackage = Make<SubstanceArchive>();
        material->m_AnimationUpdateRate = 99;
        // Gives 1, 12, 23 and so on up to 166: all different, none zero and all within a byte, so
        // a shifted or missing byte changes the comparison.
        for (int i = 0; i < 16; ++i)
            material->m_Hash[i] = uint8_t(i * 11 + 1);
        SubstanceInput input;
        input.name = "pattern";
        input.label = "Pattern";
        input.group = "Shape";
        input.visibleIf = "input.size > 2";
        input.type = kSubstanceEnum;
        input.value = Vector4f(5, 1.5f, -2, 0.25f);
        input.internalType = 4;
        input.internalIndex = 3;
        input.internalGraphUID = 0x1234;
        // Differs from the graph UID on purpose. ExpectSame wants 0x1234 here after the read,
        // which shows that this value does not survive and the graph's is taken instead.
        input.internalLinkedUID = 0x9999;
        input.componentLabels = {"X", "Y"};
        input.minimum = -1.5f;
        input.maximum = 7.0f;
        input.step = 0.5f;
        // The read is expected to keep the range bit and 0x2, lose 0x4 and gain 0x8. The cached
        // mark below is likewise expected to be false afterwards.
        input.flags = SubstanceInput::kHasRange | 0x4 | 0x2;
        input.cached = true;
        // Given out of order; ExpectSame compares with a sorted set of the same three numbers.
        input.alteredTexturesUID = {30, 10, 20};
        input.enumValues = {{2, "two"}, {5, "five"}};
        material->GetInputs().push_back(input);
        // A second input of the texture type, since the first one has no texture reference to
        // bring back.
        SubstanceInput picture;
        picture.name = "picture";
        picture.type = kSubstanceTexture;
        picture.internalType = 5;
        picture.texture = static_cast<Texture*>(Make<Texture2D>());
        material->GetInputs().push_back(picture);
        return material;
    }
    // Plain values are checked against the literals of Filled, references and the hash against the
    // original. The size checks are ASSERTs because the lines after them index the lists; a failed
    // one leaves this helper, while the calling test goes on.
    void ExpectSame(const ProceduralMaterial& original, const ProceduralMaterial& read)
    {
        EXPECT_EQ(8, read.m_Width);
        EXPECT_EQ(7, read.m_Height);
        EXPECT_FALSE(read.m_GenerateMipmaps);
        ASSERT_EQ(2u, read.GetTextures().size());
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(original.GetTextures()[i].texture, read.GetTextures()[i].texture);
        EXPECT_EQ(
            uint32_t(kProceduralFlagAnimated | kProceduralFlagConstantSizeAndSeed | ProceduralMaterial::kReadable),
            read.m_Flags)
            << "bit 2 and the invalid cache are dropped";
        EXPECT_EQ(int(kProceduralCache), read.m_LoadingBehavior);
        EXPECT_EQ(original.m_SubstancePackage, read.m_SubstancePackage);
        EXPECT_EQ(99, read.m_AnimationUpdateRate);
        EXPECT_EQ(0, memcmp(original.m_Hash, read.m_Hash, 16));
        // Filled sets no prototype name. The expected one comes from the name given to the object
        // being read, so both callers name it "Bricks" before they read.
        EXPECT_EQ("Bricks", read.m_PrototypeName) << "an empty prototype name is the object's name";
        ASSERT_EQ(2u, read.GetInputs().size());
        const SubstanceInput& input = read.GetInputs()[0];
        EXPECT_EQ("pattern", input.name);
        EXPECT_EQ("Pattern", input.label);
        EXPECT_EQ("Shape", input.group);
        EXPECT_EQ("input.size > 2", input.visibleIf);
        EXPECT_EQ(int(kSubstanceEnum), input.type);
        EXPECT_EQ(5.0f, input.value.x);
        EXPECT_EQ(1.5f, input.value.y);
        EXPECT_EQ(-2.0f, input.value.z);
        EXPECT_EQ(0.25f, input.value.w);
        EXPECT_EQ(4, input.internalType);
        EXPECT_EQ(3, input.internalIndex);
        EXPECT_EQ(0x1234u, input.internalGraphUID);
        EXPECT_EQ(0x1234u, input.internalLinkedUID) << "linked as the graph's until packed";
        EXPECT_EQ((std::vector<std::string>{"X", "Y"}), input.componentLabels);
        EXPECT_EQ(-1.5f, input.minimum);
        EXPECT_EQ(7.0f, input.maximum);
        EXPECT_EQ(0.5f, input.step);
        EXPECT_EQ(uint32_t(SubstanceInput::kHasRange | 0x8 | 0x2), input.flags) << "dirty, no longer cached";
        EXPECT_FALSE(input.cached);
        EXPECT_EQ((std::set<uint32_t>{10, 20, 30}), input.alteredTexturesUID);
        ASSERT_EQ(2u, input.enumValues.size());
        EXPECT_EQ(5, input.enumValues[1].value);
        EXPECT_EQ("five", input.enumValues[1].text);
        EXPECT_EQ(original.GetInputs()[1].texture, read.GetInputs()[1].texture);
    }

    // Owns what Make produced, in the order of making, until TearDown.
    std::vector<Object*> m_Objects;
};

TEST_F(ProceduralMaterialStored, EveryFieldComesBackThroughTheStreamedReader)
{
    ProceduralMaterial* original = Filled();
    // Writing is not free of effects on the object: the original had the invalid cache bit set by
    // Filled, and the next check finds it cleared.
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*original);
    EXPECT_EQ(0u, original->m_Flags & kProceduralFlagCacheInvalid) << "written: the cache counts as valid";
    ProceduralMaterial* read = Make<ProceduralMaterial>();
    read->SetName("Bricks");
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    // The reader spans the whole buffer, from 0 to its length, and takes the same template
    // argument as the writer did.
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    read->VirtualRedirectTransfer(reader);
    // The streamed form has no names or sizes to resynchronise by, so a field that is skipped,
    // added or read at another width moves this end position, even where the values happen to look
    // right.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End()) << "every byte read";
    ExpectSame(*original, *read);
}

TEST_F(ProceduralMaterialStored, EveryFieldComesBackThroughTheSafeReader)
{
    ProceduralMaterial* original = Filled();
    // The layout describes the very bytes written below, so reader and data agree here; the
    // version 2 test covers a layout that differs.
    const TypeTree tree = StoredLayoutOf(*original);
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*original);
    ProceduralMaterial* read = Make<ProceduralMaterial>();
    read->SetName("Bricks");
    SafeReadObject(*read, tree, bytes);
    ExpectSame(*original, *read);
    // Values alone would not show a read that complained on its way, so the log has to be empty
    // too.
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

namespace
{
// The stored form of a version 2 material as far as its size goes: one size for both sides.
struct VersionTwoMaterialSize
{
    // The value the test looks for in both width and height.
    int32_t maximumSize = 10;
    static const char* GetTypeString() { return "ProceduralMaterial"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the layout, from which the reading material learns that it is
        // handed older data.
        transfer.SetVersion(2);
        transfer.Transfer(maximumSize, "m_MaximumSize");
    }
};
} // namespace

TEST_F(ProceduralMaterialStored, AVersionTwoMaterialTakesItsOneSizeForBothSidesAndMakesMipmaps)
{
    VersionTwoMaterialSize old;
    const TypeTree tree = StoredLayoutOf(old);
    const std::vector<uint8_t> bytes = WriteStreamed<false>(old);
    ProceduralMaterial* read = Make<ProceduralMaterial>();
    // Start values that differ from the outcome, 10, 10 and true, so the read itself must have set
    // all three.
    read->m_Width = 7;
    read->m_Height = 8;
    read->m_GenerateMipmaps = false;
    SafeReadObject(*read, tree, bytes);
    EXPECT_EQ(10, read->m_Width);
    EXPECT_EQ(10, read->m_Height);
    EXPECT_TRUE(read->m_GenerateMipmaps) << "data without the setting made mipmaps";

    // Today's data keeps both sides, and says its version.
    ProceduralMaterial* current = Make<ProceduralMaterial>();
    // Read into the object that the old data just left at 10, 10 and true, so 11, 5 and false can
    // come from nowhere but the stored fields.
    current->m_Width = 11;
    current->m_Height = 5;
    current->m_GenerateMipmaps = false;
    const TypeTree currentTree = StoredLayoutOf(*current);
    // Tied to the version the material's transfer sets: raising that one means changing this
    // number as well.
    EXPECT_EQ(6, currentTree.Root().GetNode()->m_Version);
    SafeReadObject(*read, currentTree, WriteStreamed<false>(*current));
    EXPECT_EQ(11, read->m_Width);
    EXPECT_EQ(5, read->m_Height);
    EXPECT_FALSE(read->m_GenerateMipmaps) << "a stored setting is kept";
}

TEST_F(ProceduralMaterialStored, TexturesComeBackWithTheirOutputsAndGiveThemToTheirMaterialsAwake)
{
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    ProceduralTexture* original = Make<ProceduralTexture>();
    original->SetProceduralMaterial(material);
    // The graph's UID is in the upper 32 bits and the linked one in the lower. Both are 20 here,
    // so it is the alpha source below, with 21 in the upper half alone, that tells the halves
    // apart.
    original->m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
    original->m_Type = 1;
    original->m_AlphaSourceType = 3;
    original->m_AlphaSourceUID = uint64_t(21) << 32;
    original->m_AlphaSourceIsGrayscale = false;
    original->m_AlphaSourceIsInverted = true;
    original->m_Mipmaps = 4;
    original->m_BakedData = {1, 2, 3, 4, 5};
    original->m_BakedParameters.width = 7;
    original->m_TextureParameters.height = 9;
    original->GetSettings().m_FilterMode = 0;
    struct Case
    {
        int format, readFormat, expected;
    };
    // The stored number picks the format: 0 is DXT5, 2 is DXT1, 1 and 3 are RGBA32. Numbers
    // outside 0 to 3, here 9 and -4, come back as 0 and so mean DXT5.
    for (const Case& c : {Case{0, 0, kTexFormatDXT5}, Case{1, 1, kTexFormatRGBA32}, Case{2, 2, kTexFormatDXT1},
                          Case{3, 3, kTexFormatRGBA32}, Case{9, 0, kTexFormatDXT5}, Case{-4, 0, kTexFormatDXT5}})
    {
        SCOPED_TRACE(c.format);
        original->m_AlphaSource = c.format;
        const std::vector<uint8_t> bytes = WriteStreamed<false>(*original);
        // A new texture for each case, so that no field can still hold what an earlier case read.
        ProceduralTexture* read = Make<ProceduralTexture>();
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        read->VirtualRedirectTransfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        EXPECT_EQ(c.readFormat, read->m_AlphaSource);
        EXPECT_EQ(c.expected, read->GetExpectedTextureFormat());
        EXPECT_EQ(material, read->GetProceduralMaterial());
        EXPECT_EQ(original->m_SubstanceTextureUID, read->m_SubstanceTextureUID);
        EXPECT_EQ(1, read->m_Type);
        EXPECT_EQ(3, read->m_AlphaSourceType);
        EXPECT_EQ(original->m_AlphaSourceUID, read->m_AlphaSourceUID);
        EXPECT_FALSE(read->m_AlphaSourceIsGrayscale);
        EXPECT_TRUE(read->m_AlphaSourceIsInverted);
        EXPECT_EQ(4, read->m_Mipmaps);
        EXPECT_EQ(original->m_BakedData, read->m_BakedData);
        EXPECT_EQ(7, read->m_BakedParameters.width);
        EXPECT_EQ(9, read->m_TextureParameters.height);
        EXPECT_EQ(0, read->GetSettings().m_FilterMode);
    }
    // Through the safe reader too, as a game's data is read when its layout differs.
    ProceduralTexture* safe = Make<ProceduralTexture>();
    SafeReadObject(*safe, StoredLayoutOf(*original), WriteStreamed<false>(*original));
    EXPECT_EQ(original->m_SubstanceTextureUID, safe->m_SubstanceTextureUID);
    EXPECT_EQ(original->m_BakedData, safe->m_BakedData);
    EXPECT_EQ(9, safe->m_TextureParameters.height);
    // Covers the streamed reads above as well: the out-of-range 9 and -4 are corrected without a
    // message.
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
    // The material's awake takes the stored outputs into its texture records.
    ProceduralMaterial* loaded = Make<ProceduralMaterial>();
    loaded->m_SubstancePackage = Make<SubstanceArchive>();
    loaded->m_LoadingBehavior = kProceduralDoNothing;
    ProceduralTextureData record;
    record.texture = original;
    loaded->GetTextures().push_back(record);
    // The loop left -4 here. 2 makes the DXT1 that the record's format is checked for, and it has
    // to be set before the awake copies it.
    original->m_AlphaSource = 2;
    loaded->AwakeDependencies();
    const ProceduralTextureData& taken = loaded->GetTextures()[0];
    EXPECT_EQ(20u, taken.GetGraphUID());
    EXPECT_EQ(20u, taken.GetLinkedUID());
    // The same name means different things on the two types: the record's m_AlphaSource takes the
    // texture's m_AlphaSourceType, 3, while the texture's own m_AlphaSource, 2, ends up as the
    // record's format.
    EXPECT_EQ(3, taken.m_AlphaSource);
    EXPECT_EQ(21u, taken.GetAlphaGraphUID());
    EXPECT_FALSE(taken.m_AlphaSourceIsGrayscale);
    EXPECT_EQ(int(kTexFormatDXT1), taken.m_Format);
    EXPECT_EQ(4, taken.m_Mipmaps);
    EXPECT_EQ(0u, loaded->m_Flags & kProceduralFlagBroken);
}
} // namespace

namespace
{
// A normal map's layouts keep a channel in alpha, which DXT1 has not: such an output is asked as
// DXT5 once its usage mode was seen (a threaded load's first awake, or the material's packed state).
TEST_F(ProceduralMaterialStored, ANormalMapsDXT1OutputIsAskedAsDXT5OnceItsUsageModeWasSeen)
{
    struct Case
    {
        int format, usage, afterThreadedLoad;
    };
    // Just the first column's 2, DXT1, is open to change, and just under the two normal map modes.
    // A lightmap's mode leaves DXT1 alone, and formats that have alpha already stay as they are.
    const Case cases[] = {
        {2, kTexUsageNone, kTexFormatDXT1},
        {2, kTexUsageNormalmapDXT5nm, kTexFormatDXT5},
        {2, kTexUsageNormalmapPlain, kTexFormatDXT5},
        {2, kTexUsageLightmapRGBM, kTexFormatDXT1},
        {0, kTexUsageNormalmapDXT5nm, kTexFormatDXT5},
        {1, kTexUsageNormalmapPlain, kTexFormatRGBA32},
        {3, kTexUsageNormalmapDXT5nm, kTexFormatRGBA32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", usage " << c.usage);
        ProceduralTexture* threaded = Make<ProceduralTexture>();
        threaded->m_AlphaSource = c.format;
        // The mode must be in place before the threaded awake, which is the step that sees it; the
        // ordinary awake follows, as in a threaded load.
        threaded->SetUsageModeNoDirtyNoApply(c.usage);
        threaded->AwakeFromLoadThreaded();
        threaded->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(c.afterThreadedLoad, threaded->GetUploadFormat());

        // A plain load has seen no usage mode at its awake; the packed state tells it, and the
        // next fix takes it.
        ProceduralTexture* plain = Make<ProceduralTexture>();
        plain->m_AlphaSource = c.format;
        plain->SetUsageModeNoDirtyNoApply(c.usage);
        plain->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Holds for the normal map rows too: after a plain awake alone, a DXT1 output is still
        // DXT1.
        EXPECT_EQ(plain->GetExpectedTextureFormat(), plain->GetUploadFormat());
        ProceduralTextureData record;
        record.m_UsageMode = c.usage;
        // The record carries nothing but the usage mode. The sync hands it over and the fix acts
        // on it, so the fix has to come second.
        plain->OnSyncMaterial(record);
        plain->FixNormalUsageAndFormatAtRuntime();
        EXPECT_EQ(c.afterThreadedLoad, plain->GetUploadFormat());

        // The material asks the kit for what the fix chose.
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->m_SubstancePackage = Make<SubstanceArchive>();
        material->m_LoadingBehavior = kProceduralDoNothing;
        // Uses the texture that has been through the threaded awake, so its format is settled
        // before the material's awake copies it into the record.
        threaded->m_SubstanceTextureUID = uint64_t(5) << 32 | 5;
        ProceduralTextureData taken;
        taken.texture = threaded;
        material->GetTextures().push_back(taken);
        material->AwakeDependencies();
        EXPECT_EQ(c.afterThreadedLoad, material->GetTextures()[0].m_Format);
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}
} // namespace

namespace
{
// Older data names an alpha source by its output type only: the awake takes the first output of
// that type's graph UID as the alpha source's, keeping the linked half.
TEST_F(ProceduralMaterialStored, AnAlphaSourceNamedByItsOutputTypeTakesThatOutputsGraphUIDAtTheAwake)
{
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    material->m_SubstancePackage = Make<SubstanceArchive>();
    material->m_LoadingBehavior = kProceduralDoNothing;
    // The type is what an output is, the alpha source the type it names for its alpha. Both UIDs
    // have the graph's half in the upper 32 bits.
    struct Output
    {
        int type, alphaSource;
        uint64_t uid, alphaUID;
    };
    const Output outputs[] = {
        {1, 3, uint64_t(40) << 32 | 40, 7},                      // type 3 is the third's
        {3, 0, uint64_t(41) << 32 | 41, 0},                      // no alpha source: left alone
        {3, 5, uint64_t(42) << 32 | 42, 9},                      // no output of type 5: left alone
        {2, 1, uint64_t(43) << 32 | 43, uint64_t(50) << 32 | 8}, // already named: left alone
        {4, 3, uint64_t(44) << 32 | 44, 0},                      // the first of type 3 wins
    };
    for (const Output& o : outputs)
    {
        ProceduralTexture* texture = Make<ProceduralTexture>();
        texture->m_Type = o.type;
        texture->m_AlphaSourceType = o.alphaSource;
        texture->m_SubstanceTextureUID = o.uid;
        texture->m_AlphaSourceUID = o.alphaUID;
        ProceduralTextureData record;
        record.texture = texture;
        material->GetTextures().push_back(record);
    }
    // Runs once all five records are in, since an output may name one that stands later in the
    // list: the first names type 3, which the second has.
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Output 0 names type 3, first found at output 1 with graph UID 41, and keeps its own lower
    // half: 41 above, 7 below. Output 4 does the same with a lower half of 0. Output 2 has type 3
    // as well, but its 42 is not used, being second.
    const uint64_t expected[] = {uint64_t(41) << 32 | 7, 0, 9, uint64_t(50) << 32 | 8, uint64_t(41) << 32};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], material->GetTextures()[i].m_AlphaSourceUID) << i;
    EXPECT_EQ(0u, material->m_Flags & kProceduralFlagBroken);
}
} // namespace
