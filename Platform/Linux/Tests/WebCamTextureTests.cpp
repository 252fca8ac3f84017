#include "Platform/Linux/Tests/FakeCamera.h"
#include "Platform/Linux/WebCamTexture.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class WebCamTest : public testing::Test
{
protected:
    void SetUp() override { WebCamTexture::ResetDeviceTable(); }
    void TearDown() override { WebCamTexture::ResetDeviceTable(); }

    FakeCamera& Add(const std::string& card = "Cam")
    {
        auto& cameras = FakeCameras::Cameras();
        cameras.emplace_back();
        cameras.back().card = card;
        return cameras.back();
    }
    static FakeCamera& Camera(size_t index) { return FakeCameras::Cameras()[index]; }
    static std::vector<std::string> Names(bool refresh = true)
    {
        std::vector<MonoWebCamDevice> devices;
        WebCamTexture::GetDeviceNames(devices, refresh);
        std::vector<std::string> names;
        for (const MonoWebCamDevice& device : devices)
        {
            EXPECT_EQ(MonoWebCamDevice::kFrontFacing, device.flags);
            names.push_back(device.name);
        }
        return names;
    }
    // A YUYV frame of white pixels whose first row is black.
    static auto WhiteWithBlackFirstRow(uint32_t width, uint32_t height)
    {
        return [width, height](uint8_t* frame)
        {
            for (uint32_t row = 0; row < height; ++row)
                for (uint32_t x = 0; x < width; x += 2)
                {
                    uint8_t* quad = frame + (row * width + x) * 2;
                    const uint8_t luma = row == 0 ? 16 : 235;
                    quad[0] = luma, quad[1] = 128, quad[2] = luma, quad[3] = 128;
                }
        };
    }
    static uint32_t Pixel(const WebCamTexture& texture, int x, int row)
    {
        return texture.GetImageBuffer()[row * texture.GetDataWidth() + x];
    }
    static bool HasLine(const LogCapture& log, const std::string& text)
    {
        for (const LogCapture::Line& line : log.Lines())
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    FakeCameras m_Fake;
};

// White is bytes 255, 254, 254, 254; black 255, 0, 0, 0 (little-endian words).
constexpr uint32_t kWhite = 0xFEFEFEFFu;
constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kRgb32 = 0x34424752u; // "RGB4"
} // namespace

TEST_F(WebCamTest, ListingStopsAtTheFirstMissingDeviceAndNeedsCaptureAndStreaming)
{
    Add("Zero").present = false;
    Add("One");
    EXPECT_TRUE(Names().empty()); // /dev/video0 missing: /dev/video1 is never looked at

    Camera(0).present = true;
    Camera(0).capabilities = 0x1;         // no streaming
    Add("Two").capabilities = 0x04000000; // no capture
    Add("Three").queryCapFails = true;
    Add("Four").openFails = true;
    Add("Five");
    LogCapture log;
    EXPECT_EQ((std::vector<std::string>{"One", "Five"}), Names());
    EXPECT_TRUE(HasLine(log, "Camera 1: One (/dev/video1)"));
    EXPECT_TRUE(HasLine(log, "Camera 5: Five (/dev/video5)"));
    EXPECT_TRUE(HasLine(log, "Error querying /dev/video3: Input/output error"));

    // An unplugged camera stays in the table.
    Camera(0).present = false;
    EXPECT_EQ((std::vector<std::string>{"One", "Five"}), Names());
}

TEST_F(WebCamTest, SameCardNamesGetAccumulatingSuffixesAndEachNameOpensItsCamera)
{
    Add();
    Add();
    Add();
    Add("Other");
    EXPECT_EQ((std::vector<std::string>{"Cam", "Cam 1", "Cam 1 2", "Other"}), Names());
    const char* names[] = {"Cam", "Cam 1", "Cam 1 2"};
    for (size_t i = 0; i < 3; ++i)
    {
        WebCamTexture texture;
        texture.SetDevice(names[i]);
        texture.Play();
        EXPECT_TRUE(texture.IsRunning()) << names[i];
        EXPECT_EQ(2, Camera(i).opens) << names[i]; // once to list, once to stream
        ASSERT_NE(nullptr, texture.GetCaptureDevice());
        EXPECT_EQ(int(i), texture.GetCaptureDevice()->m_Descriptor); // descriptor 0 included
    }
    WebCamTexture unknown;
    unknown.SetDevice("Nobody");
    unknown.Play();
    EXPECT_FALSE(unknown.IsRunning());
    EXPECT_EQ(nullptr, unknown.GetCaptureDevice());
}

TEST_F(WebCamTest, CreateAdoptsSizesRatesAndFallsBackToRgb32)
{
    const struct
    {
        int width, height;
        float fps;
        bool yuyv;
        int busy;
        int expectDenominator;
        int expectWidth, expectHeight;
    } cases[] = {
        {0, 0, 0.0f, true, 0, -1, 640, 480},       // the device's size, its rate left alone
        {320, 240, 29.97f, true, 3, 29, 320, 240}, // busy three times, then set
        {160, 120, 0.5f, false, 0, -1, 160, 120},  // below 1 fps: no 1/0 per frame
        // An infinite rate asked for 1/0 s per frame again; NaN and rates past the driver's
        // 32-bit field have no frame count either. All are refused with a warning.
        {160, 120, INFINITY, true, 0, -1, 160, 120},
        {160, 120, -INFINITY, true, 0, -1, 160, 120},
        {160, 120, NAN, true, 0, -1, 160, 120},
        {160, 120, 1e10f, true, 0, -1, 160, 120},
        {160, 120, 4294967040.0f, true, 0, int(4294967040u), 160, 120}, // the largest that fits
    };
    for (const auto& c : cases)
    {
        FakeCameras::Cameras().clear();
        WebCamTexture::ResetDeviceTable();
        FakeCamera& camera = Add();
        camera.yuyv = c.yuyv;
        if (!c.yuyv)
            camera.pixelFormat = kRgb32; // what such a camera reports
        camera.busyAnswers = c.busy;
        Names();
        LogCapture log;
        WebCamTexture texture;
        texture.SetDevice("Cam");
        texture.SetRequestedWidth(c.width);
        texture.SetRequestedHeight(c.height);
        texture.SetRequestedFPS(c.fps);
        texture.Create();
        ASSERT_TRUE(texture.IsRunning()) << c.width;
        EXPECT_EQ(c.expectDenominator, Camera(0).setParmDenominator);
        EXPECT_EQ(c.expectWidth, texture.GetRequestedWidth());
        EXPECT_EQ(c.expectWidth, texture.GetDataWidth());
        EXPECT_EQ(c.expectHeight, texture.GetDataHeight());
        const uint32_t bytes = c.yuyv ? 2 : 4;
        EXPECT_EQ(c.expectWidth * c.expectHeight * bytes, texture.GetCaptureDevice()->m_FrameSize);
        EXPECT_EQ(c.yuyv ? 0x56595559u : kRgb32, texture.GetCaptureDevice()->m_PixelFormat);
        EXPECT_EQ(!c.yuyv, HasLine(log, "YUYV unavailable - falling back to RGB32"));
        EXPECT_EQ(!std::isfinite(c.fps) || c.fps > 4294967040.0f,
                  HasLine(log, "is out of range; the camera's own rate is kept"));
        EXPECT_EQ(0, Camera(0).busyAnswers);
    }
}

// A capture that cannot be set up leaves the texture without one, yet playing: it never updates.
TEST_F(WebCamTest, SetUpFailuresReportAndLeaveTheTextureWithoutCaptureYetPlaying)
{
    Add().yuyv = false;
    Camera(0).rgb32 = false;
    Camera(0).pixelFormat = 0x47504A4D; // "MJPG": the camera's own format is accepted
    Add().busyAnswers = 1000;           // never free within the tries
    Add().grantBuffers = 0;
    Names();
    const struct
    {
        const char* device;
        const char* message;
    } cases[] = {
        {"Cam", "No usable formats available!"},
        {"Cam 1", "Unable to set resolution 640 x 480 for Cam 1"}, // the adopted size
        {"Cam 1 2", "Device doesn't support mmapped buffers"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        WebCamTexture texture;
        texture.SetDevice(c.device);
        texture.Play();
        EXPECT_FALSE(texture.IsRunning()) << c.device;
        EXPECT_TRUE(texture.IsPlaying()) << c.device;
        EXPECT_TRUE(HasLine(log, c.message)) << c.device << ": " << log.Text();
        const uint32_t uploads = texture.GetUploadCount();
        texture.Update();
        EXPECT_EQ(uploads, texture.GetUploadCount()) << c.device;
    }
}

TEST_F(WebCamTest, FramesShowOnePerUpdateFromTheSecondSequenceOn)
{
    FakeCamera& camera = Add();
    camera.grantBuffers = 3;
    Names();
    LogCapture log;
    WebCamTexture texture;
    texture.SetDevice("Cam");
    texture.SetRequestedWidth(4);
    texture.SetRequestedHeight(2);
    texture.Play();
    ASSERT_TRUE(texture.IsPlaying());
    EXPECT_TRUE(HasLine(log, "Got 3 buffers instead of expected 8, continuing..."));
    EXPECT_TRUE(HasLine(log, "Only able to queue 3 buffers, continuing..."));
    EXPECT_EQ(3u, texture.GetMappedBufferCount());
    EXPECT_EQ(3u, Camera(0).queued.size());

    texture.Update(); // nothing ready: silent
    EXPECT_EQ(0u, texture.GetUploadCount());

    const auto frame = WhiteWithBlackFirstRow(4, 2);
    ASSERT_TRUE(Camera(0).Deliver(frame)); // sequence 0: not newer than 0
    ASSERT_TRUE(Camera(0).Deliver(frame)); // sequence 1
    texture.Update();
    EXPECT_EQ(0u, texture.GetUploadCount());
    EXPECT_EQ(2u, Camera(0).queued.size()); // the skipped buffer went back to the driver
    EXPECT_EQ(1u, Camera(0).ready.size());  // one buffer per update
    texture.Update();
    EXPECT_EQ(1u, texture.GetUploadCount());
    EXPECT_EQ(3u, Camera(0).queued.size());
    EXPECT_EQ(kBlack, Pixel(texture, 0, 1)); // the first camera row is the last buffer row
    EXPECT_EQ(kWhite, Pixel(texture, 3, 0));

    log.Clear();
    Camera(0).unplugged = true;
    texture.Update();
    EXPECT_TRUE(HasLine(log, "Error dequeuing image buffer: No such device"));
    EXPECT_EQ(1u, texture.GetUploadCount());
}

TEST_F(WebCamTest, ADriverReducedSizeIsReadBackAndShownWhole)
{
    FakeCamera& camera = Add();
    camera.maxWidth = 6;
    camera.maxHeight = 4;
    Names();
    WebCamTexture texture;
    texture.SetDevice("Cam");
    texture.SetRequestedWidth(640);
    texture.SetRequestedHeight(480);
    texture.Play();
    ASSERT_TRUE(texture.IsPlaying());
    EXPECT_EQ(6, texture.GetDataWidth());
    EXPECT_EQ(4, texture.GetDataHeight());
    EXPECT_EQ(6u * 4u * 2u, texture.GetCaptureDevice()->m_FrameSize);
    const auto frame = WhiteWithBlackFirstRow(6, 4);
    Camera(0).Deliver(frame);
    Camera(0).Deliver(frame);
    texture.Update();
    texture.Update();
    ASSERT_EQ(1u, texture.GetUploadCount());
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(row == 3 ? kBlack : kWhite, Pixel(texture, x, row)) << x << "," << row;
}

TEST_F(WebCamTest, Rgb32FramesAreCopiedAsTheyCome)
{
    Add().yuyv = false;
    Camera(0).pixelFormat = kRgb32;
    Names();
    WebCamTexture texture;
    texture.SetDevice("Cam");
    texture.SetRequestedWidth(2);
    texture.SetRequestedHeight(2);
    texture.Play();
    ASSERT_TRUE(texture.IsPlaying());
    const uint32_t words[4] = {1, 2, 3, 4};
    const auto frame = [&words](uint8_t* out) { memcpy(out, words, sizeof(words)); };
    Camera(0).Deliver(frame);
    Camera(0).Deliver(frame);
    texture.Update();
    texture.Update();
    ASSERT_EQ(1u, texture.GetUploadCount());
    EXPECT_EQ(0, memcmp(words, texture.GetImageBuffer(), sizeof(words)));
}

TEST_F(WebCamTest, PauseKeepsTheBuffersAndStopReleasesEverything)
{
    Add();
    Names();
    WebCamTexture texture;
    texture.SetDevice("Cam");
    texture.SetRequestedWidth(2);
    texture.SetRequestedHeight(2);
    texture.Play();
    ASSERT_TRUE(texture.IsPlaying());
    EXPECT_EQ(8, Camera(0).maps);

    texture.Pause();
    EXPECT_FALSE(texture.IsPlaying());
    EXPECT_TRUE(texture.IsRunning());
    EXPECT_TRUE(Camera(0).streaming);
    texture.Play();
    EXPECT_TRUE(texture.IsPlaying());
    EXPECT_EQ(8, Camera(0).maps);  // nothing mapped again
    EXPECT_EQ(2, Camera(0).opens); // the listing's and the texture's

    texture.Stop();
    EXPECT_FALSE(texture.IsPlaying());
    EXPECT_FALSE(texture.IsRunning());
    EXPECT_EQ(8, Camera(0).unmaps);
    EXPECT_EQ(0u, texture.GetMappedBufferCount());
    EXPECT_FALSE(Camera(0).streaming);
    EXPECT_EQ(-1, texture.GetCaptureDevice()->m_Descriptor);
    EXPECT_EQ(nullptr, texture.GetImageBuffer());

    texture.Play(); // opens and configures again
    EXPECT_TRUE(texture.IsPlaying());
    EXPECT_EQ(3, Camera(0).opens);
    EXPECT_EQ(16, Camera(0).maps);
}

// The class is found by its persistent ID and name, sits under Texture in the registry, and its
// factory makes an idle camera texture that a script then configures and plays.
TEST_F(WebCamTest, RegisteredAsTextureClass158WhoseFactoryMakesAnIdleTexture)
{
    RuntimeInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());

    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(158);
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(type, Tavlo::Type::FindTypeByName("WebCamTexture"));
    EXPECT_EQ(type, TypeOf<WebCamTexture>());
    EXPECT_EQ(TypeOf<Texture>(), type->GetBaseClass());
    EXPECT_TRUE(type->IsDerivedFrom(TypeOf<Texture>()));
    EXPECT_FALSE(type->IsAbstract());
    EXPECT_EQ(int(sizeof(WebCamTexture)), type->GetSize());

    Add();
    Object* object = Object::Produce(type, 0, kMemTexture, kCreateObjectDefault);
    auto* texture = dynamic_cast<WebCamTexture*>(object);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(type, texture->GetType());
    EXPECT_EQ(0, texture->GetRequestedWidth());
    EXPECT_EQ(0, texture->GetRequestedHeight());
    EXPECT_EQ(0.0f, texture->GetRequestedFPS());
    EXPECT_EQ("", texture->GetDeviceName());
    EXPECT_FALSE(texture->IsRunning());
    EXPECT_EQ(nullptr, texture->GetCaptureDevice());
    EXPECT_EQ(0u, texture->GetMappedBufferCount());
    EXPECT_EQ(2, texture->GetDimension());

    // Through the Texture interface it reports the size the camera granted.
    std::vector<MonoWebCamDevice> devices;
    WebCamTexture::GetDeviceNames(devices, true);
    texture->SetDevice("Cam");
    texture->SetRequestedWidth(4);
    texture->SetRequestedHeight(2);
    texture->Play();
    const Texture& base = *texture;
    EXPECT_EQ(4, base.GetDataWidth());
    EXPECT_EQ(2, base.GetDataHeight());
    EXPECT_EQ(32u, texture->GetRuntimeMemorySize());
    DestroySingleObject(object);
    EXPECT_EQ(8, Camera(0).unmaps); // destroying the object releases the driver buffers

    TypeManager::Get().CleanupAllTypes();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    RuntimeCleanup();
}

// Which camera a name opens, and what a texture without a name is called, with the exact errors
// of a name no camera has and of no cameras at all.
TEST_F(WebCamTest, NamesFindTheirListedCameraAndMissingOnesAreLogged)
{
    WebCamTexture unnamed;
    {
        LogCapture log;
        EXPECT_EQ("no camera available.", unnamed.GetDevice());
        EXPECT_EQ(-1, WebCamTexture::GetDeviceIdFromDeviceList(""));
        EXPECT_TRUE(HasLine(log, "No available webcams are found. Either there is no webcam connected, or they are "
                                 "all in use by other applications (like Skype)."))
            << log.Text();
        unnamed.SetDevice(unnamed.GetDevice());
        unnamed.Play();
        EXPECT_TRUE(HasLine(log, "Cannot find webcam device no camera available..")) << log.Text();
        EXPECT_TRUE(unnamed.IsPlaying());
        EXPECT_FALSE(unnamed.IsRunning());
    }
    Add();
    Add();
    Add("Other");
    WebCamTexture::ResetDeviceTable();
    const struct
    {
        const char* name;
        int id;
    } cases[] = {{"", 0}, {"Cam", 0}, {"Cam 1", 1}, {"Other", 2}, {"Cam 2", -1}, {"cam", -1}};
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.id, WebCamTexture::GetDeviceIdFromDeviceList(c.name)) << c.name;
        EXPECT_EQ(c.id < 0, HasLine(log, std::string("Cannot find webcam device ") + c.name + ".")) << log.Text();
    }
    EXPECT_EQ("Cam", WebCamTexture().GetDevice());
}

// Registered devices sit beside the cameras under their own names, once each, and their texture is
// what their factory makes.
TEST_F(WebCamTest, RegisteredDevicesAreListedOnceAndMadeByTheirFactory)
{
    static int s_Made = 0;
    struct Made
    {
        static BaseWebCamTexture* Make()
        {
            ++s_Made;
            return nullptr;
        }
    };
    Add();
    BaseWebCamTexture::RegisterWebCamDevice("Virtual", false, &Made::Make);
    BaseWebCamTexture::RegisterWebCamDevice("Virtual", true, nullptr); // the name is taken
    BaseWebCamTexture::RegisterWebCamDevice("Cam", true, &Made::Make); // listed by the platform already
    std::vector<MonoWebCamDevice> devices;
    WebCamTexture::GetDeviceNames(devices, true);
    BaseWebCamTexture::GetRegisteredWebCamDevices(devices);
    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ("Cam", devices[0].name);
    EXPECT_EQ("Virtual", devices[1].name);
    EXPECT_EQ(0, devices[1].flags);
    EXPECT_TRUE(BaseWebCamTexture::IsWebCamDeviceRegistered("Virtual"));
    EXPECT_EQ(nullptr, BaseWebCamTexture::CreateWebCamTexture("Virtual"));
    EXPECT_EQ(1, s_Made);
    EXPECT_EQ(nullptr, BaseWebCamTexture::CreateWebCamTexture("Nothing"));
    EXPECT_EQ(1, s_Made);
    BaseWebCamTexture::UnregisterWebCamDevice("Virtual");
    BaseWebCamTexture::UnregisterWebCamDevice("Cam");
    EXPECT_FALSE(BaseWebCamTexture::IsWebCamDeviceRegistered("Virtual"));
    devices.clear();
    BaseWebCamTexture::GetRegisteredWebCamDevices(devices);
    EXPECT_TRUE(devices.empty());
}

// The captured image is read back in the asked format; a texture that captures nothing, or a
// destination too small, is refused with its message and left untouched.
TEST_F(WebCamTest, PixelsOfTheCapturedImageAreReadBackInTheAskedFormat)
{
    Add();
    Names();
    WebCamTexture texture;
    texture.SetDevice("Cam");
    texture.SetRequestedWidth(4);
    texture.SetRequestedHeight(2);
    std::vector<uint8_t> pixels(4 * 2 * 4, 7);
    {
        LogCapture log;
        EXPECT_FALSE(texture.GetPixels(kTexFormatRGBA32, pixels.data(), pixels.size()));
        EXPECT_TRUE(HasLine(log, "Cannot get pixels when webcam is not running"));
    }
    texture.Play();
    const auto frame = WhiteWithBlackFirstRow(4, 2);
    ASSERT_TRUE(Camera(0).Deliver(frame));
    ASSERT_TRUE(Camera(0).Deliver(frame));
    texture.Update();
    texture.Update();
    ASSERT_EQ(1u, texture.GetUploadCount());
    {
        LogCapture log;
        EXPECT_FALSE(texture.GetPixels(kTexFormatRGBA32, pixels.data(), pixels.size() - 1));
        EXPECT_TRUE(HasLine(log, "Buffer is too small to get image data"));
        EXPECT_EQ(std::vector<uint8_t>(pixels.size(), 7), pixels);
    }
    ASSERT_TRUE(texture.GetPixels(kTexFormatRGBA32, pixels.data(), pixels.size()));
    // Buffer row 1 is the camera's first (black) row; red, green, blue, alpha.
    const std::vector<uint8_t> white = {254, 254, 254, 255}, black = {0, 0, 0, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(i < 4 ? white : black, std::vector<uint8_t>(pixels.begin() + 4 * i, pixels.begin() + 4 * i + 4)) << i;
}

// A camera that changes size mid-capture: its first frame of the new size is not copied into the
// old buffer; the next update remakes the buffer at the driver's size and later frames show whole.
TEST_F(WebCamTest, AFrameOfAnotherSizeIsSkippedAndTheBufferRemadeAtTheNextUpdate)
{
    Add();
    Names();
    WebCamTexture texture;
    texture.SetDevice("Cam");
    texture.SetRequestedWidth(8);
    texture.SetRequestedHeight(4);
    texture.Play();
    ASSERT_TRUE(texture.IsRunning());
    Camera(0).width = 4;
    Camera(0).height = 2;
    const auto frame = WhiteWithBlackFirstRow(4, 2);
    ASSERT_TRUE(Camera(0).Deliver(frame));
    ASSERT_TRUE(Camera(0).Deliver(frame));
    ASSERT_TRUE(Camera(0).Deliver(frame));
    texture.Update(); // sequence 0, another size: skipped
    EXPECT_EQ(8, texture.GetDataWidth());
    EXPECT_EQ(0u, texture.GetUploadCount());
    texture.Update(); // remade, then sequence 1 is shown
    EXPECT_EQ(4, texture.GetDataWidth());
    EXPECT_EQ(2, texture.GetDataHeight());
    EXPECT_EQ(1u, texture.GetUploadCount());
    EXPECT_EQ(kBlack, Pixel(texture, 0, 1));
    EXPECT_EQ(kWhite, Pixel(texture, 3, 0));
    EXPECT_EQ(8u, Camera(0).queued.size() + Camera(0).ready.size()) << "every buffer went back";
}
