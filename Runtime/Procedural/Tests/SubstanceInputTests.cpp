// A procedural material's inputs as its setters and getters see them: found by name, then label;
// each new value normalised (enumeration items, integer rounding, ranges) and marked only when it
// differs; the baked size detaching the material from its shared graph.
#include <gtest/gtest.h>

#include <cmath>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Starts from a named material without inputs, and a test adds the ones it needs. The name shows
// up in the warnings that one of the tests compares.
class SubstanceInputTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void SetUp() override
    {
        m_Material = static_cast<ProceduralMaterial*>(
            Object::Produce(TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Material->SetName("Tiles");
    }
    void TearDown() override { DestroySingleObject(m_Material); }
    // The reference points into the material's input vector, and a later Add may move the
    // elements. Finish setting an input's fields before adding the next one.
    SubstanceInput& Add(const char* name, int type, int internalType)
    {
        SubstanceInput input;
        input.name = name;
        input.type = type;
        input.internalType = internalType;
        // Cleared so that a mark seen later comes from the setter under test.
        input.flags = 0;
        m_Material->GetInputs().push_back(input);
        return m_Material->GetInputs().back();
    }
    ProceduralMaterial* m_Material = nullptr;
};

TEST_F(SubstanceInputTest, NewValuesAreSnappedRoundedAndHeldToTheirRange)
{
    struct Case
    {
        const char* what;
        int type, internalType;
        bool ranged;
        float minimum, maximum, given, stored;
    };
    // Integers are rounded as if by adding one half and cutting the fraction: 3.5 gives 4, -1.2
    // becomes -0.7 and then 0, -1.6 becomes -1.1 and then -1. Their range ends are cut too, so a
    // minimum of 0.9 holds -5 to 0. An enumeration matches on the whole part: 5.7 counts as item 5
    // and is stored as given, while 4 and NaN match no item and give the first one, 2.
    const Case cases[] = {
        {"integer in 0..10", kSubstanceFloat, kSubstanceInputInteger, true, 0, 10, 3.4f, 3},
        {"integer in 0..10", kSubstanceFloat, kSubstanceInputInteger, true, 0, 10, 3.5f, 4},
        {"integer in 0..10", kSubstanceFloat, kSubstanceInputInteger, true, 0, 10, -0.7f, 0},
        {"integer in 0..10", kSubstanceFloat, kSubstanceInputInteger, true, 0, 10, 12, 10},
        {"integer in 0.9..10.9", kSubstanceFloat, kSubstanceInputInteger, true, 0.9f, 10.9f, -5, 0},
        {"integer, no range", kSubstanceFloat, kSubstanceInputInteger, false, 0, 0, -1.2f, 0},
        {"integer, no range", kSubstanceFloat, kSubstanceInputInteger, false, 0, 0, -1.6f, -1},
        {"float in 0..1", kSubstanceFloat, kSubstanceInputFloat, true, 0, 1, -0.5f, 0},
        {"float in 0..1", kSubstanceFloat, kSubstanceInputFloat, true, 0, 1, 2, 1},
        {"float in 0..1", kSubstanceFloat, kSubstanceInputFloat, true, 0, 1, 0.25f, 0.25f},
        {"float, no range", kSubstanceFloat, kSubstanceInputFloat, false, 0, 0, -7.5f, -7.5f},
        {"enumeration 2, 5, 9", kSubstanceEnum, kSubstanceInputInteger, false, 0, 0, 5.7f, 5.7f},
        {"enumeration 2, 5, 9", kSubstanceEnum, kSubstanceInputInteger, false, 0, 0, 4, 2},
        {"enumeration 2, 5, 9", kSubstanceEnum, kSubstanceInputInteger, false, 0, 0, NAN, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.what << ", " << c.given);
        // Leaves "x" as the sole input, so index 0 below is the one just added.
        m_Material->GetInputs().clear();
        SubstanceInput& input = Add("x", c.type, c.internalType);
        input.flags = c.ranged ? uint32_t(SubstanceInput::kHasRange) : 0u;
        input.minimum = c.minimum;
        input.maximum = c.maximum;
        input.value.x = 100; // every case is a change
        if (c.type == kSubstanceEnum)
            input.enumValues = {{2, "two"}, {5, "five"}, {9, "nine"}};
        m_Material->SetSubstanceFloat("x", c.given);
        EXPECT_EQ(c.stored, m_Material->GetInputs()[0].value.x);
        EXPECT_NE(0u, m_Material->GetInputs()[0].flags & SubstanceInput::kValueChanged);
    }
    // The enumeration's getter gives the item's index; its setter takes one.
    m_Material->SetSubstanceFloat("x", 5.7f);
    // The last row's enumeration is still in place; 5.7 counts as item 5, which has index 1.
    EXPECT_EQ(1, m_Material->GetSubstanceEnum("x"));
    m_Material->SetSubstanceEnum("x", 2);
    // Index 2 stands for the item 9, and it is the item's value that gets stored, not the index.
    EXPECT_EQ(9.0f, m_Material->GetInputs()[0].value.x);
    // One index below the first item and one past the last of three; both leave the 9 in place,
    // without a message.
    for (int refused : {-1, 3})
        m_Material->SetSubstanceEnum("x", refused);
    EXPECT_EQ(2, m_Material->GetSubstanceEnum("x"));
    EXPECT_EQ(-1, m_Material->GetSubstanceEnum("nobody"));
    // Written straight into the input, because the setter would have turned 4 into the first
    // item's value.
    m_Material->GetInputs()[0].value.x = 4;
    EXPECT_EQ(-1, m_Material->GetSubstanceEnum("x")) << "no item has the value";
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(SubstanceInputTest, InputsAreFoundByNameThenLabelAndASameValueMarksNothing)
{
    // The first input's label equals the second one's name, so "Shade" could mean either of them.
    SubstanceInput& first = Add("tint", kSubstanceColor4, kSubstanceInputFloat4);
    first.label = "Shade";
    SubstanceInput& second = Add("Shade", kSubstanceFloat, kSubstanceInputFloat);
    second.label = "Other";
    Add("picture", kSubstanceTexture, kSubstanceInputImage).label = "Picture";
    // Names of the whole list are tried before labels; a single pass testing both would have
    // stopped at the first input.
    m_Material->SetSubstanceFloat("Shade", 0.75f);
    EXPECT_EQ(0.75f, m_Material->GetInputs()[1].value.x) << "the name wins over the other's label";
    EXPECT_EQ(0.0f, m_Material->GetInputs()[0].value.x);
    m_Material->SetSubstanceFloat("Other", 0.5f);
    EXPECT_EQ(0.5f, m_Material->GetSubstanceFloat("Shade"));
    EXPECT_FALSE(m_Material->GetSubstanceBoolean("Other")) << "true above one half only";
    // The smallest step that matters here: just above one half, the value reads as true.
    m_Material->SetSubstanceFloat("Other", 0.5f + 1e-6f);
    EXPECT_TRUE(m_Material->GetSubstanceBoolean("Other"));

    // Wipes the marks left by the setters above, so that the next checks see new ones alone.
    for (SubstanceInput& input : m_Material->GetInputs())
        input.flags = 0;
    m_Material->SetSubstanceFloat("Other", 0.5f + 1e-6f);
    EXPECT_EQ(0u, m_Material->GetInputs()[1].flags) << "the value it had";
    m_Material->SetSubstanceColor("tint", ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(0u, m_Material->GetInputs()[0].flags);
    // -0.0 equals 0.0 as a float but has a different sign bit, so a comparison of bits sees a
    // change where == would not.
    m_Material->SetSubstanceColor("tint", ColorRGBAf(-0.0f, 0, 0, 0));
    EXPECT_EQ(uint32_t(SubstanceInput::kValueChanged), m_Material->GetInputs()[0].flags) << "bit for bit";

    // An image input is found by its name only, and counts as changed every time.
    m_Material->GetTextureInputs().resize(1);
    Texture2D* picture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // "Picture" is just the label, so this call finds no image input and leaves no mark.
    m_Material->SetSubstanceTexture("Picture", picture);
    EXPECT_EQ(0u, m_Material->GetInputs()[2].flags);
    // No texture was set before, so null changes nothing, and the input is marked all the same.
    m_Material->SetSubstanceTexture("picture", nullptr);
    EXPECT_EQ(uint32_t(SubstanceInput::kValueChanged), m_Material->GetInputs()[2].flags);
    m_Material->GetInputs()[2].flags = 0;
    m_Material->SetSubstanceTexture("picture", picture);
    EXPECT_EQ(uint32_t(SubstanceInput::kValueChanged), m_Material->GetInputs()[2].flags);
    // The texture input entry records the picture's instance ID.
    EXPECT_EQ(picture->GetInstanceID(), m_Material->GetTextureInputs()[0].textureID);
    DestroySingleObject(picture);

    // A broken material takes nothing.
    m_Material->m_Flags |= kProceduralFlagBroken;
    m_Material->SetSubstanceFloat("Shade", 3);
    // Still the value stored before the material was marked broken: the setter drops the 3 without
    // logging.
    EXPECT_EQ(0.5f + 1e-6f, m_Material->GetSubstanceFloat("Other"));
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(SubstanceInputTest, SettingTheBakedSizeOrSeedDetachesTheMaterialAndACachedOneDirtiesEverything)
{
    Add("$outputsize", kSubstanceVector2, kSubstanceInputInteger2).value = Vector4f(9, 9, 0, 0);
    Add("$randomseed", kSubstanceFloat, kSubstanceInputInteger);
    Add("colour", kSubstanceColor4, kSubstanceInputFloat4);
    // Lives on the stack, so the material must have let go of it before the test ends; setting the
    // output size below does that.
    SubstanceData shared; // the material takes no reference on data set this way
    m_Material->SetSubstanceData(&shared);
    // This flag makes the size and the seed part of the baked graph, so that setting either one
    // gives up the shared data.
    m_Material->m_Flags = kProceduralFlagConstantSizeAndSeed;
    m_Material->SetSubstanceColor("colour", ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(&shared, m_Material->GetSubstanceData()) << "another input keeps the graph";
    m_Material->SetSubstanceVector("$outputsize", Vector4f(9, 9, 0, 0));
    EXPECT_EQ(nullptr, m_Material->GetSubstanceData()) << "even at its value";
    // An exact comparison: the constant size and seed flag is gone as well, and the dirty flag is
    // what remains.
    EXPECT_EQ(uint32_t(kProceduralFlagAllOutputsDirty), m_Material->m_Flags);
    // With the graph detached, the inputs that kept their values are dirty too, not just the size.
    for (const SubstanceInput& input : m_Material->GetInputs())
        EXPECT_NE(0u, input.flags & SubstanceInput::kDirty) << input.name;

    for (SubstanceInput& input : m_Material->GetInputs())
        input.flags = 0;
    // The constant flag stays off in this half, so what follows comes from the cached loading
    // behaviour.
    m_Material->m_Flags = 0;
    m_Material->m_LoadingBehavior = kProceduralCache;
    // The seed is 0 already. Without the constant flag, setting an equal value does nothing,
    // unlike the size above.
    m_Material->SetSubstanceFloat("$randomseed", 0);
    EXPECT_EQ(0u, m_Material->m_Flags) << "no change, nothing dirty";
    m_Material->SetSubstanceFloat("$randomseed", 3);
    // A real change to the seed makes the cached files invalid and the outputs dirty together.
    EXPECT_EQ(uint32_t(kProceduralFlagCacheInvalid | kProceduralFlagAllOutputsDirty), m_Material->m_Flags);
    for (const SubstanceInput& input : m_Material->GetInputs())
        EXPECT_NE(0u, input.flags & SubstanceInput::kDirty) << input.name;
}

TEST_F(SubstanceInputTest, PropertiesListTheirNamesAndImageInputsCountOnlyWithALiveTexture)
{
    Add("tint", kSubstanceColor4, kSubstanceInputFloat4).label = "Shade";
    Add("picture", kSubstanceTexture, kSubstanceInputImage);
    Add("mask", kSubstanceTexture, kSubstanceInputImage);
    EXPECT_EQ((std::vector<std::string>{"tint", "picture", "mask"}), m_Material->GetSubstanceProperties())
        << "names in order, never labels";
    EXPECT_FALSE(m_Material->HasNonVoidImageInput()) << "no texture referenced";

    Texture2D* picture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Set on the input directly, past the setter, to test just the query.
    m_Material->GetInputs()[2].texture = picture;
    EXPECT_TRUE(m_Material->HasNonVoidImageInput());
    // The input still refers to the texture after this; the query has to notice that the object no
    // longer exists.
    DestroySingleObject(picture);
    EXPECT_FALSE(m_Material->HasNonVoidImageInput()) << "a reference to a texture that is gone is void";
    // Only image inputs count: a colour input holding a texture reference is no image input.
    Texture2D* other =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The texture is alive this time, so it is the input's type that rules it out.
    m_Material->GetInputs()[0].texture = other;
    EXPECT_FALSE(m_Material->HasNonVoidImageInput());
    DestroySingleObject(other);
}

TEST_F(SubstanceInputTest, ABakeAndDiscardMaterialRefusesInputsWithOneWarningPerAttempt)
{
    Add("roughness", kSubstanceFloat, kSubstanceInputFloat);
    // With the loading behaviour a new material has, changes are allowed and nothing is logged.
    EXPECT_TRUE(m_Material->CheckIfInputModificationIsAllowedAndWarnIfNot());
    EXPECT_EQ(0u, m_Log.Count());
    m_Material->m_LoadingBehavior = kProceduralBakeAndDiscard;
    EXPECT_FALSE(m_Material->CheckIfInputModificationIsAllowedAndWarnIfNot());
    m_Material->SetSubstanceFloat("roughness", 0.5f);
    // The input is a plain float and no enumeration, yet the attempt is refused with the same
    // warning.
    m_Material->SetSubstanceEnum("roughness", 0);
    EXPECT_EQ(0.0f, m_Material->GetSubstanceFloat("roughness")) << "nothing stored";
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    // One warning for the direct check and one for each of the two setters; a setter that checked
    // twice would make this four.
    ASSERT_EQ(3u, lines.size()) << m_Log.Text();
    for (const LogCapture::Line& line : lines)
    {
        EXPECT_EQ(kLogTypeWarning, line.type);
        EXPECT_EQ(0u, line.text.rfind("ProceduralMaterial Tiles is in 'BakeAndDiscard' mode and its inputs cannot be "
                                      "set.",
                                      0))
            << line.text;
    }
}

TEST_F(SubstanceInputTest, QueuedInputsReachTheMaterialUnlessItIsBroken)
{
    Add("roughness", kSubstanceFloat, kSubstanceInputFloat);
    SubstanceSystem* system = GetSubstanceSystemPtr();
    ASSERT_NE(nullptr, system);
    // Points into the input vector and stays valid because no input is added after this.
    SubstanceInput* input = &m_Material->GetInputs()[0];
    // The value is checked right after the call, so here the queued input has reached the material
    // by the time QueueInput returns.
    system->QueueInput(m_Material, input, Vector4f(0.5f, 0, 0, 0), nullptr);
    EXPECT_EQ(0.5f, input->value.x);
    EXPECT_EQ(uint32_t(SubstanceInput::kValueChanged), input->flags);
    // A null input is tried through the queue and then on the callback itself; both must ignore
    // it.
    system->QueueInput(m_Material, nullptr, Vector4f(0.75f, 0, 0, 0), nullptr);
    m_Material->Callback_SetSubstanceInput(nullptr, Vector4f(0.75f, 0, 0, 0));
    EXPECT_EQ(0.5f, input->value.x) << "no input, nothing stored";

    m_Material->m_Flags |= kProceduralFlagBroken;
    // Cleared so that a mark set in spite of the broken flag would show.
    input->flags = 0;
    system->QueueInput(m_Material, input, Vector4f(0.75f, 0, 0, 0), nullptr);
    m_Material->SetSubstanceFloat("roughness", 0.25f);
    EXPECT_EQ(0.5f, input->value.x) << "a broken material takes nothing";
    EXPECT_EQ(0u, input->flags);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(SubstanceInputTest, SetSizeStoresTheSizeAndTheOutputSizeInputWithoutMarkingIt)
{
    // Without an output size input, the width and height are still stored and the list stays
    // empty.
    m_Material->SetSize(10, 11);
    EXPECT_EQ(10, m_Material->m_Width);
    EXPECT_EQ(11, m_Material->m_Height);
    EXPECT_TRUE(m_Material->GetInputs().empty()) << "no input made up";

    // Found by its label when no input has the name.
    SubstanceInput& size = Add("size", kSubstanceVector2, kSubstanceInputInteger2);
    size.label = "$outputsize";
    // The 7s stand in the two scalars that SetSize must leave alone.
    size.value = Vector4f(9, 9, 7, 7);
    // Zeroed so that a generation queued by SetSize would show as a nonzero count.
    m_Material->m_PendingGenerations = 0;
    m_Material->SetSize(10, 11);
    const SubstanceInput& stored = m_Material->GetInputs()[0];
    EXPECT_EQ(Vector4f(10, 11, 7, 7), stored.value) << "the first two scalars only";
    // Unlike SetSubstanceVector on the same input, SetSize leaves no change mark and no dirty flag
    // behind.
    EXPECT_EQ(0u, stored.flags) << "not marked";
    EXPECT_EQ(0u, m_Material->m_Flags);
    EXPECT_EQ(0, m_Material->m_PendingGenerations) << "nothing queued";
}

TEST(ProceduralMaterialQueries, OutputFormatsGiveTheirTextureFormats)
{
    // Formats 0 and 2 give the compressed DXT5 and DXT1; the others tried, -1 among them, fall to
    // RGBA32.
    const struct
    {
        int outputFormat, textureFormat;
    } cases[] = {{0, kTexFormatDXT5},   {1, kTexFormatRGBA32}, {2, kTexFormatDXT1},
                 {3, kTexFormatRGBA32}, {4, kTexFormatRGBA32}, {-1, kTexFormatRGBA32}};
    for (const auto& c : cases)
    {
        // Both values of the second argument are tried, and the expected format is the same for
        // either.
        EXPECT_EQ(c.textureFormat, GetSubstanceTextureFormat(c.outputFormat, false)) << c.outputFormat;
        EXPECT_EQ(c.textureFormat, GetSubstanceTextureFormat(c.outputFormat, true)) << c.outputFormat;
    }
}

TEST_F(SubstanceInputTest, ANewMaterialTakesTheSystemsCountOfLoadOperations)
{
    SubstanceSystem* installed = GetSubstanceSystemPtr();
    ASSERT_NE(nullptr, installed) << "the runtime installs one";
    // The system is shared with other tests, so the expected counts are taken relative to whatever
    // it holds now.
    const int32_t before = installed->loadCount.load();
    // The count is moved before the material is made and again after. Reading +7 rather than +8
    // shows that the material keeps the count from its creation and does not follow the system.
    installed->loadCount = before + 7;
    ProceduralMaterial* made = static_cast<ProceduralMaterial*>(
        Object::Produce(TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    installed->loadCount = before + 8;
    EXPECT_EQ(before + 7, made->m_LoadOperationCounter) << "the count when it was made";
    DestroySingleObject(made);
    // Put back for the tests that run after this one on the same system.
    installed->loadCount = before;
}
} // namespace

namespace
{
// A raw image whose buffer comes from the Substance label, as the kit's do.
SubstanceRawTextureShared* MakeRaw()
{
    // The new image starts with one reference, which belongs to the caller and has to be released
    // by it.
    return TAVLO_NEW(SubstanceRawTextureShared, kMemSubstance)(TAVLO_MALLOC_ALIGNED(kMemSubstance, 64, 16));
}
} // namespace

TEST(ProceduralMaterialDataRaw, RawImagesAreReferencedByEveryCopyThatHoldsThem)
{
    SubstanceRawTextureShared* first = MakeRaw();
    SubstanceRawTextureShared* second = MakeRaw();
    // Without these references the images would be destroyed once the data released them, and the
    // later counts would read freed memory.
    first->Retain(); // the test's own, to look at the count after the data let go
    second->Retain();
    {
        ProceduralMaterialData data;
        data.SetTextureRawData(5, first);
        EXPECT_EQ(first, data.GetTextureRawData(5));
        EXPECT_EQ(nullptr, data.GetTextureRawData(6));
        EXPECT_EQ(3u, first->GetRefCount()) << "made with one, the test's and the data's";
        {
            ProceduralMaterialData copy;
            // Gives the copy an image of its own under another key, to show that copying replaces
            // what it held instead of merging.
            copy.SetTextureRawData(6, second);
            copy.CopyRawTextureDataFrom(data);
            EXPECT_EQ(2u, second->GetRefCount()) << "the copy let go of its own";
            EXPECT_EQ(first, copy.GetTextureRawData(5));
            EXPECT_EQ(nullptr, copy.GetTextureRawData(6));
            // The copy adds its own reference to the shared image: one from creation, the test's,
            // the data's and now the copy's.
            EXPECT_EQ(4u, first->GetRefCount());
            // Letting go of its own images before taking the source's would lose them when both
            // are the same object.
            copy.CopyRawTextureDataFrom(copy);
            EXPECT_EQ(4u, first->GetRefCount()) << "a copy from itself changes nothing";
        }
        EXPECT_EQ(3u, first->GetRefCount()) << "the copy's went with it";
        // Storing under a used key releases the old image, 3 to 2, and retains the new one, 2 to
        // 3.
        data.SetTextureRawData(5, second);
        EXPECT_EQ(2u, first->GetRefCount()) << "replaced";
        EXPECT_EQ(3u, second->GetRefCount());
        // The same image under the same key: one reference is dropped for the one taken, so the
        // count stays at 3.
        data.SetTextureRawData(5, second);
        EXPECT_EQ(3u, second->GetRefCount()) << "stored again, still one reference";
        // The first call finds the image and releases it; the second finds nothing and must not
        // release again.
        EXPECT_TRUE(data.RemoveTextureRawData(5));
        EXPECT_FALSE(data.RemoveTextureRawData(5));
        EXPECT_EQ(2u, second->GetRefCount());
        // Left in place on purpose, so that the data's destructor has a reference to give back.
        data.SetTextureRawData(7, second);
    }
    EXPECT_EQ(2u, second->GetRefCount()) << "the data released what it held";
    // Two releases for each image: one for its creation and one for the test's Retain.
    first->Release();
    first->Release();
    second->Release();
    second->Release();
}

TEST(ProceduralMaterialDataRaw, AllOutputsDirtyMarksOrClearsEveryInputAndTheData)
{
    ProceduralMaterialData data;
    // An unrelated flag that has to survive both the marking and the clearing.
    data.m_Flags = kProceduralFlagBroken;
    data.m_Inputs.resize(2);
    data.m_Inputs[0].flags = SubstanceInput::kNoHint;
    // This input is dirty from the start, so marking it must change nothing, while clearing must
    // take the dirty bit and leave the value change.
    data.m_Inputs[1].flags = SubstanceInput::kValueChanged | SubstanceInput::kDirty;
    data.SetAllOutputsDirty(true);
    EXPECT_EQ(uint32_t(kProceduralFlagBroken | kProceduralFlagAllOutputsDirty), data.m_Flags);
    EXPECT_EQ(uint32_t(SubstanceInput::kNoHint | SubstanceInput::kDirty), data.m_Inputs[0].flags);
    EXPECT_EQ(uint32_t(SubstanceInput::kValueChanged | SubstanceInput::kDirty), data.m_Inputs[1].flags);
    data.SetAllOutputsDirty(false);
    EXPECT_EQ(uint32_t(kProceduralFlagBroken), data.m_Flags);
    EXPECT_EQ(uint32_t(SubstanceInput::kNoHint), data.m_Inputs[0].flags);
    EXPECT_EQ(uint32_t(SubstanceInput::kValueChanged), data.m_Inputs[1].flags) << "only the dirty marks go";
}
