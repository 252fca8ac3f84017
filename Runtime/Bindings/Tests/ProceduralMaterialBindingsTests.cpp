// The procedural material and texture calls on the real runtime: a frozen material refuses every
// change by name while its getters still answer, input descriptions and generated textures come
// back as managed objects, and a texture's pixels are always the whole image. The preset property
// writes and reads the inputs as text, the visibility query evaluates an input's condition, an image
// input takes a script's texture, and the cached-data query asks the download cache.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Runs the script members of a procedural material and its textures against a native material
// rebuilt for each test. Script calls go through one helper to the managed wrapper, and the tests
// check them by another script call or by looking into the native object. Both sides work on the
// same material, so a flag, loading behaviour or input changed natively between two calls shows in
// the second. Tests reach the inputs by position: the float comes first, the enumeration second,
// and further ones are appended.
class ProceduralMaterialBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal failure inside the base SetUp returns from that function only, so it has to be
        // asked for here before the runtime is used.
        if (HasFatalFailure())
            return;
        m_Material = static_cast<ProceduralMaterial*>(
            Object::Produce(TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Material->SetName("Rock");
        // The range runs from 0 to 2 in steps of 0.5. The start value 0.25 is written straight
        // into the field, so it stays although it is no multiple of the step.
        SubstanceInput roughness;
        roughness.name = "roughness";
        roughness.label = "Roughness";
        roughness.group = "Surface";
        roughness.flags = SubstanceInput::kHasRange;
        roughness.minimum = 0.0f;
        roughness.maximum = 2.0f;
        roughness.step = 0.5f;
        roughness.value.x = 0.25f;
        SubstanceInput pattern;
        pattern.name = "pattern";
        pattern.type = kSubstanceEnum;
        // Each item pairs a value with a label. "Dots" has value 3 but index 1, so a test can tell
        // whether a call deals in values or in indices.
        pattern.enumValues = {{0, "Stripes"}, {3, "Dots"}};
        pattern.componentLabels = {"R", "G"};
        m_Material->GetInputs() = {roughness, pattern};
        m_Wrapper = Scripting::ScriptingWrapperFor(m_Material);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    StaticCallResult Call(const char* method, std::vector<void*> arguments = {})
    {
        // The vector holds bare pointers, so locals whose addresses are in it must live until the
        // call returns.
        return CallEngineMember(m_EngineImage, "ProceduralMaterial", m_Wrapper, method, std::move(arguments));
    }
    // Reads through the script getter, so each check of the value also shows that the getter works
    // in the material's present state, frozen or not.
    float Roughness() { return UnboxedResult<float>(Call("GetProceduralFloat", {MonoStringNew("roughness")})); }

    ProceduralMaterial* m_Material = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

TEST_F(ProceduralMaterialBindingsTest, AFrozenMaterialRefusesEveryChangeByNameWhileItsGettersAnswer)
{
    // Setting 1.5 before the freeze shows that the setter works, so the later refusals come from
    // the freeze and not from a bad name or argument.
    float value = 1.5f;
    EXPECT_EQ("", Call("SetProceduralFloat", {MonoStringNew("roughness"), &value}).exception);
    EXPECT_EQ(1.5f, Roughness());
    EXPECT_EQ("", Call("FreezeAndReleaseSourceData").exception);
    EXPECT_EQ("", Call("FreezeAndReleaseSourceData").exception) << "freezing twice does nothing";
    EXPECT_TRUE(UnboxedResult<bool>(Call("get_isFrozen")));

    float other = 0.75f;
    bool flag = true;
    int number = 2;
    struct Case
    {
        const char* method;
        std::vector<void*> arguments;
        // The name the exception must give, which is not always the method called: property
        // setters lose their "set_", and set_preset is reported as SetPreset.
        const char* named;
    } cases[] = {
        {"SetProceduralFloat", {MonoStringNew("roughness"), &other}, "SetProceduralFloat"},
        {"SetProceduralBoolean", {MonoStringNew("roughness"), &flag}, "SetProceduralBoolean"},
        {"SetProceduralEnum", {MonoStringNew("pattern"), &number}, "SetProceduralEnum"},
        {"CacheProceduralProperty", {MonoStringNew("pattern"), &flag}, "CacheProceduralProperty"},
        {"ClearCache", {}, "ClearCache"},
        {"set_cacheSize", {&number}, "cacheSize"},
        {"set_animationUpdateRate", {&number}, "animationUpdateRate"},
        {"RebuildTextures", {}, "RebuildTextures"},
        {"RebuildTexturesImmediately", {}, "RebuildTexturesImmediately"},
        {"set_isLoadTimeGenerated", {&flag}, "isLoadTimeGenerated"},
        {"set_preset", {MonoStringNew("p")}, "SetPreset"},
        {"set_isReadable", {&flag}, "isReadable"},
    };
    // The brackets are appended to property names too, so set_cacheSize must report "cacheSize()
    // cannot be used anymore."
    for (const Case& c : cases)
        EXPECT_EQ(std::string("InvalidOperationException: ProceduralMaterial Rock has been frozen with "
                              "FreezeAndReleaseSourceData() and ") +
                      c.named + "() cannot be used anymore.",
                  Call(c.method, c.arguments).exception)
            << c.method;
    // The refused call carried 0.75, so 1.5 shows that it failed before writing.
    EXPECT_EQ(1.5f, Roughness());
    // The refused setter was given 2, which must not have arrived.
    EXPECT_EQ(42, UnboxedResult<int>(Call("get_animationUpdateRate")));
    EXPECT_FALSE(UnboxedResult<bool>(Call("get_isReadable")));
    EXPECT_FALSE(UnboxedResult<bool>(Call("get_isProcessing")));
}

TEST_F(ProceduralMaterialBindingsTest, CacheSizeAndLoadTimeGenerationFollowTheMaterialsData)
{
    int size = 2;
    EXPECT_EQ(4, UnboxedResult<int>(Call("get_cacheSize")));
    EXPECT_EQ("", Call("set_cacheSize", {&size}).exception);
    EXPECT_EQ(4, UnboxedResult<int>(Call("get_cacheSize"))) << "no substance data: nothing changes";
    SubstanceData data;
    // The material is handed the address of a local. With data attached, the same setter call that
    // did nothing before now changes the size from 4 to 2.
    m_Material->SetSubstanceData(&data);
    Call("set_cacheSize", {&size});
    EXPECT_EQ(2, UnboxedResult<int>(Call("get_cacheSize")));
    // Detached before the local goes out of scope, or the material would keep a pointer to dead
    // stack memory.
    m_Material->SetSubstanceData(nullptr);

    // Behaviours 1 to 4 count as generated at load, 0 and 5 do not. The generate flag must still
    // be clear here, because it alone makes the getter answer true.
    for (int behaviour = 0; behaviour <= 5; ++behaviour)
    {
        m_Material->m_LoadingBehavior = behaviour;
        EXPECT_EQ(behaviour != 0 && behaviour != 5, UnboxedResult<bool>(Call("get_isLoadTimeGenerated"))) << behaviour;
    }
    bool generated = false;
    // Raises the flag to show that the getter has two sources: the setter brings the behaviour to
    // 0, but the flag keeps the answer true.
    m_Material->m_Flags |= ProceduralMaterial::kGenerateAtLoad;
    Call("set_isLoadTimeGenerated", {&generated});
    EXPECT_EQ(0, m_Material->m_LoadingBehavior);
    EXPECT_TRUE(UnboxedResult<bool>(Call("get_isLoadTimeGenerated"))) << "the flag bit still says so";
    generated = true;
    Call("set_isLoadTimeGenerated", {&generated});
    EXPECT_EQ(1, m_Material->m_LoadingBehavior);
    // Compared as a whole, so the setter may neither clear this bit nor add another.
    EXPECT_EQ(ProceduralMaterial::kGenerateAtLoad, m_Material->m_Flags) << "the flags are untouched";

    // A material that discards its inputs after baking refuses to set them.
    m_Material->m_LoadingBehavior = kProceduralBakeAndDiscard;
    LogCapture log;
    float value = 1.0f;
    Call("SetProceduralFloat", {MonoStringNew("roughness"), &value});
    // This refusal is looked for in the log, unlike that of a frozen material, which reaches the
    // script as an exception.
    EXPECT_EQ(
        std::vector<std::string>{"ProceduralMaterial Rock is in 'BakeAndDiscard' mode and its inputs cannot be set."},
        LoggedMessages(log));
    EXPECT_EQ(0.25f, Roughness());
}

TEST_F(ProceduralMaterialBindingsTest, DescriptionsAndGeneratedTexturesComeBackAsManagedObjects)
{
    MonoArray* descriptions = reinterpret_cast<MonoArray*>(Call("GetProceduralPropertyDescriptions").value);
    ASSERT_EQ(2u, scripting_array_length_safe(descriptions));
    // The array holds references, so the element size is that of a pointer, and the returned
    // address is that of the slot; reading it gives the object.
    MonoObject* first = *static_cast<MonoObject**>(scripting_array_element_ptr(descriptions, 0, sizeof(void*)));
    MonoClass* klass = scripting_object_get_class(first);
    // Finds a field by name and adds its offset to the start of the object. The class is taken
    // from the first description and serves for the second as well, as both are elements of one
    // array.
    auto field = [&](MonoObject* object, const char* name)
    {
        return reinterpret_cast<char*>(object) +
               scripting_field_get_offset(scripting_class_get_field_from_name(klass, name));
    };
    EXPECT_EQ("roughness", MonoStringToCpp(*reinterpret_cast<MonoString**>(field(first, "name"))));
    EXPECT_EQ("Surface", MonoStringToCpp(*reinterpret_cast<MonoString**>(field(first, "group"))));
    // A managed bool is one byte here, so it is read as a char; reading an int would take in
    // neighbouring bytes.
    EXPECT_EQ(1, *field(first, "hasRange"));
    EXPECT_EQ(2.0f, *reinterpret_cast<float*>(field(first, "maximum")));
    MonoObject* second = *static_cast<MonoObject**>(scripting_array_element_ptr(descriptions, 1, sizeof(void*)));
    EXPECT_EQ(kSubstanceEnum, *reinterpret_cast<int*>(field(second, "type")));
    // The enumeration was set up without kHasRange, so its description must say there is no range.
    EXPECT_EQ(0, *field(second, "hasRange"));
    // The options carry the labels alone, in the order of the items: "Dots" is at index 1,
    // whatever its value of 3.
    MonoArray* options = *reinterpret_cast<MonoArray**>(field(second, "enumOptions"));
    ASSERT_EQ(2u, scripting_array_length_safe(options));
    EXPECT_EQ("Dots",
              MonoStringToCpp(*static_cast<MonoString**>(scripting_array_element_ptr(options, 1, sizeof(void*)))));
    EXPECT_EQ(2u, scripting_array_length_safe(*reinterpret_cast<MonoArray**>(field(second, "componentLabels"))));

    m_Material->GetInputs().clear();
    EXPECT_EQ(
        0u, scripting_array_length_safe(reinterpret_cast<MonoArray*>(Call("GetProceduralPropertyDescriptions").value)));

    ProceduralTexture* texture = static_cast<ProceduralTexture*>(
        Object::Produce(TypeOf<ProceduralTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetName("Rock_Diffuse");
    // The fill is 65536 equal pixels with a different first one, so the checks on index 0 and
    // index 65535 can tell the two ends of the image apart.
    std::vector<ColorRGBA32> pixels(256 * 256, ColorRGBA32(1, 2, 3, 4));
    pixels[0] = ColorRGBA32(9, 8, 7, 6);
    texture->SetGeneratedImage(256, 256, pixels, 4);
    texture->SetProceduralMaterial(m_Material);
    // A script reads the CPU copy a RAW output of a readable material keeps.
    texture->m_AlphaSource = 1;
    m_Material->m_Flags |= ProceduralMaterial::kReadable;
    // Four bytes for each pixel, 262144 in all, sized before the copy so that memcpy has room.
    texture->m_BakedData.resize(pixels.size() * 4);
    memcpy(texture->m_BakedData.data(), pixels.data(), texture->m_BakedData.size());
    texture->m_BakedParameters = {256, 256, 1, 4};
    // The second entry has no texture. It must come back as a null element, so the array keeps the
    // positions of the material's list.
    ProceduralTextureData withTexture, without;
    withTexture.texture = texture;
    m_Material->GetTextures() = {withTexture, without};
    MonoArray* textures = reinterpret_cast<MonoArray*>(Call("GetGeneratedTextures").value);
    ASSERT_EQ(2u, scripting_array_length_safe(textures));
    MonoObject* wrapper = *static_cast<MonoObject**>(scripting_array_element_ptr(textures, 0, sizeof(void*)));
    EXPECT_EQ(texture, Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    EXPECT_EQ(nullptr, *static_cast<MonoObject**>(scripting_array_element_ptr(textures, 1, sizeof(void*))));
    // The lookup by name must give the very same managed object as the list, not a second wrapper
    // for the texture.
    EXPECT_EQ(wrapper, Call("GetGeneratedTexture", {MonoStringNew("Rock_Diffuse")}).value);

    // The block asked for is not used: the whole image comes back.
    int x = 10, y = 10, w = 4, h = 4;
    const std::vector<ColorRGBA32> colours = ArrayResult<ColorRGBA32>(
        CallEngineMember(m_EngineImage, "ProceduralTexture", wrapper, "GetPixels32", {&x, &y, &w, &h}).value);
    ASSERT_EQ(65536u, colours.size());
    EXPECT_EQ(9, colours[0].r);
    EXPECT_EQ(4, colours[65535].a);
    // Without the copy the script gets the image's size in clear black, and the reason.
    m_Material->m_Flags &= ~uint32_t(ProceduralMaterial::kReadable);
    {
        LogCapture log;
        const std::vector<ColorRGBA32> refused = ArrayResult<ColorRGBA32>(
            CallEngineMember(m_EngineImage, "ProceduralTexture", wrapper, "GetPixels32", {&x, &y, &w, &h}).value);
        ASSERT_EQ(65536u, refused.size());
        EXPECT_EQ(0, refused[0].r);
        EXPECT_EQ(0, refused[65535].a);
        // The text is searched for its opening words, so the rest of the message is left open.
        EXPECT_NE(std::string::npos, log.Text().find("The isReadable property of Substance ")) << log.Text();
    }
    // Put back so that the remaining calls see a readable material again.
    m_Material->m_Flags |= ProceduralMaterial::kReadable;
    EXPECT_TRUE(UnboxedResult<bool>(CallEngineMember(m_EngineImage, "ProceduralTexture", wrapper, "HasBeenGenerated")));
    EXPECT_EQ(m_Wrapper, CallEngineMember(m_EngineImage, "ProceduralTexture", wrapper, "GetProceduralMaterial").value);
    // The stored format is 12, but the script is first told 4. The same getter gives 12 once the
    // loading behaviour is kProceduralBakeAndKeep.
    texture->m_TextureParameters.textureFormat = 12;
    EXPECT_EQ(4, UnboxedResult<int>(CallEngineMember(m_EngineImage, "ProceduralTexture", wrapper, "get_format")));
    m_Material->m_LoadingBehavior = kProceduralBakeAndKeep;
    EXPECT_EQ(12, UnboxedResult<int>(CallEngineMember(m_EngineImage, "ProceduralTexture", wrapper, "get_format")));
}
TEST_F(ProceduralMaterialBindingsTest, ThePresetPropertyWritesTheInputsAndPutsBackWhatMatches)
{
    std::vector<SubstanceInput>& inputs = m_Material->GetInputs();
    // The identifiers 7 and 8 are set because they appear in the preset text as uid="7" and
    // uid="8".
    inputs[0].internalGraphUID = 7; // roughness, a float
    inputs[1].internalType = kSubstanceInputInteger;
    inputs[1].internalGraphUID = 8;
    // The input holds the item's value, 3, and not its index, 1.
    inputs[1].value.x = 3;
    // The whole text is compared, so spaces and line ends count. The float is written with six
    // decimals, 0.250000, and the integer with none.
    const std::string written = "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
                                " <sbspreset pkgurl=\"pkg://Rock/Rock\" description=\"Exported from Tavlo\" "
                                "label=\"tavlo\">\n"
                                " <presetinput identifier=\"roughness\" uid=\"7\" type=\"0\" value=\"0.250000\"/>\n"
                                " <presetinput identifier=\"pattern\" uid=\"8\" type=\"4\" value=\"3\"/>\n"
                                " </sbspreset>\n"
                                "</sbspresets>\n";
    EXPECT_EQ(written, MonoStringToCpp(reinterpret_cast<MonoString*>(Call("get_preset").value)));

    // The cases run in order on one material, so each begins with what the one before left. The
    // first puts 1.500000 in place of the eight characters 0.250000. The second carries 0.250000
    // again but has its version marker on the second line, so it is not applied and 1.5 stays. The
    // last asks for 9 and gets the input's maximum, 2.
    struct Case
    {
        const char* name;
        std::string text;
        float roughness;
    } cases[] = {
        {"a changed value, matched by identifier",
         written.substr(0, written.find("0.250000")) + "1.500000" + written.substr(written.find("0.250000") + 8), 1.5f},
        {"the version marker on the second line",
         "<sbspresets>\n formatversion=\"1.0\"\n" + written.substr(written.find(" <presetinput")), 1.5f},
        {"the text as it was read", written, 0.25f},
        {"a value past the input's range, clamped by the setter",
         "formatversion=\"1.0\"\n<presetinput identifier=\"roughness\" type=\"0\" value=\"9\"/>\n", 2.0f},
    };
    for (const Case& c : cases)
    {
        // Even a text that is not applied must not throw.
        EXPECT_EQ("", Call("set_preset", {MonoStringNew(c.text)}).exception) << c.name;
        EXPECT_EQ(c.roughness, Roughness()) << c.name;
    }
    // The getter answers with the index: the texts say value="3", which is the item at index 1.
    EXPECT_EQ(1, UnboxedResult<int>(Call("GetProceduralEnum", {MonoStringNew("pattern")})))
        << "every text kept the enumeration's item valued 3";
    EXPECT_EQ("", Call("set_preset", {nullptr}).exception) << "a null text is no preset";
    // Still the clamped value from the last case, so the null text changed nothing.
    EXPECT_EQ(2.0f, Roughness());
}

TEST_F(ProceduralMaterialBindingsTest, TheVisibilityQueryEvaluatesTheInputsConditionAndAnswersTrueOnErrors)
{
    // Makes the enumeration depend on the float: at the starting 0.25 it is hidden, at 0.75 it
    // shows.
    m_Material->GetInputs()[1].visibleIf = "input.roughness > 0.5";
    auto visible = [&](const char* name)
    { return UnboxedResult<bool>(Call("IsProceduralPropertyVisible", {MonoStringNew(name)})); };
    // One capture covers the whole test. It must be empty after the valid queries and hold exactly
    // two messages at the end.
    LogCapture log;
    EXPECT_FALSE(visible("pattern"));
    float value = 0.75f;
    Call("SetProceduralFloat", {MonoStringNew("roughness"), &value});
    EXPECT_TRUE(visible("pattern"));
    EXPECT_TRUE(visible("roughness")) << "no condition";
    EXPECT_TRUE(visible("Roughness")) << "found by its label";
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // An unknown name answers true and logs the reason, so a true result alone does not prove that
    // the input exists.
    EXPECT_TRUE(visible("missing"));
    // The space splits the operator, so the expression fails to parse and the answer is true. The
    // message quotes the unread remainder, "= 0.5".
    m_Material->GetInputs()[1].visibleIf = "input.roughness > = 0.5";
    EXPECT_TRUE(visible("pattern"));
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<std::string>{"ProceduralMaterial Rock does not have an input named or labeled 'missing'.",
                                        "ProceduralInput VisibleIf evaluator error: unrecognized token at the end of "
                                        "the visibleIf expression: = 0.5"}),
              LoggedMessages(log));
}

TEST_F(ProceduralMaterialBindingsTest, AnImageInputTakesAScriptsTextureByNameAndNothingElseDoes)
{
    SubstanceInput picture;
    picture.name = "picture";
    picture.label = "Photo";
    picture.type = kSubstanceTexture;
    m_Material->GetInputs().push_back(picture);
    // Image inputs keep their texture in a list apart from the inputs. The picture is input 2 but
    // the first image input, so its entry there is index 0.
    m_Material->GetTextureInputs().resize(1);
    // Chosen so that setting a texture has a cache to invalidate; the flag checks below rely on
    // it.
    m_Material->m_LoadingBehavior = kProceduralCache;
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(texture);
    ASSERT_NE(nullptr, wrapper);
    // Asks the script getter afresh each time, so it follows sets, clears and the destruction of
    // the texture.
    auto shown = [&] { return Call("GetProceduralTexture", {MonoStringNew("picture")}).value; };

    // A name that matches no image input is passed over without an exception. The visibility query
    // does accept a label, so the two lookups differ.
    EXPECT_EQ("", Call("SetProceduralTexture", {MonoStringNew("Photo"), wrapper}).exception);
    EXPECT_EQ(nullptr, shown()) << "an image input is not found by its label";
    EXPECT_EQ(0u, m_Material->m_Flags & kProceduralFlagCacheInvalid);
    // The name exists but belongs to a float, whose value must stay as it was.
    Call("SetProceduralTexture", {MonoStringNew("roughness"), wrapper});
    EXPECT_EQ(0.25f, Roughness()) << "not an image input";

    Call("SetProceduralTexture", {MonoStringNew("picture"), wrapper});
    EXPECT_EQ(wrapper, shown());
    // The input remembers the texture by instance ID and not by pointer; 0 means none.
    EXPECT_EQ(texture->GetInstanceID(), m_Material->GetTextureInputs()[0].textureID);
    EXPECT_NE(0u, m_Material->m_Flags & kProceduralFlagCacheInvalid) << "the cached images no longer match";
    EXPECT_NE(0u, m_Material->GetInputs()[2].flags & SubstanceInput::kValueChanged);

    Call("SetProceduralTexture", {MonoStringNew("picture"), nullptr});
    EXPECT_EQ(nullptr, shown());
    EXPECT_EQ(0, m_Material->GetTextureInputs()[0].textureID);
    Call("SetProceduralTexture", {MonoStringNew("picture"), wrapper});
    // No setter runs between this and the next check, so the getter must come back null without
    // the script clearing the input.
    DestroySingleObject(texture);
    EXPECT_EQ(nullptr, shown()) << "the destroyed texture is gone from the input";
    // The managed wrapper still exists but its native texture is gone, so passing it works like
    // passing null and the ID becomes 0.
    Call("SetProceduralTexture", {MonoStringNew("picture"), wrapper});
    EXPECT_EQ(nullptr, shown()) << "a destroyed texture's wrapper sets none";
    EXPECT_EQ(0, m_Material->GetTextureInputs()[0].textureID);

    // Comes last, because a frozen material refuses further sets. Even clearing with null is
    // refused.
    Call("FreezeAndReleaseSourceData");
    EXPECT_EQ("InvalidOperationException: ProceduralMaterial Rock has been frozen with FreezeAndReleaseSourceData() "
              "and SetProceduralTexture() cannot be used anymore.",
              Call("SetProceduralTexture", {MonoStringNew("picture"), nullptr}).exception);
}

// A free function, because the cache takes the application identifier as a function pointer.
std::string CacheIdentifier()
{
    return "Game";
}

TEST_F(ProceduralMaterialBindingsTest, CachedDataIsAvailableWhenEveryOutputsFileIsListedAndSound)
{
    TemporaryFolder root;
    // Kept so the file system can be given its own folder back at the end.
    const std::string previousRoot = GetFileSystem().GetUserAppCacheFolder();
    GetFileSystem().SetUserAppCacheFolder(root.Path());
    SetDefaultApplicationIdentifierForCacheFunction(&CacheIdentifier);
    CachingManager& manager = GetCachingManager();
    // Follows the change of folder above, so that the cache is opened inside the temporary folder
    // and not in the user's own.
    manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
    // The cache is indexed on another thread, and the queries below need that work to be finished.
    while (!manager.GetIsReady())
        Thread::YieldProcessor(); // bounded: the index thread always finishes

    SubstanceInput size;
    size.name = "$outputsize";
    size.type = kSubstanceVector2;
    // The size is given as powers of two: 3 and 3 mean 8 by 8 pixels, which matches the image
    // written below.
    size.value = Vector4f(3, 3, 0, 0);
    m_Material->GetInputs().push_back(size);
    ProceduralTextureData output;
    // The cast comes before the shift because shifting a 32-bit int by 32 is undefined. Both
    // halves hold 20, the number in the name "20.cache".
    output.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
    m_Material->GetTextures() = {output};
    auto available = [&] { return UnboxedResult<bool>(Call("get_isCachedDataAvailable")); };
    EXPECT_FALSE(available()) << "no folder";

    // The folder must carry the material's hash as its name, which is why changing m_Hash[0]
    // further down makes the data unavailable.
    const std::string folder = manager.GetCurrentCache()->GetFolder("0000000000000000", true);
    const std::string file = folder + "/20.cache";
    std::vector<uint8_t> chain(GetProceduralChainBytes(kSubstancePixelRGBA8, 8, 8, 1), 9);
    SubstanceTexture image{};
    // The image only points at the vector's bytes, so the vector has to live until the file is
    // written.
    image.buffer = chain.data();
    image.level0Width = image.level0Height = 8;
    image.pixelFormat = kSubstancePixelRGBA8;
    image.mipmapCount = 1;
    ASSERT_TRUE(WriteCachedTexture(file, image, nullptr));
    EXPECT_FALSE(available()) << "the file is not listed";
    // Existing on disk is not enough: the same file counts once the folder's info file names it.
    CachingManager::WriteInfoFile(folder, {file});
    EXPECT_TRUE(available());
    m_Material->m_Hash[0] = 1;
    EXPECT_FALSE(available()) << "another material's folder";
    // Each failing condition is undone before the next is tried, so that every refusal has a
    // single cause.
    m_Material->m_Hash[0] = 0;
    // Now 16 by 16 pixels are wanted, while the file holds 8 by 8.
    m_Material->GetInputs().back().value = Vector4f(4, 4, 0, 0);
    EXPECT_FALSE(available()) << "a file of another size than the output's";
    m_Material->GetInputs().back().value = Vector4f(3, 3, 0, 0);
    // The helper takes a path relative to its root, so the root and the slash after it are cut
    // off. The info file still lists the name; the contents alone are spoiled.
    root.WriteFile(file.substr(root.Path().size() + 1), "damaged");
    EXPECT_FALSE(available()) << "a damaged file";

    // The current cache, the identifier function and the cache folder are not part of the fixture
    // and would carry over into later tests, so they are reset by hand.
    manager.SetCurrentCache(std::string(), 0, false);
    SetDefaultApplicationIdentifierForCacheFunction(nullptr);
    GetFileSystem().SetUserAppCacheFolder(previousRoot);
}
} // namespace
