// A script asks a system's noise view for the preview texture: the texture it hands in receives the
// field's image (the bytes uploaded are the module's own preview pixels), checked on the managed
// runtime through the engine assembly's call.
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Particles/Tests/ParticleBindingsTestFixtures.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

#include <string>
#include <vector>

namespace noisepreviewbinding
{
// The 2D texture uploads, their bytes and sizes (a texture whose sides are not powers of two may
// also go up as a padded copy).
class PreviewUploadDevice : public NullGfxDevice
{
public:
    struct Upload
    {
        std::vector<uint8_t> bytes;
        int width, height;
    };
    void UploadTexture2D(TextureID, int, const uint8_t* data, int dataSize, int width, int height, int, int, uint32_t,
                         int, int) override
    {
        all.push_back({std::vector<uint8_t>(data, data + dataSize), width, height});
        ++uploads;
    }
    // The first upload since the count was at, of the given size (null: none).
    const Upload* FirstOfSize(int since, int width, int height) const
    {
        for (size_t i = size_t(since); i < all.size(); ++i)
            if (all[i].width == width && all[i].height == height)
                return &all[i];
        return nullptr;
    }
    std::vector<Upload> all;
    int uploads = 0;
};

class NoisePreviewBindingTest : public ParticleModuleBindingsTest
{
protected:
    void SetUp() override
    {
        ParticleModuleBindingsTest::SetUp();
        m_SavedDevice = GetMainThreadGfxDevice();
        m_SavedCaps = GetGraphicsCaps();
        // Sides of any length go up as they are.
        GetGraphicsCaps().npot = 2;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Texture2D* t : m_Textures)
            DestroySingleObject(t);
        SetGfxDevice(m_SavedDevice);
        GetGraphicsCaps() = m_SavedCaps;
        ParticleModuleBindingsTest::TearDown();
    }
    Texture2D* MakeTexture(int width, int height)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(t->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1));
        m_Textures.push_back(t);
        return t;
    }
    StaticCallResult Preview(MonoObject* owner, Texture2D* texture)
    {
        return Call("NoiseModule", "GeneratePreviewTexture", owner,
                    {texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr});
    }
    // The module's own preview of width x height pixels as a readable RGBA32 texture stores them.
    std::vector<uint8_t> Expected(int width, int height)
    {
        std::vector<ColorRGBAf> pixels(size_t(width * height));
        EXPECT_TRUE(m_System->GetNoiseModule().GeneratePreviewPixels(size_t(width), size_t(height), pixels.data()));
        Texture2D* readable = MakeTexture(width, height);
        readable->SetPixels(0, 0, width, height, width * height, pixels.data(), 0, 0);
        std::vector<ColorRGBA32> bytes(pixels.size());
        EXPECT_TRUE(readable->GetPixels32(0, bytes.data(), int(bytes.size())));
        const uint8_t* first = reinterpret_cast<const uint8_t*>(bytes.data());
        return std::vector<uint8_t>(first, first + bytes.size() * 4);
    }

    PreviewUploadDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    std::vector<Texture2D*> m_Textures;
};

const char kBadQuality[] = "Unexpected number of dimensions passed to particle noise";

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// In each quality, and with the axes in strips, the texture a script hands in is uploaded with the
// image of the module's preview pixels, whatever it held before.
TEST_F(NoisePreviewBindingTest, TheScriptsTextureReceivesTheFieldsImage)
{
    NoiseModule& noise = m_System->GetNoiseModule();
    noise.enabled = true;
    noise.frequency = 0.8F;
    noise.octaves = 3;
    noise.strength.scalar = 0.6F;
    noise.strengthY.scalar = -0.3F;
    noise.strengthZ.scalar = 0.9F;
    noise.scrollOffset = 0.25F;
    const struct
    {
        int quality;
        bool separate;
        int width, height;
    } cases[] = {{0, false, 64, 64}, {1, false, 64, 64}, {2, false, 64, 64}, {2, true, 96, 40}, {1, true, 2, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " separate " << c.separate << " " << c.width
                                        << " x " << c.height);
        noise.quality = c.quality;
        noise.separateAxes = c.separate;
        const std::vector<uint8_t> expected = Expected(c.width, c.height);
        Texture2D* texture = MakeTexture(c.width, c.height);
        const int before = m_Device.uploads;
        const StaticCallResult result = Preview(m_Wrapper, texture);
        EXPECT_EQ("", result.exception);
        const PreviewUploadDevice::Upload* upload = m_Device.FirstOfSize(before, c.width, c.height);
        ASSERT_NE(nullptr, upload);
        ASSERT_EQ(expected.size(), upload->bytes.size());
        EXPECT_TRUE(expected == upload->bytes);
        // Not a flat image.
        int grey = 0;
        for (size_t i = 0; i < expected.size(); i += 4)
            grey += expected[i] != expected[0];
        EXPECT_GT(grey, 0);
    }
}

// A quality out of range (written by a script, past the load's clamps) is said once however often
// the script asks, the texture keeps its image and nothing is uploaded; a good quality in between
// lets it be said again. A missing texture, an object of another class and a view without a system
// raise in the script.
TEST_F(NoisePreviewBindingTest, ABadQualityIsSaidOnceAndBadArgumentsRaise)
{
    NoiseModule& noise = m_System->GetNoiseModule();
    Texture2D* texture = MakeTexture(8, 8);
    const int uploads = m_Device.uploads;
    noise.quality = 7;
    {
        LogCapture log;
        for (int frame = 0; frame < 5; ++frame)
            EXPECT_EQ("", Preview(m_Wrapper, texture).exception);
        EXPECT_EQ(1u, CountOf(log.Text(), kBadQuality)) << log.Text();
        EXPECT_EQ(uploads, m_Device.uploads);
        EXPECT_TRUE(texture->HasPixelData()) << "the texture keeps what it held";
    }
    noise.quality = 1;
    EXPECT_EQ("", Preview(m_Wrapper, texture).exception);
    ASSERT_NE(nullptr, m_Device.FirstOfSize(uploads, 8, 8));
    const int afterGood = m_Device.uploads;
    noise.quality = -3;
    {
        LogCapture log;
        Preview(m_Wrapper, texture);
        Preview(m_Wrapper, texture);
        EXPECT_EQ(1u, CountOf(log.Text(), kBadQuality)) << log.Text();
    }

    noise.quality = 2;
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: texture",
              Preview(m_Wrapper, nullptr).exception);
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: texture",
              Call("NoiseModule", "GeneratePreviewTexture", m_Wrapper, {m_Wrapper}).exception)
        << "a particle system is no texture";
    EXPECT_EQ(kNoOwnerMessage, Preview(nullptr, texture).exception);
    EXPECT_EQ(afterGood, m_Device.uploads);
}
} // namespace noisepreviewbinding
