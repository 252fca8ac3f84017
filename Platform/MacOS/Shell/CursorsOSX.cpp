#include "Platform/MacOS/Shell/CursorsOSX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"

namespace
{
struct CursorCacheOrder
{
    bool operator()(const TextureID& a, const TextureID& b) const { return a.m_ID < b.m_ID; }
};

struct CursorManager
{
    TavloCursor defaultCursor;
    TavloCursor currentCursor;
    std::map<TextureID, TavloCursor, CursorCacheOrder> cache;
};
CursorManager* s_CursorManager = nullptr;

CursorManager& Manager()
{
    if (s_CursorManager == nullptr)
        s_CursorManager = new CursorManager();
    return *s_CursorManager;
}

constexpr float kHotspotTolerance = 1e-6f;
// The transparent image behind a software cursor.
constexpr int kSoftwareCursorSize = 4;

// A script's hot spot that is no number counts as the top left.
Vector2f FiniteHotspot(const Vector2f& hotspot)
{
    return Vector2f(std::isfinite(hotspot.x) ? hotspot.x : 0.0f, std::isfinite(hotspot.y) ? hotspot.y : 0.0f);
}

// The system takes a hot spot only inside the image.
double ClampToImage(float value, int size)
{
    return std::clamp(double(value), 0.0, double(size - 1));
}

MacPlatform::CursorObject CreateCursorFromPixels(const std::vector<uint8_t>& rgba, int width, int height,
                                                 const Vector2f& hotspot)
{
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return 0;
    return platform->CreateCursor(rgba, width, height, ClampToImage(hotspot.x, width), ClampToImage(hotspot.y, height));
}

void Activate(MacPlatform::CursorObject cursor)
{
    MacPlatform* platform = GetMacPlatform();
    if (platform != nullptr && cursor != 0)
        platform->SetActiveCursor(cursor);
}

void Release(MacPlatform::CursorObject cursor)
{
    MacPlatform* platform = GetMacPlatform();
    if (platform != nullptr && cursor != 0 && cursor != platform->GetArrowCursor())
        platform->ReleaseCursor(cursor);
}

// The transparent cursor of a software cursor: the built-in black texture (every channel 0).
MacPlatform::CursorObject CreateTransparentCursor()
{
    Texture2D* black = builtintex::GetBlackTexture();
    if (black != nullptr && black->GetGPUWidth() == kSoftwareCursorSize &&
        black->GetGPUHeight() == kSoftwareCursorSize && black->HasPixelData())
        return CreateNSCursor(black, Vector2f(0.0f, 0.0f));
    // Its pixels are gone once uploaded; the image is the same.
    const std::vector<uint8_t> clear(size_t(kSoftwareCursorSize) * kSoftwareCursorSize * 4, 0);
    return CreateCursorFromPixels(clear, kSoftwareCursorSize, kSoftwareCursorSize, Vector2f(0.0f, 0.0f));
}

bool IsReusable(const TavloCursor& entry, int mode, const Vector2f& hotspot)
{
    bool valid = true;
    if (mode == kCursorModeForceSoftware)
        valid = entry.softwareTextureID != 0 && PPtrDetail::InstanceIDToObject(entry.softwareTextureID) != nullptr;
    else if (mode == kCursorModeAuto)
        valid = entry.cursor != 0;
    return valid && std::fabs(entry.hotspot.x - hotspot.x) <= kHotspotTolerance &&
           std::fabs(entry.hotspot.y - hotspot.y) <= kHotspotTolerance;
}
} // namespace

MacPlatform::CursorObject CreateNSCursor(Texture2D* texture, const Vector2f& hotspot)
{
    if (texture == nullptr)
        return 0;
    const int width = texture->GetGPUWidth();
    const int height = texture->GetGPUHeight();
    if (width <= 0 || height <= 0)
        return 0;
    Image image(width, height, kTexFormatRGBA32);
    if (image.IsEmpty() || !texture->ExtractImageInternal(&image, ImageReference::kBlitModeBilinear, 0))
        return 0;
    // Engine images hold the bottom row first; the system's bitmaps the top row.
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uint8_t> rgba(rowBytes * size_t(height));
    for (int row = 0; row < height; ++row)
        memcpy(rgba.data() + size_t(row) * rowBytes, image.GetRowPtr(height - 1 - row), rowBytes);
    return CreateCursorFromPixels(rgba, width, height, FiniteHotspot(hotspot));
}

void Cursors::InitializeCursors(Texture2D* texture, const Vector2f& hotspot)
{
    RecordDefaultCursor(texture, hotspot);
    CursorManager& manager = Manager();
    Release(manager.defaultCursor.cursor);
    if (texture != nullptr)
    {
        manager.defaultCursor.cursor = CreateNSCursor(texture, hotspot);
        manager.defaultCursor.hotspot = FiniteHotspot(hotspot);
    }
    else
    {
        MacPlatform* platform = GetMacPlatform();
        manager.defaultCursor.cursor = platform != nullptr ? platform->GetArrowCursor() : 0;
    }
    manager.defaultCursor.softwareTextureID = 0;
    manager.currentCursor = manager.defaultCursor;
    Activate(manager.currentCursor.cursor);
}

void Cursors::SetCursor(Texture2D* texture, const Vector2f& requested, int mode)
{
    CursorManager& manager = Manager();
    if (texture == nullptr)
    {
        manager.currentCursor = manager.defaultCursor;
        Activate(manager.currentCursor.cursor);
        return;
    }
    const Vector2f hotspot = FiniteHotspot(requested);
    const TextureID key = texture->GetTextureID();
    auto found = manager.cache.find(key);
    if (found != manager.cache.end())
    {
        if (IsReusable(found->second, mode, hotspot))
        {
            manager.currentCursor = found->second;
            Activate(manager.currentCursor.cursor);
            return;
        }
        Release(found->second.cursor);
        manager.cache.erase(found);
    }
    TavloCursor entry;
    if (mode == kCursorModeAuto)
        entry.cursor = CreateNSCursor(texture, hotspot);
    else
    {
        entry.cursor = CreateTransparentCursor();
        entry.softwareTextureID = texture->GetInstanceID();
    }
    entry.hotspot = hotspot;
    manager.cache[key] = entry;
    Activate(entry.cursor);
    manager.currentCursor = entry;
}

void Cursors::ResetCursor()
{
    if (s_CursorManager != nullptr)
        Activate(s_CursorManager->currentCursor.cursor);
}

Texture2D* Cursors::GetSoftwareCursor()
{
    if (s_CursorManager == nullptr || s_CursorManager->currentCursor.softwareTextureID == 0)
        return nullptr;
    return dynamic_cast<Texture2D*>(PPtrDetail::InstanceIDToObject(s_CursorManager->currentCursor.softwareTextureID));
}

Vector2f Cursors::GetCursorHotspot()
{
    return Manager().currentCursor.hotspot;
}

MacPlatform::CursorObject Cursors::GetHardwareCursor()
{
    return Manager().currentCursor.cursor;
}

void Cursors::CleanupCursors()
{
    if (s_CursorManager == nullptr)
        return;
    // The current cursor shares the default's or a cache entry's system cursor.
    for (const auto& entry : s_CursorManager->cache)
        Release(entry.second.cursor);
    Release(s_CursorManager->defaultCursor.cursor);
    delete s_CursorManager;
    s_CursorManager = nullptr;
}
