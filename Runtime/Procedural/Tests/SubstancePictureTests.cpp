/*
 * Runs graphs with an image input through the substance worker and checks the pixels that come
 * out, the log, and who keeps or releases the data involved. PictureMaterial() packs a graph that
 * multiplies a picture by a tint and gives the result to a real ProceduralMaterial; Generate()
 * then queues that material, waits for the worker and reads one pixel back. The system, the log
 * and the lists of packages and packed data are members used by all the tests. A material has to
 * be packed before it is queued, and the worker has to finish before pixels are read.
 */
#include "Runtime/Procedural/Tests/SubstanceWorkerTest.h"

namespace
{
// One graph (uid 3) of 8 x 8: the image input "picture" (uid 11), asked in layout, multiplied by the
// colour "tint" (uid 10), output uid 20.
SubstancePackage MakeTintedPicturePackage(uint32_t layout = kSubstanceImageRGBA8)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(3, "tinted picture", 3);
    // The default is white, which leaves the picture unchanged when multiplied; the tests see a
    // tint because PictureMaterial() sets one.
    const uint32_t tint = AddSubstanceInput(graph, 10, kSubstanceInputFloat4, "tint", 1, 1, 1, 1);
    const uint32_t picture = AddSubstanceInput(graph, 11, kSubstanceInputImage, "picture");
    // The layout is a parameter of the node and so part of the package bytes: asking for another
    // layout takes another package.
    const uint32_t image =
        AddSubstanceNode(graph, kSubstanceNodeImage, {float(layout)}, kSubstanceNoNode, kSubstanceNoNode, picture);
    // No colour of its own is given, as the node takes it from the tint input.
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
    // Hands the new output texture back through the reference parameter. A null picture is allowed
    // and leaves the image input without a texture. The packed data stays in m_Packed, so the
    // substance data has a second holder besides the material.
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
        // The three arrays run in parallel, in the order of the kit's input indices. The size
        // input has the UID 1000 plus the graph's uid 3, the other two have the UIDs given to them
        // in the package.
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
            // Output 20 depends on each of the three inputs, so a change of one of them concerns
            // that texture.
            input.alteredTexturesUID = {20};
            data->m_Inputs.push_back(input);
        }
        // Size exponents again: 2^3 = 8 pixels each way.
        data->m_Inputs[0].value = Vector4f(3, 3, 0, 0);
        data->m_Inputs[1].value = Vector4f(0.5f, 1, 1, 1);
        data->m_Inputs[2].texture = static_cast<Texture*>(picture);
        ProceduralTextureData textureData;
        textureData.texture = texture;
        textureData.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
        data->m_Textures.push_back(textureData);
        std::vector<ProceduralMaterialData*> batch = {data.get()};
        ProceduralMaterial::PackSubstances(batch, m_System->GetContext());
        // An EXPECT and not an ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. Callers that go on to use the data check it themselves or rely on this
        // message.
        EXPECT_NE(nullptr, data->GetSubstanceData()) << m_Log.Text();
        // Copied only after packing, which writes the linked UIDs and indices into the data.
        // Copied earlier, the material would miss them.
        material->GetInputs() = data->m_Inputs;
        material->GetTextures() = data->m_Textures;
        material->SetSubstanceData(data->GetSubstanceData());
        // Keeps the packed data, and with it a reference to the substance data, after this
        // function returns. The local pointer is empty from here on.
        m_Packed.push_back(std::move(data));
        return material;
    }
    // Runs one whole generation on the worker and blocks until it is done. In the coordinates used
    // here y counts from the bottom, so y = 7 is the top row of an 8 x 8 output.
    ColorRGBA32 Generate(ProceduralMaterial* material, ProceduralTexture* texture, int x, int y)
    {
        material->m_PendingGenerations = 1;
        m_System->QueueSubstance(material, false);
        m_System->WaitFinished();
        // A start value that matches none of the expected colours, so a read that writes nothing
        // does not pass for a result.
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
    // One colour all over, so the place of the pixel read below and any filtering make no
    // difference.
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
    // The worker has noted by id that this material feeds an image input.
    EXPECT_TRUE(m_System->HasImageInputMaterial(material->GetInstanceID()));

    // Both red values are halved by the tint, 200 to 100 before and 20 to 10 now, so an image kept
    // from the first round would show at once.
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
    // Looks for one kind of message instead of an empty log: the image input has to reach the kit
    // in both rounds.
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
    // The grey mean is (200 + 100 + 50) / 3 = 116 after dropping the fraction. The tint halves
    // only red, hence 58 beside 116.
    const ColorRGBA32 colour(100, 100, 50, 255), grey(58, 116, 116, 255), clear(0, 0, 0, 0), black(0, 0, 0, 255);
    // Six layouts, each with and without a texture. The expected colour depends on two things:
    // whether the layout is grey, and, without a texture, whether it has alpha.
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
        // Each case needs a material of its own, since the layout is fixed in the package it is
        // packed from.
        ProceduralMaterial* material = PictureMaterial(c.withTexture ? picture : nullptr, texture, c.layout);
        Generate(material, texture, 0, 0);
        // The single pixel Generate() returns is not enough here: all 8 x 8 = 64 are compared,
        // alpha included, to catch a wrong row or channel stride.
        std::vector<ColorRGBA32> pixels(64);
        texture->ReadGeneratedPixels(0, 0, 8, 8, pixels.data());
        // Mismatches are counted, so a wrong layout gives one failure with a sample pixel and not
        // up to 64 of them.
        int wrong = 0;
        for (const ColorRGBA32& pixel : pixels)
            wrong += pixel.r != c.expected.r || pixel.g != c.expected.g || pixel.b != c.expected.b ||
                     pixel.a != c.expected.a;
        EXPECT_EQ(0, wrong) << "pixels other than expected; the first: " << int(pixels[0].r) << "," << int(pixels[0].g)
                            << "," << int(pixels[0].b) << "," << int(pixels[0].a);
    }
    // A missing texture is a normal case and leaves no message, unlike the unreadable ones in the
    // tests further down.
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// An image input reached the kit upside down: the texture's rows run bottom first, the kit's top
// first, and the extracted copy was handed over unflipped.
TEST_F(SubstancePictureTest, ImageInputKeepsItsTopRowOnTop)
{
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    // The rows differ in red and in green, so a flipped picture would swap 10 with 100 and 40 with
    // 100 in the checks below.
    const ColorRGBA32 bottom(200, 100, 50, 255), top(20, 40, 60, 255);
    const ColorRGBA32 pixels[4] = {bottom, bottom, top, top}; // rows bottom first
    picture->SetPixels32(0, pixels, 4);
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    // The top row of the output, which has to show the upper row of the picture.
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
    // The generated image is black while the baked copy below holds the colours, so the values
    // expected later can only come from the baked copy.
    picture->SetGeneratedImage(2, 2, std::vector<ColorRGBA32>(4, ColorRGBA32(0, 0, 0, 255)), kTexFormatRGBA32);
    // Two by two pixels of four bytes make 16. The size has to be set before the copy, which
    // writes straight into the buffer.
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

    // Takes away kReadable, so the same texture now has to be refused as an input.
    source->m_Flags = 0;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // Setting the same texture again marks the input as changed, so the second round has to
        // deal with it anew and gets a chance to repeat the messages.
        material->SetSubstanceTexture("picture", picture);
        const ColorRGBA32 pixel = Generate(material, texture, 4, 4);
        // 255 times 0.5 is 127.5, and the tolerance of 1 accepts either rounding.
        EXPECT_NEAR(128, pixel.r, 1) << "opaque red times 0.5";
        EXPECT_EQ(0, pixel.g);
    }
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    // Two rounds and three lines: each of the three reasons was logged in one round only. Their
    // order is checked as well.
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
    // The second round sets the texture again and must still give red, without adding another
    // message.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        material->SetSubstanceTexture("picture", picture);
        const ColorRGBA32 pixel = Generate(material, texture, 4, 4);
        EXPECT_NEAR(128, pixel.r, 1) << "opaque red times 0.5";
        EXPECT_EQ(0, pixel.g);
        EXPECT_EQ(0, pixel.b);
    }
    // One line after two failed rounds.
    ASSERT_EQ(1u, m_Log.Count()) << m_Log.Text();
    EXPECT_EQ(0u, m_Log.Lines()[0].text.rfind(
                      "ProceduralMaterial(Bricks): Unexpected error (Texture input is not in RAM), try a reimport", 0))
        << m_Log.Text();
    // The input isn't set again here: the material still refers to the texture by its id, which no
    // longer leads to an object.
    Destroy(picture); // gone: red as well, nothing to report
    const ColorRGBA32 pixel = Generate(material, texture, 4, 4);
    EXPECT_NEAR(128, pixel.r, 1);
    EXPECT_EQ(0, pixel.g);
    // Still the single line from the rounds above.
    EXPECT_EQ(1u, m_Log.Count()) << m_Log.Text();
}

// A frozen material kept its package and its image inputs' textures referenced, so neither could
// ever unload although nothing would read them again.
TEST_F(SubstancePictureTest, AFrozenMaterialLetsGoOfItsPackageAndImageInputsAndKeepsItsTextures)
{
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    // An archive is attached just to see it let go; the packing above used package data of its
    // own.
    material->m_SubstancePackage = Make<SubstanceArchive>();
    // Generated before freezing, so that there is a finished texture whose state must survive.
    Generate(material, texture, 0, 0);
    ASSERT_EQ(picture, material->GetSubstanceTexture("picture"));
    material->FreezeAndReleaseSourceData();
    // The package, the input texture and the packed data are what a new generation would need, and
    // all three are given up together.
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
    // The last reference looks up the installed system to decide how to release its handle, so the
    // one under test has to stand in for it. The previous one is put back at the end.
    SetSubstanceSystemPtr(m_System.get());
    Texture2D* picture = Make<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* material = PictureMaterial(picture, texture);
    // Takes away both holders of the packed data: first the material's reference, then the entry
    // in m_Packed, which has to be the last one. The returned handle may be released already and
    // serves only for comparison.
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
    // Counts the release messages still waiting for the worker: 0 means a handle was released
    // directly or its message has been handled.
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
    // This handle belongs to a material outside the worker's batch. It is queued all the same,
    // because the release depends on the worker being busy and not on which handles it uses.
    const SubstanceHandle* handle = dropLastReference(PackedMaterial(otherTexture));
    ASSERT_EQ(1, releasesQueued()) << "released through the worker";
    // The newest message has to carry this very handle, so its release comes behind the work
    // already queued.
    EXPECT_EQ(handle, m_System->GetQueuedWorkerMessages().back().handle);
    // The handle was made from the linked bytes, so they must live until the worker has released
    // it.
    EXPECT_NE(nullptr, m_System->GetQueuedWorkerMessages().back().linkedData) << "the bytes go with it";
    // Finishes the picture's generation and works off the queued release, as the checks below
    // confirm.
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
    // Builds the image-input slots from the material's inputs. Of the three inputs only the
    // picture is an image, hence the one slot.
    material->AwakeDependencies();
    ASSERT_EQ(0u, material->m_Flags & kProceduralFlagBroken);
    ASSERT_EQ(1u, material->GetTextureInputs().size()) << "one slot for the one image input";
    EXPECT_EQ(picture->GetInstanceID(), material->GetTextureInputs()[0].textureID);
    // Clearing the texture keeps the slot and sets its id to 0; setting it again fills the same
    // slot.
    material->SetSubstanceTexture("picture", nullptr);
    EXPECT_EQ(0, material->GetTextureInputs()[0].textureID);
    material->SetSubstanceTexture("picture", picture);
    EXPECT_EQ(picture->GetInstanceID(), material->GetTextureInputs()[0].textureID);
    // This generation is what registers the material as an image-input user of its handle, as
    // checked next.
    Generate(material, texture, 0, 0);
    SubstanceHandle* handle = material->GetSubstanceData()->m_Handle;
    ASSERT_TRUE(m_System->HasImageInputMaterial(handle, material->GetInstanceID()));

    // Materials on the handle (one gone, and the id 0), and one on another handle.
    ProceduralMaterial* sharing = Make<ProceduralMaterial>();
    ProceduralMaterial* gone = Make<ProceduralMaterial>();
    ProceduralTexture* otherTexture = nullptr;
    ProceduralMaterial* elsewhere = PackedMaterial(otherTexture);
    // Each holder gets one slot with an image, as if a conversion had been made, so a release
    // shows as a null pointer.
    for (ProceduralMaterial* holder : {material, sharing, gone, elsewhere})
    {
        holder->GetTextureInputs().resize(1);
        holder->GetTextureInputs()[0].image = new Image();
    }
    m_System->AddMaterialWithImageInput(handle, sharing->GetInstanceID());
    m_System->AddMaterialWithImageInput(handle, gone->GetInstanceID());
    m_System->AddMaterialWithImageInput(handle, 0);
    // Registered under its own handle, so clearing the first one must pass it by.
    m_System->AddMaterialWithImageInput(elsewhere->GetSubstanceData()->m_Handle, elsewhere->GetInstanceID());
    // Destroyed after it was registered, so its id stays in the list without an object behind it.
    // The clearing has to step over it and over the id 0.
    Destroy(gone);
    // With true the handle's cache is cleared too. The images are released during this call,
    // before the worker gets its message, and so they are checked ahead of WaitFinished().
    m_System->QueueSubstance(material, true);
    EXPECT_EQ(nullptr, material->GetTextureInputs()[0].image);
    EXPECT_EQ(nullptr, sharing->GetTextureInputs()[0].image);
    EXPECT_NE(nullptr, elsewhere->GetTextureInputs()[0].image) << "another handle's material keeps its image";
    EXPECT_TRUE(SubstanceSystem::HasMessage(m_System->GetQueuedWorkerMessages(), SubstanceSystem::kMessageClearCache,
                                            material->GetSubstanceData()));
    m_System->WaitFinished();
    EXPECT_FALSE(m_System->IsProcessing());
}
