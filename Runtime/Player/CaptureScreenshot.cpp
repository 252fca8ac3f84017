/*
 * Turns a stored request into a PNG. QueueScreenshot keeps the path and size factor in two
 * file-wide variables; UpdateCaptureScreenshot takes them, reads the frame into an Image, directly
 * or through CaptureTiled for a factor of 2 or more, and StartWrite hands image and path to the
 * writer thread as a job. Whoever runs the job frees it and its image. A tiled capture keeps a
 * TiledCaptureState alive around its renders, because they change cameras, textures and device
 * state that later frames use too.
 */
#include "Runtime/Player/CaptureScreenshot.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Owned heap copy. Non-null is what marks a request as pending; the size factor below means
// nothing while this is null.
char* gCaptureScreenshotPath = nullptr;
int s_CaptureSuperSize = 0;
Thread gCaptureScreenshotThread;
// Set by a writer the system refused: the pictures after it are written here without asking again.
bool s_WriterRefused = false;

const char kCaptureFailed[] = "Failed to capture screen shot";

void DropPendingPath()
{
    if (gCaptureScreenshotPath != nullptr)
        TAVLO_FREE(kMemString, gCaptureScreenshotPath);
    gCaptureScreenshotPath = nullptr;
}

// The caller owns the result. A failed Create frees the object here, so callers have only null to
// check.
Image* NewImage(int width, int height)
{
    Image* image = TAVLO_NEW(Image, kMemTexture)();
    if (!image->Create(width, height, kTexFormatRGBA32))
    {
        TAVLO_DELETE(image, kMemTexture);
        return nullptr;
    }
    return image;
}

// The device writes straight into the pixel buffer, so image must already have the size of rect in
// RGBA32, as NewImage and the tile loop create it.
bool ReadFrame(const RectInt& rect, Image& image)
{
    return GetGfxDevice().CaptureScreenshot(rect.x, rect.y, rect.width, rect.height, image.GetImageData());
}

// Objects are remembered by instance ID, not by pointer: one destroyed while the tiles render then
// resolves to null and is skipped when state is put back.
struct SavedCamera
{
    int instanceID;
    Rectf viewport;
};

struct SavedTexture
{
    int instanceID;
    float mipBias;
};

// What a tiled capture changes, saved first and put back whatever happens.
class TiledCaptureState
{
public:
    // Saves before it changes anything. The bias change is -1 - log2(n): a factor of 4 lowers each
    // mip bias by 3, a factor of 2 by 2.
    explicit TiledCaptureState(int superSize)
    {
        GfxDevice& device = GetGfxDevice();
        m_SRGBWrite = device.GetSRGBWrite();
        for (const PPtr<Camera>& reference : GetRenderManager().GetOnscreenCameras())
            if (Camera* camera = reference)
                m_Cameras.push_back({camera->GetInstanceID(), camera->GetNormalizedViewportRect()});

        // Each rendered tile has n times fewer texels per pixel: lower the mip bias to match.
        const float biasChange = -1.0f - std::log2(float(superSize));
        dynamic_array<Object*> textures;
        Object::FindObjectsOfType(TypeOf<Texture>(), textures, false);
        TextureSettings::GetAnisoLimits(m_AnisoMin, m_AnisoMax);
        // The limits are forced before the loop so that each ApplySettings below runs with them in
        // force. That is also why it is called for textures whose bias stays as it was.
        TextureSettings::SetAnisoLimits(16, 16);
        for (Object* object : textures)
        {
            Texture& texture = static_cast<Texture&>(*object);
            m_Textures.push_back({texture.GetInstanceID(), texture.GetSettings().m_MipBias});
            if (texture.HasMipMap() && texture.GetDimension() == 2)
                texture.GetSettings().m_MipBias += biasChange;
            texture.ApplySettings();
        }
    }

    // Runs on every way out of CaptureTiled once the state exists, including a failed tile read.
    // The limits go back first, because the ApplySettings calls that follow must run under the old
    // ones.
    ~TiledCaptureState()
    {
        TextureSettings::SetAnisoLimits(m_AnisoMin, m_AnisoMax);
        for (const SavedTexture& saved : m_Textures)
        {
            Texture* texture = dynamic_pptr_cast<Texture>(Object::IDToPointer(saved.instanceID));
            if (texture == nullptr)
                continue;
            texture->GetSettings().m_MipBias = saved.mipBias;
            texture->ApplySettings();
        }
        for (const SavedCamera& saved : m_Cameras)
        {
            Camera* camera = Resolve(saved);
            if (camera == nullptr)
                continue;
            camera->SetNormalizedViewportRect(saved.viewport);
            camera->ResetProjectionMatrix();
        }
        GetGfxDevice().SetSRGBWrite(m_SRGBWrite);
    }

    // Shifts every camera by (fx, fy) of a pixel, in the units of its projection.
    void OffsetCameras(float fx, float fy) const
    {
        for (const SavedCamera& saved : m_Cameras)
        {
            Camera* camera = Resolve(saved);
            if (camera == nullptr)
                continue;
            // Starts from the unshifted matrix for every tile; otherwise each offset would be
            // added to the one before.
            camera->ResetProjectionMatrix();
            const Rectf rect = camera->GetCameraRect(true);
            // Clip space is 2 units wide across the camera's rectangle, so a pixel is 2 / width
            // units. With a width of 800, an fx of -0.5 becomes -0.5 / 400 = -0.00125.
            const float dx = fx / (rect.width * 0.5f);
            const float dy = fy / (rect.height * 0.5f);
            Matrix4x4f projection = camera->GetProjectionMatrix();
            // An orthographic projection has w = 1, so the shift goes into the translation column.
            // In a perspective one it goes into the column multiplied by view z, and the divide by
            // w = -z turns it into a constant shift with the opposite sign. Hence -= here and +=
            // there: both move the picture the same way.
            if (camera->GetOrthographic())
            {
                projection.Get(0, 3) -= dx;
                projection.Get(1, 3) -= dy;
            }
            else
            {
                projection.Get(0, 2) += dx;
                projection.Get(1, 2) += dy;
            }
            camera->SetProjectionMatrix(projection);
        }
    }

private:
    static Camera* Resolve(const SavedCamera& saved)
    {
        return dynamic_pptr_cast<Camera>(Object::IDToPointer(saved.instanceID));
    }

    std::vector<SavedCamera> m_Cameras;
    std::vector<SavedTexture> m_Textures;
    int m_AnisoMin = 1;
    int m_AnisoMax = 1;
    bool m_SRGBWrite = false;
};

// Repeats the drawing of a frame in order: canvas geometry first, then cameras, then the GUI with
// sRGB writes off, then the canvas overlays on top. The sRGB flag returns to what the cameras
// left, so the overlays draw with that setting.
void RenderFrameAgain(GfxDevice& device)
{
    PlayerUpdateCanvases();
    PlayerEmitCanvasGeometry();
    GetRenderManager().RenderCameras(0, nullptr);
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    PlayerRenderTavloGUI(0);
    device.SetSRGBWrite(srgb);
    PlayerRenderCanvasOverlays(0);
}

// The frame rendered n x n times into one image; null (logged) when memory or a read fails.
Image* CaptureTiled(const RectInt& rect, int n)
{
    // Multiplied in 64 bits because the product may not fit an int, and the image takes int sizes.
    // 1920 at a factor of 16 gives 30720.
    const uint64_t width = uint64_t(rect.width) * uint64_t(n);
    const uint64_t height = uint64_t(rect.height) * uint64_t(n);
    if (width > uint64_t(INT32_MAX) || height > uint64_t(INT32_MAX))
        return nullptr;
    Image* result = NewImage(int(width), int(height));
    if (result == nullptr)
        return nullptr;
    // One row of tiles is kept and interleaved together: each result line is then written once.
    std::vector<Image> tiles = std::vector<Image>(size_t(n));
    // All memory is claimed before the state object exists, so running out of it leaves cameras
    // and textures untouched. Only n tiles are held at a time, not n * n.
    for (Image& tile : tiles)
        if (!tile.Create(rect.width, rect.height, kTexFormatRGBA32))
        {
            TAVLO_DELETE(result, kMemTexture);
            return nullptr;
        }

    GfxDevice& device = GetGfxDevice();
    const TiledCaptureState state(n);
    for (int i = 0; i < n; ++i)
    {
        // Offsets start at half a pixel below the centre and step by 1 / n: for n = 4 they are
        // -0.5, -0.25, 0 and 0.25.
        const float fy = float(i) / float(n) - 0.5f;
        for (int j = 0; j < n; ++j)
        {
            const float fx = float(j) / float(n) - 0.5f;
            state.OffsetCameras(fx, fy);
            RenderFrameAgain(device);
            // A tile that cannot be read would leave a stale or empty patch in the picture.
            if (!ReadFrame(rect, tiles[size_t(j)]))
            {
                TAVLO_DELETE(result, kMemTexture);
                return nullptr;
            }
        }
        // Must come before the next i, whose renders reuse the same tiles. Tile row i fills result
        // lines i, n + i, 2n + i and so on.
        InterleaveScreenshotTileRow(tiles.data(), *result, n, i);
    }
    return result;
}

// Takes over image. Once the job is started or run here it may already be freed, so neither it nor
// the image may be touched afterwards.
void StartWrite(Image* image)
{
    ScreenshotWriteJob* job = TAVLO_NEW(ScreenshotWriteJob, kMemTexture)();
    job->path = gCaptureScreenshotPath;
    job->image = image;
    // The one Thread object is reused, so the previous write has to end before Run. A capture that
    // follows closely on another blocks the main thread here.
    gCaptureScreenshotThread.WaitForExit();
    // A writer that cannot start writes here rather than losing the picture.
    if (s_WriterRefused || !gCaptureScreenshotThread.Run(&WriteImageAsyncThread, job))
    {
        s_WriterRefused = true;
        WriteImageAsyncThread(job);
    }
}
} // namespace

// The path is resolved at the time of the request, so a later change of the current directory does
// not move the file. A factor of 40 is stored as 16, and -3 as 0.
void QueueScreenshot(const TavloStr& path, int superSize)
{
    const std::string absolute = PathToAbsolutePath(std::string(path.c_str(), path.size()));
    DropPendingPath();
    char* copy = static_cast<char*>(TAVLO_MALLOC(kMemString, absolute.size() + 1));
    std::memcpy(copy, absolute.c_str(), absolute.size() + 1);
    gCaptureScreenshotPath = copy;
    s_CaptureSuperSize =
        superSize < 0 ? 0 : (superSize > kMaxScreenshotSuperSize ? kMaxScreenshotSuperSize : superSize);
}

bool IsScreenshotQueued()
{
    return gCaptureScreenshotPath != nullptr;
}

int GetQueuedScreenshotSuperSize()
{
    // The stored factor outlives its request, so the path decides whether it still counts.
    return gCaptureScreenshotPath != nullptr ? s_CaptureSuperSize : 0;
}

void UpdateCaptureScreenshot()
{
    if (gCaptureScreenshotPath == nullptr)
        return;
    // Without a screen manager the rectangle is 0 x 0, which skips both captures and ends in the
    // logged failure.
    const ScreenManager* screen = GetScreenManagerPtr();
    const Rectf screenRect(0.0f, 0.0f, screen != nullptr ? float(screen->GetWidth()) : 0.0f,
                           screen != nullptr ? float(screen->GetHeight()) : 0.0f);
    const RectInt rect = RectfToRectInt(screenRect);

    Image* image = nullptr;
    if (IsGfxDevice() && rect.width > 0 && rect.height > 0)
    {
        if (s_CaptureSuperSize < 2)
        {
            image = NewImage(rect.width, rect.height);
            if (image != nullptr && !ReadFrame(rect, *image))
            {
                TAVLO_DELETE(image, kMemTexture);
                image = nullptr;
            }
        }
        else
            image = CaptureTiled(rect, s_CaptureSuperSize);
    }
    if (image == nullptr)
        ErrorString(kCaptureFailed);
    else
        StartWrite(image);
    // Only now, since StartWrite reads the path. A failed capture drops it as well, so it is not
    // tried again on the next frame.
    DropPendingPath();
}

// Leaves the pending request and the writer thread alone: the file is written before the call
// returns.
void CaptureScreenshotImmediate(const TavloStr& path, int x, int y, int width, int height)
{
    Image* image = IsGfxDevice() ? NewImage(width, height) : nullptr;
    if (image == nullptr || !GetGfxDevice().CaptureScreenshot(x, y, width, height, image->GetImageData()))
    {
        TAVLO_DELETE(image, kMemTexture);
        ErrorString(kCaptureFailed);
        return;
    }
    ScreenshotWriteJob* job = TAVLO_NEW(ScreenshotWriteJob, kMemTexture)();
    job->path = path;
    job->image = image;
    WriteImageAsyncThread(job);
}

void FinishAllCaptureScreenshot()
{
    gCaptureScreenshotThread.WaitForExit();
    // Lets the next capture ask for a writer thread again after an earlier refusal.
    s_WriterRefused = false;
}

// Converts image in place, so the caller's copy has lost its alpha channel afterwards, even when
// writing the file fails.
bool WriteScreenshotImage(Image& image, const TavloStr& path)
{
    if (!image.ReformatImage(image.GetWidth(), image.GetHeight(), kTexFormatRGB24) ||
        !ConvertImageToPNGFile(image, std::string(path.c_str(), path.size())))
    {
        ErrorString("Failed to store screen shot");
        return false;
    }
    return true;
}

// Has the signature of a thread entry but is also called directly. It returns null whether or not
// the file was written; a failure shows only in the log.
void* WriteImageAsyncThread(void* argument)
{
    ScreenshotWriteJob* job = static_cast<ScreenshotWriteJob*>(argument);
    WriteScreenshotImage(*job->image, job->path);
    TAVLO_DELETE(job->image, kMemTexture);
    TAVLO_DELETE(job, kMemTexture);
    return nullptr;
}

void InterleaveScreenshotTile(const Image& tile, Image& result, int n, int row, int column)
{
    const int width = tile.GetWidth();
    const int height = tile.GetHeight();
    const size_t resultWidth = size_t(result.GetWidth());
    const uint32_t* source = reinterpret_cast<const uint32_t*>(tile.GetImageData());
    uint32_t* destination = reinterpret_cast<uint32_t*>(result.GetImageData());
    for (int r = 0; r < height; ++r)
    {
        const uint32_t* from = source + size_t(r) * size_t(width);
        uint32_t* to = destination + (size_t(r) * size_t(n) + size_t(row)) * resultWidth + size_t(column);
        for (int c = 0; c < width; ++c)
            to[size_t(c) * size_t(n)] = from[c];
    }
}

namespace
{
// One result row from n tile rows: pixel c of tile j goes to c * n + j. A fixed n lets the
// compiler keep the n sources in registers and write each result line whole.
template <int N>
void InterleaveRowFixed(const uint32_t* const* from, uint32_t* to, int width)
{
    for (int c = 0; c < width; ++c)
        for (int j = 0; j < N; ++j)
            to[size_t(c) * N + size_t(j)] = from[j][c];
}

void InterleaveRow(const uint32_t* const* from, uint32_t* to, int width, int n)
{
    switch (n)
    {
    case 2:
        return InterleaveRowFixed<2>(from, to, width);
    case 3:
        return InterleaveRowFixed<3>(from, to, width);
    case 4:
    {
        // Declared outside the SSE2 block because the tail below continues from it; without SSE2
        // it stays 0 and the tail does the whole line.
        int c = 0;
#if defined(__SSE2__)
        // Four pixels of each of the four tiles: a 4 x 4 transpose gives four whole result runs.
        for (; c + 4 <= width; c += 4)
        {
            __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[0] + c)));
            __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[1] + c)));
            __m128 d = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[2] + c)));
            __m128 e = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[3] + c)));
            // Afterwards a holds pixel c of all four tiles in column order, b pixel c + 1, and so
            // on. The float casts and the shuffle leave the bits unchanged, so any colour value
            // survives.
            _MM_TRANSPOSE4_PS(a, b, d, e);
            __m128i* out = reinterpret_cast<__m128i*>(to + size_t(c) * 4);
            _mm_storeu_si128(out + 0, _mm_castps_si128(a));
            _mm_storeu_si128(out + 1, _mm_castps_si128(b));
            _mm_storeu_si128(out + 2, _mm_castps_si128(d));
            _mm_storeu_si128(out + 3, _mm_castps_si128(e));
        }
#endif
        // The last width % 4 pixels: at a width of 10 the loop above stops at c = 8 and two pixels
        // per tile go to result pixels 32 to 39.
        const uint32_t* const rest[4] = {from[0] + c, from[1] + c, from[2] + c, from[3] + c};
        return InterleaveRowFixed<4>(rest, to + size_t(c) * 4, width - c);
    }
    default:
        for (int c = 0; c < width; ++c)
            for (int j = 0; j < n; ++j)
                to[size_t(c) * size_t(n) + size_t(j)] = from[j][c];
    }
}
} // namespace

// All n tiles must have the size of tiles[0], the only one measured. The source pointers are set
// anew for each line, and each pass fills one complete result line.
void InterleaveScreenshotTileRow(const Image* tiles, Image& result, int n, int row)
{
    if (n == 1)
        return InterleaveScreenshotTile(tiles[0], result, n, row, 0);
    const int width = tiles[0].GetWidth();
    const int height = tiles[0].GetHeight();
    const size_t resultWidth = size_t(result.GetWidth());
    uint32_t* destination = reinterpret_cast<uint32_t*>(result.GetImageData());
    std::vector<const uint32_t*> from(static_cast<size_t>(n));
    for (int r = 0; r < height; ++r)
    {
        for (int j = 0; j < n; ++j)
            from[size_t(j)] = reinterpret_cast<const uint32_t*>(tiles[j].GetImageData()) + size_t(r) * size_t(width);
        InterleaveRow(from.data(), destination + (size_t(r) * size_t(n) + size_t(row)) * resultWidth, width, n);
    }
}
