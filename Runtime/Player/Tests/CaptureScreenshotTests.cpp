// Screenshots through a device whose read-backs carry a pattern per read: the PNG written, the
// tiled capture's interleave and camera shifts, the texture state during and after, and failures.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/CaptureScreenshot.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Tests/RecordingGfxDevice.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The screen manager reads these on every call instead of copying them, so a test can change the
// size after SetUp has already created the manager. SetUp puts 640 by 480 back before each test.
int s_ScreenWidth = 640;
int s_ScreenHeight = 480;

class FixedSizeScreenManager : public ScreenManager
{
public:
    int GetWidth() const override { return s_ScreenWidth; }
    int GetHeight() const override { return s_ScreenHeight; }
};

// SetUp installs this factory before InitScreenManager, which is how the fixed-size screen takes
// the place of the usual one.
ScreenManager* MakeScreen()
{
    return new FixedSizeScreenManager();
}

struct DecodedPng
{
    // Stays false when the file cannot be opened or libpng reports an error. The size fields are 0
    // if the failure came before the header was read, so a comparison of the width fails too.
    bool ok = false;
    int width = 0, height = 0, channels = 0;
    std::vector<std::vector<uint8_t>> rows; // top row first
};

// Kept apart from the file's opening and closing, so that nothing lives across setjmp.
bool ReadPngFrom(FILE* file, DecodedPng& result)
{
    // With no error callbacks given, libpng's default handler prints the message and jumps back to
    // the setjmp point below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The direct call returns 0 and reading goes on. A later libpng error returns here a second
    // time with a nonzero value, so this has to stand before the first read call.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    result.width = int(png_get_image_width(png, info));
    result.height = int(png_get_image_height(png, info));
    result.channels = png_get_channels(png, info);
    // The row length comes from the file's own format, as no conversion is requested. For
    // eight-bit RGB at 640 pixels that is 1920 bytes, and pixel x starts at byte x * 3.
    result.rows.assign(size_t(result.height), std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : result.rows)
        png_read_row(png, row.data(), nullptr);
    // Reads on to the closing chunk, so a file cut off after its last pixel row counts as a
    // failure as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

DecodedPng ReadPng(const std::string& path)
{
    DecodedPng result;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return result;
    // ReadPngFrom returns normally on a libpng error as well, so the file is closed on both
    // outcomes.
    result.ok = ReadPngFrom(file, result);
    std::fclose(file);
    return result;
}

bool FileExists(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr)
        std::fclose(file);
    return file != nullptr;
}

// What each camera render saw.
struct RenderRecord
{
    int cameraID;
    Matrix4x4f projection;
    float texturedBias; // the two-dimensional texture with mips
    float plainBias;    // the texture without mips
    int anisoMin, anisoMax;
};
// One entry per camera render, in render order. A tiled capture adds one per camera for each tile,
// so tests find a tile's entries by index.
std::vector<RenderRecord> s_Renders;
// Null unless a test assigns them. RecordRender then records a bias of 0, and TearDown clears both
// after the textures are destroyed.
Texture2D* s_Mipped = nullptr;
Texture2D* s_Plain = nullptr;

// Runs as a camera's render begins, while the capture's changes for that tile are in force. It
// copies the values, since the capture puts the originals back before a test can look at them.
void RecordRender(Camera* camera)
{
    RenderRecord record{camera->GetInstanceID(), camera->GetProjectionMatrix(), 0.0f, 0.0f, 0, 0};
    record.texturedBias = s_Mipped != nullptr ? s_Mipped->GetSettings().m_MipBias : 0.0f;
    record.plainBias = s_Plain != nullptr ? s_Plain->GetSettings().m_MipBias : 0.0f;
    // The anisotropy limits are static state shared by all textures, so they are recorded once per
    // render and not per texture.
    TextureSettings::GetAnisoLimits(record.anisoMin, record.anisoMax);
    s_Renders.push_back(record);
}

// Swaps the screen manager and the graphics device for test doubles around each test. What SetUp
// replaces is saved in members, and TearDown restores it before the base fixture shuts down.
class CaptureScreenshotTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_ScreenWidth = 640;
        s_ScreenHeight = 480;
        m_SavedFactory = GetScreenManagerFactory();
        // The current manager has to go before the factory changes, so that InitScreenManager
        // builds a new one through MakeScreen.
        ReleaseScreenManager();
        SetScreenManagerFactory(&MakeScreen);
        InitScreenManager();
        m_SavedDevice = GetUncheckedGfxDevice();
        // The installed device is a member of this fixture, so TearDown must put the saved one
        // back before the fixture is destroyed.
        SetGfxDevice(&m_Device);
        s_Renders.clear();
        GlobalCallbacks::Get().beginCameraRender.Register(&RecordRender);
        m_Log.Clear(); // what start-up printed is not the capture's
    }
    void TearDown() override
    {
        // Pending writes are finished first, while the recording device, the screen manager and
        // the temporary folder still exist, even if a test stopped early at a failed assertion.
        FinishAllCaptureScreenshot();
        GlobalCallbacks::Get().beginCameraRender.Unregister(&RecordRender);
        // Only the game objects are destroyed here. The pointers in m_Cameras refer to components
        // of these objects and must not be destroyed separately.
        for (GameObject* go : m_CameraObjects)
            DestroyObjectHighLevel(go);
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        s_Mipped = s_Plain = nullptr;
        SetGfxDevice(m_SavedDevice);
        // The same order as in SetUp: the fixed-size manager is released before the earlier
        // factory returns.
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
        RuntimeStartupTest::TearDown();
    }

    Camera* AddCamera(bool orthographic)
    {
        // On an active game object of its own: a camera without one is not culled, so not rendered.
        GameObject& go = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        Camera* camera = go.QueryComponent<Camera>();
        camera->SetOrthographic(orthographic);
        m_Cameras.push_back(camera);
        m_CameraObjects.push_back(&go);
        return camera;
    }
    // At 64 by 64 a full chain has seven levels, 64 down to 1. A count of 1 makes a texture
    // without mips, which the bias test uses for contrast.
    Texture2D* AddTexture(int mipCount)
    {
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(64, 64, mipCount);
        m_Textures.push_back(texture);
        return texture;
    }
    // Queues, captures and waits for the file.
    void Capture(const std::string& path, int superSize)
    {
        QueueScreenshot(TavloStr(path.c_str()), superSize);
        UpdateCaptureScreenshot();
        FinishAllCaptureScreenshot();
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    ScreenManagerFactory m_SavedFactory = nullptr;
    std::vector<Camera*> m_Cameras;
    std::vector<GameObject*> m_CameraObjects;
    std::vector<Texture2D*> m_Textures;
    TemporaryFolder m_Folder;
    LogCapture m_Log;
};

TEST_F(CaptureScreenshotTest, NormalSizeWritesTheReadBackAsThreeChannelsWithTheBottomRowLast)
{
    const std::string path = m_Folder.PathOf("shot.png");
    // A super size of 0 means the plain path: one read-back at screen size and no tiles.
    QueueScreenshot(TavloStr(path.c_str()), 0);
    EXPECT_TRUE(IsScreenshotQueued());
    UpdateCaptureScreenshot();
    EXPECT_FALSE(IsScreenshotQueued());
    FinishAllCaptureScreenshot();

    EXPECT_EQ(1, m_Device.reads);
    const DecodedPng png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(640, png.width);
    EXPECT_EQ(480, png.height);
    EXPECT_EQ(3, png.channels);
    // Steps of 37 and 41 sample the picture sparsely yet reach odd and even rows and columns
    // alike.
    for (int y = 0; y < png.height; y += 37)
        for (int x = 0; x < png.width; x += 41)
        {
            const int row = png.height - 1 - y; // the read-back's rows run bottom up
            const uint8_t* pixel = &png.rows[size_t(y)][size_t(x) * 3];
            // The first channel carries the number of the read, which is 0 for the only one. The
            // others carry column and row modulo 256, so column 287 is expected as 31.
            EXPECT_EQ(0, pixel[0]);
            EXPECT_EQ(uint8_t(x), pixel[1]);
            EXPECT_EQ(uint8_t(row), pixel[2]) << x << "," << y;
        }
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(CaptureScreenshotTest, RelativePathsAreTakenAgainstTheCurrentDirectoryAndASecondRequestReplacesTheFirst)
{
    // The directory is put back before the capture runs. The file can therefore only land in the
    // temporary folder if the relative path was resolved when it was queued.
    const std::string previous = GetFileSystem().SetCurrentDirectory(m_Folder.Path());
    QueueScreenshot("first.png", 0);
    QueueScreenshot("second.png", 0);
    GetFileSystem().SetCurrentDirectory(previous);
    UpdateCaptureScreenshot();
    FinishAllCaptureScreenshot();
    EXPECT_FALSE(FileExists(m_Folder.PathOf("first.png")));
    EXPECT_TRUE(ReadPng(m_Folder.PathOf("second.png")).ok);
    // One read for two requests shows that the first was replaced before any capture, not captured
    // and then discarded.
    EXPECT_EQ(1, m_Device.reads);
}

TEST_F(CaptureScreenshotTest, FactorTwoInterleavesFourShiftedRendersIntoTwiceTheSize)
{
    Camera* perspective = AddCamera(false);
    Camera* orthographic = AddCamera(true);
    const Matrix4x4f perspectiveBase = perspective->GetProjectionMatrix();
    const Matrix4x4f orthographicBase = orthographic->GetProjectionMatrix();
    const std::string path = m_Folder.PathOf("big.png");
    Capture(path, 2);

    const DecodedPng png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(1280, png.width);
    ASSERT_EQ(960, png.height);
    EXPECT_EQ(3, png.channels);
    EXPECT_EQ(4, m_Device.reads);
    // Tile (i, j) was read i * 2 + j; its pixel (c, r) lies at (c * 2 + j, r * 2 + i), rows bottom up.
    for (int y = 0; y < png.height; y += 7)
        for (int x = 0; x < png.width; x += 5)
        {
            // Example: x = 3 in the top row gives bottom row 959, so i = 1 and j = 1. The pixel
            // must come from read 3, column 1, row 479, and the last channel holds 479 - 256 =
            // 223.
            const int bottomRow = png.height - 1 - y;
            const int i = bottomRow % 2, j = x % 2;
            const uint8_t* pixel = &png.rows[size_t(y)][size_t(x) * 3];
            ASSERT_EQ(i * 2 + j, pixel[0]) << x << "," << y;
            ASSERT_EQ(uint8_t(x / 2), pixel[1]) << x << "," << y;
            ASSERT_EQ(uint8_t(bottomRow / 2), pixel[2]) << x << "," << y;
        }

    // Each render shifted each camera by (j / 2 - 0.5, i / 2 - 0.5) pixels.
    ASSERT_EQ(8u, s_Renders.size());
    for (int k = 0; k < 4; ++k)
    {
        // Clip space is two units wide, so one of 640 pixels measures 2 / 640 = 1 / 320, and
        // likewise 1 / 240 in height. Tile 0 shifts by half a pixel on both axes, tile 3 by
        // nothing.
        const float dx = (float(k % 2) / 2.0f - 0.5f) / 320.0f;
        const float dy = (float(k / 2) / 2.0f - 0.5f) / 240.0f;
        // Both cameras render for a tile before the next tile starts, in the order they were
        // added, so the perspective records have even indices.
        const RenderRecord& p = s_Renders[size_t(k) * 2];
        const RenderRecord& o = s_Renders[size_t(k) * 2 + 1];
        ASSERT_EQ(perspective->GetInstanceID(), p.cameraID);
        ASSERT_EQ(orthographic->GetInstanceID(), o.cameraID);
        // The matrix is stored by columns. A perspective offset goes into column 2, where it is
        // multiplied by the view depth and becomes constant again after the divide by w.
        EXPECT_FLOAT_EQ(perspectiveBase.m_Data[8] + dx, p.projection.m_Data[8]) << k; // row 0, column 2
        EXPECT_FLOAT_EQ(perspectiveBase.m_Data[9] + dy, p.projection.m_Data[9]) << k; // row 1, column 2
        EXPECT_FLOAT_EQ(perspectiveBase.m_Data[12], p.projection.m_Data[12]) << k;
        // An orthographic w is 1, so the offset goes straight into the translation column. The
        // sign is opposite because the perspective divide by negative depth flips it there; both
        // pictures move the same way.
        EXPECT_FLOAT_EQ(orthographicBase.m_Data[12] - dx, o.projection.m_Data[12]) << k; // row 0, column 3
        EXPECT_FLOAT_EQ(orthographicBase.m_Data[13] - dy, o.projection.m_Data[13]) << k; // row 1, column 3
        EXPECT_FLOAT_EQ(orthographicBase.m_Data[8], o.projection.m_Data[8]) << k;
    }
    // The shifted matrices must not stay behind as custom projections, or the cameras would stop
    // following their own settings.
    EXPECT_FALSE(perspective->IsProjectionMatrixCustom());
    EXPECT_FALSE(orthographic->IsProjectionMatrixCustom());
}

// Works on images alone, without fixture, device or cameras. It checks the row version against a
// formula, then the tile version against the row version, so both are held to the same layout.
TEST(ScreenshotInterleave, ARowOfTilesLandsWhereEachTileAloneWouldForEveryFactor)
{
    // Odd tile sizes, and factors on both the fixed and the general path.
    for (int n = 1; n <= 5; ++n)
    {
        const int width = 7, height = 3;
        // Tiles are stored row after row: tile (i, j) is at i * n + j. InterleaveScreenshotTileRow
        // relies on the n tiles of a row lying next to each other.
        std::vector<Image> tiles(size_t(n) * size_t(n));
        for (size_t t = 0; t < tiles.size(); ++t)
        {
            ASSERT_TRUE(tiles[t].Create(width, height, kTexFormatRGBA32));
            uint32_t* pixels = reinterpret_cast<uint32_t*>(tiles[t].GetImageData());
            for (size_t p = 0; p < size_t(width) * height; ++p)
                pixels[p] = uint32_t(t) << 16 | uint32_t(p + 1);
        }
        Image byTile, byRow;
        ASSERT_TRUE(byTile.Create(width * n, height * n, kTexFormatRGBA32));
        ASSERT_TRUE(byRow.Create(width * n, height * n, kTexFormatRGBA32));
        std::memset(byTile.GetImageData(), 0, byTile.GetSize());
        std::memset(byRow.GetImageData(), 0, byRow.GetSize());
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
                InterleaveScreenshotTile(tiles[size_t(i * n + j)], byTile, n, i, j);
            InterleaveScreenshotTileRow(&tiles[size_t(i * n)], byRow, n, i);
        }
        const uint32_t* out = reinterpret_cast<const uint32_t*>(byRow.GetImageData());
        for (int y = 0; y < height * n; ++y)
            for (int x = 0; x < width * n; ++x)
            {
                // Example for n = 2 at x = 3, y = 1: tile 1 * 2 + 1 = 3, and pixel 0 * 7 + 1 + 1 =
                // 2.
                const uint32_t tile = uint32_t((y % n) * n + x % n);
                const uint32_t pixel = uint32_t((y / n) * width + x / n + 1);
                ASSERT_EQ(tile << 16 | pixel, out[size_t(y) * size_t(width * n) + size_t(x)]) << n << ": " << x << "," << y;
            }
        EXPECT_EQ(0, std::memcmp(byTile.GetImageData(), byRow.GetImageData(), byRow.GetSize())) << n;
    }
}

TEST_F(CaptureScreenshotTest, TiledCaptureLowersTheBiasOfMippedTexturesAndPutsEverythingBack)
{
    AddCamera(false);
    s_Mipped = AddTexture(7);
    s_Plain = AddTexture(1);
    // A starting bias other than 0 shows that the capture lowers the existing value and later
    // restores it, instead of writing fixed values.
    s_Mipped->GetSettings().m_MipBias = 0.25f;
    Camera* camera = m_Cameras[0];
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    // Limits unlike the 16 used during tiles, and a viewport unlike the full screen, make a
    // missing restore visible.
    TextureSettings::SetAnisoLimits(2, 9);
    // Counted before the capture because the texture set-up may already have applied settings;
    // only the difference is checked.
    const int mippedApplies = s_Mipped->GetApplySettingsCount();
    const int plainApplies = s_Plain->GetApplySettingsCount();
    Capture(m_Folder.PathOf("four.png"), 4);

    // Factor 4 renders 4 * 4 tiles with a single camera.
    ASSERT_EQ(16u, s_Renders.size());
    for (const RenderRecord& render : s_Renders)
    {
        // At factor 4 the bias drops by 3, from 0.25 to -2.75, while the texture without mips
        // keeps 0.
        EXPECT_FLOAT_EQ(0.25f - 3.0f, render.texturedBias);
        EXPECT_FLOAT_EQ(0.0f, render.plainBias);
        EXPECT_EQ(16, render.anisoMin);
        EXPECT_EQ(16, render.anisoMax);
    }
    EXPECT_FLOAT_EQ(0.25f, s_Mipped->GetSettings().m_MipBias);
    // Every texture applies its settings when changed and when put back, changed or not.
    EXPECT_EQ(mippedApplies + 2, s_Mipped->GetApplySettingsCount());
    EXPECT_EQ(plainApplies + 2, s_Plain->GetApplySettingsCount());
    int anisoMin = 0, anisoMax = 0;
    TextureSettings::GetAnisoLimits(anisoMin, anisoMax);
    EXPECT_EQ(2, anisoMin);
    EXPECT_EQ(9, anisoMax);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.5f, 1.0f), camera->GetNormalizedViewportRect());
    EXPECT_FALSE(camera->IsProjectionMatrixCustom());
    EXPECT_EQ(640 * 4, ReadPng(m_Folder.PathOf("four.png")).width);
}

TEST_F(CaptureScreenshotTest, FactorsAreHeldToZeroToSixteen)
{
    // A tiny screen keeps the largest case small: factor 16 takes 256 reads but gives a picture of
    // only 64 by 48.
    s_ScreenWidth = 4;
    s_ScreenHeight = 3;
    const struct
    {
        int requested;
        int held;
        int reads;
        int width;
    } cases[] = {{-5, 0, 1, 4}, {0, 0, 1, 4}, {1, 1, 1, 4}, {3, 3, 9, 12}, {16, 16, 256, 64}, {40, 16, 256, 64}};
    for (const auto& c : cases)
    {
        const std::string path = m_Folder.PathOf("factor" + std::to_string(c.requested) + ".png");
        QueueScreenshot(TavloStr(path.c_str()), c.requested);
        // Checked before the capture step, so the limit is already applied when the request is
        // queued. For example, 40 is held at 16 and -5 at 0.
        EXPECT_EQ(c.held, GetQueuedScreenshotSuperSize()) << c.requested;
        // The device counts reads across captures, so each case starts again from 0.
        m_Device.reads = 0;
        UpdateCaptureScreenshot();
        FinishAllCaptureScreenshot();
        EXPECT_EQ(c.reads, m_Device.reads) << c.requested;
        const DecodedPng png = ReadPng(path);
        EXPECT_EQ(c.width, png.width) << c.requested;
        EXPECT_EQ(c.width * 3 / 4, png.height) << c.requested;
    }
}

TEST_F(CaptureScreenshotTest, FailedReadsWriteNothingAndDropTheRequest)
{
    const struct
    {
        int superSize;
        // The zero-based number of the read that fails: 0 is the first, 3 the last of four at
        // factor 2, and 9 lies in the middle of the sixteen at factor 4.
        int failRead;
    } cases[] = {{0, 0}, {2, 0}, {2, 3}, {4, 9}};
    AddCamera(false);
    s_Mipped = AddTexture(5);
    for (const auto& c : cases)
    {
        // Both cases of factor 2 share a name. That works only because neither may leave a file
        // behind.
        const std::string path = m_Folder.PathOf("failed" + std::to_string(c.superSize) + ".png");
        m_Device.reads = 0;
        m_Device.failRead = c.failRead;
        m_Log.Clear();
        Capture(path, c.superSize);
        EXPECT_FALSE(IsScreenshotQueued());
        EXPECT_FALSE(FileExists(path)) << c.superSize << " " << c.failRead;
        ASSERT_EQ(1u, m_Log.Count());
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
        EXPECT_NE(std::string::npos, m_Log.Text().find("Failed to capture screen shot"));
        // The reads stop at the failing one, and what the capture changed is put back.
        EXPECT_EQ(c.failRead + 1, m_Device.reads);
        EXPECT_FLOAT_EQ(0.0f, s_Mipped->GetSettings().m_MipBias);
        EXPECT_FALSE(m_Cameras[0]->IsProjectionMatrixCustom());
    }
}

TEST_F(CaptureScreenshotTest, AnUnwritablePathIsReportedFromTheWriter)
{
    // The read-back succeeds here and only opening the file fails, hence "store" in the message
    // and not "capture". Capture waits for the writer, so its error is in the log by the time it
    // is counted.
    Capture(m_Folder.PathOf("missing-folder/shot.png"), 0);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_NE(std::string::npos, m_Log.Text().find("Failed to store screen shot"));
}

// A writer thread the system refused was asked for again for every picture, each time logged: a
// list of frames to capture logged the refusal every frame.
TEST_F(CaptureScreenshotTest, AfterARefusedWriterThePicturesAreWrittenInTheFrameWithoutAskingAgain)
{
    // One refusal for each picture. If every picture asked for a thread, none would be left; the 2
    // still pending below prove a single request.
    RefuseNextThreadStartsForTests(3);
    for (const char* name : {"first.png", "second.png", "third.png"})
    {
        const std::string path = m_Folder.PathOf(name);
        QueueScreenshot(TavloStr(path.c_str()), 0);
        UpdateCaptureScreenshot();
        // No wait: written before the frame's capture step returned.
        EXPECT_TRUE(ReadPng(path).ok) << name;
    }
    EXPECT_EQ(2, GetPendingThreadStartRefusalsForTests()) << "asked once";
    // The unused refusals are dropped so that the writer requested for the later picture can
    // start.
    RefuseNextThreadStartsForTests(0);
    ASSERT_EQ(1u, m_Log.Count()) << m_Log.Text();
    EXPECT_EQ(0u, m_Log.Text().find("Could not create thread '"));
    // The wait at the end asks for a writer again next time.
    FinishAllCaptureScreenshot();
    Capture(m_Folder.PathOf("later.png"), 0);
    EXPECT_TRUE(ReadPng(m_Folder.PathOf("later.png")).ok);
    EXPECT_EQ(1u, m_Log.Count());
}

TEST_F(CaptureScreenshotTest, ImmediateCaptureWritesTheRectangleOnTheCallingThread)
{
    const std::string path = m_Folder.PathOf("now.png");
    CaptureScreenshotImmediate(TavloStr(path.c_str()), 0, 0, 8, 6);
    // No wait: the file is there when the call returns.
    const DecodedPng png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(8, png.width);
    EXPECT_EQ(6, png.height);
    // Reads are numbered from 0, so the current count is the number of the next read and makes
    // exactly that one fail.
    m_Device.failRead = m_Device.reads;
    CaptureScreenshotImmediate(TavloStr(m_Folder.PathOf("never.png").c_str()), 0, 0, 8, 6);
    EXPECT_FALSE(FileExists(m_Folder.PathOf("never.png")));
    EXPECT_NE(std::string::npos, m_Log.Text().find("Failed to capture screen shot"));
}
} // namespace
